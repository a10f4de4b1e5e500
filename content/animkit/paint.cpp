// Distance-field painting: pieces, unions, coverage, canvas and conversion.
#include "paint.h"

#include <math.h>

#include <algorithm>

namespace paint {

namespace {

// The distance every pixel starts at, larger than any piece's distance, so the first piece to
// reach a pixel always replaces it. It also seeds the bounding-box search in convex.
const float FAR = 1e6f;

float paintDot(Vec a, Vec b) { return a.x * b.x + a.y * b.y; }
float paintClamp01(float v) { return v < 0 ? 0 : v > 1 ? 1 : v; }
// Clamps before rounding, so out-of-range values saturate; for example, 0.5 gives 127.5, which
// rounds to 128.
uint8_t paintByte(float v) { return uint8_t(lroundf(paintClamp01(v) * 255)); }

// One box blur along rows or columns, edges clamped, with a running sum.
Plane paintBoxPass(const Plane& p, int radius, bool rows) {
  Plane out(p.width, p.height);
  const int n = rows ? p.width : p.height, lines = rows ? p.height : p.width;
  const float scale = 1.0f / float(2 * radius + 1);
  for (int line = 0; line < lines; line++) {
    auto at = [&](int i) { return rows ? p.sample(i, line) : p.sample(line, i); };
    float sum = 0;
    // Primes the running sum with the window centred on pixel 0. Indices below zero read the edge
    // pixel, because sample clamps them.
    for (int k = -radius; k <= radius; k++) sum += at(k);
    for (int i = 0; i < n; i++) {
      (rows ? out.at(i, line) : out.at(line, i)) = sum * scale;
      // Slides the window one step by adding the pixel entering on the right and dropping the one
      // leaving on the left. Each output therefore costs two reads whatever the radius.
      sum += at(i + radius + 1) - at(i - radius);
    }
  }
  return out;
}

}  // namespace

Colour hex(uint32_t rgb) {
  // For example, 0xFF8000 gives r = 1, g = 128/255 and b = 0.
  return {float((rgb >> 16) & 0xFF) / 255.0f, float((rgb >> 8) & 0xFF) / 255.0f, float(rgb & 0xFF) / 255.0f};
}
Colour mix(Colour a, Colour b, float t) { return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t}; }
Colour times(Colour c, float k) { return {c.r * k, c.g * k, c.b * k}; }

Vec lerp(Vec a, Vec b, float t) { return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t}; }
float length(Vec a) { return sqrtf(a.x * a.x + a.y * a.y); }
// Rotates about the origin. On a y-down screen a positive angle turns clockwise: turn({0, -18},
// 90) gives {18, 0}, so "up" becomes "right".
Vec turn(Vec a, float degrees) {
  const float r = degrees * float(M_PI) / 180, c = cosf(r), s = sinf(r);
  return {a.x * c - a.y * s, a.x * s + a.y * c};
}

float Plane::sample(int x, int y) const {
  x = std::clamp(x, 0, width - 1);
  y = std::clamp(y, 0, height - 1);
  return at(x, y);
}

Plane blur(const Plane& p, int radius) {
  // A radius under 1 or an empty plane returns an unchanged copy.
  if (radius < 1 || p.width < 1 || p.height < 1) return p;
  Plane out = p;
  // Three box passes per axis approximate a Gaussian. Each pass widens the spread by the radius,
  // so the blur reaches up to 3 × radius pixels each way.
  for (int pass = 0; pass < 3; pass++) out = paintBoxPass(paintBoxPass(out, radius, true), radius, false);
  return out;
}

// ---- Field ------------------------------------------------------------------------

Field::Field(int width, int height, float reach) : d_(width, height, FAR), reach_(reach) {}

// Distances are negative inside. A pixel whose distance equals grow gets 0.5, which gives a
// one-pixel soft edge. With grow 2.5 and distance 2, coverage is 0.5 − (−0.5) = 1, so grow
// thickens the shape into an outline.
float Field::coverage(int x, int y, float grow) const { return paintClamp01(0.5f - (d_.at(x, y) - grow)); }

Plane Field::coverage(float grow) const {
  Plane out(width(), height());
  for (int y = 0; y < height(); y++)
    for (int x = 0; x < width(); x++) out.at(x, y) = coverage(x, y, grow);
  return out;
}

template <class Distance>
void Field::piece(float x0, float y0, float x1, float y1, Distance distance) {
  // Only the piece's box, widened by reach_ and clipped to the field, is updated. Pixels further
  // out keep their earlier distance.
  const int ax = std::max(0, int(floorf(x0 - reach_))), ay = std::max(0, int(floorf(y0 - reach_)));
  const int bx = std::min(width() - 1, int(ceilf(x1 + reach_))), by = std::min(height() - 1, int(ceilf(y1 + reach_)));
  for (int y = ay; y <= by; y++)
    for (int x = ax; x <= bx; x++) {
      float& d = d_.at(x, y);
      // Keeping the minimum makes each piece add to the shape (a union). Pixels are sampled at
      // their centres.
      d = std::min(d, distance(Vec{float(x) + 0.5f, float(y) + 0.5f}));
    }
}

void Field::circle(Vec c, float r) {
  piece(c.x - r, c.y - r, c.x + r, c.y + r, [&](Vec p) { return length(p - c) - r; });
}

void Field::capsule(Vec a, Vec b, float ra, float rb) {
  const float r = std::max(ra, rb);
  const Vec ab = b - a;
  const float ab2 = std::max(paintDot(ab, ab), 1e-12f);
  piece(std::min(a.x, b.x) - r, std::min(a.y, b.y) - r, std::max(a.x, b.x) + r, std::max(a.y, b.y) + r, [&](Vec p) {
    // h is the projection of p onto the segment, clamped to its ends, and the radius tapers from
    // ra to rb along it. When a == b, the floor on ab2 keeps h at 0, giving a circle of radius ra.
    const float h = paintClamp01(paintDot(p - a, ab) / ab2);
    return length(p - (a + ab * h)) - (ra + (rb - ra) * h);
  });
}

void Field::convex(const std::vector<Vec>& pts) {
  const size_t n = pts.size();
  if (n < 3) return;
  float area = 0;
  // Twice the signed area, by the shoelace sum. Its sign gives the winding, so the normals point
  // outward for either order of points.
  for (size_t i = 0; i < n; i++) area += pts[i].x * pts[(i + 1) % n].y - pts[(i + 1) % n].x * pts[i].y;
  // Outward normals of the edges.
  std::vector<Vec> normals(n);
  for (size_t i = 0; i < n; i++) {
    const Vec e = pts[(i + 1) % n] - pts[i];
    const float l = std::max(length(e), 1e-9f);
    normals[i] = area > 0 ? Vec{e.y / l, -e.x / l} : Vec{-e.y / l, e.x / l};
  }
  float x0 = FAR, y0 = FAR, x1 = -FAR, y1 = -FAR;
  for (const Vec& p : pts) x0 = std::min(x0, p.x), y0 = std::min(y0, p.y), x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
  piece(x0, y0, x1, y1, [&](Vec p) {
    float d = -FAR;
    // Takes the largest distance past any edge line. This is exact inside, but near a corner
    // outside it is below the true distance, so a grown outline keeps sharp, mitred corners. Fewer
    // than three points draw nothing.
    for (size_t i = 0; i < n; i++) d = std::max(d, paintDot(p - pts[i], normals[i]));
    return d;
  });
}

void Field::ellipse(Vec c, float rx, float ry, float degrees) {
  const float r = std::max(rx, ry);
  // The floor avoids dividing by zero for a flat ellipse.
  rx = std::max(rx, 1e-3f), ry = std::max(ry, 1e-3f);
  piece(c.x - r, c.y - r, c.x + r, c.y + r, [&](Vec p) {
    const Vec q = turn(p - c, -degrees);
    const float k0 = length({q.x / rx, q.y / ry}), k1 = length({q.x / (rx * rx), q.y / (ry * ry)});
    // Approximate distance: with rx = ry = r it reduces exactly to |q| − r. At the centre k1 is 0,
    // so −min(rx, ry) is used instead.
    return k1 > 0 ? k0 * (k0 - 1) / k1 : -std::min(rx, ry);
  });
}

void Field::box(Vec c, Vec half, float radius, float degrees) {
  const float r = length(half);
  // The corner radius never exceeds the smaller half-extent. The visited area uses the
  // circumscribed circle, so any rotation fits inside it.
  radius = std::min(radius, std::min(half.x, half.y));
  piece(c.x - r, c.y - r, c.x + r, c.y + r, [&](Vec p) {
    const Vec q = turn(p - c, -degrees);
    const Vec e = {fabsf(q.x) - half.x + radius, fabsf(q.y) - half.y + radius};
    return length({std::max(e.x, 0.0f), std::max(e.y, 0.0f)}) + std::min(std::max(e.x, e.y), 0.0f) - radius;
  });
}

void Field::unite(const Field& o) {
  // Fields are matched by flat index, so only fields of the same size line up.
  for (size_t i = 0; i < d_.v.size() && i < o.d_.v.size(); i++) d_.v[i] = std::min(d_.v[i], o.d_.v[i]);
}

void Field::cut(const Field& o) {
  // Taking the larger of d and o's negated distance carves o's shape out.
  for (size_t i = 0; i < d_.v.size() && i < o.d_.v.size(); i++) d_.v[i] = std::max(d_.v[i], -o.d_.v[i]);
}

// ---- Canvas -----------------------------------------------------------------------

Canvas::Canvas(int width, int height) : width_(width), height_(height), px_(size_t(width) * size_t(height) * 4, 0) {}

void Canvas::over(int x, int y, Colour c, float a) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  a = paintClamp01(a);
  float* p = at(x, y);
  p[0] = c.r * a + p[0] * (1 - a);
  p[1] = c.g * a + p[1] * (1 - a);
  p[2] = c.b * a + p[2] * (1 - a);
  // Starting from zero, each channel holds colour times accumulated alpha. For example, white at a
  // = 0.5 on an empty pixel gives (0.5, 0.5, 0.5, 0.5).
  p[3] = a + p[3] * (1 - a);
}

void Canvas::add(int x, int y, Colour c, float a) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_ || a <= 0) return;
  float* p = at(x, y);
  // Additive: colour may pass 1 until pixels() clamps it, while alpha is capped at 1.
  p[0] += c.r * a;
  p[1] += c.g * a;
  p[2] += c.b * a;
  p[3] = std::min(1.0f, p[3] + a);
}

void Canvas::paint(const Field& f, Colour c, float opacity, float grow) {
  for (int y = 0; y < height_ && y < f.height(); y++)
    for (int x = 0; x < width_ && x < f.width(); x++)
      if (float a = f.coverage(x, y, grow) * opacity; a > 0) over(x, y, c, a);
}

void Canvas::glow(const Plane& coverage, Colour c, float strength) {
  for (int y = 0; y < height_ && y < coverage.height; y++)
    for (int x = 0; x < width_ && x < coverage.width; x++) add(x, y, c, coverage.at(x, y) * strength);
}

dzn::Pixels Canvas::pixels() const {
  dzn::Pixels out(width_, height_);
  for (int y = 0; y < height_; y++)
    for (int x = 0; x < width_; x++) {
      const float* p = at(x, y);
      uint8_t* o = out.at(x, y);
      for (int k = 0; k < 4; k++) o[k] = paintByte(p[k]);
    }
  return out;
}

dzn::Pixels Canvas::opaque() const {
  // The ordered-dither offsets run from −0.47 to +0.47 of a level and are added before rounding to
  // break up banding. Alpha is forced to 255, so colours come out as if composited over black.
  static const float BAYER[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
  dzn::Pixels out(width_, height_);
  for (int y = 0; y < height_; y++)
    for (int x = 0; x < width_; x++) {
      const float* p = at(x, y);
      const float dither = (BAYER[y & 3][x & 3] + 0.5f) / 16.0f - 0.5f;
      uint8_t* o = out.at(x, y);
      for (int k = 0; k < 3; k++) o[k] = uint8_t(std::clamp(lroundf(p[k] * 255 + dither), 0L, 255L));
      o[3] = 255;
    }
  return out;
}

}  // namespace paint
