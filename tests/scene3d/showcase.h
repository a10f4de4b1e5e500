// A hand-built scene that uses what the engine offers, written with its
// pictures and a clip into a folder: a checkered floor, a turning cube with
// a picture on its faces, an environment-mapped sphere, a ring of additive
// glows (billboards whose picture takes its opacity from a second picture),
// a translucent pane, a screen showing a video clip of 160 x 120 frames
// (authored as aurora.avi), three lights and a gliding camera "Camera01".
// The tool tests draw it with quelm scene render; scene_screenshot.png is
// the picture.
#pragma once
#include <math.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "dvwrite.h"
#include "q9xwrite.h"
#include "render/render_types.h"
#include "scene3d/q9x.h"
#include "test_support.h"

namespace showcase {

// The art direction's colours (deep blue, ice blue, cyan, white).
const uint8_t DEEP[3] = {5, 10, 30};
const uint8_t ICE[3] = {159, 216, 255};
const uint8_t CYAN[3] = {56, 225, 255};
const uint8_t WHITE[3] = {255, 255, 255};
const float PI = 3.14159265f;

// An uncompressed 32-bit TGA, bottom row first.
inline std::vector<uint8_t> tga(int w, int h, const std::vector<uint32_t>& rgba) {
  std::vector<uint8_t> f(18, 0);
  f[2] = 2;
  f[12] = uint8_t(w);
  f[13] = uint8_t(w >> 8);
  f[14] = uint8_t(h);
  f[15] = uint8_t(h >> 8);
  f[16] = 32;
  for (uint32_t p : rgba) f.insert(f.end(), {uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p), uint8_t(p >> 24)});
  return f;
}

inline uint32_t pixel(const uint8_t* c, float k = 1, uint8_t a = 255) {
  auto ch = [k](uint8_t v) { return uint32_t(fminf(255.0f, float(v) * k)); };
  return ch(c[0]) | ch(c[1]) << 8 | ch(c[2]) << 16 | uint32_t(a) << 24;
}

// Pictures: a checker of deep and ice blue, a vertical ice-to-cyan
// gradient with a bright rim, a round glow (white) and its opacity mask.
inline std::vector<uint8_t> checker() {
  std::vector<uint32_t> px(64 * 64);
  for (int y = 0; y < 64; y++)
    for (int x = 0; x < 64; x++) px[y * 64 + x] = ((x / 8 + y / 8) % 2) ? pixel(ICE, 0.8f) : pixel(DEEP, 2.0f);
  return tga(64, 64, px);
}
inline std::vector<uint8_t> gradient() {
  std::vector<uint32_t> px(64 * 64);
  for (int y = 0; y < 64; y++)
    for (int x = 0; x < 64; x++) {
      float t = float(y) / 63;
      bool rim = x < 3 || x > 60 || y < 3 || y > 60;
      uint8_t c[3];
      for (int i = 0; i < 3; i++) c[i] = uint8_t(float(ICE[i]) * (1 - t) + float(CYAN[i]) * t);
      px[y * 64 + x] = rim ? pixel(WHITE) : pixel(c);
    }
  return tga(64, 64, px);
}
inline std::vector<uint8_t> glow(bool mask) {
  std::vector<uint32_t> px(32 * 32);
  for (int y = 0; y < 32; y++)
    for (int x = 0; x < 32; x++) {
      float dx = (float(x) - 15.5f) / 15.5f, dy = (float(y) - 15.5f) / 15.5f;
      float k = fmaxf(0.0f, 1 - sqrtf(dx * dx + dy * dy));
      uint8_t a = uint8_t(255 * k * k);
      px[y * 32 + x] = mask ? (uint32_t(a) | uint32_t(a) << 8 | uint32_t(a) << 16 | 0xFF000000u) : pixel(CYAN, 1.2f);
    }
  return tga(32, 32, px);
}

// Meshes: a quad in the x-y plane facing +z, a cube of half-side 1
// with four corners per face, a UV sphere.
inline q9x::Mesh quad(int material, float repeat = 1, float side = 1) {
  q9x::Mesh m;
  const float h = side / 2;
  m.verts = {-h, -h, 0, h, -h, 0, h, h, 0, -h, h, 0};
  m.faces = {0, 1, 2, 0, 2, 3};
  m.fnormals = {0, 0, 1, 0, 0, 1};
  m.vnormals = {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1};
  m.uvs = {0, 0, repeat, 0, repeat, repeat, 0, repeat};
  m.material = material;
  return m;
}
inline q9x::Mesh cube(int material) {
  q9x::Mesh m;
  const float axes[6][3][3] = {
      {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},  {{-1, 0, 0}, {0, -1, 0}, {0, 0, 1}}, {{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}},
      {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}}, {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},   {{0, 0, -1}, {-1, 0, 0}, {0, 1, 0}},
  };
  const float corner[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
  for (int f = 0; f < 6; f++) {
    const float *n = axes[f][0], *u = axes[f][1], *v = axes[f][2];
    for (int k = 0; k < 4; k++) {
      for (int i = 0; i < 3; i++) m.verts.push_back(n[i] + corner[k][0] * u[i] + corner[k][1] * v[i]);
      m.vnormals.insert(m.vnormals.end(), {n[0], n[1], n[2]});
      m.uvs.insert(m.uvs.end(), {(corner[k][0] + 1) / 2, (corner[k][1] + 1) / 2});
    }
    const int b = 4 * f;
    m.faces.insert(m.faces.end(), {b, b + 1, b + 2, b, b + 2, b + 3});
    for (int t = 0; t < 2; t++) m.fnormals.insert(m.fnormals.end(), {n[0], n[1], n[2]});
  }
  m.material = material;
  return m;
}
inline q9x::Mesh sphere(int material, int rings = 24, int segments = 48) {
  q9x::Mesh m;
  for (int r = 0; r <= rings; r++)
    for (int s = 0; s <= segments; s++) {
      float th = PI * float(r) / float(rings), ph = 2 * PI * float(s) / float(segments);
      float x = sinf(th) * cosf(ph), y = sinf(th) * sinf(ph), z = cosf(th);
      m.verts.insert(m.verts.end(), {x, y, z});
      m.vnormals.insert(m.vnormals.end(), {x, y, z});
      m.uvs.insert(m.uvs.end(), {float(s) / float(segments), float(r) / float(rings)});
    }
  for (int r = 0; r < rings; r++)
    for (int s = 0; s < segments; s++) {
      int a = r * (segments + 1) + s, b = a + segments + 1;
      m.faces.insert(m.faces.end(), {a, a + 1, b + 1, a, b + 1, b});
    }
  for (size_t i = 0; i < m.faces.size(); i += 3) {
    const float* p = &m.verts[3 * size_t(m.faces[i])];
    float l = sqrtf(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
    m.fnormals.insert(m.fnormals.end(), {p[0] / l, p[1] / l, p[2] / l});
  }
  m.material = material;
  return m;
}

inline q9x::Key key(int frame, float a, float b, float c, float d) {
  q9x::Key k;
  k.frame = frame;
  k.value[0] = a;
  k.value[1] = b;
  k.value[2] = c;
  k.value[3] = d;
  return k;
}
// A turn about z through `turns` full circles over `frames`, as rotation keys.
inline q9x::Track turning(int frames, float turns, int steps = 8) {
  q9x::Track t;
  t.type = TRACK_SPLINE;
  for (int i = 0; i <= steps; i++) {
    float a = turns * PI * float(i) / float(steps);  // half the angle
    t.keys.push_back(key(frames * i / steps, cosf(a), 0, 0, sinf(a)));
  }
  return t;
}
inline q9x::Material material(float level, std::vector<std::string> layers) {
  q9x::Material m;
  for (int i = 0; i < 3; i++) m.ambient[i] = m.diffuse[i] = level;
  m.layers = std::move(layers);
  return m;
}

// The scene, 8 seconds long (240 frames).
inline q9x::Scene scene() {
  q9x::Scene s;
  s.length = 240 * 160;
  s.materials = {material(1.6f, {"maps\\floor.tga"}), material(1.6f, {"maps\\ice.tga"}),
                 material(2.2f, {"maps\\ice.tga"}),   material(1.0f, {"maps\\glow.tga", "maps\\glowmask.tga"}),
                 material(1.0f, {"maps\\pane.tga"}),  material(1.0f, {"clips\\aurora.avi"})};
  // Billboards are drawn at 0.3 of their mesh's size, whatever the node's scale.
  s.meshes = {quad(0, 6), cube(1), sphere(2), quad(3, 1, 5), quad(4), quad(5)};
  s.add(q9x::Node::group("root"), -1);

  q9x::Node floor = q9x::Node::meshNode("floor", 0);
  floor.scale[0] = floor.scale[1] = 24;
  floor.position[2] = -1.5f;
  s.add(floor, 0);

  q9x::Node spin = q9x::Node::group("spin");
  spin.tracks = {q9x::Track{}, turning(240, 1), q9x::Track{}};
  int spinAt = s.add(spin, 0);
  q9x::Node box = q9x::Node::meshNode("cube", 1);
  const float tilt = 0.35f;
  box.rotation[0] = cosf(tilt);
  box.rotation[1] = sinf(tilt) * 0.7071f;
  box.rotation[2] = sinf(tilt) * 0.7071f;
  box.scale[0] = box.scale[1] = box.scale[2] = 0.9f;
  s.add(box, spinAt);

  q9x::Node ball = q9x::Node::meshNode("chrome", 2);
  ball.flags = ENVMAP;
  ball.position[0] = 3.2f;
  ball.position[1] = 1.5f;
  ball.position[2] = -0.4f;
  ball.scale[0] = ball.scale[1] = ball.scale[2] = 1.1f;
  s.add(ball, 0);

  // Eight glows on a ring that turns the other way, each a billboard.
  q9x::Node ring = q9x::Node::group("ring");
  ring.tracks = {q9x::Track{}, turning(240, -0.5f), q9x::Track{}};
  int ringAt = s.add(ring, 0);
  for (int i = 0; i < 8; i++) {
    q9x::Node g = q9x::Node::meshNode("glow" + std::to_string(i), 3);
    g.flags = BLEND_ADD | BILLBOARD | NO_DEPTH_WRITE;
    float a = 2 * PI * float(i) / 8;
    g.position[0] = 2.4f * cosf(a);
    g.position[1] = 2.4f * sinf(a);
    g.position[2] = 0.3f * sinf(3 * a);
    s.add(g, ringAt);
  }

  q9x::Node pane = q9x::Node::meshNode("pane", 4);
  pane.flags = BLEND_ALPHA;
  const float half = 0.7071f;  // stood up: a quarter turn about x
  pane.rotation[0] = half;
  pane.rotation[1] = -half;
  pane.position[0] = -2.4f;
  pane.position[1] = -2.2f;
  pane.position[2] = -0.2f;  // standing on the floor
  pane.scale[0] = 2.0f;
  pane.scale[2] = 2.6f;  // scale applies after the turn: world z is the pane's height
  s.add(pane, 0);

  // The screen stands behind the cube; blended nodes are drawn unlit, so
  // its opaque video frames show at full brightness.
  q9x::Node screen = q9x::Node::meshNode("screen", 5);
  screen.flags = BLEND_ALPHA;
  screen.rotation[0] = half;
  screen.rotation[1] = -half;
  screen.position[0] = -0.6f;
  screen.position[1] = 4.5f;
  screen.position[2] = 0.6f;
  screen.scale[0] = 4.0f;
  screen.scale[2] = 3.0f;
  s.add(screen, 0);

  const float eye[3] = {-1.5f, -8.5f, 3.2f}, target[3] = {0.2f, 0, -0.3f};
  q9x::Node cam = q9x::Node::camera("Camera01", eye, target, 0.95f);
  q9x::Track glide;
  glide.type = TRACK_SPLINE;
  glide.keys = {key(0, 0, -4.5f, -8.0f, 3.4f), key(120, 0, -1.5f, -8.5f, 3.0f), key(240, 0, 2.5f, -8.0f, 3.4f)};
  glide.keys[0].easeStart = 0.5f;
  glide.keys[1].easeEnd = 0.5f;
  cam.tracks = {glide, q9x::Track{}, q9x::Track{}, q9x::Track{}};
  s.add(cam, 0);
  const float key1[3] = {-4, -6, 6}, key2[3] = {5, -3, 4}, key3[3] = {0, 4, 5};
  s.add(q9x::Node::light("key", key1), 0);
  s.add(q9x::Node::light("fill", key2), 0);
  s.add(q9x::Node::light("back", key3), 0);
  return s;
}

// Writes showcase.q9x, its pictures and its clip (made with ffmpeg's
// gradients source in the palette's colours) into dir; false with error set.
inline bool write(const std::string& dir, std::string* error) {
  if (!q9x::writeFile(scene(), (dir + "/showcase.q9x").c_str(), error)) return false;
  const std::string source = dir + "/aurora.mp4";
  if (runStatus("ffmpeg -nostdin -loglevel error -y -f lavfi -i "
                "gradients=s=160x120:c0=0x050a1e:c1=0x38e1ff:c2=0x9fd8ff:c3=0x1d3a8a:n=4:speed=0.04:rate=30:seed=7 "
                "-frames:v 90 -c:v mpeg4 -q:v 2 '" +
                source + "'") != 0) {
    *error = "ffmpeg could not make the clip's source";
    return false;
  }
  dvMakeResult made;
  if (!dvMake(source.c_str(), (dir + "/aurora.dv").c_str(), dvMakeOptions{}, &made, error)) return false;
  std::vector<uint32_t> pane(4 * 4, pixel(ICE, 1.0f, 110));
  return writeFileBytes(dir + "/floor.tga", checker()) && writeFileBytes(dir + "/ice.tga", gradient()) &&
         writeFileBytes(dir + "/glow.tga", glow(false)) && writeFileBytes(dir + "/GlowMask.tga", glow(true)) &&
         writeFileBytes(dir + "/pane.tga", tga(4, 4, pane));
}

}  // namespace showcase
