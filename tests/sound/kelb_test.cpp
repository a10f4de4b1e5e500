// The audio callback's buffering against a scripted Vorbis stream, and the
// music clock's arithmetic.
#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>
#include <thread>

#include "core/core.h"
#include "crash/crash.h"
#include "sound/kelb.h"
#include "sound/sound.h"
#include "test_support.h"

namespace {

// The scripted stream: each decode returns the next count and writes that
// many frames numbered on from the last (left = n, right = -n); feed returns
// the next script entry (-1, the data used up, once the script is empty).
struct scriptt {
  std::deque<int> decodes, feeds;
  int next = 1;
  std::string calls;
} script;

int fakeDecode(short* buffer, vorbis_streamt*) {
  script.calls += "d";
  int n = script.decodes.empty() ? 0 : script.decodes.front();
  if (!script.decodes.empty()) script.decodes.pop_front();
  for (int j = 0; j < n; j++, script.next++) {
    buffer[2 * j] = short(script.next);
    buffer[2 * j + 1] = short(-script.next);
  }
  return n;
}
int fakeFeed(vorbis_streamt*) {
  script.calls += "f";
  int r = script.feeds.empty() ? -1 : script.feeds.front();
  if (!script.feeds.empty()) script.feeds.pop_front();
  return r;
}
const vorbis_Interface fakeVorbis = {.open = nullptr, .close = nullptr, .decode = fakeDecode, .feed = fakeFeed};

struct KelbCallback : ::testing::Test {
  std::unique_ptr<kelb_streamt> stream{new kelb_streamt()};
  std::vector<short> out;
  void SetUp() override {
    script = scriptt();
    interfaces.vorbis = &fakeVorbis;
  }
  int call(unsigned long frames, double dac = 1.0) {
    out.assign(frames * 2, 0x7777);
    PaStreamCallbackTimeInfo time = {0, dac - 0.05, dac};
    return kelbCallback(nullptr, out.data(), frames, &time, 0, stream.get());
  }
  // Frame j of the output holds the numbered frame n (0: silence).
  void expectFrames(int from, int to, int first) {
    for (int j = from; j < to; j++, first += first ? 1 : 0) {
      ASSERT_EQ(first, out[2 * j]) << "frame " << j;
      ASSERT_EQ(-first, out[2 * j + 1]) << "frame " << j;
    }
  }
};

TEST_F(KelbCallback, PlaysTheBufferedFramesThenDecodesAndKeepsTheRest) {
  // 3000 frames left from before, 8192 wanted: the 3000, then a decode of
  // 6000 of which 5192 play and 808 stay buffered at read index 5192.
  // A previous callback left frames 1 .. 3000 buffered at read index 1000.
  stream->buffered = 3000;
  stream->readIndex = 1000;
  for (int j = 0; j < 3000; j++) {
    stream->buffer[2 * (1000 + j)] = short(j + 1);
    stream->buffer[2 * (1000 + j) + 1] = short(-(j + 1));
  }
  script.decodes = {6000};
  script.next = 3001;
  ASSERT_EQ(paContinue, call(8192));
  expectFrames(0, 8192, 1);
  EXPECT_EQ(808, stream->buffered);
  EXPECT_EQ(5192, stream->readIndex);
  EXPECT_EQ("df", script.calls);
  // The next callback starts with those 808.
  script.decodes = {10000};
  ASSERT_EQ(paContinue, call(8192));
  expectFrames(0, 8192, 8193);
}

TEST_F(KelbCallback, EmptyDecodesAreFollowedByFeedAndDecodeInTheSameCall) {
  script.decodes = {0, -1, 0, 9000};
  script.feeds = {4096, 4096, 4096, 4096};
  ASSERT_EQ(paContinue, call(8192));
  EXPECT_EQ("dfdfdfdf", script.calls);
  expectFrames(0, 8192, 1);
  EXPECT_EQ(808, stream->buffered);
}

TEST_F(KelbCallback, EndOfDataPlaysWhatIsLeftThenSilenceAndStops) {
  // The pass whose feed finds the data used up still plays its frames; the
  // stream stops once nothing more decodes, the rest of its buffer silent.
  struct {
    const char* name;
    std::deque<int> decodes, feeds;
    int played;
    int result;
    const char* calls;
  } cases[] = {
      {"last chunk's frames", {5000}, {-1}, 5000, paComplete, "dfdf"},
      {"nothing left at all", {0}, {-1}, 0, paComplete, "df"},
      {"end of bitstream then used up", {2000, -1}, {4096, -1}, 2000, paComplete, "dfdf"},
      {"frames outlast the buffer", {9000}, {-1}, 8192, paContinue, "df"},
  };
  for (auto& k : cases) {
    SCOPED_TRACE(k.name);
    SetUp();
    stream.reset(new kelb_streamt());
    script.decodes = k.decodes;
    script.feeds = k.feeds;
    ASSERT_EQ(k.result, call(8192));
    EXPECT_EQ(k.calls, script.calls);
    expectFrames(0, k.played, 1);
    expectFrames(k.played, 8192, 0);
  }
  // The stream whose frames outlast one buffer ends in the next.
  script.calls.clear();
  ASSERT_EQ(paComplete, call(8192));
  expectFrames(0, 808, 8193);
  expectFrames(808, 8192, 0);
}

TEST(KelbCallbackDeathTest, FirstCallbackRegistersItsThreadOnce) {
  EXPECT_EXIT(
      {
        script = scriptt();
        script.decodes = {200};
        interfaces.vorbis = &fakeVorbis;
        std::unique_ptr<kelb_streamt> stream(new kelb_streamt());
        std::vector<short> out(2 * 64);
        const char* names[4] = {};
        unsigned long ids[4];
        int before = listThreads(names, ids, 4);
        std::thread audio([&] {
          kelbCallback(nullptr, out.data(), 64, nullptr, 0, stream.get());
          kelbCallback(nullptr, out.data(), 64, nullptr, 0, stream.get());
          int n = listThreads(names, ids, 4);
          platExit(before == 0 && n == 1 && std::string(names[0]) == "Sound Thread" ? 0 : 1);
        });
        audio.join();
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(KelbCallback, ClockInterpolatesBetweenCallbacksAndNeverGoesBack) {
  // A buffer of 44,100 frames whose first frame is heard at stream time 2.0.
  EXPECT_EQ(0.0, kelbClockAt(stream.get(), 5.0)) << "no callback yet";
  script.decodes = {30000, 30000, 30000};
  call(44100, 2.0);
  struct {
    double streamTime, expected;
  } cases[] = {
      {1.5, 0.0},    // before the first frame is heard
      {2.25, 0.25},  // within the buffer
      {3.0, 1.0},    // 44,100 frames heard
      {3.5, 1.0},    // no more frames were generated yet
      {2.5, 1.0},    // never back
  };
  for (auto& k : cases) EXPECT_DOUBLE_EQ(k.expected, kelbClockAt(stream.get(), k.streamTime)) << k.streamTime;

  // The next buffer is reported late by a busy audio thread (its "now" is
  // 30 ms late): the clock keeps the earlier timing.
  call(44100, 3.03);
  EXPECT_DOUBLE_EQ(1.5, kelbClockAt(stream.get(), 3.5));
  // A lasting change (every callback 40 ms later) is taken once it has
  // outlasted the window.
  script.decodes.assign(20, 30000);
  for (int i = 2; i < 12; i++) call(44100, 2.04 + i);
  EXPECT_NEAR(11.5 - 0.04, kelbClockAt(stream.get(), 13.5), 1e-9);
  // A discontinuity (the stream restarted) is taken at once.
  stream->clockRestart = true;
  call(44100, 30.0);
  EXPECT_NEAR(12.5, kelbClockAt(stream.get(), 30.5), 1e-9);
}

}  // namespace
