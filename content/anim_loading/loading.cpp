// anim_loading OUTDIR: the loading screen, "load.dzn".
//
// On black: a six-armed ice crystal turning slowly over a breathing cyan
// glow, "_vREEEK" in thin type beneath it, and under the name a thin rail
// along which a spark of light sweeps to and fro, the sign that work goes
// on. The demo draws it once per texture it makes, on a clock of 20 frames
// per 700 ms, and lets it run past its end: the whole animation is one
// loop, and every motion in it (a sixth of a turn, two sweeps, one breath)
// comes back to where it started at the loop's end.
//
// The crystal is a sprite of six placements of one arm: the arm is painted
// once and turned into place.
#include <math.h>

#include "artdirection.h"
#include "stage.h"

namespace {

const char* const PROGRAM = "anim_loading";

// ---- Timing: frames of the loading clock (20 per 700 ms) ------------------------------
const int32_t LOOP = 84;         // 2.94 s: the crystal turns a sixth of a turn
const int SWEEPS = 2;            // the spark crosses the rail twice (there and back) per loop
const int BREATHS = 1;           // the glow swells and settles once per loop

// ---- Layout, stage units ---------------------------------------------------------------
const paint::Vec CRYSTAL = {250, 146};
const float ARM_PIXELS = 62;      // centre to tip, screen pixels
const float TITLE_BASELINE = 238;
const float RAIL_Y = 262, RAIL_HALF = 70;
const float CAPTION_BASELINE = 286;

// ---- Look ---------------------------------------------------------------------------------
const float LINE_PIXELS = 1.3f;   // radius of the crystal's strokes
const float GLOW_LOW = 0.22f, GLOW_HIGH = 0.42f;
const float CRYSTAL_BREATH = 0.035f;  // the crystal's scale swings by this much

// One arm of the crystal, pointing up from the centre at the bottom of the
// picture: a spine, two pairs of branches, a bead at the tip.
dzn::Pixels loadingArm() {
  const int w = 40, h = int(ARM_PIXELS) + 8;
  const paint::Vec root = {w / 2.0f, float(h) - 4}, tip = {w / 2.0f, 4};
  paint::Field f(w, h);
  f.capsule(lerp(root, tip, 0.18f), tip, LINE_PIXELS, LINE_PIXELS * 0.8f);
  for (float at : {0.45f, 0.7f}) {
    const paint::Vec on = lerp(root, tip, at);
    const float reach = ARM_PIXELS * (at < 0.5f ? 0.24f : 0.16f);
    for (float side : {-1.0f, 1.0f}) f.capsule(on, on + paint::turn({0, -reach}, 60 * side), LINE_PIXELS, 0.6f);
  }
  f.circle(tip, 2.2f);
  paint::Canvas c(w, h);
  c.glow(paint::blur(f.coverage(1), 3), paint::hex(art::CYAN), 0.5f);
  c.paint(f, paint::hex(art::ICE_BLUE));
  return c.pixels();
}

// The crystal's heart: a small hexagon ring.
dzn::Pixels loadingHeart() {
  const int side = 32;
  paint::Field ring(side, side), hole(side, side);
  std::vector<paint::Vec> outer, inner;
  for (int i = 0; i < 6; i++) {
    const paint::Vec dir = paint::turn({0, -1}, 60.0f * float(i));
    outer.push_back(paint::Vec{side / 2.0f, side / 2.0f} + dir * 9.5f);
    inner.push_back(paint::Vec{side / 2.0f, side / 2.0f} + dir * 7.0f);
  }
  ring.convex(outer);
  hole.convex(inner);
  ring.cut(hole);
  paint::Canvas c(side, side);
  c.glow(paint::blur(ring.coverage(1), 3), paint::hex(art::CYAN), 0.6f);
  c.paint(ring, paint::hex(art::WHITE));
  return c.pixels();
}

// A round cyan glow, strongest in the middle.
dzn::Pixels loadingGlow() {
  const int side = 256;
  paint::Canvas c(side, side);
  const paint::Colour cyan = paint::hex(art::CYAN);
  for (int y = 0; y < side; y++)
    for (int x = 0; x < side; x++) {
      const float r = paint::length({x + 0.5f - side / 2.0f, y + 0.5f - side / 2.0f}) / (side / 2.0f);
      const float a = expf(-r * r * 5.0f) * (1 - kit::smooth(0.8f, 1.0f, r));
      c.add(x, y, cyan, a);
    }
  return c.pixels();
}

// The rail: a hairline that fades out towards both ends.
dzn::Pixels loadingRail() {
  const int w = int(2 * RAIL_HALF / kit::PIXEL), h = 4;
  paint::Canvas c(w, h);
  const paint::Colour ice = paint::hex(art::ICE_BLUE);
  for (int x = 0; x < w; x++) {
    const float u = (x + 0.5f) / float(w);
    const float a = 0.28f * kit::smooth(0, 0.25f, u) * kit::smooth(0, 0.25f, 1 - u);
    c.over(x, 1, ice, a * 0.5f);
    c.over(x, 2, ice, a);
  }
  return c.pixels();
}

// The spark: a bright head with a short tail behind it (to the left).
dzn::Pixels loadingSpark() {
  const int w = 72, h = 12;
  paint::Canvas c(w, h);
  const paint::Colour white = paint::hex(art::WHITE), cyan = paint::hex(art::CYAN);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      const float dy = (y + 0.5f - h / 2.0f) / (h / 2.0f);
      const float u = (x + 0.5f) / float(w);  // 1 at the head
      const float tail = powf(u, 3) * expf(-dy * dy * 9);
      const float head = expf(-(powf((u - 0.9f) * 9, 2) + dy * dy * 4));
      c.add(x, y, cyan, tail * 0.8f);
      c.add(x, y, white, head);
    }
  return c.pixels();
}

float loadingPhase(int32_t frame, int cycles) { return float(frame) / float(LOOP) * float(cycles); }

kit::Stage loadingDesign() {
  kit::Stage s("load.dzn");
  s.setLength(LOOP);

  const kit::Cut arm = s.picture(loadingArm(), {20, ARM_PIXELS + 4});
  const kit::Cut heart = s.pictureCentred(loadingHeart());
  const kit::Cut glow = s.pictureCentred(loadingGlow());
  const kit::Cut rail = s.pictureCentred(loadingRail());
  const kit::Cut spark = s.picture(loadingSpark(), {72 * 0.9f, 6});
  kit::Type title;
  title.pixels = 44;
  title.weight = 0;  // thin
  title.display = true;
  title.tracking = 0.22f;
  title.colour = art::WHITE;
  title.glowRadius = 4;
  title.glowStrength = 0.35f;
  title.glowColour = art::CYAN;
  const kit::Cut name = s.text("_vREEEK", title);
  kit::Type small;
  small.pixels = 11;
  small.weight = 3;
  small.tracking = 0.45f;
  small.colour = art::ICE_BLUE;
  const kit::Cut caption = s.text("LOADING", small);

  // The crystal: six arms and the heart, in a sprite of one frame.
  const int32_t crystal = s.sprite(1);
  for (int i = 0; i < 6; i++) s.track(crystal).show(0, arm.shape, {.rotation = 60.0f * float(i)});
  s.track(crystal).show(0, heart.shape, {});

  kit::Track& halo = s.track(kit::MAIN);
  kit::Track& turning = s.spriteTrack(kit::MAIN, crystal);
  for (int32_t f = 0; f < LOOP; f++) {
    const float breath = 0.5f - 0.5f * cosf(2 * float(M_PI) * loadingPhase(f, BREATHS));
    halo.show(f, glow.shape,
              {.x = CRYSTAL.x, .y = CRYSTAL.y, .scaleX = 0.9f + 0.15f * breath, .scaleY = 0.9f + 0.15f * breath,
               .alpha = GLOW_LOW + (GLOW_HIGH - GLOW_LOW) * breath});
    const float scale = 1 + CRYSTAL_BREATH * (breath - 0.5f);
    turning.move(f, {.x = CRYSTAL.x, .y = CRYSTAL.y, .scaleX = scale, .scaleY = scale,
                     .rotation = 60.0f * float(f) / float(LOOP)});
  }
  s.track(kit::MAIN).show(0, name.shape, {.x = 250, .y = TITLE_BASELINE});
  s.track(kit::MAIN).show(0, rail.shape, {.x = 250, .y = RAIL_Y});
  s.track(kit::MAIN).show(0, caption.shape, {.x = 250, .y = CAPTION_BASELINE, .alpha = 0.55f});

  // The spark sweeps right, then left (turned round), easing at both ends
  // and fading where the rail fades.
  kit::Track& sweep = s.track(kit::MAIN);
  for (int32_t f = 0; f < LOOP; f++) {
    const float phase = loadingPhase(f, SWEEPS);
    const float u = phase - floorf(phase);
    const bool back = int(floorf(phase)) % 2 == 1;
    const float along = kit::easeInOut(u);
    const float x = back ? 250 + RAIL_HALF * (1 - 2 * along) : 250 - RAIL_HALF * (1 - 2 * along);
    const float fade = sinf(float(M_PI) * u);
    sweep.show(f, spark.shape,
               {.x = x, .y = RAIL_Y, .scaleX = back ? -1.0f : 1.0f, .scaleY = 1, .alpha = 0.15f + 0.8f * fade});
  }
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  kit::Generator out(argc, argv, PROGRAM);
  if (!out.ok()) return out.status();
  kit::Stage load = loadingDesign();
  out.write(load);
  return out.status();
}
