// quelm disasm as a user runs it.
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <string>

#include "test_support.h"

namespace {

// Stderr is merged into the captured output, so error messages can be checked the same way as
// normal output.
commandResultt quelm(const std::string& args) { return runCapture(quelmBinary() + " " + args + " 2>&1"); }

TEST(QuelmDisasm, HexBytesInBothModes) {
  // Bytes may come as separate arguments or quoted with spaces. The call at 0x401005 takes 5
  // bytes, so the next address is 0x40100A; adding the displacement 0xFFFFEFFB (-0x1005) gives
  // 0x400005.
  commandResultt r = quelm("disasm --32 --base 401000 8b4508 'f3 a5' e8fbefffff");
  EXPECT_EQ(0, r.status);
  EXPECT_EQ("00401000: mov       eax,[ebp+8]\n"
            "00401003: rep movsd dword ptr [esi],dword ptr [edi]\n"
            "00401005: call      00400005\n",
            r.output);
  // With no mode flag the output uses 16-digit addresses and rbp. --lengths puts each length first
  // and marks unknown instructions with '?'.
  r = quelm("disasm --lengths 4889e5 06");
  EXPECT_EQ(0, r.status);
  EXPECT_EQ(" 3  0000000000000000: mov       rbp,rsp\n 1? 0000000000000003: ???\n", r.output);
}

TEST(QuelmDisasm, ReadsAFile) {
  char path[] = "/tmp/quelm-disasm-XXXXXX";
  // mkstemp fills in the XXXXXX and opens the file. fdopen then takes over the descriptor, so
  // fclose closes it.
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  FILE* f = fdopen(fd, "wb");
  fwrite("\x55\x48\x89\xe5\xc3", 1, 5, f);
  fclose(f);
  commandResultt r = quelm(std::string("disasm --64 ") + path);
  remove(path);
  EXPECT_EQ(0, r.status);
  EXPECT_EQ("0000000000000000: push      rbp\n0000000000000001: mov       rbp,rsp\n0000000000000004: ret\n", r.output);
}

TEST(QuelmDisasm, RefusesWhatItCannotRead) {
  const struct {
    const char* args;
    const char* message;
  } cases[] = {
      {"disasm 8b4", "neither a readable file nor hex bytes"},
      {"disasm /nonexistent/code.bin", "neither a readable file nor hex bytes"},
      {"disasm --base zz 90", "--base takes a hex address, not zz"},
      {"disasm --base", "--base needs a value"},
      {"disasm --16 90", "unknown option"},
  };
  for (const auto& c : cases) {
    commandResultt r = quelm(c.args);
    EXPECT_NE(0, r.status) << c.args;
    EXPECT_NE(std::string::npos, r.output.find(c.message)) << c.args << ": " << r.output;
  }
  // Running with no input fails with status 2, while --help succeeds.
  EXPECT_EQ(2, quelm("disasm").status);
  EXPECT_EQ(0, quelm("disasm --help").status);
}

}  // namespace
