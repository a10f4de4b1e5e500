// quelm pack on files: round trips through an executable, 7z as the
// independent reader of the archives it writes, and its errors.
#include <gtest/gtest.h>
#include <string.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <memory>

#include "pack_support.h"

namespace {

// The result of one shell command: the exit code when the process ended normally, otherwise -1
// (for instance when a signal killed it), plus everything it wrote to standard output and standard
// error, read back from files.
struct runt {
  int status;
  std::string out, err;
};

class PackTool : public ::testing::Test {
 protected:
  void SetUp() override {
    // An ASSERT in SetUp stops the test before its body runs, so no test here ever starts without
    // QUELM_BUILD_DIR set.
    ASSERT_NE(nullptr, getenv("QUELM_BUILD_DIR"));
    quelm = quelmBinary();
    // A folder of its own per run, so that two test runs on one machine
    // never share one.
    scratch = std::make_unique<scratchFolder>(std::string("pack_tool_") +
                                              ::testing::UnitTest::GetInstance()->current_test_info()->name());
    dir = scratch->dir();
    // Every command runs inside this folder, and the round-trip test runs "rm -rf x" there, so the
    // scratch folder must never be the shared /tmp itself.
    ASSERT_NE("/tmp", dir);
  }

  runt run(const std::string& args) {
    // The command changes into the scratch folder first, so relative names in the arguments
    // resolve there, and sends standard output and error to the hidden files .out and .err in that
    // folder. The arguments are pasted in unquoted, so callers quote any name that holds spaces.
    std::string cmd = "cd '" + dir + "' && " + args + " >'" + dir + "/.out' 2>'" + dir + "/.err'";
    int rc = system(cmd.c_str());
    // system returns a wait status rather than an exit code, so WIFEXITED and WEXITSTATUS unpack
    // it.
    runt r{WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, readFileText(dir + "/.out"), readFileText(dir + "/.err")};
    return r;
  }
  // Only the program path is quoted here; the sub-command and its file names reach the shell
  // exactly as the caller wrote them.
  runt pack(const std::string& args) { return run("'" + quelm + "' pack " + args); }
  std::string at(const std::string& name) { return dir + "/" + name; }

  // `command -v` exits with 0 only when 7z is found on PATH; without it, the checks that use 7z
  // are skipped rather than failed.
  static bool have7z() { return system("command -v 7z >/dev/null 2>&1") == 0; }

  std::unique_ptr<scratchFolder> scratch;
  std::string quelm, dir;
};

// For each of four option sets, the test packs five files (an empty one and a one-byte one among
// them), appends the archive to a copy of quelm as demo, verifies it, and extracts every member
// from both the program and the archive. Only for stored archives does 7z also list, extract and
// test it.
TEST_F(PackTool, CreateAppendExtractRoundTripsAndSevenZipAgrees) {
  struct filet {
    const char* name;
    bytes data;
  } files[] = {
      {"intro.dzn", patternBytes(123457, 1)},
      {"Empty.txt", {}},
      {"frozen_chikken3.ogg", patternBytes(300000, 2)},
      {"one", {0x42}},
      {"with space.bin", patternBytes(70, 3)},
  };
  std::string list;
  for (const filet& f : files) {
    ASSERT_TRUE(writeFileBytes(at(f.name), f.data));
    list += std::string(" '") + f.name + "'";
  }
  // 7z here decodes no RAR method: it checks the stored archives; the
  // compressed ones (the default method) go through our own reader.
  for (const char* options : {"--method store", "--method store --solid", "", "--solid"}) {
    bool stored = strstr(options, "store") != nullptr;
    SCOPED_TRACE(options);
    runt c = pack(std::string("create ") + options + " demo.rar" + list);
    ASSERT_EQ(0, c.status) << c.err;
    ASSERT_EQ(0, pack("append '" + quelm + "' demo.rar demo").status);
    runt v = pack("verify demo");
    EXPECT_EQ(0, v.status) << v.err;
    // The count of five includes the empty member.
    EXPECT_NE(std::string::npos, v.out.find("5 members, 0 failed")) << v.out;
    EXPECT_EQ(0, run("./demo version").status) << "the program still runs with its pack";
    for (const filet& f : files) {
      // The demo's road: upper-case name, then the member's bytes.
      std::string upper = f.name;
      for (char& ch : upper) ch = char(toupper(ch));
      // The upper-case name still finds the member, so lookup inside the program does not depend
      // on letter case.
      runt e = pack("extract demo '" + upper + "' out.bin");
      ASSERT_EQ(0, e.status) << f.name << ": " << e.err;
      EXPECT_EQ(f.data, readFileBytes(at("out.bin"))) << f.name;
      // An output name of "-" sends the member to standard output; comparing it as a std::string
      // keeps zero bytes, so binary data is checked byte for byte.
      runt s = pack("extract demo.rar '" + std::string(f.name) + "' -");
      EXPECT_EQ(std::string(f.data.begin(), f.data.end()), s.out) << f.name;
    }
    if (!stored || !have7z()) continue;
    runt l = run("7z l -slt demo.rar");
    ASSERT_EQ(0, l.status) << l.out << l.err;
    // 7z reports every member under a data/ folder, so the pack stores each file under that
    // prefix, not under its bare name.
    for (const filet& f : files) EXPECT_NE(std::string::npos, l.out.find(std::string("Path = data/") + f.name)) << l.out;
    EXPECT_NE(std::string::npos, l.out.find(strstr(options, "--solid") ? "Solid = +" : "Solid = -"));
    // Clearing x first keeps files extracted in an earlier loop pass from satisfying this pass's
    // comparisons.
    ASSERT_EQ(0, run("rm -rf x && 7z x -y -ox demo.rar").status);
    for (const filet& f : files) EXPECT_EQ(f.data, readFileBytes(at(std::string("x/data/") + f.name))) << f.name;
    EXPECT_EQ(0, run("7z t demo.rar").status);
  }
}

TEST_F(PackTool, DamagedExecutablesAreRefusedWithTheClearMessage) {
  ASSERT_TRUE(writeFileBytes(at("a.bin"), patternBytes(5000, 1)));
  ASSERT_EQ(0, pack("create demo.rar a.bin").status);
  ASSERT_EQ(0, pack("append '" + quelm + "' demo.rar demo").status);
  bytes exe = readFileBytes(at("demo"));
  struct caset {
    const char* what;
    bytes file;
  } cases[] = {
      {"flipped byte in the program image", exe},
      {"flipped byte in the pack", exe},
      {"cut-off end", bytes(exe.begin(), exe.end() - 3)},
  };
  // Each case starts as a copy of the whole program, and each flip is applied to its own copy, so
  // every case carries exactly one kind of damage: one near the start of the image, one 100 bytes
  // before the end, inside the appended pack.
  cases[0].file[100] ^= 0x20;
  cases[1].file[exe.size() - 100] ^= 0x01;
  for (const caset& c : cases) {
    ASSERT_TRUE(writeFileBytes(at("bad"), c.file));
    for (const char* sub : {"verify bad", "list bad", "extract bad a.bin"}) {
      runt r = pack(sub);
      EXPECT_NE(0, r.status) << c.what << ", " << sub;
      EXPECT_NE(std::string::npos, r.err.find("the demo data is missing or damaged")) << c.what << ": " << r.err;
    }
  }
  // A program without a pack.
  runt r = pack("verify '" + quelm + "'");
  EXPECT_NE(0, r.status);
  EXPECT_NE(std::string::npos, r.err.find("the demo data is missing or damaged")) << r.err;
}

TEST_F(PackTool, AppendReplacesAPackTheProgramCarries) {
  ASSERT_TRUE(writeFileBytes(at("a"), textBytes("first")));
  ASSERT_TRUE(writeFileBytes(at("b"), textBytes("second")));
  ASSERT_EQ(0, pack("create one.rar a").status);
  ASSERT_EQ(0, pack("create two.rar b").status);
  ASSERT_EQ(0, pack("append '" + quelm + "' one.rar demo1").status);
  runt r = pack("append demo1 two.rar demo2");
  ASSERT_EQ(0, r.status) << r.err;
  EXPECT_NE(std::string::npos, r.err.find("replaced"));
  // The result is exactly the bare program, plus the second archive, plus 8 bytes. That shows the
  // first pack was removed rather than kept alongside the new one.
  EXPECT_EQ(readFileBytes(quelm).size() + readFileBytes(at("two.rar")).size() + 8, readFileBytes(at("demo2")).size());
  // Member a lived only in the replaced pack, so asking for it must now fail.
  EXPECT_NE(0, pack("extract demo2 a").status);
  EXPECT_EQ("second", pack("extract demo2 b -").out);
}

TEST_F(PackTool, ListsRealArchivesAsTheReaderWalksThem) {
  runt r = pack("list '" + dataPath("rar202-comment-nopsw.rar") + "'");
  EXPECT_EQ(0, r.status);
  EXPECT_NE(std::string::npos, r.out.find("FILE1.TXT"));
  EXPECT_NE(std::string::npos, r.out.find("FILE2.TXT"));
  EXPECT_NE(std::string::npos, r.out.find("2 members"));
  r = pack("list '" + dataPath("mac-subblock.rar") + "'");
  EXPECT_NE(std::string::npos, r.out.find("0 members"));
  // An archive whose only content is a sub-block lists no members, and the sub-block is reported
  // on standard error.
  EXPECT_NE(std::string::npos, r.err.find("sub-block"));
  r = pack("extract '" + dataPath("rar20-password-stored.rar") + "' secret.txt -");
  EXPECT_EQ(0, r.status) << r.err;
  EXPECT_EQ(87u, r.out.size());
}

TEST_F(PackTool, HelpfulErrors) {
  ASSERT_TRUE(writeFileBytes(at("a.txt"), textBytes("text, not an archive")));
  // A 59-character name, which must be refused once it becomes the demo's member path.
  std::string n59(59, 'n');
  ASSERT_TRUE(writeFileBytes(at(n59), textBytes("x")));
  ASSERT_TRUE(writeFileBytes(at("A.TXT2"), textBytes("x")));
  ASSERT_EQ(0, pack("create good.rar a.txt").status);
  struct caset {
    std::string args;
    const char* says;
  } cases[] = {
      {"create x.rar missing.bin", "missing.bin: cannot read the file"},
      {"create x.rar " + n59, "the demo's member path holds 63"},
      {"create x.rar a.txt sub/../a.txt", "is taken by"},
      {"create --method zip x.rar a.txt", "unknown method zip"},
      {"create x.rar", "at least one FILE"},
      {"list a.txt", "a.txt: the demo data is missing or damaged: the file is not a RAR archive and carries no data pack"},
      {"list missing.rar", "cannot open"},
      {"append '" + quelm + "' a.txt out", "a.txt is not a RAR archive"},
      {"append missing good.rar out", "missing: cannot read"},
      {"extract good.rar nothing.txt", "no member data\\nothing.txt"},
      {"extract good.rar a.txt /nonexistent-dir/out", "cannot write"},
      {"verify", "verify takes one"},
      {"frobnicate", "unknown sub-command"},
  };
  // The sub folder must exist so that the path sub/../a.txt resolves to the same a.txt and
  // collides with it as a member name.
  ASSERT_EQ(0, system(("mkdir -p '" + dir + "/sub'").c_str()));
  for (const caset& c : cases) {
    runt r = pack(c.args);
    EXPECT_NE(0, r.status) << c.args;
    EXPECT_NE(std::string::npos, r.err.find(c.says)) << c.args << ": " << r.err;
    // No sanitizer report may appear on standard error, even in the error paths.
    EXPECT_EQ(std::string::npos, r.err.find("Sanitizer")) << r.err;
  }
}

}  // namespace
