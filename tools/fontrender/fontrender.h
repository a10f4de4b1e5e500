// Type for the demo's content and the tools: one line of UTF-8 text set in
// the Inter family (Debian's fonts-inter) with FreeType, either as an 8-bit
// coverage picture (for bitmaps) or as glyph outlines (for geometry).
//
//   fontrender::TextStyle style;            // Inter Light, 32 px, no tracking
//   style.pixelSize = 48;
//   fontrender::Coverage text;
//   std::string error;
//   if (!fontrender::renderLine("_vREEEK", style, &text, &error)) ...
//   // text.alpha holds text.width * text.height bytes, rows top first
//
// Output depends only on the text, the style and the installed font files,
// so generators that use it stay deterministic.
#pragma once
#include <stdint.h>

#include <string>
#include <vector>

namespace fontrender {

enum Weight { THIN, EXTRA_LIGHT, LIGHT, REGULAR, MEDIUM, SEMI_BOLD, BOLD, EXTRA_BOLD, BLACK };

// Path of Inter's font file of that weight ("Inter Display", drawn for large
// sizes, when display is true), or "" when fonts-inter is not installed.
std::string fontPath(Weight weight, bool display = false);

struct TextStyle {
  Weight weight = LIGHT;
  bool display = false;   // the Display cut, for titles
  float pixelSize = 32;   // em size in pixels
  float tracking = 0;     // extra space after every letter, in em (0.1 = airy)
  int padding = 2;        // clear pixels around the ink on every side
};

// An 8-bit coverage picture: 0 clear, 255 fully covered; rows top first.
struct Coverage {
  int width = 0;
  int height = 0;
  int baseline = 0;  // row of the baseline, counted from the top
  std::vector<uint8_t> alpha;
  uint8_t at(int x, int y) const { return alpha[size_t(y) * width + x]; }
};

// Sets one line of text. The picture is as wide as the line's advance and as
// tall as the font's ascender to descender, plus the padding. False with a
// reason in *error when the font is missing or cannot be read.
bool renderLine(const char* utf8, const TextStyle& style, Coverage* out, std::string* error);

// The line's advance in pixels (what renderLine's width is without padding).
bool measureLine(const char* utf8, const TextStyle& style, float* width, std::string* error);

struct Point {
  float x, y;
};
// One closed contour, its first point not repeated at the end. y points up,
// the baseline is y = 0, the line starts at x = 0; units are pixels of
// style.pixelSize. Outer contours and holes wind in opposite directions, as
// the font draws them (suitable for GLU's tessellator with the odd or the
// non-zero rule).
typedef std::vector<Point> Contour;

// The glyph outlines of one line, each quadratic or cubic segment flattened
// into curveSteps straight pieces. *width receives the line's advance.
bool lineOutlines(const char* utf8, const TextStyle& style, int curveSteps,
                  std::vector<Contour>* contours, float* width, std::string* error);

}  // namespace fontrender
