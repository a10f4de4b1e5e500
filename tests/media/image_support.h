// Shared by the image tests: heaps and members served from memory, pictures
// made and read by outside programs (cjpeg, djpeg, ImageMagick), and a
// resampler written from the arithmetic alone, apart from the engine's.
#pragma once
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "core/core.h"
#include "media/image_internal.h"
#include "media/media.h"
#include "platform/platform.h"
#include "render/render_types.h"
#include "served_members.h"
#include "test_support.h"

typedef std::vector<uint8_t> bytest;

// ---- Files and outside programs ---------------------------------------------

inline void writeBytes(const std::string& path, const bytest& b) { ASSERT_TRUE(writeFileBytes(path, b)) << path; }

// A decoded PNM file (P5 or P6, maxval 255), rows top-down as stored.
struct pnmt {
  int width = 0, height = 0, channels = 0;
  bytest pixels;
};

inline pnmt parsePnm(const bytest& b) {
  pnmt p;
  if (b.size() < 3 || b[0] != 'P' || (b[1] != '5' && b[1] != '6')) return p;
  size_t at = 2;
  int fields[3];
  for (int& v : fields) {
    while (at < b.size() && (isspace(b[at]) || b[at] == '#')) {
      if (b[at] == '#')
        while (at < b.size() && b[at] != '\n') at++;
      else
        at++;
    }
    v = 0;
    while (at < b.size() && isdigit(b[at])) v = v * 10 + (b[at++] - '0');
  }
  at++;  // the single white space before the samples
  p.channels = b[1] == '6' ? 3 : 1;
  size_t n = size_t(fields[0]) * fields[1] * p.channels;
  if (fields[2] != 255 || at + n > b.size()) return p;
  p.width = fields[0];
  p.height = fields[1];
  p.pixels.assign(b.begin() + at, b.begin() + at + n);
  return p;
}

inline bytest makePpm(int w, int h, uint32_t seed) {
  std::string header = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
  bytest b(header.begin(), header.end());
  std::mt19937 rng(seed);
  // Smooth shapes with some noise, so that the encoders have real work.
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      b.push_back(uint8_t((x * 255) / (w > 1 ? w - 1 : 1) ^ (rng() & 15)));
      b.push_back(uint8_t((y * 7 + x * 3) & 255));
      b.push_back(uint8_t(((x / 8 + y / 8) & 1) ? 200 + (rng() & 31) : 40));
    }
  return b;
}

// The R, G, B, A pixels djpeg's output stands for: greyscale Y gives
// Y, 255, 255, 255, like the engine's decoder.
inline bytest rgbaOf(const pnmt& p) {
  bytest out;
  out.reserve(size_t(p.width) * p.height * 4);
  for (size_t i = 0; i < size_t(p.width) * p.height; i++) {
    if (p.channels == 3) {
      out.insert(out.end(), {p.pixels[i * 3], p.pixels[i * 3 + 1], p.pixels[i * 3 + 2], 255});
    } else {
      out.insert(out.end(), {p.pixels[i], 255, 255, 255});
    }
  }
  return out;
}

inline bytest flipRows(const bytest& pixels, int width, int height, int bytesPerPixel = 4) {
  bytest out(pixels.size());
  size_t row = size_t(width) * bytesPerPixel;
  for (int y = 0; y < height; y++)
    memcpy(&out[size_t(height - 1 - y) * row], &pixels[size_t(y) * row], row);
  return out;
}

// Rows of a picture (R, G, B, A, top row first) in the order a 24- or 32-bit
// TGA file stores them: the writer's choice, which the loader keeps. Only
// the file's first row is looked at, to tell which order that is.
inline bytest inTgaFileOrder(const bytest& tga, const bytest& rgbaTopDown, int w, int h) {
  bool topFirst = tga.size() >= 18 + size_t(w) * 3 && tga[18] == rgbaTopDown[2] && tga[19] == rgbaTopDown[1] &&
                  tga[20] == rgbaTopDown[0];
  return topFirst ? rgbaTopDown : flipRows(rgbaTopDown, w, h);
}

// ---- The resampler's arithmetic, written on its own ------------------------
// Source: h + 1 rows of w pixels (the picture and its spare row), followed by
// cleared pixels. Every product is an exact 64-bit integer and every shift a
// floor division.

inline int64_t floorDiv(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

inline bytest referenceResize(const bytest& pictureWithSpareRow, int w, int h, int nw, int nh) {
  bytest src = pictureWithSpareRow;
  src.resize(src.size() + size_t(w) * 4 + 4 * 8, 0);  // cleared pixels after the spare row
  int64_t xstep = int64_t(w) * 32768 / nw;  // exact floor of w / nw * 32768
  int64_t ystep = int64_t(h) * 32768 / nh;
  bytest out(size_t(nw) * nh * 4);
  for (int64_t j = 0; j < nh; j++) {
    int64_t Y = j * ystep, y = Y / 32768, fy = Y % 32768;
    for (int64_t i = 0; i < nw; i++) {
      int64_t X = i * xstep, x = X / 32768, fx = X % 32768;
      int64_t w11 = floorDiv(fx * fy, 65536) * 2;
      int64_t weights[4] = {32767 - fx - (fy - w11), fx - w11, fy - w11, w11};
      int64_t at[4] = {y * w + x, y * w + x + 1, (y + 1) * w + x, (y + 1) * w + x + 1};
      for (int c = 0; c < 4; c++) {
        int64_t sum = 0;
        for (int k = 0; k < 4; k++) sum += floorDiv(2 * int64_t(src[size_t(at[k]) * 4 + c]) * weights[k], 65536);
        out[size_t(j * nw + i) * 4 + c] = uint8_t(sum < 0 ? 0 : sum > 255 ? 255 : sum);
      }
    }
  }
  return out;
}

// ---- Heaps and members -------------------------------------------------------
// Members are served from memory by the pack's file service (served_members.h);
// its own log lines go to memberRequests(), not to logLines().

class ImageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    interfaces.log = getLogInterface();
    interfaces.mem = getMemInterface();
    interfaces.tmem = getTmemInterface();
    interfaces.image = image = getImageInterface();
    interfaces.mem->init(4 << 20);
    interfaces.tmem->init(64 << 20);
    serveMembers({});
    memberRequests().clear();
    logLines().clear();
    boxes().clear();
    logSetCapture(captureLogButLoads);
    platSetMessageHook(captureBox);
    resizeForceScalar(false);
  }
  void TearDown() override {
    logSetCapture(nullptr);
    platSetMessageHook(nullptr);
    resizeForceScalar(false);
    interfaces.tmem->close();
    interfaces.mem->close();
  }

  // The pixels the record describes, as bytes.
  static bytest pixelsOf(const imaget& img) {
    const uint8_t* p = img.raw;
    return bytest(p, p + size_t(img.width) * img.height * 4);
  }
  // A record with a fresh pixel buffer sized as the decoders size it.
  static imaget makeImage(int w, int h, const bytest& pixels) {
    imaget img{};
    uint8_t* raw = static_cast<uint8_t*>(interfaces.tmem->malloc(pixelBufferBytes(w, h)));
    memcpy(raw, pixels.data(), pixels.size());
    img.raw = raw;
    img.width = w;
    img.height = h;
    return img;
  }

  const image_Interface* image = nullptr;
};

inline bytest randomPixels(size_t count, uint32_t seed) {
  std::mt19937 rng(seed);
  bytest b(count * 4);
  for (auto& v : b) v = uint8_t(rng());
  return b;
}
