// The packed program end to end, on the test run's virtual display and JACK's
// dummy backend. Most cases run the program with a small stand-in for the
// content (demo_fixture): it plays through to its end, shows the parts and
// ends on a synthesized Escape, a member missing from its pack ends it in the
// loader's fatal box, and a capture of a few seconds gives a video whose
// streams ffprobe reads. The last case runs this build's own quelmdemo, with
// the content that exists and the build's stand-ins for the rest.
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
  // True once it has ended within `ms` (status: its exit status, -1 for a
  // signal).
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

// The stand-in content in a folder, and a program carrying it (all members
// but `leaveOut`).
struct fixturet {
  scratchFolder dir{"program"};
  std::string members = dir / "members";
  std::string program = dir / "quelmdemo";

  bool make(const std::string& leaveOut = "") {
    if (runStatus("mkdir -p '" + members + "' && '" + buildDir() + "/tests/demo/demo_fixture' '" + members + "'"))
      return false;
    std::string files;
    for (const auto& e : std::filesystem::directory_iterator(members))
      if (e.path().filename() != leaveOut) files += " '" + e.path().string() + "'";
    const std::string pack = dir / "data.rar";
    return runStatus(quelmBinary() + " pack create '" + pack + "'" + files + " >/dev/null") == 0 &&
           runStatus(quelmBinary() + " pack append '" + buildDir() + "/quelmdemo-nodata' '" + pack + "' '" + program +
                     "' >/dev/null") == 0;
  }
};

// Waits until the screen shows the demo (lit pixels) or the program ends.
double waitForPicture(runningt& demo, const std::string& shot) {
  double best = 0;
  for (int i = 0; i < 60 && best < 0.05; i++) {
    platSleep(250);
    if (demo.wait(0)) break;
    runStatus("import -window root '" + shot + "' 2>/dev/null");
    double lit = litShare(shot);
    if (lit > best) best = lit;
  }
  return best;
}

// Holds Escape, as a person holds it to leave the whole demo, until the
// program has ended or `ms` have passed: every part sees it down at its start
// however long a loaded machine takes between parts. True when it ended.
bool holdEscapeUntilTheEnd(runningt& demo, int ms) {
  runStatus("xdotool search --name '_vREEEK' windowfocus --sync >/dev/null 2>&1; xdotool keydown Escape");
  const bool ended = demo.wait(ms);
  runStatus("xdotool keyup Escape");
  return ended;
}

TEST(Program, PlaysEveryPartToItsEndAndExitsNormally) {
  if (!haveDisplay()) GTEST_SKIP() << "needs a display (the test script starts one)";
  fixturet fixture;
  ASSERT_TRUE(fixture.make());
  runningt demo;
  ASSERT_TRUE(demo.start("'" + fixture.program + "'", fixture.dir / "stderr.txt"));
  // About 17 s of parts after loading and the one-second pause.
  ASSERT_TRUE(demo.wait(90000)) << "the demo did not end by itself";
  const std::string err = readFileText(fixture.dir / "stderr.txt");
  EXPECT_EQ(0, demo.status) << err;
  EXPECT_EQ(std::string::npos, err.find("error!")) << err;
}

TEST(Program, ShowsThePartsAndEndsOnEscape) {
  if (!haveDisplay()) GTEST_SKIP() << "needs a display (the test script starts one)";
  fixturet fixture;
  ASSERT_TRUE(fixture.make());
  runningt demo;
  ASSERT_TRUE(demo.start("'" + fixture.program + "'", fixture.dir / "stderr.txt"));
  EXPECT_GT(waitForPicture(demo, fixture.dir / "screen.png"), 0.05) << "the screen stayed black";
  ASSERT_FALSE(demo.wait(0)) << readFileText(fixture.dir / "stderr.txt");
  ASSERT_TRUE(holdEscapeUntilTheEnd(demo, 10000)) << "the demo went on after Escape";
  EXPECT_EQ(0, demo.status) << readFileText(fixture.dir / "stderr.txt");
}

TEST(Program, AMemberMissingFromThePackEndsInItsLoadersFatalBox) {
  if (!haveDisplay()) GTEST_SKIP() << "needs a display (the test script starts one)";
  fixturet fixture;
  ASSERT_TRUE(fixture.make("papa.dzn"));
  runningt demo;
  ASSERT_TRUE(demo.start("'" + fixture.program + "'", fixture.dir / "stderr.txt"));
  ASSERT_TRUE(demo.wait(60000)) << "the demo did not stop";
  const std::string err = readFileText(fixture.dir / "stderr.txt");
  EXPECT_EQ(255, demo.status) << err;
  EXPECT_EQ(0u, err.find("fatal error!\nsize = interfaces.file->loadFileToTemp(dznfile)")) << err;
}

TEST(Program, ACaptureOfAFewSecondsGivesAVideoFfprobeReads) {
  if (!haveDisplay()) GTEST_SKIP() << "needs a display (the test script starts one)";
  fixturet fixture;
  ASSERT_TRUE(fixture.make());
  const std::string video = fixture.dir / "part1.mp4";
  commandResultt r = runCapture(quelmBinary() + " capture '" + video + "' --data '" + fixture.program +
                                "' --from 2 --to 4 --fps 30 2>&1");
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

TEST(Program, ThisBuildsDemoShowsItselfAndEndsOnEscape) {
  if (!haveDisplay()) GTEST_SKIP() << "needs a display (the test script starts one)";
  const std::string program = buildDir() + "/quelmdemo";
  commandResultt check = runCapture(quelmBinary() + " play '" + program + "' --check 2>&1");
  if (check.status != 0) GTEST_SKIP() << "the demo's data pack lacks members:\n" << check.output;
  scratchFolder dir("program");
  runningt demo;
  ASSERT_TRUE(demo.start("'" + program + "'", dir / "stderr.txt"));
  EXPECT_GT(waitForPicture(demo, dir / "screen.png"), 0.02) << "the screen stayed black";
  ASSERT_FALSE(demo.wait(0)) << readFileText(dir / "stderr.txt");
  ASSERT_TRUE(holdEscapeUntilTheEnd(demo, 10000)) << "the demo went on after Escape";
  EXPECT_EQ(0, demo.status) << readFileText(dir / "stderr.txt");
  EXPECT_EQ(std::string::npos, readFileText(dir / "stderr.txt").find("error!"));
}

}  // namespace
