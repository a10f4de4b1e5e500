// quelm ogg info against ffmpeg's EBU R 128 meter: loudness, peaks, length.
#include <gtest/gtest.h>
#include <math.h>
#include <stdio.h>

#include <string>

#include "ogg_maker.h"
#include "test_support.h"

namespace {

const double PI = 3.14159265358979;

// A value printed after `key` in quelm's or ffmpeg's output.
double valueAfter(const std::string& text, const std::string& key, size_t from = 0) {
  // Only the first match at or after `from` counts, and atof reads just the number that follows
  // the key; a missing key gives NAN, which fails any EXPECT_NEAR it reaches.
  size_t at = text.find(key, from);
  if (at == std::string::npos) return NAN;
  return atof(text.c_str() + at + key.size());
}

TEST(OggInfo, AgreesWithFfmpegsLoudnessMeter) {
  if (system("command -v ffmpeg >/dev/null 2>&1") != 0) GTEST_SKIP() << "ffmpeg is not installed";
  struct {
    const char* name;
    signalt signal;
  } cases[] = {
      // A 997 Hz tone at -12 dBFS in both channels, and music-like material:
      // a bass, a chord and noise bursts, louder on the left.
      {"tone", [](int, long j) { return float(0.25 * sin(2 * PI * 997 * j / 44100.0)); }},
      {"mix", [](int c, long j) {
         double t = j / 44100.0;
         // A burst sounds for the first 5000 frames of every 20000: j = 3000 gives 0 % 4 = 0
         // (burst), j = 12000 gives 2 (none).
         double bursts = (j / 5000) % 4 == 0 ? 0.2 * sin(j * 1.7) * sin(j * 0.37) : 0.0;
         // The right channel is scaled to 0.6, so the left is the louder; its peak is at most 0.3
         // + 0.1 + 0.08 + 0.2 = 0.68, below full scale.
         return float((c ? 0.6 : 1.0) * (0.3 * sin(2 * PI * 55 * t) + 0.1 * sin(2 * PI * 440 * t) +
                                          0.08 * sin(2 * PI * 659 * t) + bursts));
       }},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    std::string path = tempPath(std::string(k.name) + ".ogg");
    // Ten seconds of stereo at 44100 Hz is 441000 frames, the count checked in quelm's output
    // below.
    ASSERT_TRUE(writeFileBytes(path, encodeOgg(k.signal, 2, 44100, 10 * 44100, 0.5f)));
    commandResultt ours = runCapture(quelmBinary() + " ogg info " + path);
    ASSERT_EQ(0, ours.status) << ours.output;
    commandResultt theirs =
        runCapture("ffmpeg -hide_banner -nostats -i " + path + " -af ebur128=peak=sample+true -f null - 2>&1");
    ASSERT_EQ(0, theirs.status);
    // The last "Summary:" block holds the totals; the sample peak and true peak sections are
    // searched for after it, and each has its own "Peak:" line.
    size_t summary = theirs.output.rfind("Summary:");
    ASSERT_NE(std::string::npos, summary);
    size_t samplePeak = theirs.output.find("Sample peak:", summary), truePeak = theirs.output.find("True peak:", summary);

    // ffmpeg's integrated loudness "I:" must agree with quelm's loudness to within 0.15.
    EXPECT_NEAR(valueAfter(theirs.output, "I:", summary), valueAfter(ours.output, "loudness"), 0.15) << ours.output;
    EXPECT_NEAR(valueAfter(theirs.output, "Peak:", samplePeak), valueAfter(ours.output, "peak"), 0.1);
    // ffmpeg's true peak is compared with the number after "sample," in quelm's output, with a
    // wider 0.3 tolerance than the sample peak.
    EXPECT_NEAR(valueAfter(theirs.output, "Peak:", truePeak), valueAfter(ours.output, "sample,"), 0.3);
    EXPECT_NE(std::string::npos, ours.output.find("441000 frames")) << ours.output;
    EXPECT_NE(std::string::npos, ours.output.find("44100 Hz, 2 channel(s)"));
    // Neither signal reaches full scale (the tone peaks at 0.25, the mix at 0.68), so the count
    // must be zero.
    EXPECT_NE(std::string::npos, ours.output.find("full scale  0 sample(s)"));
  }
}

TEST(OggInfo, CountsFullScaleSamplesAndRefusesWhatItCannotRead) {
  std::string path = tempPath("square.ogg");
  // The square wave flips between +1 and -1 every 50 frames for one second.
  ASSERT_TRUE(writeFileBytes(path, encodeOgg([](int, long j) { return (j / 50) % 2 ? 1.0f : -1.0f; }, 2, 44100,
                                             44100, 0.5f)));
  commandResultt r = runCapture(quelmBinary() + " ogg info " + path);
  ASSERT_EQ(0, r.status) << r.output;
  EXPECT_GT(valueAfter(r.output, "full scale"), 1000.0) << r.output;

  // Another format is measured too, with the warning that the demo plays
  // 44,100 Hz stereo.
  std::string mono = tempPath("mono.ogg");
  ASSERT_TRUE(writeFileBytes(mono, encodeOgg([](int, long j) { return float(0.1 * sin(j * 0.1)); }, 1, 22050,
                                             22050, 0.3f)));
  // The format warning goes to stderr, so it is merged into the captured output.
  r = runCapture(quelmBinary() + " ogg info " + mono + " 2>&1");
  ASSERT_EQ(0, r.status) << r.output;
  EXPECT_NE(std::string::npos, r.output.find("22050 Hz, 1 channel(s)")) << r.output;
  EXPECT_NE(std::string::npos, r.output.find("warning: the stream is 22050 Hz with 1 channel(s)")) << r.output;

  // A missing file must exit with status 1, and a missing argument with status 2.
  EXPECT_EQ(1, runStatus(quelmBinary() + " ogg info " + tempPath("missing.ogg") + " 2>/dev/null"));
  EXPECT_EQ(2, runStatus(quelmBinary() + " ogg info 2>/dev/null"));
}

}  // namespace
