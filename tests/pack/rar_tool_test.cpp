// quelm pack create with the compressor's options, read back through the
// demo's own reader (quelm pack extract).
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "rar_data.h"
#include "test_support.h"

namespace {

struct foldert {
  scratchFolder scratch{"rartool"};
  std::string dir = scratch.dir(), quelm = quelmBinary();
  ~foldert() {
    if (::testing::Test::HasFailure()) scratch.keep();
  }
  void write(const std::string& name, const std::vector<uint8_t>& b) {
    ASSERT_TRUE(writeFileBytes(dir + "/" + name, b));
  }
  // Runs quelm pack with the arguments in the folder; status and stderr.
  int pack(const std::string& args, std::string* err = nullptr, std::string* out = nullptr) {
    int rc = system(("cd '" + dir + "' && '" + quelm + "' pack " + args + " > .out 2> .err").c_str());
    if (err) *err = readFileText(dir + "/.err");
    if (out) *out = readFileText(dir + "/.out");
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  }
};

}  // namespace

TEST(RarTool, EveryMethodAndLevelExtractsThroughTheDemoReader) {
  foldert f;
  struct filet {
    const char* name;
    std::vector<uint8_t> data;
  } files[] = {{"intro.txt", makeText(70000, 1)},
               {"nothing.bin", {}},
               {"music.raw", makePcm(20000, 2)},
               {"table.bin", makeBinary(30000, 3)}};
  std::string names;
  for (const filet& x : files) {
    f.write(x.name, x.data);
    names += std::string(" ") + x.name;
  }
  for (const char* options : {"--method normal --level 1", "--method multimedia --solid", "--level 5 --solid",
                              "--method best", "--method store --solid"}) {
    SCOPED_TRACE(options);
    std::string err, out;
    ASSERT_EQ(f.pack(std::string("create ") + options + " a.rar" + names, &err), 0) << err;
    ASSERT_EQ(f.pack("verify a.rar", &err, &out), 0) << err << out;
    for (const filet& x : files) {
      ASSERT_EQ(f.pack(std::string("extract a.rar ") + x.name + " out.bin", &err), 0) << x.name << err;
      EXPECT_TRUE(readFileText(f.dir + "/out.bin") == std::string(x.data.begin(), x.data.end())) << x.name;
    }
    if (std::string(options).find("--solid") != std::string::npos) {
      // The empty file is written first in a solid archive.
      ASSERT_EQ(f.pack("list a.rar", &err, &out), 0);
      EXPECT_LT(out.find("nothing.bin"), out.find("intro.txt")) << out;
    }
  }
}

TEST(RarTool, RefusesBadOptionsWithAClearMessage) {
  foldert f;
  f.write("a", {1, 2, 3});
  struct caset {
    const char* args;
    const char* message;
  } cases[] = {{"create --level 0 x.rar a", "--level takes 1 .. 5, not 0"},
               {"create --level 33 x.rar a", "--level takes 1 .. 5, not 33"},
               {"create --level x.rar a", "--level takes 1 .. 5, not x.rar"},
               {"create --method fast x.rar a", "unknown method fast"}};
  for (const caset& c : cases) {
    std::string err;
    EXPECT_EQ(f.pack(c.args, &err), 1) << c.args;
    EXPECT_NE(err.find(c.message), std::string::npos) << c.args << ": " << err;
  }
}

// Sizes are known from the file system before anything is read: files too
// large for an archive are refused at once. The files are sparse (they take
// no disk space), and quelm runs with a 512 MiB address-space limit, so that
// reading one of them first would fail for lack of memory instead.
TEST(RarTool, FilesTooLargeForAnArchiveAreRefusedBeforeTheyAreRead) {
  foldert f;
  auto sparse = [&](const char* name, uint64_t bytes) {
    std::string path = f.dir + "/" + name;
    FILE* file = fopen(path.c_str(), "wb");
    ASSERT_NE(nullptr, file);
    ASSERT_EQ(0, ftruncate(fileno(file), off_t(bytes)));
    fclose(file);
  };
  sparse("huge.bin", (uint64_t(4) << 30) + 1);
  sparse("big.bin", (uint64_t(5) << 29));  // 2.5 GiB
  sparse("half1.bin", (uint64_t(9) << 27));  // 1.125 GiB each: 2.25 GiB together
  sparse("half2.bin", (uint64_t(9) << 27));
  f.write("small.txt", {'a', 'b'});
  const std::string limit = "ulimit -v 524288 && ";
  // The sanitizer build reserves its shadow memory at start and cannot run
  // under the limit at all.
  if (system(("cd '" + f.dir + "' && " + limit + "'" + f.quelm + "' pack --help > /dev/null 2>&1").c_str()) != 0)
    GTEST_SKIP() << "quelm does not start within a 512 MiB address space (a sanitizer build)";
  struct caset {
    const char* args;
    const char* message;
  } cases[] = {
      {"--method store x.rar small.txt huge.bin", "huge.bin: the file is larger than 4 GiB"},
      {"x.rar big.bin small.txt", "big.bin: 2684354560 bytes, more than an archive may hold (2 GiB)"},
      {"--method normal --level 1 x.rar small.txt big.bin", "big.bin: 2684354560 bytes"},
      {"--method store x.rar half1.bin small.txt half2.bin", "stored as they are, the files make an archive of"},
  };
  for (const caset& c : cases) {
    std::string err;
    int rc = system(("cd '" + f.dir + "' && " + limit + "'" + f.quelm + "' pack create " + c.args +
                     " > .out 2> .err").c_str());
    err = readFileText(f.dir + "/.err");
    EXPECT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) == 1) << c.args << ": " << err;
    EXPECT_NE(err.find(c.message), std::string::npos) << c.args << ": " << err;
    EXPECT_NE(0, access((f.dir + "/x.rar").c_str(), F_OK)) << "no archive is written";
  }
  // Files that fit are packed as before.
  std::string err;
  EXPECT_EQ(0, f.pack("create --method store y.rar small.txt", &err)) << err;
}
