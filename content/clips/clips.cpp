// clips OUTDIR: the demo's video clips, drawn frame by frame and encoded as
// DV clips.
//
//   rain.dv  green glyph rain on black, 256 x 256, 96 frames (3.2 s at 30
//            frames a second) that loop without a seam: every column's
//            drops come back to where they started and every glyph to what
//            it showed. Part 4 shows it twice: as the torus knot's video
//            texture (its scene names it rain.avi) and behind everything in
//            the part's 2D animation.
//
// A column holds two drops, each a bright head glyph leading a trail that
// fades to nothing; the glyphs are Inter's digits and capitals, mirrored,
// and they change now and then as the trail passes. A soft glow is laid
// under the bright glyphs.
#include <math.h>
#include <stdio.h>

#include <algorithm>
#include <string>
#include <vector>

#include "artdirection.h"
#include "dvwrite.h"
#include "fontrender.h"
#include "generator.h"

namespace {

const char* const PROGRAM = "clips";
const uint64_t SEED = 0xC11B5A17;

const int SIZE = 256;     // frame width and height
const int CELL = 16;      // glyph cell, so 16 columns and 16 rows
const int FRAMES = 96;    // the loop: 3.2 s
const int PERIOD = 24;    // rows a drop travels per cycle: 16 on screen, 8 above
const int DROPS = 2;      // per column, half a cycle apart
const int MIN_TRAIL = 4, MAX_TRAIL = 11;  // cells
const int CHANGE_FRAMES[] = {16, 24, 32, 48};  // how often a trail glyph changes; each divides FRAMES
const int TRAIL_STEPS = 4;
const float GLYPH_PIXELS = 14;
const char* const GLYPHS = "0123456789ABCDEFHKLMNPRTUVXZ=+<>";
const int KEY_INTERVAL = 48;  // two key frames: the start and the middle of the loop
const int QUANTISER = 7;

const geo::Colour GREEN = geo::hex(art::MATRIX_GREEN);
const geo::Colour HEAD = geo::hex(0xd8ffe6);  // the leading glyph, nearly white
const geo::Colour NIGHT = geo::hex(0x00120a);  // the black behind, faintly green
const float GLOW = 0.55f;

struct Column {
  int speed;  // cycles per loop: 1, 2 or 3
  int phase;  // rows
  int trail[DROPS];
  int change;  // frames between glyph changes
};

uint32_t clipsHash(uint32_t a, uint32_t b, uint32_t c) {
  uint32_t h = a * 0x9E3779B1u ^ (b + 0x7F4A7C15u) * 0x85EBCA77u ^ (c + 0x165667B1u) * 0xC2B2AE3Du;
  h ^= h >> 15;
  h *= 0x2C1B3C6Du;
  h ^= h >> 12;
  return h;
}

// Each glyph as a CELL x CELL coverage picture, mirrored left to right.
bool clipsGlyphCells(std::vector<std::vector<float>>* cells, std::string* error) {
  fontrender::TextStyle style;
  style.weight = fontrender::MEDIUM;
  style.pixelSize = GLYPH_PIXELS;
  style.padding = 0;
  for (const char* g = GLYPHS; *g; g++) {
    char text[2] = {*g, 0};
    fontrender::Coverage c;
    if (!fontrender::renderLine(text, style, &c, error)) return false;
    std::vector<float> cell(CELL * CELL, 0);
    int ox = (CELL - c.width) / 2, oy = (CELL - c.height) / 2;
    for (int y = 0; y < c.height; y++)
      for (int x = 0; x < c.width; x++) {
        int cx = CELL - 1 - (ox + x), cy = oy + y;
        if (cx >= 0 && cx < CELL && cy >= 0 && cy < CELL) cell[cy * CELL + cx] = float(c.at(x, y)) / 255;
      }
    cells->push_back(cell);
  }
  return true;
}

// Brightness of the cell at (column, row) in frame f: 1 at a drop's head,
// fading along its trail, 0 elsewhere; *head tells whether a head is there.
float clipsCellLight(const Column& c, int row, int f, bool* head) {
  float light = 0;
  *head = false;
  for (int d = 0; d < DROPS; d++) {
    // Rows travelled: speed x PERIOD over the loop, so the loop closes.
    int travelled = (f * c.speed * PERIOD) / FRAMES;
    int headRow = (c.phase + d * PERIOD / DROPS + travelled) % PERIOD - (PERIOD - SIZE / CELL);
    int behind = ((headRow - row) % PERIOD + PERIOD) % PERIOD;  // a trail outlives its head's wrap
    if (behind == 0) *head = true;
    if (behind < c.trail[d]) {
      // A few steps of brightness along the trail rather than a smooth
      // fade: a drop moving one cell then changes only the cells where a
      // step falls, which keeps the clip small.
      float fade = powf(1 - float(behind) / float(c.trail[d]), 1.4f);
      light = std::max(light, ceilf(fade * TRAIL_STEPS) / TRAIL_STEPS);
    }
  }
  return light;
}

std::vector<uint8_t> clipsDrawFrame(int f, const std::vector<Column>& columns, const std::vector<std::vector<float>>& glyphs) {
  const int cellsPerSide = SIZE / CELL;
  std::vector<geo::Colour> ink(SIZE * SIZE);
  std::vector<float> glow(SIZE * SIZE, 0);
  for (int col = 0; col < cellsPerSide; col++)
    for (int row = 0; row < cellsPerSide; row++) {
      const Column& c = columns[size_t(col)];
      bool head;
      float light = clipsCellLight(c, row, f, &head);
      if (light <= 0) continue;
      // Glyphs change every few frames, each cell at its own moment,
      // counted modulo the loop.
      uint32_t offset = clipsHash(uint32_t(col), uint32_t(row), 7) % uint32_t(c.change);
      uint32_t epoch = (uint32_t(f) + offset) / uint32_t(c.change) % uint32_t(FRAMES / c.change);
      const std::vector<float>& g = glyphs[clipsHash(uint32_t(col), uint32_t(row), epoch) % glyphs.size()];
      geo::Colour tint = head ? HEAD : GREEN * light;
      for (int y = 0; y < CELL; y++)
        for (int x = 0; x < CELL; x++) {
          float a = g[size_t(y * CELL + x)];
          size_t at = size_t((row * CELL + y) * SIZE + col * CELL + x);
          ink[at] = ink[at] + tint * a;
          glow[at] += a * (head ? 1.0f : light);
        }
    }
  // The glow: the glyphs' light blurred by two box passes each way.
  for (int pass = 0; pass < 2; pass++) {
    std::vector<float> tmp(glow.size());
    const int r = 3;
    for (int y = 0; y < SIZE; y++)
      for (int x = 0; x < SIZE; x++) {
        float sum = 0;
        for (int k = -r; k <= r; k++) sum += glow[size_t(y * SIZE + std::clamp(x + k, 0, SIZE - 1))];
        tmp[size_t(y * SIZE + x)] = sum / (2 * r + 1);
      }
    for (int y = 0; y < SIZE; y++)
      for (int x = 0; x < SIZE; x++) {
        float sum = 0;
        for (int k = -r; k <= r; k++) sum += tmp[size_t(std::clamp(y + k, 0, SIZE - 1) * SIZE + x)];
        glow[size_t(y * SIZE + x)] = sum / (2 * r + 1);
      }
  }
  std::vector<uint8_t> rgb(SIZE * SIZE * 3);
  for (size_t i = 0; i < ink.size(); i++) {
    geo::Colour c = NIGHT + ink[i] + GREEN * (glow[i] * GLOW);
    rgb[3 * i] = uint8_t(lroundf(geo::clamp01(c.r) * 255));
    rgb[3 * i + 1] = uint8_t(lroundf(geo::clamp01(c.g) * 255));
    rgb[3 * i + 2] = uint8_t(lroundf(geo::clamp01(c.b) * 255));
  }
  return rgb;
}

}  // namespace

int main(int argc, char** argv) {
  geo::Output out;
  if (!geo::openOutput(argc, argv, PROGRAM, &out)) return 2;

  // Describe: the columns, the glyphs, then every frame.
  geo::Random random(SEED);
  std::vector<Column> columns(SIZE / CELL);
  for (Column& c : columns) {
    c.speed = 1 + int(random.next() % 3);
    c.phase = int(random.next() % PERIOD);
    for (int& t : c.trail) t = MIN_TRAIL + int(random.next() % (MAX_TRAIL - MIN_TRAIL + 1));
    c.change = CHANGE_FRAMES[random.next() % 4];
  }
  std::vector<std::vector<float>> glyphs;
  std::string error;
  if (!clipsGlyphCells(&glyphs, &error)) return out.fail("rain.dv", error);
  std::vector<std::vector<uint8_t>> pictures;
  for (int f = 0; f < FRAMES; f++) pictures.push_back(clipsDrawFrame(f, columns, glyphs));

  // Check: the loop closes (the frame after the last is the first).
  if (clipsDrawFrame(FRAMES, columns, glyphs) != pictures[0]) return out.fail("rain.dv", "the rain does not loop");

  // Write.
  dvEncodeOptions options;
  options.keyint = KEY_INTERVAL;
  options.quantiser = QUANTISER;
  std::vector<std::vector<uint8_t>> frames;
  if (!dvEncodeFrames(SIZE, SIZE, pictures, options, &frames, &error)) return out.fail("rain.dv", error);
  if (!dvWriteFile(out.path("rain.dv").c_str(), dvBuild(SIZE, SIZE, frames), &error)) return out.fail("", error);
  return 0;
}
