// The capture's video writer, checked with ffprobe and ffmpeg: the streams it
// writes, their lengths, the frames' colours and orientation, and the sound
// taken from the right place of the soundtrack.
#include <gtest/gtest.h>
#include <math.h>

#include <string>
#include <vector>

#include "test_support.h"
#include "video_writer.h"

namespace {

const int W = 160, H = 120, FPS = 25;

// Frame k: the top half red, the bottom half blue, brightening with k; B, G,
// R, X bytes with the bottom row first, as OpenGL reads a frame back.
std::vector<uint8_t> frameAt(int k) {
  std::vector<uint8_t> p(size_t(W) * H * 4);
  const uint8_t level = uint8_t(100 + k * 3);
  for (int y = 0; y < H; y++)
    for (int x = 0; x < W; x++) {
      uint8_t* q = &p[(size_t(y) * W + x) * 4];
      const bool top = y >= H / 2;  // rows count from the bottom
      q[0] = top ? 0 : level;
      q[1] = 0;
      q[2] = top ? level : 0;
      q[3] = 255;
    }
  return p;
}

// A soundtrack whose left channel says where it is: the sample value at
// frame i is i / 10 (so the stretch from 2.0 s starts near 8820).
soundtrackt rampTrack(double seconds) {
  soundtrackt t;
  const size_t frames = size_t(seconds * 44100);
  t.samples.resize(frames * 2);
  for (size_t i = 0; i < frames; i++) {
    t.samples[i * 2] = short(i / 10 % 30000);
    t.samples[i * 2 + 1] = 0;
  }
  return t;
}

std::string probe(const std::string& path, const std::string& entries, const char* stream) {
  return runCapture("ffprobe -v error -select_streams " + std::string(stream) + " -show_entries " + entries +
                    " -of default=noprint_wrappers=1:nokey=1 '" + path + "'")
      .output;
}

TEST(CaptureWriter, WritesH264AndAacThatFfmpegReads) {
  scratchFolder dir("capture");
  for (const char* name : {"clip.mp4", "clip.mkv"}) {
    const std::string path = dir / name;
    soundtrackt track = rampTrack(6.0);
    std::string error;
    videoWritert* w = videoWriterOpen(path, W, H, FPS, &track, 2.0, &error);
    ASSERT_NE(nullptr, w) << error;
    for (int k = 0; k < 50; k++) ASSERT_TRUE(videoWriterFrame(w, frameAt(k).data(), &error)) << error;
    ASSERT_TRUE(videoWriterClose(w, &error)) << error;

    EXPECT_EQ("h264\n", probe(path, "stream=codec_name", "v")) << name;
    EXPECT_EQ("aac\n", probe(path, "stream=codec_name", "a")) << name;
    EXPECT_EQ("160\n120\n", probe(path, "stream=width,height", "v")) << name;
    const std::string frames =
        runCapture("ffprobe -v error -count_frames -select_streams v -show_entries stream=nb_read_frames -of csv=p=0 '" +
                   path + "'")
            .output;
    EXPECT_EQ("50\n", frames) << name << ": the last frame lasts its frame too";
    double duration = atof(runCapture("ffprobe -v error -show_entries format=duration -of csv=p=0 '" + path + "'")
                               .output.c_str());
    EXPECT_NEAR(2.0, duration, 0.1) << name;

    // Frame 40 decoded by ffmpeg: red on top, blue below, at its level.
    const std::string png = dir / "frame.png";
    ASSERT_EQ(0, runStatus("ffmpeg -v error -y -i '" + path + "' -vf 'select=eq(n\\,40)' -frames:v 1 '" + png + "'"));
    auto at = [&](int x, int y) {
      std::string out = runCapture("convert '" + png + "' -crop 1x1+" + std::to_string(x) + "+" + std::to_string(y) +
                                   " -depth 8 txt:- | tail -1")
                            .output;
      int r = -1, g = -1, b = -1;
      sscanf(out.c_str(), "0,0: (%d,%d,%d", &r, &g, &b);
      return std::vector<int>{r, g, b};
    };
    std::vector<int> top = at(80, 20), bottom = at(80, 100);
    EXPECT_NEAR(220, top[0], 12) << name;
    EXPECT_LT(top[2], 30) << name;
    EXPECT_NEAR(220, bottom[2], 12) << name;
    EXPECT_LT(bottom[0], 30) << name;

    // The sound starts 2 s into the track: ffmpeg's decoded first samples
    // carry the ramp's value there (AAC is lossy: near, not equal).
    const std::string raw = dir / "sound.raw";
    ASSERT_EQ(0, runStatus("ffmpeg -v error -y -i '" + path + "' -f s16le -ac 2 '" + raw + "'"));
    std::vector<uint8_t> pcm = readFileBytes(raw);
    ASSERT_GT(pcm.size(), 44100u * 4);
    // Skip the encoder's priming: look half a second in.
    const size_t i = 22050;
    const short left = short(pcm[i * 4] | pcm[i * 4 + 1] << 8);
    EXPECT_NEAR((88200 + 22050) / 10.0, left, 300) << name;
  }
}

TEST(CaptureWriter, RefusesOddSizesAndUnknownContainers) {
  scratchFolder dir("capture");
  std::string error;
  EXPECT_EQ(nullptr, videoWriterOpen(dir / "odd.mp4", 161, 120, 25, nullptr, 0, &error));
  EXPECT_NE(std::string::npos, error.find("even")) << error;
  EXPECT_TRUE(videoWriterKnowsExtension("a/b.MKV"));
  EXPECT_FALSE(videoWriterKnowsExtension("b.avi"));
  EXPECT_FALSE(videoWriterKnowsExtension("mp4"));
}

}  // namespace
