// A small stand-in for the demo's content, for the end-to-end tests: every
// member the parts load, each plain and quick to load, with short leading
// animations so that the whole demo runs in about 17 seconds, and a soundtrack
// of two tones. Every part shows its own colour, so a captured frame tells
// which part it comes from.
//   demo_fixture DIR [--faint]   writes the members into DIR; --faint keeps
//                                the animations' washes faint, to look at real
//                                scenes through them
#include <math.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "dznwrite/dznwrite.h"
#include "q9xwrite/q9xwrite.h"
#include "render/render_types.h"
#include "sound/ogg_encode.h"

namespace {

std::string dir;
bool failed;
float washAlpha = 1;  // scales the animations' opacity

void fail(const std::string& what, const std::string& why) {
  fprintf(stderr, "demo_fixture: %s: %s\n", what.c_str(), why.c_str());
  failed = true;
}

// ---- Animations: a full-stage wash of one colour fading in, and a bar
// sliding across it, over `frames` frames.
void animation(const char* name, int frames, uint32_t rgb) {
  dzn::Design d;
  // Pixels take their fill as A, B, G, R from the high byte down.
  const uint32_t abgr = 0xFF000000u | (rgb & 0xFF) << 16 | (rgb & 0xFF00) | (rgb >> 16 & 0xFF);
  dzn::Pixels wash(16, 16, abgr);
  dzn::Pixels bar(16, 16, 0xFFFFFFFFu);
  d.bitmaps.push_back(dzn::losslessBitmap(1, wash));
  d.bitmaps.push_back(dzn::losslessBitmap(2, bar));
  d.shapes.push_back(dzn::Shape::rect(10, 0, 0, 500, 375, 1, 16, 16));
  d.shapes.push_back(dzn::Shape::rect(11, 0, 0, 40, 375, 2, 16, 16));
  dzn::Tween back;
  back.layer = 1;
  back.shape = 10;
  back.keys = {{.frame = 0, .alpha = 0.3f * washAlpha}, {.frame = frames - 1, .alpha = 0.9f * washAlpha}};
  dzn::tween(d.main(), back);
  dzn::Tween slide;
  slide.layer = 2;
  slide.shape = 11;
  slide.keys = {{.frame = 0, .x = 0, .alpha = 0.6f * washAlpha}, {.frame = frames - 1, .x = 460, .alpha = 0.6f * washAlpha}};
  dzn::tween(d.main(), slide);
  std::string error;
  if (!dzn::writeFile(d, (dir + "/" + name).c_str(), &error)) fail(name, error);
}

// ---- Scenes: a square facing the camera "Camera01" on the -y axis.
q9x::Mesh square(float side) {
  q9x::Mesh m;
  const float h = side / 2;
  m.verts = {-h, 0, -h, h, 0, -h, h, 0, h, -h, 0, h};
  m.faces = {0, 1, 2, 0, 2, 3};
  m.fnormals = {0, -1, 0, 0, -1, 0};
  m.uvs = {0, 0, 1, 0, 1, 1, 0, 1};
  return m;
}

void scene(const char* name, uint32_t rgb, float side, bool starField) {
  q9x::Scene s;
  s.root = s.add(q9x::Node::group("root"), -1);
  s.meshes.push_back(square(side));
  q9x::Material m;
  m.ambient[0] = m.diffuse[0] = ((rgb >> 16) & 255) / 255.0f;
  m.ambient[1] = m.diffuse[1] = ((rgb >> 8) & 255) / 255.0f;
  m.ambient[2] = m.diffuse[2] = (rgb & 255) / 255.0f;
  s.materials.push_back(m);
  q9x::Node mesh = q9x::Node::meshNode("square", 0);
  if (starField) mesh.flags = BLEND_ADD | NO_MATERIAL;
  s.add(mesh, s.root);
  // The star field rises along +y toward a camera above it.
  const float eye[3] = {0, starField ? 1050.0f : -10.0f, 0};
  const float target[3] = {0, 0, 0};
  s.add(q9x::Node::camera("Camera01", eye, target, starField ? 1.2f : 0.8f), s.root);
  s.add(q9x::Node::light("Light01", eye), s.root);
  s.length = 30 * 160;
  std::string error;
  if (!q9x::writeFile(s, (dir + "/" + name).c_str(), &error)) fail(name, error);
}

void soundtrack(double seconds) {
  const long frames = long(seconds * 44100);
  bytest ogg = encodeOgg(
      [](int c, long j) { return float(0.2 * sin(2 * M_PI * (c ? 330.0 : 220.0) * j / 44100.0)); }, 2, 44100,
      frames, 0.1f);
  FILE* f = fopen((dir + "/frozen_chikken3.ogg").c_str(), "wb");
  if (!f || fwrite(ogg.data(), 1, ogg.size(), f) != ogg.size()) fail("frozen_chikken3.ogg", "cannot write");
  if (f) fclose(f);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3 || (argc == 3 && std::string(argv[2]) != "--faint")) {
    fprintf(stderr, "usage: demo_fixture DIR [--faint]\n");
    return 2;
  }
  dir = argv[1];
  if (argc == 3) washAlpha = 0.1f;
  // Leading animations: 20, 275, 25, 25, 25, 25 frames (part 1 runs past
  // its cut to the stars at 10.4 s).
  animation("load.dzn", 40, 0x203060);
  animation("license.dzn", 20, 0x4060ff);
  animation("intro.dzn", 275, 0x40ff60);
  animation("stars.dzn", 100, 0x102040);
  animation("snowboard.dzn", 25, 0xff4040);
  animation("sun.dzn", 100, 0xffb347);
  animation("papa.dzn", 25, 0xff40ff);
  animation("matrix.dzn", 25, 0x1dff6a);
  animation("matrixbg.dzn", 100, 0x003010);
  animation("end.dzn", 25, 0xffffff);
  scene("s1_camera.q9x", 0x000000, 0.1f, true);
  scene("s1_star.q9x", 0xffffff, 12, true);
  scene("s1_dna.q9x", 0x9fd8ff, 8, false);
  scene("s3_snow.q9x", 0xffffff, 8, false);
  scene("vrek.q9x", 0x38e1ff, 8, false);
  scene("s4_torus.q9x", 0x1dff6a, 8, false);
  soundtrack(20);
  return failed ? 1 : 0;
}
