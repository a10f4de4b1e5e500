/*
 * Supports the clip tests. run wraps a shell command. ffmpegFrames has ffmpeg decode a file into a
 * raw BGR0 file and splits it into frames of width x height x 4 bytes. psnr compares two such
 * pictures over their colour bytes. dvFramesAsStream walks a DV file's frame table and joins its
 * frames into one stream, which ffmpeg can decode for comparison.
 */
#include "dv_support.h"

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "core/core.h"
#include "test_support.h"

bool run(const std::string& command) { return runStatus(command) == 0; }

std::vector<std::vector<uint8_t>> ffmpegFrames(const std::string& path, int width, int height) {
  std::string raw = path + ".bgr0";
  std::vector<std::vector<uint8_t>> frames;
  // If ffmpeg fails, the list comes back empty.
  if (!run("ffmpeg -nostdin -loglevel error -y -i '" + path + "' -f rawvideo -pix_fmt bgr0 '" + raw + "'"))
    return frames;
  std::vector<uint8_t> all = readFileBytes(raw);
  size_t n = size_t(width) * height * 4;
  // A trailing part shorter than one frame is dropped. At 64 x 48 each frame is 12288 bytes.
  for (size_t at = 0; at + n <= all.size(); at += n) frames.emplace_back(all.begin() + at, all.begin() + at + n);
  return frames;
}

double psnr(const uint8_t* a, const uint8_t* b, size_t pixels) {
  double sum = 0;
  for (size_t i = 0; i < pixels * 4; i++) {
    // Every fourth byte is the 0 pad of BGR0 and takes no part in the error.
    if (i % 4 == 3) continue;
    double d = double(a[i]) - double(b[i]);
    sum += d * d;
  }
  // Identical pictures would give an infinite ratio, so they return 1000.
  if (sum == 0) return 1000;
  double mse = sum / double(pixels * 3);
  // An MSE of 1 gives 10 * log10(65025), about 48.1 dB.
  return 10 * log10(255.0 * 255.0 / mse);
}

static uint32_t le32(const std::vector<uint8_t>& b, size_t at) {
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

std::vector<uint8_t> dvFramesAsStream(const std::vector<uint8_t>& dv) {
  // The count sits at offset 20, and the table is read from offset 64. Each 8-byte entry starts
  // with a frame's size, and the frame data follows the table. With three frames, the data starts
  // at 64 + 24 = 88.
  uint32_t n = le32(dv, 20);
  size_t at = 64 + size_t(n) * 8;
  std::vector<uint8_t> out;
  for (uint32_t i = 0; i < n; i++) {
    uint32_t size = le32(dv, 64 + i * 8);
    out.insert(out.end(), dv.begin() + at, dv.begin() + at + size);
    at += size;
  }
  return out;
}
