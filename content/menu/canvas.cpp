/*
 * Blends on a premultiplied float RGBA canvas, a separable blur for coverage fields, and a final
 * conversion to straight-colour bytes. Blends accumulate in call order; each ignores coordinates
 * outside the canvas.
 */
#include "canvas.h"

#include <math.h>

#include <algorithm>

Colour colourHex(uint32_t rgb) {
  return {float((rgb >> 16) & 0xFF) / 255.0f, float((rgb >> 8) & 0xFF) / 255.0f, float(rgb & 0xFF) / 255.0f};
}

Colour colourMix(Colour a, Colour b, float t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

// One box blur along rows (dx = 1) or columns (dx = 0), edges clamped.
static Field fieldBoxPass(const Field& f, int radius, bool rows) {
  Field out(f.width, f.height);
  // n is the run length and lines the number of runs: rows true gives width-long runs for each of
  // height rows.
  int n = rows ? f.width : f.height, lines = rows ? f.height : f.width;
  for (int line = 0; line < lines; line++)
    for (int i = 0; i < n; i++) {
      float sum = 0;
      for (int k = -radius; k <= radius; k++) {
        // Clamping repeats the edge pixel, so a uniform field stays uniform up to the border.
        int j = std::clamp(i + k, 0, n - 1);
        sum += rows ? f.at(j, line) : f.at(line, j);
      }
      (rows ? out.at(i, line) : out.at(line, i)) = sum / float(2 * radius + 1);
    }
  return out;
}

Field fieldBlur(const Field& f, int radius) {
  Field out = f;
  // Each pass blurs rows, then columns; three passes widen the kernel to 6 * radius + 1.
  for (int pass = 0; pass < 3; pass++) out = fieldBoxPass(fieldBoxPass(out, radius, true), radius, false);
  return out;
}

void Canvas::over(int x, int y, Colour colour, float a) {
  if (x < 0 || y < 0 || x >= width || y >= height) return;
  a = std::clamp(a, 0.0f, 1.0f);
  float* p = &px[(size_t(y) * width + x) * 4];
  p[0] = colour.r * a + p[0] * (1 - a);
  p[1] = colour.g * a + p[1] * (1 - a);
  p[2] = colour.b * a + p[2] * (1 - a);
  // This is premultiplied over: a = 0.5 on an empty pixel gives alpha 0.5 and half the given
  // colour.
  p[3] = a + p[3] * (1 - a);
}

void Canvas::add(int x, int y, Colour colour, float a) {
  if (x < 0 || y < 0 || x >= width || y >= height) return;
  float* p = &px[(size_t(y) * width + x) * 4];
  p[0] += colour.r * a;
  p[1] += colour.g * a;
  p[2] += colour.b * a;
  p[3] = std::min(1.0f, p[3] + a);
}

void Canvas::lighten(int x, int y, Colour colour, float a) {
  if (x < 0 || y < 0 || x >= width || y >= height) return;
  float* p = &px[(size_t(y) * width + x) * 4];
  p[0] += colour.r * a * p[3];
  p[1] += colour.g * a * p[3];
  p[2] += colour.b * a * p[3];
}

std::vector<uint8_t> canvasToBgraBottomUp(const Canvas& c) {
  std::vector<uint8_t> out(size_t(c.width) * c.height * 4, 0);
  for (int y = 0; y < c.height; y++)
    for (int x = 0; x < c.width; x++) {
      const float* p = &c.px[(size_t(y) * c.width + x) * 4];
      float a = std::clamp(p[3], 0.0f, 1.0f);
      int level = int(lroundf(a * 63.0f));
      // Alpha below 1/126 rounds to level 0, and that pixel's bytes stay all zero.
      if (level == 0) continue;
      uint8_t* o = &out[(size_t(c.height - 1 - y) * c.width + x) * 4];
      // Straight colour; light added beyond full brightness stays white.
      auto channel = [&](float v) { return uint8_t(lroundf(std::clamp(v / std::max(a, 1e-6f), 0.0f, 1.0f) * 255)); };
      o[0] = channel(p[2]);
      o[1] = channel(p[1]);
      o[2] = channel(p[0]);
      // The level times 4, plus its top two bits, spreads 0..63 over 0..255.
      o[3] = uint8_t(level << 2 | level >> 4);  // 63 gives 255
    }
  return out;
}
