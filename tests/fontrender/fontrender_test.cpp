// Setting text: the picture holds the whole line's ink inside its padding,
// the ink agrees with the outlines, and ImageMagick (its own layout on the
// same font file) sees the same glyph sizes.
#include <gtest/gtest.h>
#include <math.h>
#include <stdio.h>

#include <algorithm>

#include <string>

#include "fontrender.h"
#include "test_support.h"

using namespace fontrender;

namespace {

// Shoelace formula over a closed contour: the modulo joins the last point back to the first. The
// sign gives the winding. The unit square (0,0),(1,0),(1,1),(0,1) gives +1, and the same points
// reversed give -1. An empty contour never enters the loop and gives 0.
double signedArea(const Contour& c) {
  double a = 0;
  for (size_t i = 0; i < c.size(); i++) {
    const Point& p = c[i];
    const Point& q = c[(i + 1) % c.size()];
    a += double(p.x) * q.y - double(q.x) * p.y;
  }
  return a / 2;
}

// The sides start inverted, so the first inked pixel sets all four. A picture with no ink keeps
// right < left.
struct inkBoxt {
  int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;  // inclusive, threshold 128
};
// A pixel counts as ink at alpha 128 or more, that is, at least half covered.
inkBoxt inkBox(const Coverage& c) {
  inkBoxt b;
  for (int y = 0; y < c.height; y++)
    for (int x = 0; x < c.width; x++)
      if (c.at(x, y) >= 128) {
        b.left = std::min(b.left, x), b.right = std::max(b.right, x);
        b.top = std::min(b.top, y), b.bottom = std::max(b.bottom, y);
      }
  return b;
}

}  // namespace

TEST(FontRender, TheLineFitsInsideItsPaddingAndSitsOnItsBaseline) {
  if (fontPath(LIGHT).empty()) GTEST_SKIP() << "fonts-inter is not installed";
  TextStyle style;
  style.pixelSize = 48;
  style.padding = 6;
  Coverage text;
  std::string error;
  ASSERT_TRUE(renderLine("_vREEEK jy", style, &text, &error)) << error;
  float advance = 0;
  ASSERT_TRUE(measureLine("_vREEEK jy", style, &advance, &error));
  // The advance is cut to an int, and a padding is added on each side.
  EXPECT_GE(text.width, int(advance) + 2 * style.padding);
  ASSERT_EQ(text.alpha.size(), size_t(text.width) * text.height);
  inkBoxt ink = inkBox(text);
  // Every inked pixel lies inside the padding on all four sides.
  EXPECT_GE(ink.left, style.padding);
  EXPECT_GE(ink.top, style.padding);
  EXPECT_LT(ink.right, text.width - style.padding);
  EXPECT_LT(ink.bottom, text.height - style.padding);
  // Capitals stand on the baseline; j and y reach below it.
  EXPECT_GT(ink.bottom, text.baseline + 4);
  EXPECT_LT(ink.top, text.baseline - 30);
}

// Each alpha / 255 is the share of its pixel that the glyph covers. Their sum should therefore
// equal the outlines' area within 2%, at a size large enough that edge pixels matter little.
TEST(FontRender, InkCoverageMatchesTheOutlineArea) {
  if (fontPath(REGULAR).empty()) GTEST_SKIP() << "fonts-inter is not installed";
  TextStyle style;
  style.weight = REGULAR;
  style.pixelSize = 120;
  for (const char* text : {"I", "o", "K"}) {
    Coverage c;
    std::vector<Contour> contours;
    float width = 0;
    std::string error;
    ASSERT_TRUE(renderLine(text, style, &c, &error)) << error;
    ASSERT_TRUE(lineOutlines(text, style, 16, &contours, &width, &error)) << error;
    double inked = 0;
    for (uint8_t a : c.alpha) inked += a / 255.0;
    double area = 0;
    for (const Contour& k : contours) area += signedArea(k);
    // fabs, because the sign of the summed area follows the outer contours' winding, not the ink.
    EXPECT_NEAR(fabs(area), inked, inked * 0.02) << text;
  }
}

TEST(FontRender, HolesWindAgainstTheirOutline) {
  if (fontPath(LIGHT).empty()) GTEST_SKIP() << "fonts-inter is not installed";
  std::vector<Contour> contours;
  float width = 0;
  std::string error;
  ASSERT_TRUE(lineOutlines("o", TextStyle(), 8, &contours, &width, &error)) << error;
  ASSERT_EQ(contours.size(), 2u);
  // "o" has an outer contour and a hole. A negative product means their signed areas have opposite
  // signs, so they wind in opposite directions.
  EXPECT_LT(signedArea(contours[0]) * signedArea(contours[1]), 0);
  EXPECT_GT(width, 10);
}

TEST(FontRender, GlyphSizesAgreeWithImageMagick) {
  std::string font = fontPath(REGULAR);
  if (font.empty()) GTEST_SKIP() << "fonts-inter is not installed";
  scratchFolder folder("fontrender");
  std::string pgm = folder / "H.pgm";
  // ImageMagick sets "H" white on black and writes it as an 8-bit grey PGM, so its bytes read as
  // coverage.
  std::string command = "convert -background black -fill white -font " + font +
                        " -pointsize 100 label:H -colorspace gray -depth 8 " + pgm + " 2>/dev/null";
  if (system(command.c_str()) != 0) GTEST_SKIP() << "ImageMagick's convert is not available";
  FILE* f = fopen(pgm.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  int w = 0, h = 0, maxValue = 0;
  // P5 is binary PGM: width, height and the largest value, in text.
  ASSERT_EQ(fscanf(f, "P5 %d %d %d", &w, &h, &maxValue), 3);
  // Consumes the single whitespace byte between the header and the binary pixels. Without it,
  // every pixel would read one byte late.
  fgetc(f);
  Coverage theirs;
  theirs.width = w, theirs.height = h;
  theirs.alpha.resize(size_t(w) * h);
  ASSERT_EQ(fread(theirs.alpha.data(), 1, theirs.alpha.size(), f), theirs.alpha.size());
  fclose(f);

  TextStyle style;
  style.weight = REGULAR;
  style.pixelSize = 100;
  Coverage ours;
  std::string error;
  ASSERT_TRUE(renderLine("H", style, &ours, &error)) << error;
  inkBoxt a = inkBox(ours), b = inkBox(theirs);
  // Both boxes are inclusive, so right - left is one less than the inked width. The two layouts
  // may differ by a pixel.
  EXPECT_NEAR(a.right - a.left, b.right - b.left, 1);  // stem to stem
  EXPECT_NEAR(a.bottom - a.top, b.bottom - b.top, 1);  // cap height
}
