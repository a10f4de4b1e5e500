// Writes a showcase design that uses everything the DZN format offers, with
// the media it names, for looking at through quelm dzn render:
//   dzn_showcase DIR   writes DIR/showcase.dzn, DIR/aurora.dv, DIR/gem.q9x
//
// On a deep blue night sky (a JPEG): a turning halo (JPEG with alpha), a
// ring of glows (32-bit lossless) that turns inside a sprite whose glows
// twinkle in a nested sprite, pixel snowflakes (palette with alpha)
// drifting down, a framed video of aurora waves (palette frame, DV clip), a
// growing light bar (16-bit lossless), a 3D gem in a viewport and an
// effect panel; everything fades in over the first second.
#include <math.h>
#include <png.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "dvwrite.h"
#include "dznwrite.h"
#include "q9xwrite.h"

namespace {

// Art direction: the show's palette and the showcase's timing.
const uint32_t DEEP_BLUE = 0x050a1e, ICE_BLUE = 0x9fd8ff, CYAN = 0x38e1ff;
const int FRAMES = 200;      // 8 s at 25 frames per second
const int FADE_IN = 25;      // frames of the opening fade
const int CLIP_FRAMES = 240;  // 8 s at 30 frames per second: the clip plays once, it does not loop
const int CLIP_SIDE = 128;

enum {
  BG = 1, HALO, GLOW, SNOW, FRAME, BAR, TITLE, SUBTITLE,  // bitmaps
  SKY = 100, HALO_SHAPE, GLOW_SHAPE, SNOW_SHAPE, FRAME_SHAPE, BAR_SHAPE, VIDEO_SHAPE, SCENE_SHAPE, EFFECT_SHAPE,
  TITLE_SHAPE, SUBTITLE_SHAPE,
  TWINKLE = 200, RING, VIDEO_SPRITE, SCENE_SPRITE, EFFECT_SPRITE,  // sprites
};

float r8(uint32_t c) { return float((c >> 16) & 255); }
float g8(uint32_t c) { return float((c >> 8) & 255); }
float b8(uint32_t c) { return float(c & 255); }
uint8_t clamp8(float v) { return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v + 0.5f); }

void put(dzn::Pixels& p, int x, int y, float r, float g, float b, float a) {
  uint8_t* c = p.at(x, y);
  c[0] = clamp8(r), c[1] = clamp8(g), c[2] = clamp8(b), c[3] = clamp8(a);
}

// The sky: deep blue fading to black at the top, an aurora band, stars.
dzn::Pixels sky() {
  dzn::Pixels p(256, 192);
  uint32_t seed = 7;
  for (int y = 0; y < 192; y++)
    for (int x = 0; x < 256; x++) {
      float v = float(y) / 191;
      float band = expf(-powf((v - 0.62f - 0.06f * sinf(x * 0.045f)) / 0.07f, 2)) * (0.6f + 0.4f * sinf(x * 0.11f));
      float r = r8(DEEP_BLUE) * v + 20 * band, g = g8(DEEP_BLUE) * v + 90 * band, b = b8(DEEP_BLUE) * (0.4f + v) + 70 * band;
      seed = seed * 1103515245 + 12345;
      if ((seed >> 16) % 400 == 0) r = g = b = 160 + float((seed >> 8) % 90);
      put(p, x, y, r, g, b, 255);
    }
  return p;
}

// A soft halo ring in ice blue with alpha.
dzn::Pixels halo() {
  dzn::Pixels p(128, 128);
  for (int y = 0; y < 128; y++)
    for (int x = 0; x < 128; x++) {
      float dx = x - 63.5f, dy = y - 63.5f, d = sqrtf(dx * dx + dy * dy) / 64;
      float ang = atan2f(dy, dx);
      float a = expf(-powf((d - 0.72f) / 0.09f, 2)) * (0.75f + 0.25f * sinf(ang * 5)) + 0.25f * expf(-powf(d / 0.35f, 2));
      put(p, x, y, r8(ICE_BLUE), g8(ICE_BLUE), b8(ICE_BLUE), 255 * a);
    }
  p.premultiply();
  return p;
}

// A round glow, white in the middle, cyan at the rim. Colour already times
// its falloff, alpha a little wider: drawn additively it adds the colour
// times both, and drawn premultiplied it still blends correctly.
dzn::Pixels glow() {
  dzn::Pixels p(64, 64);
  for (int y = 0; y < 64; y++)
    for (int x = 0; x < 64; x++) {
      float dx = x - 31.5f, dy = y - 31.5f, d = sqrtf(dx * dx + dy * dy) / 32;
      float f = powf(fmaxf(0, 1 - d), 1.6f), core = powf(fmaxf(0, 1 - d * 2.2f), 2);
      put(p, x, y, (r8(CYAN) + (255 - r8(CYAN)) * core) * f, (g8(CYAN) + (255 - g8(CYAN)) * core) * f, 255 * f,
          255 * sqrtf(f));
    }
  return p;
}

// A six-armed pixel snowflake: a few colours, crisp alpha.
dzn::Pixels snowflake() {
  dzn::Pixels p(32, 32, 0);
  for (int arm = 0; arm < 6; arm++) {
    float a = arm * float(M_PI) / 3;
    for (int t = 0; t <= 14; t++) {
      int x = int(lroundf(15.5f + cosf(a) * t)), y = int(lroundf(15.5f + sinf(a) * t));
      put(p, x, y, 255, 255, 255, 255);
      if (t == 6 || t == 10)
        for (int s = 1; s <= 3; s++)
          for (int side : {-1, 1}) {
            float b = a + side * float(M_PI) / 4;
            int bx = int(lroundf(x + cosf(b) * s)), by = int(lroundf(y + sinf(b) * s));
            if (bx >= 0 && bx < 32 && by >= 0 && by < 32) put(p, bx, by, r8(ICE_BLUE), g8(ICE_BLUE), b8(ICE_BLUE), 255);
          }
    }
  }
  put(p, 15, 15, r8(CYAN), g8(CYAN), b8(CYAN), 255);
  return p;
}

// An opaque frame for the video: a thin ice-blue border, dark inside.
dzn::Pixels frame() {
  dzn::Pixels p(36, 36);
  for (int y = 0; y < 36; y++)
    for (int x = 0; x < 36; x++) {
      int edge = std::min(std::min(x, y), std::min(35 - x, 35 - y));
      uint32_t c = edge == 0 ? 0x1a2a48 : edge == 1 ? ICE_BLUE : edge == 2 ? 0x1a2a48 : DEEP_BLUE;
      put(p, x, y, r8(c), g8(c), b8(c), 255);
    }
  return p;
}

// A light bar from deep blue through cyan to white.
dzn::Pixels bar() {
  dzn::Pixels p(128, 8);
  for (int y = 0; y < 8; y++)
    for (int x = 0; x < 128; x++) {
      float t = x / 127.0f, edge = 1 - fabsf(y - 3.5f) / 4.5f;
      put(p, x, y, (r8(DEEP_BLUE) + (r8(CYAN) - r8(DEEP_BLUE)) * t + 120 * t * t) * edge,
          (g8(DEEP_BLUE) + (g8(CYAN) - g8(DEEP_BLUE)) * t + 30 * t * t) * edge, (b8(DEEP_BLUE) + 230 * t) * edge, 255);
    }
  return p;
}

// Aurora waves for the clip: curtains of green and cyan drifting sideways.
bool writeClipFrames(const std::string& dir) {
  std::vector<uint8_t> rgb(CLIP_SIDE * CLIP_SIDE * 3);
  for (int f = 0; f < CLIP_FRAMES; f++) {
    float t = f / 30.0f;
    for (int y = 0; y < CLIP_SIDE; y++)
      for (int x = 0; x < CLIP_SIDE; x++) {
        float u = x / float(CLIP_SIDE), v = y / float(CLIP_SIDE);
        float wave = 0.5f + 0.5f * sinf(u * 9 + t * 2.1f + 1.5f * sinf(v * 5 + t));
        float curtain = expf(-powf((v - 0.45f - 0.15f * sinf(u * 6 + t * 1.3f)) / 0.18f, 2)) * wave;
        uint8_t* c = &rgb[(size_t(y) * CLIP_SIDE + x) * 3];
        c[0] = clamp8(5 + 40 * curtain * curtain);
        c[1] = clamp8(10 + 220 * curtain);
        c[2] = clamp8(30 + 160 * curtain * (1 - u * 0.5f));
      }
    char name[64];
    snprintf(name, sizeof name, "/aurora%03d.png", f);
    png_image png;
    memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    png.width = CLIP_SIDE;
    png.height = CLIP_SIDE;
    png.format = PNG_FORMAT_RGB;
    if (!png_image_write_to_file(&png, (dir + name).c_str(), 0, rgb.data(), 0, nullptr)) return false;
  }
  return true;
}

// A faceted gem turning under a camera called Camera01.
q9x::Scene gem() {
  q9x::Scene s;
  s.camera = "Camera01";
  s.length = 120 * 160;
  int root = s.add(q9x::Node::group("Scene Root"), -1);
  const float eye[3] = {0, -5, 1.2f}, target[3] = {0, 0, 0};
  s.add(q9x::Node::camera("Camera01", eye, target, 0.7f), root);
  // Each light adds a grey of 0.2: a bright key from the front left, fill
  // from the right, a rim from behind.
  const float lights[6][3] = {{-3, -4, 4}, {-3, -4, 4}, {-3, -4, 4}, {4, -3, 1}, {4, -3, 1}, {0, 5, 3}};
  for (auto& at : lights) s.add(q9x::Node::light("Light", at), root);
  q9x::Node node = q9x::Node::meshNode("Gem", 0);
  node.flags = 0x040;  // flat shading: one normal per facet
  node.tracks.resize(3);
  node.tracks[1].type = 1;
  for (int k = 0; k <= 4; k++) {
    q9x::Key key;
    key.frame = k * 30;
    float a = k * float(M_PI) / 2;
    key.value[0] = cosf(a / 2), key.value[3] = sinf(a / 2);
    node.tracks[1].keys.push_back(key);
  }
  s.add(node, root);
  q9x::Mesh m;  // an octahedron, stretched
  m.verts = {1, 0, 0, -1, 0, 0, 0, 1, 0, 0, -1, 0, 0, 0, 1.4f, 0, 0, -1.4f};
  const int faces[8][3] = {{0, 2, 4}, {2, 1, 4}, {1, 3, 4}, {3, 0, 4}, {2, 0, 5}, {1, 2, 5}, {3, 1, 5}, {0, 3, 5}};
  for (auto& f : faces) {
    m.faces.insert(m.faces.end(), {f[0], f[1], f[2]});
    float a[3], b[3], n[3];
    for (int i = 0; i < 3; i++) a[i] = m.verts[3 * f[1] + i] - m.verts[3 * f[0] + i], b[i] = m.verts[3 * f[2] + i] - m.verts[3 * f[0] + i];
    n[0] = a[1] * b[2] - a[2] * b[1], n[1] = a[2] * b[0] - a[0] * b[2], n[2] = a[0] * b[1] - a[1] * b[0];
    float l = sqrtf(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    m.fnormals.insert(m.fnormals.end(), {n[0] / l, n[1] / l, n[2] / l});
  }
  s.meshes.push_back(m);
  q9x::Material mat;
  mat.diffuse[0] = 0.62f, mat.diffuse[1] = 0.85f, mat.diffuse[2] = 1;
  mat.ambient[0] = 0.2f, mat.ambient[1] = 0.45f, mat.ambient[2] = 0.7f;
  s.materials.push_back(mat);
  return s;
}

dzn::Matrix at(float x, float y) { return dzn::Matrix::translate(x, y); }

dzn::Design showcase() {
  dzn::Design d;
  d.bitmaps = {dzn::jpegBitmap(BG, sky(), 92),
               dzn::jpegAlphaBitmap(HALO, halo(), 92),
               dzn::losslessBitmap(GLOW, glow(), dzn::Lossless::Argb32, true),
               dzn::losslessBitmap(SNOW, snowflake(), dzn::Lossless::Palette, true),
               dzn::losslessBitmap(FRAME, frame(), dzn::Lossless::Palette, false),
               dzn::losslessBitmap(BAR, bar(), dzn::Lossless::Rgb16, false)};
  // Type, set at the size it shows (a stage unit is 1.6 pixels).
  dzn::TextStyle title;
  title.pixelSize = 44;
  title.weight = 1;  // extra light
  title.display = true;
  title.tracking = 0.06f;
  title.colour = ICE_BLUE;
  d.bitmaps.push_back(dzn::textBitmap(TITLE, "DZN showcase", title));
  dzn::TextStyle caption;
  caption.pixelSize = 17;
  caption.tracking = 0.04f;
  caption.colour = 0xc8e4ff;
  d.bitmaps.push_back(dzn::textBitmap(SUBTITLE, "every bitmap kind \u00b7 nested sprites \u00b7 video \u00b7 3D scene \u00b7 effect", caption));
  const dzn::Bitmap& t = d.bitmaps[d.bitmaps.size() - 2];
  const dzn::Bitmap& c = d.bitmaps.back();
  // Shapes are centred on their own origin where they turn or scale.
  d.shapes = {dzn::Shape::rect(SKY, 0, 0, 500, 375, BG, 256, 192),
              dzn::Shape::rect(HALO_SHAPE, -70, -70, 140, 140, HALO, 128, 128),
              dzn::Shape::rect(GLOW_SHAPE, -24, -24, 48, 48, GLOW, 64, 64),
              dzn::Shape::rect(SNOW_SHAPE, -10, -10, 20, 20, SNOW, 32, 32),
              dzn::Shape::rect(FRAME_SHAPE, -6, -6, 172, 132, FRAME, 36, 36),
              dzn::Shape::rect(BAR_SHAPE, 0, -5, 180, 10, BAR, 128, 8),
              dzn::Shape::rect(VIDEO_SHAPE, 0, 0, 160, 120, 0, CLIP_SIDE, CLIP_SIDE),
              dzn::Shape::rect(SCENE_SHAPE, 0, 0, 150, 112, 0, 150, 112),
              dzn::Shape::rect(EFFECT_SHAPE, 0, 0, 160, 120, 0, 256, 256, true),
              dzn::Shape::rect(TITLE_SHAPE, 0, 0, t.width / 1.6f, t.height / 1.6f, TITLE, t.width, t.height),
              dzn::Shape::rect(SUBTITLE_SHAPE, 0, 0, c.width / 1.6f, c.height / 1.6f, SUBTITLE, c.width, c.height)};

  // A glow that twinkles: it swells and fades over 20 frames, drawn
  // additively (any alpha but 1 adds light).
  dzn::Movie& twinkle = d.sprite(TWINKLE);
  for (int f = 0; f < 20; f++) {
    float b = 0.5f + 0.5f * sinf(f * 2 * float(M_PI) / 20);
    float size = 0.8f + 0.5f * b;
    twinkle.add(f, dzn::Command::placeShape(0, GLOW_SHAPE, dzn::Matrix::scale(size, size),
                                            dzn::ColourTransform::tint(1, 1, 1, 0.45f + 0.5f * b)));
  }
  // Six twinkling glows on a ring of radius 60.
  dzn::Movie& ring = d.sprite(RING);
  for (int i = 0; i < 6; i++) {
    float a = i * float(M_PI) / 3;
    ring.add(0, dzn::Command::placeSprite(i, TWINKLE, at(60 * cosf(a), 60 * sinf(a))));
  }
  // Media surfaces.
  d.surface(VIDEO_SPRITE, VIDEO_SHAPE);
  d.surface(SCENE_SPRITE, SCENE_SHAPE);
  d.surface(EFFECT_SPRITE, EFFECT_SHAPE);

  dzn::Movie& main = d.main();
  main.frame(FRAMES - 1);
  main.add(0, dzn::Command::placeShape(0, SKY, dzn::Matrix()));
  // The halo turns once and breathes, fading in.
  dzn::Tween h;
  h.layer = 10;
  h.shape = HALO_SHAPE;
  for (int k = 0; k <= 4; k++)
    h.keys.push_back({.frame = k * (FRAMES - 1) / 4, .x = 150, .y = 150, .scaleX = k % 2 ? 1.15f : 1.0f,
                      .scaleY = k % 2 ? 1.15f : 1.0f, .rotation = 90.0f * k, .alpha = k ? 1.0f : 0.0f,
                      .ease = dzn::Ease::InOut});
  h.keys.insert(h.keys.begin() + 1, {.frame = FADE_IN, .x = 150, .y = 150, .scaleX = 1.04f, .scaleY = 1.04f,
                                     .rotation = 90.0f * FADE_IN / ((FRAMES - 1) / 4.0f), .ease = dzn::Ease::InOut});
  dzn::tween(main, h);
  // The ring of glows turns the other way inside the halo.
  dzn::Tween r;
  r.layer = 11;
  r.sprite = RING;
  r.name = "ring";
  r.keys = {{.frame = 0, .x = 150, .y = 150, .rotation = 0, .ease = dzn::Ease::Linear},
            {.frame = FRAMES - 1, .x = 150, .y = 150, .rotation = -240}};
  dzn::tween(main, r);
  // Snowflakes drift down, swaying.
  for (int i = 0; i < 7; i++) {
    dzn::Tween s;
    s.layer = 20 + i;
    s.shape = SNOW_SHAPE;
    float x = 30 + i * 68.0f, scale = 0.6f + 0.15f * (i % 3);
    for (int k = 0; k <= 4; k++)
      s.keys.push_back({.frame = k * (FRAMES - 1) / 4, .x = x + 14 * sinf(k * 1.7f + i), .y = -20 + (i % 4) * 25 + k * 90.0f,
                        .scaleX = scale, .scaleY = scale, .rotation = 40.0f * k * (i % 2 ? 1 : -1), .ease = dzn::Ease::Linear});
    dzn::tween(main, s);
  }
  // The title slides in and fades up; the caption follows it.
  dzn::Tween tt;
  tt.layer = 50;
  tt.shape = TITLE_SHAPE;
  tt.keys = {{.frame = 0, .x = 20, .y = 14, .alpha = 0, .ease = dzn::Ease::Out}, {.frame = 30, .x = 30, .y = 14}};
  dzn::tween(main, tt);
  dzn::Tween ct = tt;
  ct.layer = 51;
  ct.shape = SUBTITLE_SHAPE;
  ct.keys = {{.frame = 10, .x = 20, .y = 52, .alpha = 0, .ease = dzn::Ease::Out}, {.frame = 40, .x = 31, .y = 52}};
  dzn::tween(main, ct);
  // The video in its frame; the light bar grows beneath it.
  main.add(0, dzn::Command::placeShape(30, FRAME_SHAPE, at(310, 84)));
  main.add(0, dzn::Command::placeSprite(31, VIDEO_SPRITE, at(310, 84), {}, dzn::videoCommand("aurora.dv")));
  dzn::Tween b;
  b.layer = 32;
  b.shape = BAR_SHAPE;
  b.keys = {{.frame = 0, .x = 300, .y = 228, .scaleX = 0.02f, .ease = dzn::Ease::Out}, {.frame = 120, .x = 300, .y = 228}};
  dzn::tween(main, b);
  // The gem and the effect share the lower row. The OpenGL renderer puts a
  // scene's viewport in the screen's lower left corner whatever its place,
  // so the gem's surface sits there.
  main.add(0, dzn::Command::placeSprite(40, SCENE_SPRITE, at(0, 263), {}, dzn::sceneCommand("gem.q9x", "Camera01")));
  main.add(0, dzn::Command::placeShape(42, FRAME_SHAPE, at(310, 242)));
  main.add(0, dzn::Command::placeSprite(43, EFFECT_SPRITE, at(310, 242), {}, dzn::effectCommand("plasma")));
  return d;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: dzn_showcase DIR\n");
    return 2;
  }
  const std::string dir = argv[1];
  std::string error;
  dvMakeResult made;
  dvMakeOptions options;
  if (!writeClipFrames(dir) || !dvMake((dir + "/aurora%03d.png").c_str(), (dir + "/aurora.dv").c_str(), options, &made, &error)) {
    fprintf(stderr, "dzn_showcase: aurora.dv: %s\n", error.empty() ? "cannot write the frames" : error.c_str());
    return 1;
  }
  for (int f = 0; f < CLIP_FRAMES; f++) {
    char name[64];
    snprintf(name, sizeof name, "/aurora%03d.png", f);
    remove((dir + name).c_str());
  }
  if (!q9x::writeFile(gem(), (dir + "/gem.q9x").c_str(), &error)) {
    fprintf(stderr, "dzn_showcase: gem.q9x: %s\n", error.c_str());
    return 1;
  }
  dzn::Design d = showcase();
  for (const std::string& w : dzn::lint(d)) fprintf(stderr, "dzn_showcase: warning: %s\n", w.c_str());
  if (!dzn::writeFile(d, (dir + "/showcase.dzn").c_str(), &error)) {
    fprintf(stderr, "dzn_showcase: showcase.dzn: %s\n", error.c_str());
    return 1;
  }
  printf("%s/showcase.dzn\n", dir.c_str());
  return 0;
}
