// Pictures for scene textures: painted in floating point, rows top first,
// written as the engine reads them (uncompressed 32-bit TGA where alpha is
// needed, baseline JPEG for everything photographic).
//
//   geo::Picture glow(64, 64);
//   glow.paint([](float u, float v) { ... return geo::Colour{...}; });
//   geo::writeTga(glow, dir + "/glow.tga", &error);
//
// Both writers store rows so that the picture's bottom row becomes texture
// row 0, which is where the engine's loaders put v = 0.
#pragma once
#include <stdint.h>

#include <functional>
#include <string>
#include <vector>

#include "geometry.h"

namespace geo {

struct Colour {
  float r = 0, g = 0, b = 0, a = 1;
};
// A palette colour (0xRRGGBB), optionally scaled.
Colour hex(uint32_t rgb, float scale = 1, float alpha = 1);
Colour mix(Colour a, Colour b, float t);
inline Colour operator+(Colour a, Colour b) { return {a.r + b.r, a.g + b.g, a.b + b.b, a.a + b.a}; }
inline Colour operator*(Colour a, float s) { return {a.r * s, a.g * s, a.b * s, a.a * s}; }

float clamp01(float v);
float smoothstep(float edge0, float edge1, float v);

struct Picture {
  int width = 0, height = 0;
  std::vector<Colour> pixels;  // rows top first

  Picture(int w, int h) : width(w), height(h), pixels(size_t(w) * size_t(h)) {}
  Colour& at(int x, int y) { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
  const Colour& at(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
  // Sets every pixel from its centre's position: u from 0 (left) to 1
  // (right), v from 0 (bottom) to 1 (top), as texture coordinates run.
  void paint(const std::function<Colour(float u, float v)>& colourAt);
};

// An environment picture for the renderer's sphere mapping: each pixel shows
// what a mirror ball would reflect towards the viewer from that place. The
// function receives the reflected direction in view space (x right, y up,
// z towards the viewer).
Picture sphereMap(int size, const std::function<Colour(Vec3 direction)>& environment);

// 32-bit TGA with alpha, rows bottom up.
bool writeTga(const Picture& picture, const std::string& path, std::string* error);
// Baseline JPEG of the colours (alpha dropped), or of the red channel alone
// as a greyscale picture (an opacity picture for a material's second layer).
bool writeJpeg(const Picture& picture, const std::string& path, int quality, bool greyscale, std::string* error);

}  // namespace geo
