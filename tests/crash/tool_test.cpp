// quelm disasm as a user runs it.
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <string>

namespace {

struct outputt {
  int status;
  std::string out;
};

outputt quelm(const std::string& args) {
  const char* build = getenv("QUELM_BUILD_DIR");
  std::string cmd = std::string(build ? build : ".") + "/tools/quelm/quelm " + args + " 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  outputt r{-1, ""};
  if (!p) return r;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  int st = pclose(p);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

TEST(QuelmDisasm, HexBytesInBothModes) {
  outputt r = quelm("disasm --32 --base 401000 8b4508 'f3 a5' e8fbefffff");
  EXPECT_EQ(0, r.status);
  EXPECT_EQ("00401000: mov       eax,[ebp+8]\n"
            "00401003: rep movsd dword ptr [esi],dword ptr [edi]\n"
            "00401005: call      00400005\n",
            r.out);
  r = quelm("disasm --lengths 4889e5 06");
  EXPECT_EQ(0, r.status);
  EXPECT_EQ(" 3  0000000000000000: mov       rbp,rsp\n 1? 0000000000000003: ???\n", r.out);
}

TEST(QuelmDisasm, ReadsAFile) {
  char path[] = "/tmp/quelm-disasm-XXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  FILE* f = fdopen(fd, "wb");
  fwrite("\x55\x48\x89\xe5\xc3", 1, 5, f);
  fclose(f);
  outputt r = quelm(std::string("disasm --64 ") + path);
  remove(path);
  EXPECT_EQ(0, r.status);
  EXPECT_EQ("0000000000000000: push      rbp\n0000000000000001: mov       rbp,rsp\n0000000000000004: ret\n", r.out);
}

TEST(QuelmDisasm, RefusesWhatItCannotRead) {
  const struct {
    const char* args;
    const char* message;
  } cases[] = {
      {"disasm 8b4", "neither a readable file nor hex bytes"},
      {"disasm /nonexistent/code.bin", "neither a readable file nor hex bytes"},
      {"disasm --base zz 90", "not a hex address"},
      {"disasm --base", "--base needs an address"},
      {"disasm --16 90", "unknown option"},
  };
  for (const auto& c : cases) {
    outputt r = quelm(c.args);
    EXPECT_NE(0, r.status) << c.args;
    EXPECT_NE(std::string::npos, r.out.find(c.message)) << c.args << ": " << r.out;
  }
  EXPECT_EQ(2, quelm("disasm").status);
  EXPECT_EQ(0, quelm("disasm --help").status);
}

}  // namespace
