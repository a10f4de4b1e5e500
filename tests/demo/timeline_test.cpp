// The time helpers: the interval predicates, the space-bar marker writer and
// the loading screen's frame step.
#include <gtest/gtest.h>

#include "demo_fakes.h"
#include "render/render.h"
#include "test_support.h"

namespace {

// One row of the interval table: `kind` picks the predicate, `time` is set as the current time
// before asking, and `inside` is the expected answer; what `a` and `b` mean depends on the
// predicate.
struct intervalCaset {
  const char* what;
  float time;
  int kind;  // 1 inInterval, 2 inInterval2, 3 inInterval3
  double a, b;
  bool inside;
};

// Returns the predicate's int result, so non-zero counts as inside. Any kind other than 1 or 2
// goes to inInterval3, which takes whole numbers, so `a` and `b` are cut to int there.
int ask(const intervalCaset& c) {
  if (c.kind == 1) return inInterval(float(c.a), float(c.b));
  if (c.kind == 2) return inInterval2(float(c.a), float(c.b));
  return inInterval3(int(c.a), int(c.b));
}

// The cases expect inInterval as start plus length, inInterval2 as start and end, and inInterval3
// in units of 1/10000 s with the window 0.05 s early. For example, 10400 and 200 give 1.04 to
// 1.06, shifted to 0.99 to 1.01; all bounds are open.
TEST(TimelineIntervals, BoundsAreExcludedAndTheTappedWindowLiesEarlier) {
  const intervalCaset cases[] = {
      {"the end is excluded", 2.0f, 1, 1.0, 1.0, false},
      {"inside", 2.0f, 1, 1.5, 1.0, true},
      {"the start is excluded", 2.0f, 2, 2.0, 3.0, false},
      {"inside, by end", 2.0f, 2, 1.0, 3.0, true},
      {"the end is excluded, by end", 3.0f, 2, 1.0, 3.0, false},
      {"the tapped start is 0.05 s late", 1.0f, 3, 10500, 1, false},
      {"0.99 to 1.01 s", 1.0f, 3, 10400, 200, true},
      {"the window's end moves earlier too", 1.0f, 3, 9000, 1500, false},
      {"just inside the early end", 1.0f, 3, 9000, 1501, true},
      // Formed in double precision: 0.5 + (0.5 + 2^-24) rounds to exactly
      // 1.0 in single precision, which would exclude time 1.0.
      {"sum in double precision", 1.0f, 1, 0.5, 0.5 + 5.9604644775390625e-08, true},
  };
  // The predicates read the shared current time, so each case sets it before asking.
  for (const intervalCaset& c : cases) {
    interfaces.time = c.time;
    EXPECT_EQ(c.inside, ask(c) != 0) << c.what;
  }
}

// Each test starts with fresh fakes and an empty log, with log output sent into logLines().
// TearDown turns the capture off so later tests do not keep writing into that vector.
class Timeline : public ::testing::Test {
 protected:
  void SetUp() override {
    fake::install();
    logLines().clear();
    logSetCapture(captureLog);
  }
  void TearDown() override { logSetCapture(nullptr); }
};

// Press and release both land before one markTimeline call, so the opening line (1.25 s = 12500
// units) and a closing line of length 0 come out together.
TEST_F(Timeline, AShortPressWritesBothHalvesInOneStep) {
  interfaces.time = 1.25f;
  platKeySend(PLAT_KEY_SPACE, true);
  platKeySend(PLAT_KEY_SPACE, false);
  markTimeline();
  ASSERT_EQ(2u, logLines().size());
  EXPECT_EQ("\t\tif(inInterval3(12500,", logLines()[0]);
  EXPECT_EQ("0)){\n\n\t\t}\n", logLines()[1]);
  markTimeline();
  EXPECT_EQ(2u, logLines().size()) << "nothing more without a press";
}

// The closing line carries the held length: 3.25 s - 2.0 s = 1.25 s, written as 12500.
TEST_F(Timeline, AHeldPressOpensOnItsFirstStepAndClosesAfterTheRelease) {
  interfaces.time = 2.0f;
  platKeySend(PLAT_KEY_SPACE, true);
  markTimeline();
  EXPECT_EQ(std::vector<std::string>{"\t\tif(inInterval3(20000,"}, logLines());
  interfaces.time = 2.5f;
  markTimeline();
  interfaces.time = 3.0f;
  markTimeline();
  EXPECT_EQ(1u, logLines().size()) << "held: the interval goes on";
  platKeySend(PLAT_KEY_SPACE, false);
  interfaces.time = 3.25f;
  markTimeline();
  ASSERT_EQ(2u, logLines().size());
  EXPECT_EQ("12500)){\n\n\t\t}\n", logLines()[1]);
}

// 0.00004 s is 0.4 units, cut to 0; after a start of 0, the test expects no closing line.
TEST_F(Timeline, AMarkerAtTimeZeroIsNoMarker) {
  interfaces.time = 0.00004f;  // 0.4 units: cut to 0
  platKeySend(PLAT_KEY_SPACE, true);
  platKeySend(PLAT_KEY_SPACE, false);
  markTimeline();
  EXPECT_EQ(std::vector<std::string>{"\t\tif(inInterval3(0,"}, logLines()) << "opened at 0, never closed";
}

// The expected draw uses the time held before the call (0.5 x 20 = 10), while the call itself
// leaves about 1400 ms / 700 ms = 2.0 units in the current time.
TEST_F(Timeline, TheLoadingFrameDrawsOnlyBetweenItsSwitchPoints) {
  const std::vector<std::string> drawing = {"clear", "draw", "present"};
  demo.loading = fake::makeDesign("load.dzn");
  demo.loadScreenOff = 1;
  loadingFrame();
  EXPECT_TRUE(fake::since(0, drawing).empty()) << "off: nothing drawn";

  demo.loadScreenOff = 0;
  demo.loadStartTick = platTicks() - 1400;  // two units of loading time ago
  interfaces.time = 0.5f;
  size_t from = fake::calls().size();
  loadingFrame();
  EXPECT_EQ((std::vector<std::string>{"clear", "draw load.dzn 10", "present"}), fake::since(from, drawing))
      << "cleared, drawn at time x 20, presented";
  EXPECT_NEAR(2.0, interfaces.time, 0.2) << "time counts units of 700 ms from the start tick";

  // With the loading screen off, neither the quit flag nor an Escape press is acted on, and the
  // key stays pressed for later reading.
  demo.loadScreenOff = 1;
  from = fake::calls().size();
  platKeySend(PLAT_KEY_ESCAPE, true);
  platKeySend(PLAT_KEY_ESCAPE, false);
  fake::quit() = 1;
  loadingFrame();
  EXPECT_TRUE(fake::since(from, drawing).empty()) << "off for good: no drawing and no quitting";
  EXPECT_EQ(PLAT_KEY_PRESSED, platKeyState(PLAT_KEY_ESCAPE))
      << "a short press while a part creates textures is left for the play loop";
}

TEST_F(Timeline, TheLoadingTimeSurvivesTheTickCounterWrapping) {
  demo.loading = fake::makeDesign("load.dzn");
  demo.loadStartTick = platTicks() + 0x80000000u + 0x7FFFF000u;  // 4096 ms before now, modulo 2^32
  loadingFrame();
  // The start lies 0xFFFFF000 ticks ahead, which is 4096 ms behind modulo 2^32, so the expected
  // time is 4096 / 700, about 5.85 units.
  EXPECT_NEAR(4096.0 / 700.0, interfaces.time, 0.2);
}

// Shutdown closes what systemInit opened; here the heaps and a display that
// says when it is closed.
const sound_Interface noSound = {
    .init = [] {},
    .terminate = [] {},
    .openStream = nullptr,
    .closeStream = nullptr,
    .getTime = nullptr,
    .skip = nullptr,
};
// Runs in the death-test child: it sets up just enough for shutdown to run, then expects
// loadingFrame to end the process. If the frame returns, the child prints "still running" and
// exits with 3, so the status-0 expectation fails.
void quitDuringLoading(bool closing) {
  fake::install();
  // Static because interfaces.video keeps the pointer. It is a copy of the fake display with only
  // close replaced, and close prints the text the death test looks for.
  static video_Interface video = fake::video;
  video.close = [] { fprintf(stderr, "display closed\n"); };
  interfaces.video = &video;
  interfaces.sound = &noSound;
  interfaces.mallocEmu = getMallocEmuInterface();
  interfaces.mallocEmu->init(1 << 16);
  demo.loading = fake::makeDesign("load.dzn");
  // Closing the window is shown through the fake quit flag; Escape is pressed and left held.
  if (closing)
    fake::quit() = 1;
  else
    platKeySend(PLAT_KEY_ESCAPE, true);
  loadingFrame();
  fprintf(stderr, "still running\n");
  exit(3);
}

using TimelineDeathTest = Timeline;

// The threadsafe style starts the child afresh, so the child sets up its own fakes in
// quitDuringLoading.
TEST_F(TimelineDeathTest, EscapeOrClosingDuringLoadingEndsTheProgramWithStatusZero) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(quitDuringLoading(false), ::testing::ExitedWithCode(0), "display closed") << "Escape";
  EXPECT_EXIT(quitDuringLoading(true), ::testing::ExitedWithCode(0), "display closed") << "closing the window";
}

}  // namespace
