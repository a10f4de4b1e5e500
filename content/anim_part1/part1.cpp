// anim_part1 OUTDIR: part 1's two animations.
//
//   intro.dzn  the credits, over the DNA helix and then over the stars.
//              While the helix turns, "code", "music" and "graphics" and
//              their names slide in and out where the helix leaves room
//              (lower left, lower right, upper left). At the cut to the
//              star field a flash of light; "_vREEEK" comes up large and
//              flies past; the engine and the tools are named at the foot
//              of the screen; "keep warm · snow ahead" leads into part 2;
//              all fades out on the last bar. It leads the part: 16 bars
//              less the 0.5 s the part waits, 756 frames.
//   stars.dzn  the deep-blue backdrop behind the star field: a night of
//              faint blue nebulae, a veil of cold light turning slowly
//              about the middle where the stars come from, and a glow there
//              that beats with the music.
#include <math.h>

#include <string>
#include <vector>

#include "artdirection.h"
#include "pictures.h"
#include "stage.h"
#include "styles.h"

namespace {

const char* const PROGRAM = "anim_part1";
const uint32_t SEED = 0x57A125;

// ---- Timing ---------------------------------------------------------------------------
const int32_t FRAMES = art::LEADING_FRAMES[art::PART_1];
const float BEAT = float(art::BEAT_SECONDS * art::FRAMES_2D_PER_SECOND);
const float BAR = BEAT * art::BEATS_PER_BAR;
float part1Bar(float b) { return float(art::barFrame(art::PART_1, b)); }
const float CUT = float(art::PART1_CUT_SECONDS * art::FRAMES_2D_PER_SECOND);  // frame 260
const float FADE_IN = 16, FADE_OUT = 14, NAME_DELAY = 5;
const float FLASH_RISE = 6, FLASH_DECAY = 7;  // frames; the flash peaks on the cut
const float TITLE_IN = CUT + 2, TITLE_OUT = 372, TITLE_GONE = 420;
const float FAREWELL_IN = 612;

// ---- The credits: role, name, where, when ------------------------------------------------
struct Credit {
  const char* role;
  const char* name;
  float x, y;  // screen pixels: the name's baseline at the aligned end
  kit::Align align;
  float from, to;  // frames: starts to appear, gone
  float namePixels;
};
const float LEFT = 64, RIGHT = 736, FOOT = 518, HEAD = 132, ROLE_ABOVE = 40;
const Credit CREDITS[] = {
    {"CODE", "Tundra & Rime", LEFT, FOOT, kit::Align::Left, 14, 96, 40},
    {"MUSIC", "Borealis", RIGHT, FOOT, kit::Align::Right, 96, 170, 40},
    {"GRAPHICS", "Lumen", LEFT, HEAD, kit::Align::Left, 166, CUT - 6, 40},
    {"ENGINE", "Quelm demo system v0.98", 400, FOOT, kit::Align::Centre, 420, 515, 34},
    {"MADE WITH", "C++ \u00b7 OpenGL \u00b7 FreeType \u00b7 Ogg Vorbis", 400, FOOT, kit::Align::Centre, 515, 610, 30},
};
const char* const FAREWELL = "keep warm \u00b7 snow ahead";

// ---- The backdrop ----------------------------------------------------------------------------
const float NEBULA_TURN = 9;  // degrees the veil of light turns over the part
const float PULSE_LOW = 0.16f, PULSE_HIGH = 0.42f;

float part1FadeOut(float f) { return 1 - kit::easeInOut((f - part1Bar(15)) / BAR); }

// A credit: the role, then the name a few frames later, each sliding a
// little along the line as it fades in and on as it fades out.
void part1Credit(kit::Stage& s, const Credit& c) {
  kit::Type nameType = kit::nameType(c.namePixels);
  nameType.glowRadius = 5;
  nameType.glowStrength = 0.5f;
  nameType.glowColour = art::CYAN;
  const kit::Cut role = s.text(c.role, kit::roleType(14), c.align);
  const kit::Cut name = s.text(c.name, nameType, c.align);
  const float dir = c.align == kit::Align::Right ? -1 : 1;
  kit::Track& roleTrack = s.track(kit::MAIN);
  kit::Track& nameTrack = s.track(kit::MAIN);
  for (int32_t f = int32_t(c.from); f <= int32_t(c.to); f++) {
    for (int k = 0; k < 2; k++) {
      const float start = c.from + (k ? NAME_DELAY : 0), end = c.to - (k ? 0 : NAME_DELAY);
      const float in = kit::easeOut((float(f) - start) / FADE_IN), out = kit::easeIn((float(f) - (end - FADE_OUT)) / FADE_OUT);
      const float alpha = in * (1 - out) * part1FadeOut(float(f));
      const float slide = dir * (-14 * (1 - in) + 10 * out);
      const float y = k ? c.y : c.y - ROLE_ABOVE;
      (k ? nameTrack : roleTrack).show(f, (k ? name : role).shape,
                                       {.x = (c.x + slide) * kit::PIXEL, .y = y * kit::PIXEL, .alpha = alpha});
    }
  }
  roleTrack.hide(int32_t(c.to) + 1);
  nameTrack.hide(int32_t(c.to) + 1);
}

kit::Stage part1Intro() {
  kit::Stage s("intro.dzn");
  s.setLength(FRAMES);

  dzn::Pixels white(4, 4, 0xFFFFFFFF);
  const kit::Cut flash = s.backdrop(white, dzn::KIND_LOSSLESS, -8, -8, kit::STAGE_WIDTH + 16, kit::STAGE_HEIGHT + 16);
  kit::Type titleType = kit::titleType(150);
  titleType.glowRadius = 12;
  titleType.glowStrength = 1.6f;
  titleType.glowColour = art::CYAN;
  const kit::Cut title = s.text("_vREEEK", titleType);
  kit::Type farewellType = kit::captionType(26);
  farewellType.glowRadius = 4;
  farewellType.glowStrength = 0.6f;
  farewellType.glowColour = art::CYAN;
  const kit::Cut farewell = s.text(FAREWELL, farewellType);

  for (const Credit& c : CREDITS) part1Credit(s, c);

  // The title rises out of the flash, drifts towards the viewer with the
  // stars, and flies past.
  kit::Track& big = s.track(kit::MAIN);
  for (int32_t f = int32_t(TITLE_IN); f <= int32_t(TITLE_GONE); f++) {
    const float t = float(f) - TITLE_IN;
    const float in = kit::easeOut(t / 30);
    const float away = kit::easeIn((float(f) - TITLE_OUT) / (TITLE_GONE - TITLE_OUT));
    const float scale = 0.9f + 0.1f * in + 0.05f * t / (TITLE_OUT - TITLE_IN) + 0.5f * away;
    big.show(f, title.shape,
             {.x = 250, .y = 210, .scaleX = scale, .scaleY = scale, .alpha = kit::clamp01(t / 10) * (1 - away)});
  }
  big.hide(int32_t(TITLE_GONE) + 1);

  // The farewell line, then the fade of the last bar.
  kit::Track& bye = s.track(kit::MAIN);
  for (int32_t f = int32_t(FAREWELL_IN); f < FRAMES; f++) {
    const float in = kit::easeOut((float(f) - FAREWELL_IN) / 24);
    bye.show(f, farewell.shape,
             {.x = 250, .y = 196 + 6 * (1 - in), .scaleX = 1.04f - 0.04f * in, .alpha = in * part1FadeOut(float(f))});
  }

  // The flash on the cut, drawn last, over everything.
  kit::Track& light = s.track(kit::MAIN);
  for (int32_t f = int32_t(CUT - FLASH_RISE); f <= int32_t(CUT + 8 * FLASH_DECAY); f++) {
    const float t = float(f) - CUT;
    const float a = t < 0 ? kit::easeIn(1 + t / FLASH_RISE) : expf(-t / FLASH_DECAY);
    light.show(f, flash.shape, {.alpha = 0.9f * a});
  }
  light.hide(int32_t(CUT + 8 * FLASH_DECAY) + 1);
  return s;
}

// The night behind the stars: deep blue, lighter in the middle, with faint
// clouds of blue and cyan.
dzn::Pixels part1Night() {
  const int w = 1024, h = 512;
  paint::Canvas c(w, h);
  const paint::Colour deep = paint::hex(art::DEEP_BLUE), mid = paint::hex(0x0d2150), cloud = paint::hex(0x1b4a8a),
                      cyan = paint::hex(art::CYAN);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      const float u = (x + 0.5f) / w, v = (y + 0.5f) / h;
      const float dx = (u - 0.5f) * 1.33f, dy = v - 0.5f, r = sqrtf(dx * dx + dy * dy);
      paint::Colour col = paint::mix(mid, deep, kit::smooth(0.0f, 0.75f, r));
      const float n = kit::fractalNoise(u * 6, v * 3, SEED, 5);
      const float wisp = kit::smooth(0.48f, 0.85f, n) * 0.55f;
      col = paint::mix(col, cloud, wisp);
      const float spark = kit::smooth(0.78f, 0.95f, kit::fractalNoise(u * 14, v * 7, SEED + 7, 3)) * 0.12f;
      col = {col.r + cyan.r * spark, col.g + cyan.g * spark, col.b + cyan.b * spark};
      c.over(x, y, col, 1);
    }
  return c.opaque();
}

// A veil of cold light: streaks of cloud around the middle, clear there
// and at the rim, with its brightness as opacity.
dzn::Pixels part1Veil() {
  const int side = 512;
  paint::Canvas c(side, side);
  const paint::Colour ice = paint::hex(art::ICE_BLUE), cyan = paint::hex(art::CYAN);
  for (int y = 0; y < side; y++)
    for (int x = 0; x < side; x++) {
      const float dx = (x + 0.5f) / side - 0.5f, dy = (y + 0.5f) / side - 0.5f;
      const float r = sqrtf(dx * dx + dy * dy) * 2, angle = atan2f(dy, dx);
      // Noise in polar coordinates, so that the streaks run round the middle.
      const float n = kit::fractalNoise((angle + float(M_PI)) / (2 * float(M_PI)) * 12, r * 5, SEED + 3, 4, 12);
      const float ring = kit::smooth(0.08f, 0.35f, r) * (1 - kit::smooth(0.7f, 1.0f, r));
      const float a = kit::smooth(0.5f, 0.9f, n) * ring * 0.8f;
      c.over(x, y, paint::mix(cyan, ice, kit::clamp01(r)), a);
    }
  return c.pixels();
}

kit::Stage part1Stars() {
  kit::Stage s("stars.dzn");
  s.setLength(FRAMES);
  const kit::Cut night = s.backdrop(part1Night(), dzn::KIND_JPEG, 0, 0, kit::STAGE_WIDTH, kit::STAGE_HEIGHT, 90);
  // The veil is wider than the stage, so that it fills the corners as it turns.
  const float veilSide = 640;
  const kit::Cut veil = s.backdrop(part1Veil(), dzn::KIND_JPEG_ALPHA, -veilSide / 2, -veilSide / 2, veilSide, veilSide, 88);
  const kit::Cut glow = s.pictureCentred(kit::glowPicture(256, art::CYAN, 4), 1.4f);

  // Drawn from the cut on; a little earlier, so that the first drawn frame
  // already blends.
  const int32_t first = int32_t(CUT) - 2;
  s.track(kit::MAIN).show(first, night.shape, {});
  kit::Track& turning = s.track(kit::MAIN);
  kit::Track& pulse = s.track(kit::MAIN);
  for (int32_t f = first; f < FRAMES; f++) {
    const float u = (float(f) - CUT) / (float(FRAMES) - CUT);
    turning.show(f, veil.shape, {.x = 250, .y = 187.5f, .rotation = NEBULA_TURN * u, .alpha = 0.55f});
    // The glow beats: strongest on the beat, fading until the next.
    const float sinceBeat = fmodf(float(f) - part1Bar(0) + 64 * BEAT, BEAT);
    const float beat = expf(-sinceBeat / 4);
    const float size = 1 + 0.12f * beat;
    pulse.show(f, glow.shape,
               {.x = 250, .y = 187.5f, .scaleX = size, .scaleY = size, .alpha = PULSE_LOW + (PULSE_HIGH - PULSE_LOW) * beat});
  }
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  kit::Generator out(argc, argv, PROGRAM);
  if (!out.ok()) return out.status();
  kit::Stage intro = part1Intro(), stars = part1Stars();
  out.write(intro);
  out.write(stars);
  return out.status();
}
