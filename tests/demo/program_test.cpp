// The packed program end to end, on the test run's virtual display and JACK's
// dummy backend: it shows the demo and ends on a synthesized Escape; a
// member missing from its pack ends it in the loader's fatal box; a capture
// of a few seconds gives a video whose streams ffprobe reads.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include "test_support.h"

extern char** environ;

namespace {

std::string buildDir() {
  const char* b = getenv("QUELM_BUILD_DIR");
  return b ? b : QUELM_BUILD_DIR;
}
std::string program() { return buildDir() + "/quelmdemo"; }

// The members the pack lacks, as quelm play --check lists them; empty when
// the demo is complete.
std::string missingMembers() {
  commandResultt r = runCapture(quelmBinary() + " play '" + program() + "' --check 2>&1");
  if (r.status == 0) return "";
  return r.output;
}

#define SKIP_WITHOUT_CONTENT()                                                           \
  do {                                                                                   \
    std::string missing = missingMembers();                                              \
    if (!missing.empty()) GTEST_SKIP() << "the demo's data is not complete yet:\n" << missing; \
  } while (0)

bool haveDisplay() {
  const char* d = getenv("DISPLAY");
  return d && *d;
}

// A program running in the background, its stderr in a file.
struct runningt {
  pid_t pid = -1;
  int status = -1;

  bool start(const std::string& command, const std::string& errPath) {
    std::string shell = "exec " + command + " 2>'" + errPath + "'";
    const char* argv[] = {"/bin/sh", "-c", shell.c_str(), nullptr};
    return posix_spawn(&pid, "/bin/sh", nullptr, nullptr, const_cast<char**>(argv), environ) == 0;
  }
  // True once it has ended (status then holds its exit status, or -1 for a
  // signal), within `ms`.
  bool wait(int ms) {
    for (int waited = 0; waited <= ms; waited += 50) {
      int raw = 0;
      if (waitpid(pid, &raw, WNOHANG) == pid) {
        status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        pid = -1;
        return true;
      }
      platSleep(50);
    }
    return false;
  }
  ~runningt() {
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  }
};

// Share of the screen's pixels that are not black.
double litShare(const std::string& png) {
  commandResultt r = runCapture("convert '" + png + "' -colorspace gray -threshold 6% -format '%[fx:mean]' info:");
  return atof(r.output.c_str());
}

TEST(Program, ShowsTheDemoAndEndsOnEscape) {
  if (!haveDisplay()) GTEST_SKIP() << "needs a display (the test script starts one)";
  SKIP_WITHOUT_CONTENT();
  scratchFolder dir("program");
  runningt demo;
  ASSERT_TRUE(demo.start("'" + program() + "'", dir / "stderr.txt"));
  // Loading, the one-second pause, then the opening screen's letters and
  // part 1: the screen fills with light.
  double best = 0;
  for (int i = 0; i < 40 && best < 0.02; i++) {
    platSleep(500);
    ASSERT_FALSE(demo.wait(0)) << "the demo ended by itself:\n" << readFileText(dir / "stderr.txt");
    runStatus("import -window root '" + dir / "screen.png" + "' 2>/dev/null");
    double lit = litShare(dir / "screen.png");
    if (lit > best) best = lit;
  }
  EXPECT_GT(best, 0.02) << "the screen stayed black";
  // A press of ordinary length ends every part in turn.
  runStatus("xdotool search --name '_vREEEK' windowfocus --sync 2>/dev/null; xdotool keydown Escape; sleep 0.3; "
            "xdotool keyup Escape");
  ASSERT_TRUE(demo.wait(10000)) << "the demo went on after Escape";
  EXPECT_EQ(0, demo.status) << readFileText(dir / "stderr.txt");
  EXPECT_EQ(std::string::npos, readFileText(dir / "stderr.txt").find("error!")) << readFileText(dir / "stderr.txt");
}

TEST(Program, AMemberMissingFromThePackEndsInItsLoadersFatalBox) {
  if (!haveDisplay()) GTEST_SKIP() << "needs a display (the test script starts one)";
  SKIP_WITHOUT_CONTENT();
  scratchFolder dir("program");
  // Every member but one animation, packed and appended as the build does.
  std::string members;
  for (const auto& e : std::filesystem::directory_iterator(buildDir() + "/content"))
    if (e.is_regular_file() && e.path().filename() != "papa.dzn") members += " '" + e.path().string() + "'";
  const std::string pack = dir / "data.rar", broken = dir / "quelmdemo";
  ASSERT_EQ(0, runStatus(quelmBinary() + " pack create '" + pack + "'" + members + " >/dev/null"));
  ASSERT_EQ(0, runStatus(quelmBinary() + " pack append '" + buildDir() + "/quelmdemo-nodata' '" + pack + "' '" +
                         broken + "' >/dev/null"));
  runningt demo;
  ASSERT_TRUE(demo.start("'" + broken + "'", dir / "stderr.txt"));
  ASSERT_TRUE(demo.wait(120000)) << "the demo did not stop";
  const std::string err = readFileText(dir / "stderr.txt");
  EXPECT_EQ(255, demo.status) << err;
  EXPECT_NE(std::string::npos, err.find("fatal error!")) << err;
  EXPECT_NE(std::string::npos, err.find("papa.dzn")) << "the box names the member\n" << err;
}

TEST(Program, ACaptureOfAFewSecondsGivesAVideoFfprobeReads) {
  if (!haveDisplay()) GTEST_SKIP() << "needs a display (the test script starts one)";
  SKIP_WITHOUT_CONTENT();
  scratchFolder dir("program");
  const std::string video = dir / "part1.mp4";
  commandResultt r = runCapture(quelmBinary() + " capture '" + video + "' --from 20 --to 22 --fps 30 2>&1");
  ASSERT_EQ(0, r.status) << r.output;
  auto probe = [&](const char* stream, const char* entries) {
    return runCapture("ffprobe -v error -select_streams " + std::string(stream) + " -show_entries " + entries +
                      " -of csv=p=0 '" + video + "'")
        .output;
  };
  EXPECT_EQ("h264,800,600\n", probe("v", "stream=codec_name,width,height"));
  EXPECT_EQ("aac,2\n", probe("a", "stream=codec_name,channels"));
  EXPECT_EQ("60\n", runCapture("ffprobe -v error -count_frames -select_streams v -show_entries "
                               "stream=nb_read_frames -of csv=p=0 '" + video + "'")
                        .output);
}

}  // namespace
