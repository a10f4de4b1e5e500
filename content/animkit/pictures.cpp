// Shared pictures: glows, specks, hairlines, skies.
#include "pictures.h"

#include <math.h>

#include "stage.h"

namespace kit {

dzn::Pixels glowPicture(int side, uint32_t colour, float falloff) {
  paint::Canvas c(side, side);
  const paint::Colour rgb = paint::hex(colour);
  for (int y = 0; y < side; y++)
    for (int x = 0; x < side; x++) {
      // r is the pixel centre's distance from the picture centre as a fraction of half the side: 0
      // in the middle, 1 at the middle of each edge, about 1.41 in the corners. For side 64, pixel
      // (31, 31) is offset (-0.5, -0.5), so r ≈ 0.022.
      const float r = paint::length({x + 0.5f - side / 2.0f, y + 0.5f - side / 2.0f}) / (side / 2.0f);
      // The Gaussian exp(-r²·falloff) is faded out by 1 - smooth(0.75, 1, r), so the light reaches
      // zero by r = 1 and the corners stay clear. With falloff 5 at r = 0.5 the light is about
      // 0.29, and the fade is still 1 there.
      c.add(x, y, rgb, expf(-r * r * falloff) * (1 - smooth(0.75f, 1.0f, r)));
    }
  return c.pixels();
}

dzn::Pixels specksPicture(int width, int height, int count, uint64_t seed, uint32_t colour, float minRadius,
                          float maxRadius) {
  paint::Canvas c(width, height);
  const paint::Colour rgb = paint::hex(colour);
  Random random(seed);
  for (int i = 0; i < count; i++) {
    const float cx = random.range(0, float(width)), cy = random.range(0, float(height));
    const float r = random.range(minRadius, maxRadius), bright = random.range(0.45f, 1.0f);
    // Each speck is drawn out to three radii, where exp(-9·1.6) is below one millionth.
    const int reach = int(ceilf(r * 3));
    for (int y = int(cy) - reach; y <= int(cy) + reach; y++)
      for (int x = int(cx) - reach; x <= int(cx) + reach; x++) {
        const float d = paint::length({x + 0.5f - cx, y + 0.5f - cy}) / r;
        c.add(x, y, rgb, bright * expf(-d * d * 1.6f));
      }
  }
  return c.pixels();
}

dzn::Pixels hairlinePicture(int width, uint32_t colour, float opacity) {
  paint::Canvas c(width, 4);
  const paint::Colour rgb = paint::hex(colour);
  for (int x = 0; x < width; x++) {
    const float u = (x + 0.5f) / float(width);
    // Both ends fade in over the outer 30% of the width (smooth on u and on 1 - u), so only the
    // middle 40% has the full opacity.
    const float a = opacity * smooth(0, 0.3f, u) * smooth(0, 0.3f, 1 - u);
    // Row 1 gets 35% of the opacity as a soft upper edge, and row 2 carries the line itself; rows
    // 0 and 3 stay clear.
    c.over(x, 1, rgb, a * 0.35f);
    c.over(x, 2, rgb, a);
  }
  return c.pixels();
}

dzn::Pixels skyPicture(int width, int height, uint32_t top, uint32_t bottom, uint32_t glow, float cx, float cy,
                       float glowRadius, float glowStrength) {
  paint::Canvas c(width, height);
  const paint::Colour a = paint::hex(top), b = paint::hex(bottom), g = paint::hex(glow);
  const float aspect = float(width) / float(height);
  for (int y = 0; y < height; y++)
    for (int x = 0; x < width; x++) {
      const float v = (y + 0.5f) / float(height);
      paint::Colour col = paint::mix(a, b, v);
      // dx is put into picture-height units by aspect and then scaled by 0.75, so the glow reaches
      // a third farther sideways than up and down.
      const float dx = ((x + 0.5f) / float(width) - cx) * aspect * 0.75f, dy = v - cy;
      const float d = sqrtf(dx * dx + dy * dy) / glowRadius;
      const float k = glowStrength * expf(-d * d);
      // The glow is added on top of the gradient without a clamp, and each pixel is then painted
      // fully opaque.
      col = {col.r + g.r * k, col.g + g.g * k, col.b + g.b * k};
      c.over(x, y, col, 1);
    }
  return c.opaque();
}

}  // namespace kit

namespace kit {

namespace {

float kitLattice(int x, int y, uint32_t seed) {
  uint32_t h = uint32_t(x) * 0x8DA6B343u ^ uint32_t(y) * 0xD8163841u ^ seed * 0xCB1AB31Fu;
  h ^= h >> 13;
  h *= 0x5BD1E995u;
  h ^= h >> 15;
  // The low 24 bits of the mixed hash become a lattice value in 0 ... 1.
  return float(h & 0xFFFFFF) / float(0xFFFFFF);
}

float kitValueNoise(float x, float y, uint32_t seed, int period) {
  const int x0 = int(floorf(x)), y0 = int(floorf(y));
  const float fx = x - float(x0), fy = y - float(y0);
  // The smoothstep weights have zero slope at the lattice points, so the noise has no creases
  // along cell edges.
  const float u = fx * fx * (3 - 2 * fx), v = fy * fy * (3 - 2 * fy);
  auto at = [&](int xi, int yi) {
    // The double modulo also wraps negative cells into 0 ... period-1: for xi = -1 and period 4,
    // this gives 3.
    if (period > 0) xi = ((xi % period) + period) % period, yi = ((yi % period) + period) % period;
    return kitLattice(xi, yi, seed);
  };
  const float a = at(x0, y0), b = at(x0 + 1, y0), c = at(x0, y0 + 1), d = at(x0 + 1, y0 + 1);
  // Bilinear interpolation of the four corners, written in expanded form. At u = v = 0 it gives a,
  // and at u = v = 1 it gives d.
  return a + (b - a) * u + (c - a) * v + (a - b - c + d) * u * v;
}

}  // namespace

float fractalNoise(float x, float y, uint32_t seed, int octaves, int period) {
  float sum = 0, amplitude = 0.5f, total = 0;
  for (int o = 0; o < octaves; o++) {
    // Each octave offsets the seed by 101 so that it draws different lattice values.
    sum += amplitude * kitValueNoise(x, y, seed + uint32_t(o) * 101u, period);
    total += amplitude;
    // Frequency and period double together, so every octave tiles over the same span; each
    // amplitude halves.
    x *= 2, y *= 2, period *= 2, amplitude *= 0.5f;
  }
  // Dividing by the summed amplitudes keeps the result in 0 ... 1 whatever the octave count.
  return sum / total;
}

}  // namespace kit
