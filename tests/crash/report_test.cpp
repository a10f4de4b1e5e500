/*
 * Checks the pieces a crash report is built from, each against literal expected text: how an
 * exception code becomes a reason line, where the code window before the fault begins, how the
 * registers are laid out, whether a return address sits right after a call, and the registry of
 * named threads. The last test writes a full report twice to the file next to the executable and
 * compares the two. Tests that register a thread unregister it before ending, because the registry
 * is shared process state that later tests count on.
 */
#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>

#include <string>
#include <thread>
#include <vector>

#include "crash/crash.h"
#include "crash/report.h"
#include "platform/platform.h"
#include "test_support.h"

namespace {

TEST(CrashReport, ReasonLines) {
  const struct {
    uint32_t code;
    const char* line;
  } cases[] = {
      {0xC0000005u, "Crash reason: Access Violation"},
      {0x80000003u, "Crash reason: Breakpoint"},
      {0xC0000094u, "Crash reason: Integer Divide-by-Zero"},
      {0xC000008Eu, "Crash reason: FP Divide-by-Zero"},
      {0xC000001Du, "Crash reason: Illegal instruction"},
      {0xC0000008u, "Crash reason: Invalid handle"},
      {0x40000015u, "Crash reason: unknown exception 0x40000015"},
      {0x00000001u, "Crash reason: unknown exception 0x00000001"},
  };
  char line[256];
  // Codes without a name of their own fall back to the generic line with the code as eight hex
  // digits.
  for (const auto& c : cases) {
    crashReasonLine(c.code, line, sizeof line);
    EXPECT_STREQ(c.line, line);
  }
  // Only part of this line is fixed, so only the substring is checked.
  crashReasonLine(0xE06D7363u, line, sizeof line);
  EXPECT_NE(nullptr, strstr(line, "C++ exception")) << line;
}

// The start is 128 bytes before the address, rounded down to a multiple of 32 and clamped at zero.
// For example, 0x401234 - 0x80 = 0x4011B4 rounds down to 0x4011A0, and 0x10 would go below zero,
// so it gives 0.
TEST(CrashReport, CodeWindowStart) {
  EXPECT_EQ(0u, crashWindowStart(0x10));
  EXPECT_EQ(0u, crashWindowStart(0x9F));
  EXPECT_EQ(0x20u, crashWindowStart(0xA0));
  EXPECT_EQ(0x4011A0u, crashWindowStart(0x401234));
  EXPECT_EQ(0x7fff00001000ull - 128, crashWindowStart(0x7fff0000101full));
}

TEST(CrashReport, RegisterLinesRotateMmxByTheStackTop) {
  platCrashRegst r;
  memset(&r, 0, sizeof r);
  r.is64 = false;
  // The expected lines show the gp order as EAX, EBX, ECX, EDX, ESI, EDI, EBP, ESP, so gp[7] is
  // the stack pointer.
  for (int i = 0; i < 8; i++) r.gp[i] = 0x11111111u * uint32_t(i + 1);
  r.ip = 0x00401234;
  r.flags = 0x246;
  r.cs = 0x1b;
  r.ds = r.es = r.ss = 0x23;
  r.fs = 0x3b;
  r.gs = 0;
  r.fsw = 3 << 11;  // TOP = 3
  for (int i = 0; i < 8; i++) r.st[i] = 0x0102030405060700ull + uint64_t(i);
  char lines[40][256];
  int n = crashRegisterLines(&r, lines, 40);
  // There are 12 register lines, one blank line and eight MMX lines.
  ASSERT_EQ(21, n);
  const char* expect[] = {"EAX = 11111111", "EBX = 22222222", "ECX = 33333333", "EDX = 44444444",
                          "EBP = 77777777", "DS:ESI = 0023:55555555", "ES:EDI = 0023:66666666",
                          "SS:ESP = 0023:88888888", "CS:EIP = 001b:00401234", "FS = 003b", "GS = 0000",
                          "EFLAGS = 00000246", ""};
  for (int i = 0; i < 13; i++) EXPECT_STREQ(expect[i], lines[i]);
  // MM0 is stack position (0 - 3) mod 8 = 5, MM3 is position 0.
  EXPECT_STREQ("MM0 = 0102030405060705", lines[13]);
  EXPECT_STREQ("MM3 = 0102030405060700", lines[16]);
  EXPECT_STREQ("MM7 = 0102030405060704", lines[20]);

  r.is64 = true;
  r.gp[8] = 0x8888;
  r.gp[15] = 0xF;
  r.ip = 0x5555555551a0ull;
  n = crashRegisterLines(&r, lines, 40);
  // The 64-bit layout adds R8 to R15 and moves the MMX lines to 21 through 28.
  ASSERT_EQ(29, n);
  EXPECT_STREQ("RAX = 0000000011111111", lines[0]);
  EXPECT_STREQ("CS:RIP = 001b:00005555555551a0", lines[8]);
  EXPECT_STREQ("R8  = 0000000000008888", lines[9]);
  EXPECT_STREQ("R15 = 000000000000000f", lines[16]);
  EXPECT_STREQ("RFLAGS = 0000000000000246", lines[19]);
  EXPECT_STREQ("MM0 = 0102030405060705", lines[21]);
}

TEST(CrashReport, ReturnAddressMustFollowACall) {
  const struct {
    std::vector<uint8_t> before;
    bool call;
  } cases[] = {
      {{0x90, 0x90, 0xE8, 1, 2, 3, 4}, true},           // call rel32
      {{0x90, 0x90, 0x90, 0x90, 0x90, 0xFF, 0xD0}, true},  // call eax
      {{0x90, 0x90, 0x90, 0x90, 0x41, 0xFF, 0xD3}, true},  // call r11
      {{0x90, 0x90, 0x90, 0x90, 0x90, 0xFF, 0x10}, true},  // call [eax]
      {{0x90, 0x90, 0x90, 0x90, 0xFF, 0x55, 0x08}, true},  // call [ebp+8]
      {{0x90, 0xFF, 0x15, 1, 2, 3, 4}, true},           // call [abs]
      {{0xFF, 0x90, 1, 2, 3, 4, 0x90}, false},
      {{0xFF, 0x95, 1, 2, 3, 4, 5}, false},
      {{0xFF, 0x94, 1, 2, 3, 4, 5}, true},              // call [sib+d32]
      {{0x90, 0xFF, 0x92, 1, 2, 3, 4}, true},           // call [edx+d32]
      {{0xFF, 0x92, 1, 2, 3, 4}, true},
      {{0x90, 0x90, 0x90, 0xFF, 0x54, 0x24, 0x08}, true},  // call [esp+8]
      {{0x90, 0x90, 0x90, 0x90, 0x90, 0x90, 0x50}, false},  // push eax
      {{0x90, 0x90, 0x90, 0x90, 0x90, 0xFF, 0x00}, false},  // inc [eax]
      {{0x90, 0x90, 0x90, 0x90, 0x90, 0x90, 0xC3}, false},
  };
  // Each buffer holds the 7 bytes just before a return address, so a call only counts if its
  // encoding ends exactly on the last byte. FF 95 followed by a 32-bit displacement is 6 bytes,
  // and starting at byte 0 it ends one byte short, so it does not count. FF 94 needs a SIB byte as
  // well, which makes 7 bytes, so it fits.
  for (const auto& c : cases)
    EXPECT_EQ(c.call, crashFollowsCall(c.before.data(), int(c.before.size()), true))
        << std::string(c.before.begin(), c.before.end()).size();
}

TEST(CrashReport, UnfilledBlockGivesTheMismatchLine) {
  setDebugInfoBlock(nullptr, 0);
  EXPECT_FALSE(debugInfoMatches());
  platCrashRegst r;
  memset(&r, 0, sizeof r);
  r.is64 = true;
  std::vector<std::string> lines;
  // With no block set, the walk gives up before looking at the stack and sends exactly one line to
  // the callback.
  crashCallStack(&r, [](const char* l, void* a) { static_cast<std::vector<std::string>*>(a)->push_back(l); }, &lines);
  ASSERT_EQ(1u, lines.size());
  // "DBG!" read as the build number.
  EXPECT_EQ("Incorrect DBEBUG.DBG file (build 558318148) for this version of Wreckon -- call stack unavailable.",
            lines[0]);
}

TEST(ThreadRegistry, ListsInRegistrationOrderAndForgetsUnregistered) {
  registerThread("Main thread");
  std::atomic<int> step{0};
  // Each worker registers once step reaches registerAt and leaves once it reaches leaveAt, bumping
  // step after each move. That fixes the order: a registers, b registers, and only then does the
  // main thread list.
  auto worker = [&](const char* name, int registerAt, int leaveAt) {
    while (step.load() < registerAt) platSleep(1);
    registerThread(name);
    step++;
    while (step.load() < leaveAt) platSleep(1);
    unregisterThread();
    step++;
  };
  std::thread a(worker, "Sound Thread", 0, 3);
  // A null name is kept as null, not replaced with text.
  std::thread b(worker, nullptr, 1, 5);
  while (step.load() < 2) platSleep(1);
  const char* names[8];
  unsigned long ids[8];
  ASSERT_EQ(3, listThreads(names, ids, 8));
  EXPECT_STREQ("Main thread", names[0]);
  EXPECT_STREQ("Sound Thread", names[1]);
  EXPECT_EQ(nullptr, names[2]);  // listed as "unknown" in the report
  EXPECT_NE(ids[0], ids[1]);
  // This makes step 3, the value a is waiting for. After a leaves, step is 4.
  step++;  // a leaves
  while (step.load() < 4) platSleep(1);
  ASSERT_EQ(2, listThreads(names, ids, 8));
  EXPECT_STREQ("Main thread", names[0]);
  EXPECT_EQ(nullptr, names[1]);
  // This makes step 5, which releases b.
  step++;
  a.join();
  b.join();
  EXPECT_EQ(1, listThreads(names, ids, 8));
  // A thread that ends registered leaves the list.
  std::thread([] { registerThread("Sound Thread"); }).join();
  EXPECT_EQ(1, listThreads(names, ids, 8));
  // Registering twice does not list a thread twice.
  registerThread("Main thread");
  EXPECT_EQ(1, listThreads(names, ids, 8));
  unregisterThread();
  EXPECT_EQ(0, listThreads(names, ids, 8));
}

TEST(CrashReport, SavingTwiceWritesTheSameReport) {
  registerThread("Main thread");
  crashCheckpoint("loader", 12);
  crashCheckpoint("driver", 40);
  static const uint8_t code[64] = {0x55, 0x48, 0x89, 0xe5, 0xc7, 0x00, 0x01, 0x00, 0x00, 0x00, 0xc3};
  crashInfot info;
  memset(&info, 0, sizeof info);
  info.code = 0xC0000005u;
  info.regs.is64 = true;
  // The fault points at the C7 00 instruction inside the array, so the disassembly shows real
  // bytes with the fault marked on that line.
  info.faultAddress = info.regs.ip = reinterpret_cast<uint64_t>(code) + 4;
  info.regs.gp[7] = 0;  // no stack to walk
  std::string path = platExePath();
  path = path.substr(0, path.rfind('/') + 1) + "crashinfo.txt";
  // Removing any old file first makes sure the text read back comes from this run.
  remove(path.c_str());
  writeCrashReport(&info);
  std::string first = readFileText(path);
  writeCrashReport(&info);
  std::string second = readFileText(path);
  remove(path.c_str());
  EXPECT_EQ(first, second);
  EXPECT_EQ(0u, first.find("Wreckon crash report -- build 13720\r\n--------------------------------------\r\n\r\n"
                           "Disassembly:\r\n"));
  EXPECT_NE(std::string::npos, first.find(": mov       [rax],00000001      <-- FAULT\r\n"));
  EXPECT_NE(std::string::npos, first.find("\r\nLinux "));
  EXPECT_NE(std::string::npos, first.find("\r\nCrash reason: Access Violation\r\n\r\nThread "));
  EXPECT_NE(std::string::npos, first.find(" (Main thread)\r\n\tloader(12)\r\n\tdriver(40)\r\n\r\n\r\n"));
  EXPECT_NE(std::string::npos, first.find("\r\n\r\n-- End of report\r\n"));
  // The report ends with CRLF.
  EXPECT_EQ(first.size() - 2, first.find("\r\n", first.size() - 2));
  unregisterThread();
}

}  // namespace
