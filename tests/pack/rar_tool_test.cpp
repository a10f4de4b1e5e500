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
