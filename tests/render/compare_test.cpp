// The same frames drawn through renderer code 16 and code 32 (by
// render_compare, once per code) and compared: alike where the two back ends
// follow the same rules, different exactly where the Direct3D back end has
// its own (clamped scene textures, its lights' placement and colour, quads
// on a 640 x 480 screen without tint, viewports in those units).
#include <gtest/gtest.h>
#include <stdlib.h>

#include <map>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

const int WIDTH = 800, HEIGHT = 600;

struct boxt {
  int x1, y1, x2, y2;  // pixels, y from the top, x2 and y2 outside
};

// Frames of both codes, drawn once for the whole test program.
struct framest {
  std::map<std::string, std::vector<uint8_t>> direct3D, openGL;
  std::string error;
};

const framest& frames() {
  static framest f;
  static bool drawn;
  if (drawn) return f;
  drawn = true;
  static scratchFolder dir("compare");
  const std::string program = std::string(QUELM_BUILD_DIR) + "/tests/render/render_compare";
  for (int code : {16, 32}) {
    const std::string out = dir / std::to_string(code);
    mkdir(out.c_str(), 0755);
    commandResultt r = runCapture(program + " " + std::to_string(code) + " " + out + " 2>&1");
    if (r.status != 0) {
      f.error = "render_compare " + std::to_string(code) + ": " + r.output;
      return f;
    }
    for (const char* name : {"textured_cube", "sprites", "blended_mesh", "scene_unlit", "repeating", "lit_cube",
                             "quads", "viewport", "scene_lit", "animation"})
      (code == 16 ? f.direct3D : f.openGL)[name] = readFileBytes(out + "/" + name + ".bgra");
  }
  return f;
}

// Mean absolute difference of the colour channels inside the box, and the
// share of its pixels where some channel differs by more than 48.
struct differencet {
  double mean, far;
};

differencet difference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, boxt box) {
  double sum = 0;
  long farPixels = 0, n = 0;
  for (int y = box.y1; y < box.y2; y++)
    for (int x = box.x1; x < box.x2; x++) {
      const size_t o = (size_t(HEIGHT - 1 - y) * WIDTH + size_t(x)) * 4;
      int worst = 0;
      for (int c = 0; c < 3; c++) {
        const int d = abs(int(a[o + c]) - int(b[o + c]));
        sum += d;
        worst = d > worst ? d : worst;
      }
      farPixels += worst > 48;
      n++;
    }
  return {sum / (3.0 * double(n)), double(farPixels) / double(n)};
}

const boxt whole = {0, 0, WIDTH, HEIGHT};

class Compare : public ::testing::Test {
 protected:
  void SetUp() override {
    const framest& f = frames();
    ASSERT_TRUE(f.error.empty()) << f.error;
  }
  differencet between(const std::string& name, boxt box) {
    const std::vector<uint8_t>& a = frames().direct3D.at(name);
    const std::vector<uint8_t>& b = frames().openGL.at(name);
    EXPECT_EQ(size_t(WIDTH * HEIGHT * 4), a.size()) << name;
    EXPECT_EQ(a.size(), b.size()) << name;
    if (a.size() != size_t(WIDTH * HEIGHT * 4) || a.size() != b.size()) return {1e9, 1};
    return difference(a, b, box);
  }
};

// Textures inside 0 .. 1, no lights, white materials, sprites, blending and
// the scene engine's drawing: the pictures agree up to the half pixel by
// which Direct3D's pixel centres differ (edges and texel borders).
TEST_F(Compare, AlikeWhereTheRulesAgree) {
  for (const char* name : {"textured_cube", "sprites", "blended_mesh", "scene_unlit"}) {
    const differencet d = between(name, whole);
    EXPECT_LT(d.mean, 2.5) << name;
    EXPECT_LT(d.far, 0.03) << name;
  }
}

// Each frame differs inside the box where the Direct3D back end has its own
// rule (by at least the mean given, a quarter to a half of what these
// frames measure) and agrees inside the box where it has none.
TEST_F(Compare, DifferentExactlyWhereDirect3DHasItsOwnRules) {
  struct {
    const char* name;
    const char* rule;
    boxt differs;
    double least;
    boxt agrees;
  } cases[] = {
      // Texture coordinates -1 .. 2: repeated by OpenGL, clamped here; a
      // checker square of the middle third (0 .. 1) is the same.
      {"repeating", "clamped scene textures", {270, 170, 350, 430}, 30, {381, 281, 396, 296}},
      // Lights at (x, -z, -y), diffuse 0.3 and ambient 0.1 per light, against
      // OpenGL's 0.2 and 0.2 global ambient; the black around is the same.
      {"lit_cube", "light placement and colour", {300, 160, 500, 420}, 10, {0, 0, 200, 120}},
      // Quads in 640 x 480 units, untinted; the corner beyond every quad is
      // black in both.
      {"quads", "640 x 480 quads without tint", {420, 30, 600, 210}, 50, {700, 290, 790, 360}},
      // A viewport of 400 x 300 units at (200, 100): placed from the top
      // left in 640 x 480 units here, at the lower left in pixels there
      // (where OpenGL's cube is).
      {"viewport", "viewports in virtual units", {150, 380, 270, 520}, 40, {0, 0, 200, 100}},
      // The floor's four repeats clamp and the lights differ; the empty sky
      // above is the same.
      {"scene_lit", "clamped floor, lights", {0, 400, 800, 600}, 3, {0, 0, 800, 60}},
      // An animation's frame: every quad is scaled and untinted, the tinted
      // bar at the bottom of the stage is below the Direct3D screen.
      {"animation", "640 x 480 quads without tint", {0, 525, 800, 550}, 20, {0, 0, 0, 0}},
  };
  for (auto& c : cases) {
    EXPECT_GT(between(c.name, c.differs).mean, c.least) << c.name << ": " << c.rule;
    if (c.agrees.x2 > c.agrees.x1) {
      EXPECT_LT(between(c.name, c.agrees).mean, 1.0) << c.name << ": " << c.rule;
    }
  }
}

}  // namespace
