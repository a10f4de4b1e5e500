// The text helper: a line of type from fontrender as a bitmap with alpha.
#include "dznwrite.h"
#include "fontrender.h"

namespace dzn {

Bitmap textBitmap(int32_t id, const std::string& utf8, const TextStyle& style, int32_t* baseline) {
  fontrender::TextStyle font;
  font.pixelSize = style.pixelSize;
  font.weight = fontrender::Weight(style.weight < 0 ? 0 : style.weight > 8 ? 8 : style.weight);
  font.display = style.display;
  font.tracking = style.tracking;
  fontrender::Coverage text;
  std::string error;
  if (!fontrender::renderLine(utf8.c_str(), font, &text, &error)) {
    Bitmap b;
    b.id = id;
    b.kind = KIND_LOSSLESS_ALPHA;
    b.problem = "text \"" + utf8 + "\": " + error;
    return b;
  }
  if (baseline) *baseline = text.baseline;
  // The colour times the coverage, and the coverage as alpha: the engine
  // blends pictures with alpha as premultiplied.
  Pixels p(text.width, text.height);
  const uint8_t rgb[3] = {uint8_t(style.colour >> 16), uint8_t(style.colour >> 8), uint8_t(style.colour)};
  for (int y = 0; y < text.height; y++)
    for (int x = 0; x < text.width; x++) {
      uint8_t* c = p.at(x, y);
      const uint8_t a = text.at(x, y);
      for (int k = 0; k < 3; k++) c[k] = uint8_t((rgb[k] * a + 127) / 255);
      c[3] = a;
    }
  return losslessBitmap(id, p);
}

}  // namespace dzn
