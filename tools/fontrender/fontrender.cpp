// Setting a line of text with FreeType: layout on a fractional pen, glyphs
// unhinted so that shapes stay true when they are scaled or animated later.
#include "fontrender.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <math.h>
#include <unistd.h>

#include <algorithm>

namespace fontrender {
namespace {

// fontPath joins this folder, the cut prefix and a weight name into a file name such as
// Inter-Light.otf; no other folder is searched.
const char* const FONT_FOLDER = "/usr/share/fonts/opentype/inter/";
// Indexed by Weight, so the nine names must stay in the enum's order, THIN ... BLACK.
const char* const WEIGHT_NAMES[] = {"Thin",     "ExtraLight", "Light",     "Regular", "Medium",
                                    "SemiBold", "Bold",       "ExtraBold", "Black"};

// Next code point of a UTF-8 text; malformed bytes read as U+FFFD.
uint32_t fontNextCodePoint(const unsigned char*& s) {
  uint32_t c = *s++;
  if (c < 0x80) return c;
  // The lead byte gives the count of continuation bytes. A stray continuation byte (0x80 ... 0xBF)
  // has none and reads as U+FFFD.
  int more = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : -1;
  if (more < 0) return 0xFFFD;
  // Keeps the lead byte's payload bits: 0x1F, 0x0F or 0x07 for 1, 2 or 3 more bytes. For C3 A9
  // this gives 0x03, then 0x03 << 6 | 0x29 = U+00E9.
  c &= 0x3F >> more;
  for (int i = 0; i < more; i++) {
    // A bad continuation byte is not consumed, so it is read again as the start of the next
    // character. The string's terminating 0 also fails this test, so decoding never passes the
    // end.
    if ((*s & 0xC0) != 0x80) return 0xFFFD;
    c = c << 6 | (*s++ & 0x3F);
  }
  return c;
}

// One face at the style's size; closes itself.
struct fontFacet {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  // The face belongs to the library, so it is released first; the null checks let a half-finished
  // fontOpen clean up.
  ~fontFacet() {
    if (face) FT_Done_Face(face);
    if (library) FT_Done_FreeType(library);
  }
};

// Checks the cheap conditions (font present, size in range) before starting FreeType. On failure f
// may hold a library without a face, which fontFacet's destructor releases.
bool fontOpen(const TextStyle& style, fontFacet* f, std::string* error) {
  std::string path = fontPath(style.weight, style.display);
  if (path.empty()) {
    *error = "the Inter font is not installed (Debian package fonts-inter)";
    return false;
  }
  if (style.pixelSize <= 0 || style.pixelSize > 2000) {
    *error = "font size must lie between 0 and 2000 pixels";
    return false;
  }
  if (FT_Init_FreeType(&f->library) || FT_New_Face(f->library, path.c_str(), 0, &f->face)) {
    *error = path + ": FreeType cannot read this font";
    return false;
  }
  // The size is in 26.6 fixed point at 72 dpi, where points equal pixels: 32 px becomes 2048.
  FT_Set_Char_Size(f->face, 0, FT_F26Dot6(lround(style.pixelSize * 64)), 72, 72);
  return true;
}

// One glyph placed on the line: its pen position and, once rendered, its
// coverage bitmap with the bitmap's top-left corner relative to the pen.
struct fontPlacedt {
  FT_UInt index;
  // In 64ths of a pixel: a pen at 100.5 px holds 6432.
  FT_Pos penX;  // 26.6
};

// Lays the line out: glyph indices and pen positions, kerning applied.
// Returns the advance in 26.6 units.
FT_Pos fontLayout(FT_Face face, const char* utf8, const TextStyle& style, std::vector<fontPlacedt>* out) {
  FT_Pos pen = 0;
  // Tracking in em times the size, in 26.6: 0.1 at 32 px is lround(204.8) = 205.
  FT_Pos tracking = FT_Pos(lround(style.tracking * style.pixelSize * 64));
  FT_UInt previous = 0;
  for (const unsigned char* s = reinterpret_cast<const unsigned char*>(utf8); *s;) {
    FT_UInt index = FT_Get_Char_Index(face, fontNextCodePoint(s));
    // Index 0 is the missing glyph, so kerning applies only between two glyphs the font has. The
    // unfitted mode keeps kerning fractional.
    if (previous && index && FT_HAS_KERNING(face)) {
      FT_Vector kern;
      if (!FT_Get_Kerning(face, previous, index, FT_KERNING_UNFITTED, &kern)) pen += kern.x;
    }
    // A glyph that fails to load takes no place and leaves previous unchanged, so kerning then
    // pairs across it.
    if (FT_Load_Glyph(face, index, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP)) continue;
    out->push_back({index, pen});
    pen += face->glyph->advance.x + tracking;
    previous = index;
  }
  if (!out->empty()) pen -= tracking;  // no tracking after the last letter
  return pen;
}

}  // namespace

std::string fontPath(Weight weight, bool display) {
  // An out-of-range weight falls back to Regular, which also keeps the array index valid.
  if (weight < THIN || weight > BLACK) weight = REGULAR;
  std::string path = std::string(FONT_FOLDER) + (display ? "InterDisplay-" : "Inter-") + WEIGHT_NAMES[weight] + ".otf";
  // An unreadable file gives "", which fontOpen reports as a missing font.
  return access(path.c_str(), R_OK) == 0 ? path : std::string();
}

bool measureLine(const char* utf8, const TextStyle& style, float* width, std::string* error) {
  fontFacet f;
  if (!fontOpen(style, &f, error)) return false;
  std::vector<fontPlacedt> glyphs;
  *width = float(fontLayout(f.face, utf8, style, &glyphs)) / 64.0f;
  return true;
}

bool renderLine(const char* utf8, const TextStyle& style, Coverage* out, std::string* error) {
  fontFacet f;
  if (!fontOpen(style, &f, error)) return false;
  std::vector<fontPlacedt> glyphs;
  FT_Pos advance = fontLayout(f.face, utf8, style, &glyphs);

  // Render every glyph at its fractional pen position and keep the bitmaps,
  // so that ink reaching past the advance or below the descender widens the
  // picture instead of being cut off.
  struct inkt {
    int left, top, width, height;
    std::vector<uint8_t> pixels;
  };
  std::vector<inkt> inks;
  // Font-unit metrics are scaled to 26.6 pixels. FreeType's descender is negative, hence the sign.
  FT_Pos ascender = FT_MulFix(f.face->ascender, f.face->size->metrics.y_scale);
  FT_Pos descender = -FT_MulFix(f.face->descender, f.face->size->metrics.y_scale);
  // The starting box covers the advance and the ascender to descender, rounded up to whole pixels:
  // an advance of 1000 (15.625 px) gives 16.
  int minX = 0, maxX = int((advance + 63) >> 6);
  int minY = -int((ascender + 63) >> 6), maxY = int((descender + 63) >> 6);  // y down, baseline 0
  for (const fontPlacedt& g : glyphs) {
    // The slot holds only the last glyph loaded, so each glyph is loaded again here.
    if (FT_Load_Glyph(f.face, g.index, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP)) continue;
    FT_GlyphSlot slot = f.face->glyph;
    if (slot->format != FT_GLYPH_FORMAT_OUTLINE) continue;
    // The fractional part of the pen (0 ... 63) shifts the outline before rendering, and the whole
    // pixels go into left. A pen of 6432 renders with a shift of 32, half a pixel, and sits at
    // column 100 plus bitmap_left.
    FT_Outline_Translate(&slot->outline, g.penX & 63, 0);
    if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL)) continue;
    const FT_Bitmap& b = slot->bitmap;
    // bitmap_top counts up from the baseline; negated, it is a row in this y-down box.
    inkt ink{int(g.penX >> 6) + slot->bitmap_left, -slot->bitmap_top, int(b.width), int(b.rows), {}};
    ink.pixels.resize(size_t(ink.width) * ink.height);
    for (int y = 0; y < ink.height; y++)
      std::copy_n(b.buffer + ptrdiff_t(y) * b.pitch, ink.width, ink.pixels.begin() + ptrdiff_t(y) * ink.width);
    // Empty ink, a space for instance, does not widen the box.
    if (ink.width && ink.height) {
      minX = std::min(minX, ink.left);
      maxX = std::max(maxX, ink.left + ink.width);
      minY = std::min(minY, ink.top);
      maxY = std::max(maxY, ink.top + ink.height);
    }
    inks.push_back(std::move(ink));
  }

  int pad = std::max(0, style.padding);
  out->width = maxX - minX + 2 * pad;
  out->height = maxY - minY + 2 * pad;
  // The baseline row from the top: with minY -30 and padding 2 it is 32. A negative padding counts
  // as 0.
  out->baseline = pad - minY;
  out->alpha.assign(size_t(out->width) * out->height, 0);
  for (const inkt& ink : inks)
    for (int y = 0; y < ink.height; y++)
      for (int x = 0; x < ink.width; x++) {
        // ink.top is at least minY and ink.left at least minX, so row and column are both at least
        // pad and lie inside the picture.
        uint8_t& d = out->alpha[size_t(ink.top + y + out->baseline) * out->width + (ink.left + x - minX + pad)];
        d = std::max(d, ink.pixels[size_t(y) * ink.width + x]);  // overlapping ink does not add up
      }
  return true;
}

namespace {

// Outline decomposition: points in 26.6 pixel units, flattened into contours.
struct fontFlattent {
  std::vector<Contour>* contours;
  // Straight pieces per curve segment.
  int steps;
  // The glyph's pen position in pixels, added to every x; y stays pointing up, as in the font.
  float offsetX;
  // The current point, where the next curve starts.
  Point last;
};

Point fontPoint(const FT_Vector* v, const fontFlattent* f) {
  return {float(v->x) / 64.0f + f->offsetX, float(v->y) / 64.0f};
}

// Starts a new contour; the line and curve callbacks append to the last one.
int fontMoveTo(const FT_Vector* to, void* user) {
  fontFlattent* f = static_cast<fontFlattent*>(user);
  f->last = fontPoint(to, f);
  f->contours->push_back({f->last});
  return 0;
}

int fontLineTo(const FT_Vector* to, void* user) {
  fontFlattent* f = static_cast<fontFlattent*>(user);
  f->last = fontPoint(to, f);
  f->contours->back().push_back(f->last);
  return 0;
}

int fontConicTo(const FT_Vector* control, const FT_Vector* to, void* user) {
  fontFlattent* f = static_cast<fontFlattent*>(user);
  Point p0 = f->last, p1 = fontPoint(control, f), p2 = fontPoint(to, f);
  // Samples t = 1/steps ... 1 and skips t = 0, which is already the current point. With 4 steps a
  // conic adds 4 points, the last one exactly p2.
  for (int i = 1; i <= f->steps; i++) {
    float t = float(i) / float(f->steps), u = 1 - t;
    f->contours->back().push_back({u * u * p0.x + 2 * u * t * p1.x + t * t * p2.x,
                                   u * u * p0.y + 2 * u * t * p1.y + t * t * p2.y});
  }
  f->last = p2;
  return 0;
}

int fontCubicTo(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
  fontFlattent* f = static_cast<fontFlattent*>(user);
  Point p0 = f->last, p1 = fontPoint(c1, f), p2 = fontPoint(c2, f), p3 = fontPoint(to, f);
  for (int i = 1; i <= f->steps; i++) {
    float t = float(i) / float(f->steps), u = 1 - t;
    // These are the Bernstein weights of the cubic; they sum to 1 for each t.
    float a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
    f->contours->back().push_back({a * p0.x + b * p1.x + c * p2.x + d * p3.x, a * p0.y + b * p1.y + c * p2.y + d * p3.y});
  }
  f->last = p3;
  return 0;
}

}  // namespace

bool lineOutlines(const char* utf8, const TextStyle& style, int curveSteps, std::vector<Contour>* contours,
                  float* width, std::string* error) {
  fontFacet f;
  if (!fontOpen(style, &f, error)) return false;
  std::vector<fontPlacedt> glyphs;
  *width = float(fontLayout(f.face, utf8, style, &glyphs)) / 64.0f;
  contours->clear();
  // A shift and delta of 0 leave the coordinates as FreeType gives them; fontPoint divides them by
  // 64.
  FT_Outline_Funcs funcs = {fontMoveTo, fontLineTo, fontConicTo, fontCubicTo, 0, 0};
  for (const fontPlacedt& g : glyphs) {
    if (FT_Load_Glyph(f.face, g.index, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP)) continue;
    if (f.face->glyph->format != FT_GLYPH_FORMAT_OUTLINE) continue;
    // Steps are at least 1, so t never divides by zero. Unlike renderLine, the whole pen, fraction
    // included, goes into offsetX.
    fontFlattent flat{contours, std::max(1, curveSteps), float(g.penX) / 64.0f, {0, 0}};
    FT_Outline_Decompose(&f.face->glyph->outline, &funcs, &flat);
  }
  // A contour that returns to its start repeats the first point: drop it.
  for (Contour& c : *contours)
    if (c.size() > 1 && fabsf(c.front().x - c.back().x) < 1e-6f && fabsf(c.front().y - c.back().y) < 1e-6f)
      c.pop_back();
  // Runs after the repeated closing point is dropped: a triangle closed on its start (4 points)
  // keeps 3 and stays, while anything shorter has no area and goes.
  contours->erase(std::remove_if(contours->begin(), contours->end(), [](const Contour& c) { return c.size() < 3; }),
                  contours->end());
  return true;
}

}  // namespace fontrender
