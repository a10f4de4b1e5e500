// logo3d OUTDIR: the "vREEEK" logo in 3D, for part 3 and for the 2D
// animations.
//
// The word is set in Inter Display Extra Bold; each letter's glyph outlines
// are filled with GLU's tessellator and extruded with bevelled edges. The
// letters are chrome: environment mapped with a picture of an icy sky over a
// dark ground. Each letter is a node of its own, turned about its own centre
// (its pivot); the three E share one mesh.
//
//   vrek.q9x    part 3: the logo swings gently on its group's rotation
//               track while every four bars a wave of flips runs through
//               the letters; "Camera01" drifts around it; a night glow and a
//               light streak lie behind it.
//   logo3d.q9x  the logo alone for a 2D animation's "scene(" insert: it
//               swings like a pendulum on a loop of 7.68 s (four bars),
//               seen by a still "Camera01" that frames the word, over
//               nothing (whatever the animation draws shows around it).
//   chrome.jpg  the chrome's reflection (a sphere map)
//   vrekbk.jpg  the night glow behind the logo, with its opacity in
//   vrekbka.jpg a second picture (a two-layer material)
//   flare.tga   a horizontal streak of light with alpha
#include <math.h>
#include <stdio.h>

#include <algorithm>

#include "artdirection.h"
#include "fontrender.h"
#include "generator.h"
#include "keys.h"
#include "render/render_types.h"

namespace {

const char* const PROGRAM = "logo3d";
const char* const WORD = "vREEEK";

// ---- The letters ----------------------------------------------------------------------
const float FONT_PIXELS = 100;
const float UNITS_PER_PIXEL = 0.1f;  // the word is about 38 units wide, 7 tall
const int CURVE_STEPS = 6;
const float DEPTH = 2.4f, BEVEL = 0.32f, SMOOTH_DEGREES = 32;

// ---- Part 3's scene --------------------------------------------------------------------
const double CLOCK_SECONDS = 24.0;  // the part lasts 23.04 s
const double BAR = art::BAR_SECONDS;
const float SWING = 24 * geo::PI / 180, TILT = 7 * geo::PI / 180;
const double FLIP_BARS[] = {2, 6, 10};  // bars at which a wave of flips starts
const double FLIP_SECONDS = 1.2, FLIP_STAGGER = 0.14;
const float CAMERA_FOV_DEGREES = 40;
struct CameraKey {
  double seconds;
  geo::Vec3 eye, target;
};
const CameraKey CAMERA_PATH[] = {
    {0.0, {-14, -74, -7}, {0, 0, 1}},  {5.76, {10, -56, 4}, {0, 0, 0.5f}}, {11.52, {-7, -51, 8}, {0, 0, 0}},
    {17.28, {8, -50, -2}, {0, 0, 0.5f}}, {24.0, {-2, -54, 3}, {0, 0, 0.5f}},
};
const float BACKDROP_QUAD = 520, BACKDROP_BEHIND = 140;
const float FLARE_QUAD = 90, FLARE_Y = 5;

// ---- The 2D animations' logo ----------------------------------------------------------
const double LOOP_SECONDS = 4 * art::BAR_SECONDS;
const float PENDULUM = 30 * geo::PI / 180;
const geo::Vec3 STILL_EYE = {0, -62, 3}, STILL_TARGET = {0, 0, 0};
const float STILL_FOV_DEGREES = 31;

const geo::Vec3 LIGHTS[] = {
    {-40, -60, 50}, {-40, -60, 50}, {-40, -60, 50},  // key: above left, in front
    {45, -50, -10}, {45, -50, -10},                  // fill: right, low
    {0, 60, 40},    {0, 60, 40},                     // rim: above, behind
};

enum { MATERIAL_CHROME, MATERIAL_BACKDROP, MATERIAL_FLARE };

// ---- Letters from glyph outlines --------------------------------------------------------

struct Letter {
  char ch;
  geo::MeshBuilder mesh;
  geo::Vec3 centre;  // in the word's frame
};

bool logoLetters(std::vector<Letter>* letters, std::string* error) {
  fontrender::TextStyle style;
  style.weight = fontrender::EXTRA_BOLD;
  style.display = true;
  style.pixelSize = FONT_PIXELS;
  float wordWidth = 0;
  if (!fontrender::measureLine(WORD, style, &wordWidth, error)) return false;
  // The capital's height centres the word vertically.
  std::vector<fontrender::Contour> capital;
  float capWidth = 0;
  if (!fontrender::lineOutlines("E", style, CURVE_STEPS, &capital, &capWidth, error)) return false;
  float capHeight = 0;
  for (const auto& c : capital)
    for (const auto& p : c) capHeight = std::max(capHeight, p.y);

  std::string word = WORD;
  for (size_t i = 0; i < word.size(); i++) {
    // Where the letter starts: the advance of the word up to and including
    // it (kerning and all) less its own advance.
    std::string upTo = word.substr(0, i + 1), one = word.substr(i, 1);
    float upToWidth = 0, ownWidth = 0;
    std::vector<fontrender::Contour> outline;
    if (!fontrender::measureLine(upTo.c_str(), style, &upToWidth, error) ||
        !fontrender::lineOutlines(one.c_str(), style, CURVE_STEPS, &outline, &ownWidth, error))
      return false;
    float x0 = upToWidth - ownWidth - wordWidth / 2;
    std::vector<geo::Contour2> contours;
    float minX = 1e30f, maxX = -1e30f, minY = 1e30f, maxY = -1e30f;
    for (const auto& c : outline) {
      geo::Contour2 out;
      for (const auto& p : c) {
        geo::Point2 q = {(x0 + p.x) * UNITS_PER_PIXEL, (p.y - capHeight / 2) * UNITS_PER_PIXEL};
        minX = std::min(minX, q.x), maxX = std::max(maxX, q.x);
        minY = std::min(minY, q.y), maxY = std::max(maxY, q.y);
        out.push_back(q);
      }
      contours.push_back(out);
    }
    Letter l;
    l.ch = word[i];
    l.centre = geo::vec((minX + maxX) / 2, 0, (minY + maxY) / 2);
    if (!geo::extrude(contours, DEPTH, BEVEL, SMOOTH_DEGREES, &l.mesh)) {
      *error = std::string("cannot fill the outline of ") + l.ch;
      return false;
    }
    letters->push_back(std::move(l));
  }
  return true;
}

// ---- Pictures --------------------------------------------------------------------------

geo::Picture logoChrome() {
  const geo::Colour deep = geo::hex(art::DEEP_BLUE), ice = geo::hex(art::ICE_BLUE), cyan = geo::hex(art::CYAN),
                    white = geo::hex(art::WHITE), glacier = geo::hex(art::GLACIER_BLUE);
  return geo::sphereMap(256, [&](geo::Vec3 d) {
    // Classic chrome: an icy sky, brightest just above a sharp horizon, over
    // dark ground that turns cyan far below; two soft lights high up. A face
    // turned to the viewer mirrors the horizon itself, so swinging letters
    // show the bright sky and the dark ground sweep across them.
    geo::Colour c;
    if (d.y > 0) {
      c = geo::mix(white, ice * 0.9f, geo::smoothstep(0.0f, 0.3f, d.y));
      c = geo::mix(c, glacier * 0.55f, geo::smoothstep(0.3f, 1.0f, d.y));
    } else {
      float down = -d.y;
      c = geo::mix(deep * 1.2f, glacier * 0.35f, geo::smoothstep(0.05f, 0.6f, down));
      c = geo::mix(c, cyan * 0.8f, geo::smoothstep(0.55f, 0.95f, down));
    }
    float line = expf(-fabsf(d.y + 0.01f) * 60);
    float lamp1 = geo::smoothstep(0.92f, 0.985f, dot(d, geo::normalized(geo::vec(-0.5f, 0.7f, 0.5f))));
    float lamp2 = geo::smoothstep(0.95f, 0.99f, dot(d, geo::normalized(geo::vec(0.6f, 0.45f, 0.65f))));
    return c + white * (0.5f * line + lamp1 + 0.7f * lamp2);
  });
}

geo::Picture logoBackdrop(bool opacity) {
  const geo::Colour deep = geo::hex(art::DEEP_BLUE), glacier = geo::hex(art::GLACIER_BLUE), cyan = geo::hex(art::CYAN);
  geo::Picture p(64, 64);
  p.paint([&](float u, float v) {
    float x = 2 * u - 1, y = 2 * v - 1;
    if (opacity) {
      float r = sqrtf(x * x + y * y * 1.8f);
      float a = geo::clamp01(expf(-r * r * 2.0f) * (1 - geo::smoothstep(0.8f, 1.0f, sqrtf(x * x + y * y))));
      return geo::Colour{a, a, a, 1};
    }
    // A faint band of cyan light across the middle.
    return geo::mix(deep * 3.5f, glacier * 0.5f, geo::smoothstep(-0.8f, 0.9f, y)) + cyan * (0.35f * expf(-y * y * 60));
  });
  return p;
}

geo::Picture logoFlare() {
  const geo::Colour ice = geo::hex(art::ICE_BLUE), white = geo::hex(art::WHITE), cyan = geo::hex(art::CYAN);
  geo::Picture p(128, 32);
  p.paint([&](float u, float v) {
    float x = 2 * u - 1, y = 2 * v - 1;
    float streak = expf(-y * y * 90) * (1 - x * x) * (1 - x * x);
    float core = expf(-(x * x * 30 + y * y * 30));
    geo::Colour c = geo::mix(cyan, ice, geo::clamp01(1 - fabsf(x))) + white * core;
    c.a = geo::clamp01(0.8f * streak + 0.5f * core);
    return c;
  });
  return p;
}

// ---- Scenes ------------------------------------------------------------------------------

// The letter nodes under `logo`, one mesh per letter shape.
std::vector<int32_t> logoAddLetters(q9x::Scene* s, int32_t logo, const std::vector<Letter>& letters) {
  std::vector<int32_t> nodes;
  std::vector<int32_t> meshOf(letters.size(), -1);
  for (size_t i = 0; i < letters.size(); i++) {
    // A letter shaped like an earlier one uses its mesh, turned about that
    // letter's centre and placed at its own.
    size_t shape = i;
    for (size_t j = 0; j < i; j++)
      if (letters[j].ch == letters[i].ch) {
        shape = j;
        break;
      }
    if (meshOf[shape] < 0) meshOf[shape] = geo::addMesh(s, letters[shape].mesh.mesh(MATERIAL_CHROME, true, true));
    std::string name = std::string("Letter") + char('0' + i) + letters[i].ch;
    q9x::Node n = q9x::Node::meshNode(name, meshOf[shape]);
    n.flags = ENVMAP;
    const geo::Vec3 pivot = letters[shape].centre, at = letters[i].centre;
    n.pivot[0] = pivot.x, n.pivot[1] = pivot.y, n.pivot[2] = pivot.z;
    n.position[0] = at.x, n.position[1] = at.y, n.position[2] = at.z;
    nodes.push_back(s->add(n, logo));
  }
  return nodes;
}

void logoAddLights(q9x::Scene* s) {
  for (size_t i = 0; i < sizeof LIGHTS / sizeof LIGHTS[0]; i++)
    geo::addLight(s, s->root, "Light" + std::to_string(i), LIGHTS[i]);
}

// Full turns about the letter's horizontal axis, one per wave, the letter
// still in between (tension 1 keeps the held keys from drifting).
q9x::Track logoFlips(size_t letter) {
  std::vector<q9x::Key> keys;
  const geo::Vec3 axis = {1, 0, 0};
  float turned = 0;
  keys.push_back(geo::turnAt(0, axis, 0));
  keys.back().tension = 1;
  for (double bar : FLIP_BARS) {
    double start = bar * BAR + FLIP_STAGGER * double(letter);
    for (int q = 0; q <= 4; q++) {
      keys.push_back(geo::turnAt(start + FLIP_SECONDS * q / 4, axis, turned + geo::PI / 2 * float(q)));
      if (q == 0 || q == 4) keys.back().tension = 1;
    }
    turned += 2 * geo::PI;
  }
  return geo::spline(keys);
}

q9x::Scene logoPartScene(const std::vector<Letter>& letters) {
  q9x::Scene s;
  s.materials.push_back(geo::texturedMaterial(art::WHITE, 2.0f, 3.6f, "chrome.jpg"));
  s.materials.push_back(geo::texturedMaterial(art::WHITE, 1, 1, "vrekbk.jpg", "vrekbka.jpg"));
  s.materials.push_back(geo::texturedMaterial(art::WHITE, 0.85f, 0.85f, "flare.tga"));
  s.root = s.add(q9x::Node::group("Scene Root"), -1);

  int32_t cam = geo::addCamera(&s, s.root, "Camera01", CAMERA_PATH[0].eye, CAMERA_PATH[0].target, CAMERA_FOV_DEGREES);
  std::vector<q9x::Key> eye, target;
  for (const CameraKey& k : CAMERA_PATH) {
    eye.push_back(geo::at(k.seconds, k.eye));
    target.push_back(geo::at(k.seconds, k.target));
  }
  s.nodes[cam].tracks = geo::cameraTracks();
  s.nodes[cam].tracks[geo::EYE] = geo::spline(eye);
  s.nodes[cam].tracks[geo::TARGET] = geo::spline(target);
  geo::easeInOut(&s.nodes[cam].tracks[geo::EYE], 0.4f);
  logoAddLights(&s);

  int32_t back = geo::addMesh(&s, geo::quad(BACKDROP_QUAD, BACKDROP_QUAD).mesh(MATERIAL_BACKDROP, true, true));
  // The backdrop keeps behind the logo whichever way the camera looks.
  q9x::Node b = q9x::Node::meshNode("Backdrop", back);
  b.flags = BILLBOARD | BLEND_ADD | NO_DEPTH_WRITE;
  b.position[1] = BACKDROP_BEHIND;
  std::vector<q9x::Key> behind;
  for (const CameraKey& k : CAMERA_PATH)
    behind.push_back(geo::at(k.seconds, k.target + geo::normalized(k.target - k.eye) * BACKDROP_BEHIND));
  b.tracks = geo::nodeTracks();
  b.tracks[geo::POSITION] = geo::spline(behind);
  geo::easeInOut(&b.tracks[geo::POSITION], 0.4f);
  s.add(b, s.root);

  q9x::Node logo = q9x::Node::group("Logo");
  logo.tracks = geo::nodeTracks();
  std::vector<q9x::Key> swing;
  for (int i = 0; BAR * i <= CLOCK_SECONDS + BAR; i++) {
    float phase = float(i) * geo::PI / 2;  // a quarter swing per bar
    swing.push_back(geo::turnsAt(BAR * i, geo::vec(1, 0, 0), TILT * sinf(phase + 0.8f), geo::vec(0, 0, 1),
                                 SWING * sinf(phase)));
  }
  logo.tracks[geo::ROTATION] = geo::spline(swing);
  int32_t logoNode = s.add(logo, s.root);
  std::vector<int32_t> nodes = logoAddLetters(&s, logoNode, letters);
  for (size_t i = 0; i < nodes.size(); i++) {
    s.nodes[nodes[i]].tracks = geo::nodeTracks();
    s.nodes[nodes[i]].tracks[geo::ROTATION] = logoFlips(i);
  }

  int32_t streak = geo::addMesh(&s, geo::quad(FLARE_QUAD, FLARE_QUAD / 4).mesh(MATERIAL_FLARE, true, true));
  q9x::Node f = q9x::Node::meshNode("Flare", streak);
  f.flags = BILLBOARD | BLEND_ADD | NO_DEPTH_WRITE;
  f.position[1] = FLARE_Y;
  s.add(f, s.root);
  s.length = geo::sceneLength(CLOCK_SECONDS);
  return s;
}

q9x::Scene logoInsertScene(const std::vector<Letter>& letters) {
  q9x::Scene s;
  s.materials.push_back(geo::texturedMaterial(art::WHITE, 2.0f, 3.6f, "chrome.jpg"));
  s.root = s.add(q9x::Node::group("Scene Root"), -1);
  geo::addCamera(&s, s.root, "Camera01", STILL_EYE, STILL_TARGET, STILL_FOV_DEGREES);
  logoAddLights(&s);
  q9x::Node logo = q9x::Node::group("Logo");
  logo.tracks = geo::nodeTracks();
  // A pendulum: at rest at both ends of each swing, so the loop's seam, an
  // end of a swing, does not jolt.
  std::vector<q9x::Key> swing;
  for (int i = 0; i <= 2; i++) {
    swing.push_back(geo::turnAt(LOOP_SECONDS * i / 2, geo::vec(0, 0, 1), i == 1 ? PENDULUM : -PENDULUM));
    swing.back().easeStart = swing.back().easeEnd = 0.5f;
  }
  logo.tracks[geo::ROTATION] = geo::spline(swing);
  logoAddLetters(&s, s.add(logo, s.root), letters);
  s.length = geo::sceneLength(LOOP_SECONDS);
  return s;
}

// The word must fit the still camera's view with a margin, whichever way it
// swings: its corners, turned by the pendulum, stay inside 90% of the frame.
bool logoCheckFraming(const std::vector<Letter>& letters, std::string* why) {
  float half = 0, top = 0;
  for (const Letter& l : letters)
    for (const geo::Vec3& p : l.mesh.positions) half = std::max(half, fabsf(p.x)), top = std::max(top, fabsf(p.z));
  const float distance = geo::length(STILL_EYE - STILL_TARGET);
  const float halfHeight = distance * tanf(STILL_FOV_DEGREES * geo::PI / 360);
  const float halfWidth = halfHeight * 4 / 3;
  if (half > 0.9f * halfWidth || top > 0.9f * halfHeight) {
    *why = "the word does not fit the still camera's view";
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  geo::Output out;
  if (!geo::openOutput(argc, argv, PROGRAM, &out)) return 2;
  std::vector<Letter> letters;
  std::string error;
  if (!logoLetters(&letters, &error)) return out.fail("vrek.q9x", error);
  q9x::Scene part = logoPartScene(letters), insert = logoInsertScene(letters);
  geo::Picture env = logoChrome(), back = logoBackdrop(false), backOpacity = logoBackdrop(true), streak = logoFlare();
  if (!logoCheckFraming(letters, &error)) return out.fail("logo3d.q9x", error);
  if (!out.scene("vrek.q9x", part) || !out.scene("logo3d.q9x", insert) || !out.jpeg("chrome.jpg", env, 90) ||
      !out.jpeg("vrekbk.jpg", back, 90) || !out.jpeg("vrekbka.jpg", backOpacity, 90, true) ||
      !out.tga("flare.tga", streak))
    return 1;
  return 0;
}
