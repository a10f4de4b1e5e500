// The driver and the parts with every service faked: what loads in which
// order with which settings, and how the play loop runs the six parts on a
// scripted clock, ends them (animation end, Escape, closing the window) and
// enters them at a given moment.
#include <gtest/gtest.h>

#include "demo_fakes.h"
#include "test_support.h"

namespace {

class Driver : public ::testing::Test {
 protected:
  void SetUp() override {
    fake::install();
    *demoInterpolation2D = 1;
  }
  void TearDown() override {
    for (int k = 0; k < PLAT_KEY_COUNT; k++) platKeySend(platKey(k), false);
  }

  // Short leading animations so a whole run takes a few hundred frames.
  void shortAnimations() {
    fake::animationFrames() = {{"license.dzn", 10}, {"intro.dzn", 275}, {"snowboard.dzn", 5},
                               {"papa.dzn", 5},     {"matrix.dzn", 5},  {"end.dzn", 5}};
  }

  // One drawn and presented frame: its part and the demo time.
  struct framet {
    int part;
    float time;
  };
  std::vector<framet> frames;

  void run(int firstPart = 0) {
    demoLoadParts();
    fake::onFrame() = [this, user = fake::onFrame()](int part, int n, demoJumpt* jump) {
      frames.push_back({part, interfaces.time});
      return user ? user(part, n, jump) : 0;
    };
    const demoJumpt first = {.part = firstPart, .atClock = 1, .partStart = 0};
    demoRun(&fake::clock, &fake::sink, &first);
  }

  int framesOf(int part) {
    int n = 0;
    for (const framet& f : frames) n += f.part == part;
    return n;
  }
};

TEST_F(Driver, LoadsEveryMemberInOrderWithItsSettings) {
  demoLoadParts();
  const std::vector<std::string> expected = {
      "load load.dzn",       "prepare load.dzn",      "load license.dzn",  "prepare license.dzn",
      "load s1_camera.q9x",  "prepare s1_camera.q9x", "load s1_star.q9x",  "prepare s1_star.q9x",
      "load intro.dzn",      "prepare intro.dzn",     "load stars.dzn",    "prepare stars.dzn",
      "load s1_dna.q9x",     "prepare s1_dna.q9x",    "load s3_snow.q9x",  "prepare s3_snow.q9x",
      "load snowboard.dzn",  "prepare snowboard.dzn", "load sun.dzn",      "prepare sun.dzn",
      "load vrek.q9x",       "prepare vrek.q9x",      "load papa.dzn",     "prepare papa.dzn",
      "load s4_torus.q9x",   "prepare s4_torus.q9x",  "load matrix.dzn",   "prepare matrix.dzn",
      "load matrixbg.dzn",   "prepare matrixbg.dzn",  "load end.dzn",      "prepare end.dzn",
  };
  EXPECT_EQ(expected, fake::calls());
  EXPECT_EQ(1, demo.loadScreenOff) << "the loading screen is off for good once everything is loaded";

  // Copied names live in the static heap, each scene its own; the others
  // point at one constant text.
  for (scenet* s : {demo.s1Camera, demo.s1Dna, demo.s4Torus}) {
    EXPECT_STREQ("Camera01", s->camera.get()) << fake::sceneName(s);
    EXPECT_TRUE(platInRegion(s->camera.get(), 9)) << fake::sceneName(s);
  }
  EXPECT_NE(demo.s1Camera->camera.get(), demo.s1Dna->camera.get());
  EXPECT_STREQ("Camera01", demo.s3Snow->camera.get());
  EXPECT_EQ(demo.s3Snow->camera.get(), demo.vrek->camera.get()) << "the constant text itself";
  EXPECT_EQ(nullptr, demo.s1Star->camera.get()) << "the star scene gets no camera name";
  for (scenet* s : {demo.s1Camera, demo.s1Star, demo.s1Dna, demo.s3Snow, demo.vrek, demo.s4Torus}) {
    EXPECT_EQ(s == demo.s4Torus ? 1.5f : 1.0f, s->speed) << fake::sceneName(s);
    EXPECT_EQ(0.0f, s->frameOffset) << fake::sceneName(s);
  }
}

// The build packs a stand-in for every member the parts load that no content
// generator makes yet; its list of those members must be the parts' own.
TEST_F(Driver, TheBuildKnowsEveryMemberThePartsLoad) {
  demoLoadParts();
  std::string loaded;
  for (const std::string& call : fake::calls())
    if (call.rfind("load ", 0) == 0) loaded += call.substr(5) + " ";
  EXPECT_EQ(QUELM_DEMO_MEMBERS, loaded + demoSoundtrack);
}

TEST_F(Driver, TheStarFieldContinuesTheSharedSequenceBetweenItsNeighbours) {
  seedRandom(0);
  nextRandom();  // the descrambler drew one value before the parts load
  demoLoadParts();
  // Independent of the code: the generator's formula in a few lines of
  // Python gives the second to fourth values after seed 0 as 21468, 9988 and
  // 22117.
  EXPECT_FLOAT_EQ(-77.57568359375f, demo.starField[0][0]);
  EXPECT_FLOAT_EQ(195.1904296875f, demo.starField[0][1]);
  EXPECT_FLOAT_EQ(-87.4786376953125f, demo.starField[0][2]);
}

TEST_F(Driver, PlaysTheSixPartsInTurnEachOnItsOwnClock) {
  shortAnimations();
  run();
  EXPECT_EQ(1, fake::theClock().started);
  EXPECT_EQ(1, fake::theClock().stopped);
  for (int part = 0; part < DEMO_PARTS; part++) EXPECT_GT(framesOf(part), 0) << demoParts[part].name;

  // Each part starts at time 0 and then follows the clock from where the part
  // began, less its offset; the frame that ends a part is not presented, so
  // the next part begins at the same clock reading.
  double partStart = 0;
  for (size_t i = 0; i < frames.size(); i++) {
    const bool first = i == 0 || frames[i - 1].part != frames[i].part;
    if (first) {
      EXPECT_EQ(0.0f, frames[i].time) << demoParts[frames[i].part].name;
      partStart = i * 0.04;
    } else {
      const double expected = i * 0.04 - partStart - demoParts[frames[i].part].timeOffset;
      EXPECT_NEAR(expected, frames[i].time, 1e-4) << demoParts[frames[i].part].name << " frame " << i;
    }
  }
  // 275 frames of intro.dzn end part 1 when time x 25 passes 275 (time > 11)
  // counting from 0.5 s after the part began: frames 0 to 0.5 + 11 s.
  EXPECT_EQ(int(11.5 / 0.04) + 1, framesOf(1));
  EXPECT_EQ(fake::count("present"), int(frames.size())) << "every drawn frame but the ending ones is presented";
}

TEST_F(Driver, EachContentStepDrawsInItsOrder) {
  shortAnimations();
  // Part 0 draws nothing while its time is below 0 (its first 0.5 s).
  fake::onFrame() = [](int part, int n, demoJumpt*) {
    if (n == (part == 0 ? 15 : 1)) fake::note("mark " + std::to_string(part));
    return 0;
  };
  run();
  // The calls between a part's second frame mark and the next present.
  auto frameOf = [](int part) {
    std::vector<std::string> out;
    bool in = false;
    for (const std::string& c : fake::calls()) {
      if (c == "mark " + std::to_string(part)) {
        in = true;
        continue;
      }
      if (in && c == "present") break;
      if (in && c != "clear") out.push_back(c.substr(0, c.find(' ', c.find(' ') + 1)));
    }
    return out;
  };
  EXPECT_EQ((std::vector<std::string>{"draw license.dzn"}), frameOf(0));
  EXPECT_EQ((std::vector<std::string>{"draw sun.dzn", "scene s3_snow.q9x", "draw snowboard.dzn"}), frameOf(2));
  EXPECT_EQ((std::vector<std::string>{"scene vrek.q9x", "draw papa.dzn"}), frameOf(3));
  EXPECT_EQ((std::vector<std::string>{"draw matrixbg.dzn", "scene s4_torus.q9x", "draw matrix.dzn"}), frameOf(4));
  EXPECT_EQ((std::vector<std::string>{"draw end.dzn"}), frameOf(5));
}

TEST_F(Driver, PartsTwoAndThreeStepTheir2DAnimationsAndPutInterpolationBack) {
  shortAnimations();
  std::vector<std::pair<int, int>> seen;  // part, switch
  fake::onFrame() = [&seen](int part, int, demoJumpt*) {
    seen.push_back({part, *demoInterpolation2D});
    return 0;
  };
  run();
  for (auto [part, on] : seen) EXPECT_EQ(part == 2 || part == 3 ? 0 : 1, on) << demoParts[part].name;
  EXPECT_EQ(1, *demoInterpolation2D);
}

TEST_F(Driver, EscapeEndsEveryRemainingPart) {
  shortAnimations();
  fake::onFrame() = [](int part, int n, demoJumpt*) {
    if (part == 0 && n == 2) platKeySend(PLAT_KEY_ESCAPE, true);
    return 0;
  };
  run();
  EXPECT_EQ(3, framesOf(0));
  EXPECT_EQ(3u, frames.size()) << "no later part draws a frame while the key is down";
  EXPECT_EQ(1, fake::theClock().stopped) << "the music is closed normally";
  EXPECT_EQ(1, *demoInterpolation2D) << "end actions ran";
}

TEST_F(Driver, AShortEscapePressBetweenFramesIsNotLost) {
  shortAnimations();
  fake::onFrame() = [](int part, int n, demoJumpt*) {
    if (part == 1 && n == 4) {
      platKeySend(PLAT_KEY_ESCAPE, true);
      platKeySend(PLAT_KEY_ESCAPE, false);
    }
    return 0;
  };
  run();
  EXPECT_EQ(5, framesOf(1)) << "part 1 ends at its next test";
  EXPECT_GT(framesOf(2), 0) << "a released key does not end the following parts";
}

TEST_F(Driver, ClosingTheWindowEndsTheRemainingPartsAtTheirStart) {
  shortAnimations();
  fake::onFrame() = [](int part, int n, demoJumpt*) {
    if (part == 0 && n == 1) fake::quit() = 1;
    return 0;
  };
  run();
  EXPECT_EQ(2, framesOf(0));
  EXPECT_EQ(2u, frames.size());
  EXPECT_EQ(0, fake::count("scene")) << "no later content step ran";
  EXPECT_EQ(1, fake::theClock().stopped);
}

TEST_F(Driver, ALeadingAnimationPastItsEndEndsItsPartAfterOneUnpresentedFrame) {
  shortAnimations();
  fake::animationFrames()["papa.dzn"] = -1;  // ended before its first frame
  fake::onFrame() = [](int part, int n, demoJumpt*) {
    if (part == 4 && n == 0) fake::note("part 4 presented");
    return 0;
  };
  run();
  EXPECT_EQ(0, framesOf(3));
  EXPECT_EQ(1, fake::count("scene vrek.q9x")) << "its content step ran once";
  EXPECT_EQ(1, fake::count("draw papa.dzn 0"));
  EXPECT_GT(framesOf(4), 0);
}

TEST_F(Driver, AJumpEntersAPartAtAMomentWithItsScenesAndStarsReady) {
  shortAnimations();
  fake::animationFrames()["license.dzn"] = 1000;
  fake::animationFrames()["intro.dzn"] = 1000;
  // From the opening screen's first frame, jump to part 1 at 12 s of part
  // time: it started at music 20 s, its offset is 0.5 s.
  fake::onFrame() = [](int part, int n, demoJumpt* jump) {
    if (part == 0 && n == 0) {
      fake::theClock().now = 32.5 - 0.04;
      *jump = {.part = 1, .atClock = 0, .partStart = 20.0};
      return 1;
    }
    if (part == 1 && n == 0) {
      EXPECT_NEAR(12.0f, interfaces.time, 1e-4) << "the first frame shows the moment jumped to";
      EXPECT_EQ(10.4f, demo.s1Camera->startTime) << "the camera scene's clock as if it had started at the cut";
      EXPECT_NE(demo.starStart[0][1], demo.starField[0][1]) << "the stars have moved on";
      platKeySend(PLAT_KEY_ESCAPE, true);
    }
    return 0;
  };
  run();
  EXPECT_EQ(1, framesOf(1));
  EXPECT_EQ(0, fake::count("scene s1_dna.q9x")) << "past the cut the DNA scene is not drawn";
}

TEST_F(Driver, PartLengthsAndTheirPlacesOnTheMusicClock) {
  shortAnimations();
  demoLoadParts();
  EXPECT_DOUBLE_EQ(0.5 + 10 / 25.0, demoPartLength(0));
  EXPECT_DOUBLE_EQ(0.5 + 275 / 25.0, demoPartLength(1));
  EXPECT_DOUBLE_EQ(5 / 25.0, demoPartLength(2));
  double start = -1;
  EXPECT_EQ(0, demoPartAt(0.0, &start));
  EXPECT_EQ(0.0, start);
  EXPECT_EQ(1, demoPartAt(0.9, &start));
  EXPECT_DOUBLE_EQ(0.9, start);
  EXPECT_EQ(2, demoPartAt(12.4, &start));
  EXPECT_DOUBLE_EQ(12.4, start);
  EXPECT_EQ(DEMO_PARTS, demoPartAt(100.0, &start)) << "after the end";
}

void loadWithoutSceneDrawing(void) {
  fake::install();
  captureBoxesToStderr();
  static const loader_Interface half = {
      .loadScene = fake::loaderLoad,
      .prepareScene = nullptr,
      .drawScene = nullptr,
  };
  static const sound_Interface noSound = {
      .init = [] {},
      .terminate = [] {},
      .openStream = nullptr,
      .closeStream = nullptr,
      .getTime = nullptr,
      .skip = nullptr,
  };
  static video_Interface video = fake::video;
  video.close = [] {};
  interfaces.loader = &half;
  interfaces.sound = &noSound;
  interfaces.video = &video;
  interfaces.mallocEmu = getMallocEmuInterface();
  interfaces.mallocEmu->init(1 << 16);
  demoLoadParts();
  exit(0);
}

using DriverDeathTest = Driver;

TEST_F(DriverDeathTest, AMissingServiceEndsInAFatalBoxBeforeAnythingLoads) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(loadWithoutSceneDrawing(), ::testing::ExitedWithCode(255),
              "fatal error!\n\\(int\\)interfaces.loader->drawScene \\(file load\\(");
}

}  // namespace
