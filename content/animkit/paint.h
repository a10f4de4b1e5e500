// Painting the animations' pictures. A Field holds the signed distance from
// each pixel to a shape made of simple pieces (circles, tapered capsules,
// convex polygons), so that any union of them gets an edge antialiased over
// one pixel, and can be grown or shrunk for outlines and rims. A Canvas
// holds premultiplied colour in floating point; fields are painted onto it
// in a colour, and it becomes the 8-bit pixels the DZN writer takes.
//
//   paint::Field body(128, 128);
//   body.circle({64, 30}, 12);
//   body.capsule({64, 42}, {64, 90}, 14, 10);
//   paint::Canvas c(128, 128);
//   c.paint(body, paint::hex(art::ICE_BLUE));
//   dzn::Pixels p = c.pixels();   // premultiplied, as the engine blends them
//
// Coordinates are pixels, x to the right, y down, pixel centres at +0.5.
#pragma once
#include <stdint.h>

#include <vector>

#include "dznwrite.h"

namespace paint {

struct Colour {
  float r = 0, g = 0, b = 0;
};
Colour hex(uint32_t rgb);
Colour mix(Colour a, Colour b, float t);
Colour times(Colour c, float k);

struct Vec {
  float x = 0, y = 0;
};
inline Vec operator+(Vec a, Vec b) { return {a.x + b.x, a.y + b.y}; }
inline Vec operator-(Vec a, Vec b) { return {a.x - b.x, a.y - b.y}; }
inline Vec operator*(Vec a, float k) { return {a.x * k, a.y * k}; }
Vec lerp(Vec a, Vec b, float t);
float length(Vec a);
// a turned by degrees, clockwise on screen (y points down).
Vec turn(Vec a, float degrees);

// One value per pixel, rows top first.
struct Plane {
  int width = 0, height = 0;
  std::vector<float> v;
  Plane() = default;
  Plane(int w, int h, float fill = 0) : width(w), height(h), v(size_t(w) * size_t(h), fill) {}
  float& at(int x, int y) { return v[size_t(y) * width + x]; }
  float at(int x, int y) const { return v[size_t(y) * width + x]; }
  // Clamped to the edges.
  float sample(int x, int y) const;
};
// Three box blurs of the radius: close to a Gaussian of about radius / 1.2.
Plane blur(const Plane& p, int radius);

// A union of pieces as a distance field. Pieces reach only the pixels within
// `reach` of their edge; farther away the field says "far outside".
class Field {
 public:
  Field(int width, int height, float reach = 6);
  int width() const { return d_.width; }
  int height() const { return d_.height; }
  float distance(int x, int y) const { return d_.at(x, y); }
  // How much of the pixel the shape covers, grown by `grow` pixels (shrunk
  // when negative).
  float coverage(int x, int y, float grow = 0) const;
  Plane coverage(float grow = 0) const;

  void circle(Vec centre, float radius);
  // A segment with round ends whose radius goes from ra at a to rb at b.
  void capsule(Vec a, Vec b, float ra, float rb);
  // A convex polygon, points in either turning order.
  void convex(const std::vector<Vec>& points);
  // An ellipse with half axes rx, ry, turned by degrees.
  void ellipse(Vec centre, float rx, float ry, float degrees = 0);
  // A rectangle with rounded corners, turned by degrees about its centre.
  void box(Vec centre, Vec half, float cornerRadius, float degrees = 0);
  // The union with another field of the same size.
  void unite(const Field& other);
  // Removes another field's shape from this one.
  void cut(const Field& other);

 private:
  template <class Distance>
  void piece(float x0, float y0, float x1, float y1, Distance distance);
  Plane d_;
  float reach_;
};

class Canvas {
 public:
  Canvas(int width, int height);
  int width() const { return width_; }
  int height() const { return height_; }
  float* at(int x, int y) { return &px_[(size_t(y) * width_ + x) * 4]; }
  const float* at(int x, int y) const { return &px_[(size_t(y) * width_ + x) * 4]; }

  // Paints colour over the pixel with opacity a.
  void over(int x, int y, Colour c, float a);
  // Adds light: colour times a onto the colour, a onto the opacity.
  void add(int x, int y, Colour c, float a);
  // The field's shape in one colour (grown by `grow` pixels).
  void paint(const Field& f, Colour c, float opacity = 1, float grow = 0);
  // A coverage plane times strength, added as light in one colour.
  void glow(const Plane& coverage, Colour c, float strength);
  // Every pixel painted over with colourAt(x, y) at opacityAt(x, y).
  template <class ColourAt, class OpacityAt>
  void fill(ColourAt colourAt, OpacityAt opacityAt) {
    for (int y = 0; y < height_; y++)
      for (int x = 0; x < width_; x++)
        if (float a = opacityAt(x, y); a > 0) over(x, y, colourAt(x, y), a);
  }

  // 8-bit premultiplied pixels (light added beyond full opacity is cut).
  dzn::Pixels pixels() const;
  // Opaque 8-bit pixels for a JPEG, with a faint ordered dither so that dark
  // gradients do not band.
  dzn::Pixels opaque() const;

 private:
  int width_, height_;
  std::vector<float> px_;
};

}  // namespace paint
