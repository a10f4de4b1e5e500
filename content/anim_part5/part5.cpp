// anim_part5 OUTDIR: the end screen, "end.dzn".
//
// The night again, deep blue with a faint glow, specks of light drifting up.
// The credits and the greetings rise through the screen, fading in at the
// foot and out at the head. As they leave, a burst of cold light, and the
// chrome "vREEEK" logo swings in the middle once more (a 3D scene inside
// the animation, "logo3d.q9x"), "thank you for watching" beneath it; over
// the last bar everything fades to black as the music ends. It leads the
// part: 12 bars, 576 frames.
#include <math.h>

#include <string>
#include <vector>

#include "artdirection.h"
#include "pictures.h"
#include "stage.h"
#include "styles.h"

namespace {

const char* const PROGRAM = "anim_part5";
const uint64_t SEED = 0xE0D5C1;

// ---- Timing ---------------------------------------------------------------------------
const int32_t FRAMES = art::LEADING_FRAMES[art::PART_5];
const float BAR = float(art::BAR_SECONDS * art::FRAMES_2D_PER_SECOND);  // 48 frames
const float SCROLL_FROM = 0, SCROLL_TO = 7.75f * BAR;  // the credits' climb
const float LOGO_AT = 8 * BAR;                          // the burst of light and the logo
const float FAREWELL_AT = LOGO_AT + BAR;
const float FADE_FROM = FRAMES - BAR;                   // the last bar fades to black

// ---- The credits ------------------------------------------------------------------------
enum class Kind { Heading, Role, Name, Greeting, Gap };
struct Entry {
  Kind kind;
  const char* text;
};
const Entry ROLL[] = {
    {Kind::Heading, "_vREEEK"},
    {Kind::Gap, ""},
    {Kind::Role, "CODE"},
    {Kind::Name, "Tundra & Rime"},
    {Kind::Role, "MUSIC"},
    {Kind::Name, "Borealis"},
    {Kind::Role, "GRAPHICS"},
    {Kind::Name, "Lumen"},
    {Kind::Gap, ""},
    {Kind::Role, "GREETINGS TO"},
    {Kind::Greeting, "Polar Circuit  \u00b7  Frostbyte"},
    {Kind::Greeting, "Nightfall Collective  \u00b7  Aurora"},
    {Kind::Greeting, "Glacier  \u00b7  Cold Fusion  \u00b7  Kelvin"},
    {Kind::Greeting, "everyone who still makes demos"},
    {Kind::Gap, ""},
    {Kind::Role, "MADE WITH"},
    {Kind::Greeting, "the Quelm demo system"},
};
// Vertical room each kind of entry takes, screen pixels.
float part5Room(Kind k) {
  switch (k) {
    case Kind::Heading: return 84;
    case Kind::Role: return 34;
    case Kind::Name: return 58;
    case Kind::Greeting: return 38;
    case Kind::Gap: return 40;
  }
  return 0;
}
const float EDGE_FADE_PIXELS = 150;  // the credits fade over this much at the head and the foot

// A gradient of the backdrop's own deep blue, opaque at the top of the
// picture and clear at its foot, laid over the edges of the screen so the
// credits fade in and out there.
dzn::Pixels part5EdgeMask() {
  const int w = 8, h = 128;
  paint::Canvas c(w, h);
  const paint::Colour deep = paint::hex(art::DEEP_BLUE);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) c.over(x, y, deep, 1 - kit::smooth(0.1f, 1.0f, (y + 0.5f) / h));
  return c.pixels();
}

// A flat night: deep blue, with a soft glow in the middle below which the
// credits pass.
dzn::Pixels part5Night() {
  return kit::skyPicture(512, 512, art::DEEP_BLUE, art::DEEP_BLUE, 0x14306a, 0.5f, 0.5f, 0.45f, 0.6f);
}

kit::Stage part5End() {
  kit::Stage s("end.dzn");
  s.setLength(FRAMES);
  const kit::Cut night = s.backdrop(part5Night(), dzn::KIND_JPEG, 0, 0, kit::STAGE_WIDTH, kit::STAGE_HEIGHT, 90);
  const kit::Cut specks = s.picture(kit::specksPicture(512, 512, 90, SEED, art::ICE_BLUE, 0.6f, 1.6f), {0, 0},
                                    kit::STAGE_WIDTH / 512 * 1.1f);
  s.track(kit::MAIN).show(0, night.shape, {});
  kit::Track& drift = s.track(kit::MAIN);
  for (int32_t f = 0; f < FRAMES; f += 4)
    drift.show(f, specks.shape, {.x = -10, .y = -10 - 0.06f * float(f), .alpha = 0.7f});

  // The roll: one sprite holding every line, climbing as one.
  const int32_t roll = s.sprite(1);
  float y = 0;
  for (const Entry& e : ROLL) {
    y += part5Room(e.kind);
    kit::Cut cut;
    switch (e.kind) {
      case Kind::Heading: {
        kit::Type t = kit::titleType(64);
        t.glowRadius = 6, t.glowStrength = 0.6f, t.glowColour = art::CYAN;
        cut = s.text(e.text, t);
        break;
      }
      case Kind::Role: cut = s.text(e.text, kit::roleType(14)); break;
      case Kind::Name: cut = s.text(e.text, kit::nameType(36)); break;
      case Kind::Greeting: cut = s.text(e.text, kit::captionType(20)); break;
      case Kind::Gap: continue;
    }
    s.track(roll).show(0, cut.shape, {.y = y * kit::PIXEL});
  }
  const float rollHeight = y + 30;
  kit::Track& climb = s.spriteTrack(kit::MAIN, roll);
  for (int32_t f = int32_t(SCROLL_FROM); f <= int32_t(SCROLL_TO); f++) {
    const float u = (float(f) - SCROLL_FROM) / (SCROLL_TO - SCROLL_FROM);
    const float top = 600 - (600 + rollHeight) * u;  // from under the foot to above the head
    climb.show(f, 0, {.x = 250, .y = top * kit::PIXEL});
  }
  climb.hide(int32_t(SCROLL_TO) + 1);

  // The fades at the head and the foot of the screen.
  const kit::Cut mask = s.backdrop(part5EdgeMask(), dzn::KIND_LOSSLESS_ALPHA, 0, 0, 1, 1);
  const float maskScaleY = EDGE_FADE_PIXELS * kit::PIXEL;
  s.track(kit::MAIN).show(0, mask.shape, {.x = -4, .y = 0, .scaleX = kit::STAGE_WIDTH + 8, .scaleY = maskScaleY});
  s.track(kit::MAIN).show(0, mask.shape,
                          {.x = -4, .y = kit::STAGE_HEIGHT, .scaleX = kit::STAGE_WIDTH + 8, .scaleY = -maskScaleY});

  // The logo, a 3D scene over the whole screen, from the burst of light on.
  const int32_t logo = s.sceneSurface(kit::STAGE_WIDTH, kit::STAGE_HEIGHT);
  s.spriteTrack(kit::MAIN, logo, "scene(logo3d.q9x,Camera01,0,128)").move(int32_t(LOGO_AT), {});

  kit::Type farewellType = kit::captionType(24);
  farewellType.glowRadius = 4, farewellType.glowStrength = 0.5f, farewellType.glowColour = art::CYAN;
  const kit::Cut farewell = s.text("thank you for watching", farewellType);
  // It rises into place under the logo, easing out, and holds.
  const float byeX = 250, byeY = 470 * kit::PIXEL, rise = 8 * kit::PIXEL;
  dzn::Tween bye;
  bye.shape = farewell.shape;
  bye.keys = {{.frame = int32_t(FAREWELL_AT), .x = byeX, .y = byeY + rise, .alpha = 0, .ease = dzn::Ease::Out},
              {.frame = int32_t(FAREWELL_AT) + 30, .x = byeX, .y = byeY, .alpha = 0.99f, .ease = dzn::Ease::Hold},
              {.frame = FRAMES - 1, .x = byeX, .y = byeY, .alpha = 0.99f}};
  s.tween(kit::MAIN, bye);

  // The burst that brings the logo: a flash of cold light, peaking as it appears.
  const kit::Cut burst = s.pictureCentred(kit::glowPicture(256, art::ICE_BLUE, 2.5f), 4 * kit::PIXEL);
  kit::Track& flash = s.track(kit::MAIN);
  const int32_t burstFrom = int32_t(LOGO_AT) - 6, burstTo = int32_t(LOGO_AT) + 30;
  for (int32_t f = burstFrom; f <= burstTo; f++) {
    const float t = float(f) - LOGO_AT;
    const float a = t < 0 ? kit::easeIn(1 + t / 6) : expf(-t / 8);
    const float size = 0.6f + 0.5f * kit::clamp01((t + 6) / 36);
    flash.show(f, burst.shape, {.x = 250, .y = 187.5f, .scaleX = size * 1.3f, .scaleY = size, .alpha = 0.95f * a});
  }
  flash.hide(burstTo + 1);

  // The last bar: everything, the logo too, to black.
  kit::Track& veil = s.track(kit::MAIN);
  for (int32_t f = int32_t(FADE_FROM); f < FRAMES; f++)
    veil.show(f, s.veil(kit::easeInOut((float(f) - FADE_FROM + 1) / BAR)).shape, {});
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  kit::Generator out(argc, argv, PROGRAM);
  if (!out.ok()) return out.status();
  kit::Stage end = part5End();
  out.write(end);
  return out.status();
}
