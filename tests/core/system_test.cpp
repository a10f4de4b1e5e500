/*
 * Covers the system frame: the fixed layout of the interfaces table, start-up and shutdown, the
 * fatal and unexpected error boxes, and the log table. Tests that end the process or leave
 * start-up state behind run in a child through EXPECT_EXIT, which reports back only by exit code
 * and stderr text.
 */
#include <gtest/gtest.h>

#include <string.h>
#include <unistd.h>

#include "core/core.h"
#include "core/errors.h"
#include "crash/crash.h"
#include "pack/pack.h"
#include "test_support.h"

namespace {

systemConfigt config() {
  // Static, so the pointer placed in the config stays valid after config() returns.
  static int zero = 0;
  packUseNone();  // these tests load no data: start-up must not look for a pack
  return systemConfigt{20000000, 60000000, &zero};
}

// Pins every table to one pointer slot: mem at slot 0, tmem at 12 and loader at 14 counting from
// zero, and time right after fifteen slots.
TEST(SystemFrame, InterfacesLayoutIsFifteenTablesThenTime) {
  EXPECT_EQ(15 * sizeof(void*), offsetof(interfacest, time));
  EXPECT_EQ(0u, offsetof(interfacest, mem));
  EXPECT_EQ(12 * sizeof(void*), offsetof(interfacest, tmem));
  EXPECT_EQ(14 * sizeof(void*), offsetof(interfacest, loader));
}

// Inside the child the checks exit with codes 1 to 5 in order, so a failing code tells which check
// broke; 0 comes only when all pass.
TEST(SystemFrameDeathTest, StartUpThenShutdown) {
  // In a child: start-up registers the main thread and fills the tables;
  // shutdown closes the heaps and unregisters the thread.
  EXPECT_EXIT(
      {
        captureBoxesToStderr();
        systemConfigt c = config();
        interfacest* in = systemInit(&c);
        if (in != &interfaces || !in->mem || !in->tmem || !in->mallocEmu || !in->log || !in->sound || !in->vorbis)
          platExit(1);
        if (in->renderer || in->time != 0) platExit(2);
        if (!in->mem->temparea) platExit(3);
        const char* names[4];
        unsigned long ids[4];
        if (listThreads(names, ids, 4) != 1 || strcmp(names[0], "Main thread")) platExit(4);
        systemShutdown();
        if (listThreads(names, ids, 4) != 0) platExit(5);
        platExit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

// fatalError formats its text, shows the box, then runs shutdown, whose usage line, 112 for the
// 100-byte block, follows on stderr through the log capture; the process exits with 255.
TEST(SystemFrameDeathTest, FatalErrorShowsBoxRunsShutdownAndExitsMinusOne) {
  EXPECT_EXIT(
      {
        captureBoxesToStderr();
        systemConfigt c = config();
        systemInit(&c);
        interfaces.mem->malloc(100);
        logSetCapture([](const char* t) { fputs(t, stderr); });
        fatalError("(int)(raw = interfaces.mem->malloc(size)) (file loadq9x(%d)) returned 0x%x\n", 77, 0);
      },
      ::testing::ExitedWithCode(255),
      "fatal error!\n\\(int\\)\\(raw = interfaces.mem->malloc\\(size\\)\\) \\(file loadq9x\\(77\\)\\) returned 0x0\n"
      "static memory usage: 112\n");
}

// Before systemInit, fatalError still shows its box and exits with 255.
TEST(SystemFrameDeathTest, FatalErrorBeforeStartUpStillExits) {
  EXPECT_EXIT(
      {
        captureBoxesToStderr();
        fatalError("heap overflow!");
      },
      ::testing::ExitedWithCode(255), "fatal error!\nheap overflow!");
}

// unexpectedError returns to its caller; its box text is cut to 511 characters, so the
// 700-character name fills the rest.
TEST(ErrorBoxes, UnexpectedErrorReturnsAndCutsLongTexts) {
  boxes().clear();
  platSetMessageHook(captureBox);
  std::string longName(700, 'n');
  unexpectedError("Error 0x%x in %s (file video(%d))\n", 0x57, longName.c_str(), 12);
  unexpectedError("effect \"%s\" not found!", "plasma");
  platSetMessageHook(nullptr);
  ASSERT_EQ(2u, boxes().size());
  EXPECT_EQ("unexpected error!", boxes()[0].caption);
  EXPECT_EQ(511u, boxes()[0].text.size());
  EXPECT_EQ(0u, boxes()[0].text.find("Error 0x57 in nnn"));
  EXPECT_EQ("effect \"plasma\" not found!", boxes()[1].text);
}

// Works in the temporary folder and removes any earlier demosystem.log first, so its absence below
// shows that open and write created none; write also takes null.
TEST(Log, AcceptsEverythingAndWritesNoFile) {
  const log_Interface* log = getLogInterface();
  char cwd[4096];
  ASSERT_NE(nullptr, getcwd(cwd, sizeof cwd));
  ASSERT_EQ(0, chdir(::testing::TempDir().c_str()));
  unlink("demosystem.log");
  log->open("demosystem.log");
  log->write("unpack file: data\\x.q9x");
  log->write(nullptr);
  log->close();
  EXPECT_NE(0, access("demosystem.log", F_OK));
  ASSERT_EQ(0, chdir(cwd));
}

// open and write take the same kind of argument: only write hands its text on.
TEST(Log, OnlyWriteHandsItsTextOn) {
  const log_Interface* log = getLogInterface();
  logLines().clear();
  logSetCapture(captureLog);
  log->open("demosystem.log");
  log->write("static memory usage: 112\n");
  log->close();
  logSetCapture(nullptr);
  EXPECT_EQ((std::vector<std::string>{"static memory usage: 112\n"}), logLines());
}

}  // namespace
