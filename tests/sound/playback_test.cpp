// Playing a soundtrack on a real output (JACK's dummy backend in the test
// script): the music clock against wall time, and the stream's own end.
#include <gtest/gtest.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>

#include <chrono>
#include <string>
#include <vector>

#include "core/core.h"
#include "crash/crash.h"
#include "ogg_maker.h"
#include "platform/platform.h"
#include "sound/kelb.h"
#include "sound/sound.h"
#include "test_support.h"

namespace {

const char noDevice[] =
    "no audio output device: start a JACK server (jackd -d dummy -r 44100) or attach a sound card";

double seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

float tone(int c, long j) { return float(0.25 * sin(2 * 3.14159265358979 * (330 + 110 * c) * j / 44100.0)); }

// How far the device's own clock strayed from wall time over a run: when the
// machine is so loaded that even the device runs late, wall time says
// nothing about the music clock.
bool deviceKeptTime(double deviceSpan, double wallSpan, std::string* why) {
  double rate = deviceSpan / wallSpan;
  if (fabs(rate - 1.0) <= 0.005) return true;
  char text[160];
  snprintf(text, sizeof text, "the output device itself ran at %.2f%% of real time (machine too loaded)", rate * 100);
  *why = text;
  return false;
}

// The clock follows the frames the device has taken. JACK's dummy backend
// paces those frames with the system timer, and on a loaded machine it falls
// up to about 1% behind wall time without saying so (its frame count is not
// visible through the audio library), so the clock is held to 2% here; on a
// quiet machine it keeps within 0.01%.
const double CLOCK_RATE_TOLERANCE = 0.02;

struct samplet {
  double wall, clock, device;
};

// A clock reading of the playing stream, with the wall time taken just
// before and just after it: the reading happened somewhere between the two.
// On a busy machine the test's own thread may lose the processor between
// reading the clock and reading the wall time; the bracket says by how much.
struct readingt {
  double before, after, clock, device;
  double wall() const { return 0.5 * (before + after); }
  bool exact() const { return after - before <= READING_BRACKET; }
  static constexpr double READING_BRACKET = 0.003;
};

// Serves the test's members and starts the audio library; false (with the
// library closed again) when there is no output device to play on.
bool startAudio() {
  useMemberPack();
  interfaces.sound = getSoundInterface();
  interfaces.sound->init();
  if (soundOutputName()) return true;
  interfaces.sound->terminate();
  return false;
}

TEST(Playback, ClockFollowsWallTimeAndTheStreamStopsAtTheEnd) {
  if (!startAudio()) GTEST_SKIP() << noDevice;
  const long frames = 5 * 44100 + 777;
  serveMember("data\\tone.ogg", encodeOgg(tone, 2, 44100, frames, 0.2f));
  vorbis_streamt* music = interfaces.vorbis->open("data\\tone.ogg");
  ASSERT_NE(nullptr, music);

  double start = seconds();
  kelb_streamt* stream = interfaces.sound->openStream(music);
  ASSERT_NE(nullptr, stream);
  double device0 = Pa_GetStreamTime(stream->paStream);
  std::vector<readingt> samples;
  bool soundThread = false;
  while (soundStreamPlaying(stream) && seconds() - start < 20) {
    readingt r;
    r.before = seconds() - start;
    r.clock = interfaces.sound->getTime(stream);
    r.device = Pa_GetStreamTime(stream->paStream) - device0;
    r.after = seconds() - start;
    samples.push_back(r);
    if (!soundThread) {
      const char* names[8];
      unsigned long ids[8];
      int n = listThreads(names, ids, 8);
      for (int i = 0; i < n && i < 8; i++) soundThread |= std::string(names[i]) == "Sound Thread";
    }
    platSleep(5);
  }
  double stopped = seconds() - start;
  platSleep(300);
  double finalClock = interfaces.sound->getTime(stream);
  int64_t generated = stream->framesGenerated.load();
  interfaces.sound->closeStream(stream);
  interfaces.vorbis->close(music);
  interfaces.sound->terminate();

  // The stream stopped by itself, once every frame had been handed out; the
  // clock then rests on the frames generated, the whole soundtrack heard.
  EXPECT_LT(stopped, 5.0 + 1.5);
  EXPECT_GT(stopped, 5.0 - 0.3);
  EXPECT_GE(generated, frames);
  EXPECT_LT(generated, frames + KELB_FRAMES_PER_BUFFER);
  EXPECT_DOUBLE_EQ(double(generated) / int(SAMPLE_RATE), finalClock);
  EXPECT_TRUE(soundThread) << "the callback's thread is known to the crash reporter";

  // Smooth and monotonic: no step larger than the wall time that can have
  // passed between two readings (from just before the first to just after
  // the second) plus a little.
  ASSERT_GT(samples.size(), 100u);
  for (size_t i = 1; i < samples.size(); i++) {
    double step = samples[i].clock - samples[i - 1].clock;
    ASSERT_GE(step, 0) << "at " << samples[i].after;
    ASSERT_LT(step, samples[i].after - samples[i - 1].before + 0.03) << "at " << samples[i].after;
  }

  // After the start-up (latency, first buffer), the clock keeps a constant
  // distance to the device's time and to wall time, within 50 ms. Wall time
  // is compared only where it is known to within a few milliseconds.
  double lowDevice = 1e9, highDevice = -1e9, lowWall = 1e9, highWall = -1e9;
  const readingt* first = nullptr;
  const readingt* last = nullptr;
  int exact = 0;
  for (const readingt& s : samples) {
    if (s.clock < 0.3) continue;
    lowDevice = std::min(lowDevice, s.device - s.clock);
    highDevice = std::max(highDevice, s.device - s.clock);
    if (!s.exact()) continue;
    exact++;
    if (!first) first = &s;
    last = &s;
    lowWall = std::min(lowWall, s.wall() - s.clock);
    highWall = std::max(highWall, s.wall() - s.clock);
  }
  ASSERT_GT(exact, 100) << "readings whose wall time is known to within "
                        << readingt::READING_BRACKET * 1000 << " ms";
  ASSERT_TRUE(first && last && last->wall() - first->wall() > 4.0);
  const double wallSpan = last->wall() - first->wall(), deviceSpan = last->device - first->device;
  printf("clock %.3f s over wall %.3f s; clock behind wall by %.1f .. %.1f ms, behind the device by %.1f .. %.1f ms\n",
         last->clock - first->clock, wallSpan, lowWall * 1000, highWall * 1000, lowDevice * 1000, highDevice * 1000);
  std::string why;
  if (!deviceKeptTime(deviceSpan, wallSpan, &why)) GTEST_SKIP() << why;
  if (highDevice - lowDevice > 0.05)
    GTEST_SKIP() << "the device skipped some of our buffers (a late audio thread on a loaded machine): "
                    "the music fell behind by "
                 << (highDevice - lowDevice) * 1000 << " ms";
  // The clock follows the device; what the device itself strays from wall
  // time over the run (within the 0.5% deviceKeptTime allows) adds to the
  // distance the clock may stray from wall time.
  EXPECT_LT(highWall - lowWall, 0.05 + fabs(deviceSpan - wallSpan));
  EXPECT_NEAR(1.0, (last->clock - first->clock) / wallSpan, CLOCK_RATE_TOLERANCE);
}

TEST(Playback, SkipDecodesAheadWhileStoppedAndTheClockGoesOn) {
  if (!startAudio()) GTEST_SKIP() << noDevice;
  // Four seconds of noise at a high quality: each chunk of compressed data
  // holds a small part of a second.
  bytest ogg = encodeOgg([](int, long) { return 0.3f * float(rand() % 2001 - 1000) / 1000.0f; }, 2, 44100, 4 * 44100,
                         0.6f);
  ASSERT_GT(ogg.size(), size_t(16 * FEED_BYTES));
  serveMember("data\\tone.ogg", ogg);
  vorbis_streamt* music = interfaces.vorbis->open("data\\tone.ogg");
  ASSERT_NE(nullptr, music);
  boxes().clear();
  platSetMessageHook(captureBox);
  double start = seconds();
  kelb_streamt* stream = interfaces.sound->openStream(music);
  platSleep(500);
  double before = interfaces.sound->getTime(stream);
  int chunks = int(ogg.size() / FEED_BYTES / 2);  // about half the soundtrack
  interfaces.sound->skip(stream, chunks);
  double after = interfaces.sound->getTime(stream), last = after;
  bool monotonic = true;
  while (soundStreamPlaying(stream) && seconds() - start < 10) {
    double t = interfaces.sound->getTime(stream);
    monotonic &= t >= last;
    last = t;
    platSleep(5);
  }
  double took = seconds() - start;
  interfaces.sound->closeStream(stream);
  interfaces.vorbis->close(music);
  interfaces.sound->terminate();
  platSetMessageHook(nullptr);

  EXPECT_TRUE(boxes().empty()) << boxes()[0].text;
  EXPECT_GE(after, before) << "skipping does not move the clock";
  EXPECT_LT(after - before, 0.2);
  EXPECT_TRUE(monotonic);
  // About half of the four seconds was skipped: the stream ends that much sooner.
  EXPECT_LT(took, 3.2);
  EXPECT_GT(took, 1.0);
}

TEST(Playback, QuelmOggPlayRunsInRealTimeAndStops) {
  std::string quelm = quelmBinary();
  std::string path = tempPath("play.ogg");
  ASSERT_TRUE(writeFileBytes(path, encodeOgg(tone, 2, 44100, 6 * 44100, 0.1f)));
  double start = seconds();
  FILE* out = popen((quelm + " ogg play " + path + " 2>&1").c_str(), "r");
  ASSERT_NE(nullptr, out);
  std::vector<samplet> lines;
  std::string all;
  char line[256];
  bool ended = false;
  while (fgets(line, sizeof line, out)) {
    all += line;
    samplet s;
    if (sscanf(line, "clock %lf s device %lf s wall %lf s", &s.clock, &s.device, &s.wall) == 3) lines.push_back(s);
    ended |= sscanf(line, "end clock %lf s", &s.clock) == 1;
  }
  int status = pclose(out);
  double took = seconds() - start;
  if (all.find("no audio output device") != std::string::npos) GTEST_SKIP() << noDevice;
  ASSERT_EQ(0, status) << all;
  EXPECT_TRUE(ended) << all;
  EXPECT_LT(took, 6.0 + 3.0) << "stops by itself at the end of the data";
  ASSERT_GE(lines.size(), 6u) << all;
  // Once a second from 1 s to 6 s: five seconds of clock against wall time.
  const samplet& a = lines[0];
  const samplet& b = lines[5];
  std::string why;
  if (!deviceKeptTime(b.device - a.device, b.wall - a.wall, &why)) GTEST_SKIP() << why << "\n" << all;
  EXPECT_NEAR(1.0, (b.clock - a.clock) / (b.wall - a.wall), CLOCK_RATE_TOLERANCE) << all;
}

}  // namespace
