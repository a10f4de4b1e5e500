// A small scene for comparing the renderers through the scene engine: a
// tiled floor, two crates (one rising and falling on a position track), a
// pane of glass and, in the lit version, two lights. Described with the Q9X
// writer; its pictures are TGA members served from memory.
#pragma once
#include <math.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "q9xwrite.h"
#include "render/render_types.h"
#include "scene3d/q9x.h"

namespace cs {

// An uncompressed 32-bit TGA of w x h R, G, B, A words, rows in file order.
inline std::vector<uint8_t> tga(int w, int h, const std::vector<uint32_t>& rgba) {
  std::vector<uint8_t> f(18, 0);
  f[2] = 2;
  f[12] = uint8_t(w);
  f[13] = uint8_t(w >> 8);
  f[14] = uint8_t(h);
  f[15] = uint8_t(h >> 8);
  f[16] = 32;
  for (uint32_t p : rgba) {
    const uint8_t r = p & 255, g = (p >> 8) & 255, b = (p >> 16) & 255, a = p >> 24;
    f.insert(f.end(), {b, g, r, a});
  }
  return f;
}

inline uint32_t word(int r, int g, int b, int a = 255) {
  auto c = [](int v) { return uint32_t(v < 0 ? 0 : v > 255 ? 255 : v); };
  return c(r) | c(g) << 8 | c(b) << 16 | c(a) << 24;
}

// Stone tiles, four to a side, with dark joints and a little grain.
inline std::vector<uint8_t> floorPicture() {
  std::vector<uint32_t> px(64 * 64);
  for (int y = 0; y < 64; y++)
    for (int x = 0; x < 64; x++) {
      const bool joint = x % 16 == 0 || y % 16 == 0;
      const int tone = ((x / 16 + y / 16) & 1) ? 20 : 0;
      const int grain = int(((x * 73 + y * 151) % 17) - 8);
      px[y * 64 + x] = joint ? word(60, 52, 48) : word(170 + tone + grain, 150 + tone + grain, 120 + grain);
    }
  return tga(64, 64, px);
}

// Planks with a dark frame and a cross brace.
inline std::vector<uint8_t> cratePicture() {
  std::vector<uint32_t> px(64 * 64);
  for (int y = 0; y < 64; y++)
    for (int x = 0; x < 64; x++) {
      const bool frame = x < 6 || x > 57 || y < 6 || y > 57;
      const bool brace = abs(x - y) < 4 || abs(x + y - 63) < 4;
      const int plank = (y / 8) % 2 ? 14 : 0;
      px[y * 64 + x] = frame || brace ? word(110, 62, 28) : word(196 - plank, 128 - plank, 60);
    }
  return tga(64, 64, px);
}

// Cool glass: mostly clear, brighter towards one corner.
inline std::vector<uint8_t> glassPicture() {
  std::vector<uint32_t> px(32 * 32);
  for (int y = 0; y < 32; y++)
    for (int x = 0; x < 32; x++) {
      const bool edge = x < 2 || x > 29 || y < 2 || y > 29;
      px[y * 32 + x] = edge ? word(200, 240, 255, 230) : word(90, 190, 230, 70 + (x + y) * 2);
    }
  return tga(32, 32, px);
}

// A box between two corners, each face with its own corners, uvs 0 .. 1
// and an outward normal; counter-clockwise seen from outside.
inline q9x::Mesh box(const float lo[3], const float hi[3], int32_t material) {
  static const float axes[6][3][3] = {
      {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},  {{-1, 0, 0}, {0, -1, 0}, {0, 0, 1}}, {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}},
      {{0, -1, 0}, {0, 0, -1}, {1, 0, 0}}, {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},  {{0, 0, -1}, {-1, 0, 0}, {0, 1, 0}},
  };
  static const float corner[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
  q9x::Mesh m;
  m.material = material;
  float centre[3], half[3];
  for (int k = 0; k < 3; k++) {
    centre[k] = (lo[k] + hi[k]) / 2;
    half[k] = (hi[k] - lo[k]) / 2;
  }
  for (int f = 0; f < 6; f++) {
    const float* n = axes[f][0];
    const float* u = axes[f][1];
    const float* v = axes[f][2];
    for (int k = 0; k < 4; k++) {
      for (int c = 0; c < 3; c++) {
        m.verts.push_back(centre[c] + (n[c] + corner[k][0] * u[c] + corner[k][1] * v[c]) * half[c]);
        m.vnormals.push_back(n[c]);
      }
      m.uvs.push_back((corner[k][0] + 1) / 2);
      m.uvs.push_back((corner[k][1] + 1) / 2);
    }
    const int base = 4 * f;
    for (int i : {0, 1, 2, 0, 2, 3}) m.faces.push_back(base + i);
    for (int t = 0; t < 2; t++) m.fnormals.insert(m.fnormals.end(), {n[0], n[1], n[2]});
  }
  return m;
}

// The floor at z = 0, facing up, its texture repeated `repeats` times.
inline q9x::Mesh floorMesh(float half, float repeats, int32_t material) {
  q9x::Mesh m;
  m.material = material;
  m.verts = {-half, -half, 0, half, -half, 0, half, half, 0, -half, half, 0};
  m.faces = {0, 1, 2, 0, 2, 3};
  m.fnormals = {0, 0, 1, 0, 0, 1};
  m.vnormals = {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1};
  m.uvs = {0, 0, repeats, 0, repeats, repeats, 0, repeats};
  return m;
}

// A pane in the x-z plane, facing -y.
inline q9x::Mesh pane(float x, float y, float w, float h, int32_t material) {
  q9x::Mesh m;
  m.material = material;
  m.verts = {x - w / 2, y, 0, x + w / 2, y, 0, x + w / 2, y, h, x - w / 2, y, h};
  m.faces = {0, 1, 2, 0, 2, 3};
  m.fnormals = {0, -1, 0, 0, -1, 0};
  m.vnormals = {0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0};
  m.uvs = {0, 1, 1, 1, 1, 0, 0, 0};
  return m;
}

inline q9x::Material material(const std::string& picture, float ambient, float diffuse) {
  q9x::Material m;
  for (int k = 0; k < 3; k++) {
    m.ambient[k] = ambient;
    m.diffuse[k] = diffuse;
  }
  m.layers = {"maps\\" + picture};
  return m;
}

// The hall. Unlit, with white materials and the floor's texture once
// across it, both back ends agree; lit, with the floor's texture repeated
// four times, they differ in light and in the floor's wrapping.
inline q9x::Scene hall(bool lit) {
  q9x::Scene s;
  const int32_t root = s.add(q9x::Node::group("root"), -1);
  s.materials = {material("floor.tga", 1, 1), material("crate.tga", 1, 1), material("glass.tga", 1, 1)};
  s.meshes.push_back(floorMesh(6, lit ? 4 : 1, 0));
  const float lo1[3] = {-1, -1, 0}, hi1[3] = {1, 1, 2};
  const float lo2[3] = {1.8f, 1.2f, 0}, hi2[3] = {3.0f, 2.4f, 1.2f};
  s.meshes.push_back(box(lo1, hi1, 1));
  s.meshes.push_back(box(lo2, hi2, 1));
  s.meshes.push_back(pane(-2.6f, -1.5f, 2.2f, 2.6f, 2));
  s.add(q9x::Node::meshNode("Floor", 0), root);
  q9x::Node rising = q9x::Node::meshNode("Crate", 1);
  q9x::Track up;
  up.type = TRACK_LINEAR;
  for (int k = 0; k < 3; k++) {
    q9x::Key key;
    key.frame = k * 45;
    key.value[3] = k == 1 ? 1.2f : 0;
    up.keys.push_back(key);
  }
  rising.tracks = {up, q9x::Track{}, q9x::Track{}};
  s.add(rising, root);
  s.add(q9x::Node::meshNode("Small crate", 2), root);
  q9x::Node glass = q9x::Node::meshNode("Glass", 3);
  glass.flags = BLEND_ALPHA;
  s.add(glass, root);
  const float eye[3] = {5.5f, -9, 5}, target[3] = {0, 0, 1};
  s.add(q9x::Node::camera("Camera01", eye, target, 0.75f), root);
  if (lit) {
    const float one[3] = {-3, -1, 8}, two[3] = {5, -6, 1.5f};
    s.add(q9x::Node::light("Light01", one), root);
    s.add(q9x::Node::light("Light02", two), root);
  }
  s.length = 90 * 160;
  return s;
}

}  // namespace cs
