// A small floating-point painting surface for the menu's art: premultiplied
// colour and alpha per pixel, rows top-down, painted with coverage fields
// (0..1 per pixel) and turned into B, G, R, A bytes at the end.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include <vector>

struct Colour {
  float r, g, b;
};

// A colour from its #rrggbb value.
Colour colourHex(uint32_t rgb);
Colour colourMix(Colour a, Colour b, float t);

// A coverage or intensity value per pixel, rows top-down.
struct Field {
  int width = 0, height = 0;
  std::vector<float> v;
  Field() = default;
  Field(int w, int h) : width(w), height(h), v(size_t(w) * h, 0.0f) {}
  float& at(int x, int y) { return v[size_t(y) * width + x]; }
  float at(int x, int y) const { return v[size_t(y) * width + x]; }
};

// Three box blurs of the given radius: close to a Gaussian.
Field fieldBlur(const Field& f, int radius);

struct Canvas {
  int width, height;
  std::vector<float> px;  // r, g, b, a per pixel, premultiplied

  Canvas(int w, int h) : width(w), height(h), px(size_t(w) * h * 4, 0.0f) {}
  // Paint `colour` over the pixel with opacity a (0..1).
  void over(int x, int y, Colour colour, float a);
  // Light added to the pixel: colour x a onto the colour, a onto the alpha.
  void add(int x, int y, Colour colour, float a);
  // Light within what is already there: colour x a x the pixel's own alpha
  // onto the colour, the alpha kept. Brightens glass without making it
  // more opaque.
  void lighten(int x, int y, Colour colour, float a);
  float alpha(int x, int y) const { return px[(size_t(y) * width + x) * 4 + 3]; }
};

// Paints a whole field at once: every pixel gets colour(x, y) weighted by
// the field times the strength.
template <class ColourAt>
void canvasOverField(Canvas& c, const Field& f, float strength, ColourAt colourAt) {
  for (int y = 0; y < c.height; y++)
    for (int x = 0; x < c.width; x++)
      if (float a = f.at(x, y) * strength; a > 0) c.over(x, y, colourAt(x, y), a);
}
template <class ColourAt>
void canvasLightenField(Canvas& c, const Field& f, float strength, ColourAt colourAt) {
  for (int y = 0; y < c.height; y++)
    for (int x = 0; x < c.width; x++)
      if (float a = f.at(x, y) * strength; a > 0) c.lighten(x, y, colourAt(x, y), a);
}
template <class ColourAt>
void canvasAddField(Canvas& c, const Field& f, float strength, ColourAt colourAt) {
  for (int y = 0; y < c.height; y++)
    for (int x = 0; x < c.width; x++)
      if (float a = f.at(x, y) * strength; a > 0) c.add(x, y, colourAt(x, y), a);
}

// The canvas as B, G, R, A bytes, rows bottom-up, straight (not
// premultiplied) colour. Alpha is rounded onto the 64 levels the menu's
// blend tells apart (so the menu draws what the file shows), and whatever
// falls below the first level becomes fully transparent, colour and all.
std::vector<uint8_t> canvasToBgraBottomUp(const Canvas& c);
