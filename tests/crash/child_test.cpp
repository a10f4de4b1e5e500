// Real crashes: a child program installs the reporter, fails in a chosen
// way, and must leave crashinfo.txt and exit with status 255.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "test_support.h"

namespace {

struct runt {
  int status;  // exit status, or -1 when killed by a signal
  std::string report;
  std::string err;
};

// Runs a copy of crash_child from a folder of its own, so that parallel tests
// do not share crashinfo.txt.
runt runChild(const std::vector<std::string>& args) {
  const char* build = getenv("QUELM_BUILD_DIR");
  std::string child = std::string(build ? build : ".") + "/tests/crash/crash_child";
  scratchFolder dir("crash");
  EXPECT_NE("/tmp", dir.dir());
  std::string copy = dir / "crash_child";
  std::vector<uint8_t> content = readFileBytes(child);
  EXPECT_FALSE(content.empty()) << child;
  writeFileBytes(copy, content);
  chmod(copy.c_str(), 0755);
  std::string errPath = dir / "stderr";
  pid_t pid = fork();
  if (pid == 0) {
    int fd = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(fd, 2);
    setenv("QUELM_TEST_RUN", "1", 1);
    setenv("ASAN_OPTIONS", "detect_leaks=0:handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0:handle_abort=0", 1);
    std::vector<char*> argv = {const_cast<char*>(copy.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(copy.c_str(), argv.data());
    _exit(127);
  }
  int st = 0;
  waitpid(pid, &st, 0);
  runt r;
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  r.report = readFileText(dir / "crashinfo.txt");
  r.err = readFileText(errPath);
  return r;
}

bool has(const std::string& s, const std::string& part) { return s.find(part) != std::string::npos; }

// The line of the report that carries the fault marker.
std::string faultLine(const std::string& report) {
  size_t at = report.find("      <-- FAULT\r\n");
  if (at == std::string::npos) return "";
  size_t start = report.rfind('\n', at);
  return report.substr(start + 1, at - start - 1);
}

// The call-stack section: between the thread list and the end line.
std::string callStack(const std::string& report) {
  size_t end = report.find("\r\n\r\n-- End of report");
  size_t start = report.rfind("\r\n\r\n\r\n", end);
  if (end == std::string::npos || start == std::string::npos) return "";
  return report.substr(start + 6, end - start - 6);
}

TEST(CrashChild, NullWriteOnTheMainThread) {
  runt r = runChild({"null"});
  EXPECT_EQ(255, r.status) << r.err;
  const std::string& t = r.report;
  EXPECT_EQ(0u, t.find("Wreckon crash report -- build 13720\r\n")) << t;
  EXPECT_TRUE(has(t, "\r\nCrash reason: Access Violation\r\n")) << t;
  EXPECT_TRUE(has(faultLine(t), ": mov ")) << faultLine(t);
  EXPECT_TRUE(has(t, "\r\nCS:RIP = ")) << t;
  EXPECT_TRUE(has(t, "\r\nRAX = ")) << t;
  EXPECT_TRUE(has(t, "\r\nMM7 = ")) << t;
  EXPECT_TRUE(has(t, " (Main thread)\r\n")) << t;
  EXPECT_TRUE(has(t, " (Loader thread)\r\n")) << t;
  EXPECT_TRUE(has(t, "crash_child.cpp(")) << t;  // the checkpoints
  // Our own functions, by name, innermost first.
  std::string stack = callStack(t);
  size_t fault = stack.find(": crashWriteNull\r\n");
  size_t caller = stack.find(": deeper\r\n");
  size_t top = stack.find(": main\r\n");
  EXPECT_NE(std::string::npos, fault) << stack;
  EXPECT_LT(fault, caller) << stack;
  EXPECT_LT(caller, top) << stack;
  // A symbol line heads the faulting function in the disassembly.
  EXPECT_TRUE(has(t, "crashWriteNull: \n")) << t;
  // Without a display the same report goes to stderr.
  EXPECT_TRUE(has(r.err, "Wreckon crash report -- build 13720")) << r.err;
  EXPECT_TRUE(has(r.err, "Crash reason: Access Violation")) << r.err;
}

TEST(CrashChild, NullWriteOnASecondRegisteredThread) {
  runt r = runChild({"null", "thread"});
  EXPECT_EQ(255, r.status) << r.err;
  const std::string& t = r.report;
  EXPECT_TRUE(has(t, "\r\nCrash reason: Access Violation\r\n")) << t;
  size_t main = t.find(" (Main thread)\r\n"), sound = t.find(" (Sound Thread)\r\n");
  EXPECT_NE(std::string::npos, main) << t;
  EXPECT_NE(std::string::npos, sound) << t;
  EXPECT_LT(main, sound) << t;
  std::string stack = callStack(t);
  EXPECT_TRUE(has(stack, ": crashWriteNull\r\n")) << stack;
  EXPECT_TRUE(has(stack, ": faultingThread")) << stack;
  // Library frames are named by module and nearest dynamic symbol.
  EXPECT_TRUE(has(stack, "!")) << stack;
}

TEST(CrashChild, OtherRegisteredThreadsAreFrozenFirst) {
  // A registered thread writes "tick" lines every millisecond; once the
  // reporter runs it must write no more, though the report takes a while.
  runt r = runChild({"null", "ticking"});
  EXPECT_EQ(255, r.status) << r.err;
  size_t report = r.err.find("Wreckon crash report");
  ASSERT_NE(std::string::npos, report) << r.err;
  EXPECT_NE(std::string::npos, r.err.rfind("tick\n", report));
  EXPECT_EQ(std::string::npos, r.err.find("tick\n", report)) << r.err.substr(report);
  EXPECT_TRUE(has(r.report, " (Ticker)\r\n")) << r.report;
}

TEST(CrashChild, EachFaultHasItsReason) {
  const struct {
    const char* mode;
    const char* reason;
    const char* faultText;  // null: not checked
  } cases[] = {
      {"divide", "Crash reason: Integer Divide-by-Zero", "idiv"},
      {"illegal", "Crash reason: Illegal instruction", "ud2"},
      {"breakpoint", "Crash reason: Breakpoint", "int       3"},
      {"abort", "Crash reason: unknown exception 0x40000015", nullptr},
      {"throw", "Crash reason: Unhandled C++ exception", nullptr},
      {"overflow", "Crash reason: Access Violation", nullptr},  // reported from the alternate stack
  };
  for (const auto& c : cases) {
    runt r = runChild({c.mode});
    EXPECT_EQ(255, r.status) << c.mode << r.err;
    EXPECT_TRUE(has(r.report, std::string("\r\n") + c.reason)) << c.mode << "\n" << r.report;
    if (c.faultText) {
      EXPECT_TRUE(has(faultLine(r.report), c.faultText)) << c.mode << "\n" << r.report;
    }
    EXPECT_TRUE(has(r.report, "\r\n-- End of report\r\n")) << c.mode;
  }
}

TEST(CrashChild, StartUpInstallsAndShutdownRemovesTheReporter) {
  runt r = runChild({"null", "system"});
  EXPECT_EQ(255, r.status) << r.err;
  EXPECT_TRUE(has(r.report, " (Main thread)\r\n")) << r.report;
  EXPECT_TRUE(has(callStack(r.report), ": crashWriteNull\r\n")) << r.report;

  r = runChild({"none"});
  EXPECT_EQ(0, r.status) << r.err;
  EXPECT_TRUE(r.report.empty());
}

}  // namespace
