// anim_part2 OUTDIR: part 2's two animations.
//
//   sun.dzn        the sky behind the snowy hills: night blue overhead,
//                  warming to rose at the horizon, where a low golden sun
//                  sinks slowly behind the mountains, its halo swelling on
//                  every bar. Opaque: the landscape is drawn over it.
//   snowboard.dzn  a snowboarder silhouette on the near snow. Three runs,
//                  each four bars long: in from the left, a jump with a
//                  full turn in the air and a landing in a burst of
//                  powder; back from the right with a grab; and a last run
//                  with a double turn. The part plays it with the 2D
//                  interpolation off, so it is drawn as cel animation:
//                  the figure changes pose and place every second frame,
//                  like drawings on twos. It leads the part: 16 bars,
//                  768 frames.
#include <math.h>

#include <vector>

#include "artdirection.h"
#include "pictures.h"
#include "stage.h"
#include "styles.h"

namespace {

const char* const PROGRAM = "anim_part2";
const uint64_t SEED = 0x5A0B0A;

// ---- Timing ---------------------------------------------------------------------------
const int32_t FRAMES = art::LEADING_FRAMES[art::PART_2];
const float BAR = float(art::BAR_SECONDS * art::FRAMES_2D_PER_SECOND);  // 48 frames
const int32_t ON_TWOS = 2;  // a new drawing every second frame

// ---- The sky and the sun ------------------------------------------------------------------
const uint32_t SKY_TOP = 0x040818, SKY_HORIZON = 0x5a3458;
const paint::Vec SUN_FROM = {520, 214}, SUN_TO = {520, 262};  // screen pixels: it sinks
const float SUN_PIXELS = 46;                                     // radius of the disc
const float HALO_LOW = 0.26f, HALO_HIGH = 0.4f;

// ---- The rider ----------------------------------------------------------------------------
const uint32_t SILHOUETTE = 0x0a1733;
const int CEL_SIDE = 192;
const paint::Vec CEL_BODY = {96, 112};  // the cel's anchor: the middle of the body
const float BOARD_Y = 150;              // the board's middle in the cel
// A run: the ground line it follows (screen pixels) and what it does.
struct Run {
  float fromBar;
  bool leftward;
  float turns;  // full turns in the air
  bool grab;
};
const Run RUNS[] = {
    {1, false, 1, false},
    {6, true, 0, true},
    {11, false, 2, false},
};
const float RUN_FRAMES = 4 * BAR;
const float GROUND_Y = 468, GROUND_SLOPE = 0.07f;  // the line falls to the right
const float ENTER_X = -110, LEAVE_X = 910;
const float TAKE_OFF = 70, AIR = 40, JUMP_PIXELS = 165;  // frames into the run; frames; height

// A pose of the figure, drawn as one cel.
struct Figure {
  float crouch;     // 0 standing tall ... 1 deep crouch
  float lean;       // degrees the body leans forward
  float frontArm;   // degrees from hanging down, forward positive
  float backArm;
  bool grab;        // the front hand holds the board's nose
};
enum { RIDE_A, RIDE_B, COIL, POP, TUCK, SPREAD, LAND, FIGURES };
const Figure FIGURE[FIGURES] = {
    {0.35f, 12, 55, -35, false},   // riding, knees soft
    {0.48f, 15, 62, -25, false},   // riding, a little lower (the bob)
    {0.9f, 24, 25, -60, false},    // coiled before the jump
    {0.05f, 4, 150, -130, false},  // springing up, arms high
    {1.0f, 22, 80, -120, true},    // tucked, holding the nose
    {0.3f, 0, 100, -100, false},   // opening out before landing
    {0.95f, 26, 70, -70, false},   // landing, knees deep
};

// ---- sun.dzn ------------------------------------------------------------------------------

dzn::Pixels part2SunDisc() {
  const int side = 128;
  paint::Canvas c(side, side);
  const paint::Colour gold = paint::hex(art::SUN_GOLD), core = paint::hex(0xffe4a8), rose = paint::hex(art::SUN_ROSE);
  for (int y = 0; y < side; y++)
    for (int x = 0; x < side; x++) {
      const float r = paint::length({x + 0.5f - side / 2.0f, y + 0.5f - side / 2.0f});
      const float disc = kit::clamp01(SUN_PIXELS + 0.5f - r);
      // Hot and pale in the middle, gold then rose towards the lower rim.
      const float v = (y + 0.5f) / side;
      paint::Colour col = paint::mix(core, gold, kit::smooth(0.1f, 0.7f, r / SUN_PIXELS));
      col = paint::mix(col, rose, 0.45f * kit::smooth(0.45f, 0.85f, v));
      c.over(x, y, col, disc);
    }
  return c.pixels();
}

// A wide streak of warm light along the horizon.
dzn::Pixels part2Streak() {
  const int w = 512, h = 32;
  paint::Canvas c(w, h);
  const paint::Colour gold = paint::hex(art::SUN_GOLD);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      const float u = (x + 0.5f) / w * 2 - 1, v = (y + 0.5f) / h * 2 - 1;
      c.add(x, y, gold, expf(-u * u * 4) * expf(-v * v * 9) * (1 - kit::smooth(0.8f, 1.0f, fabsf(u))));
    }
  return c.pixels();
}

kit::Stage part2Sun() {
  kit::Stage s("sun.dzn");
  s.setLength(FRAMES);
  const float sunX = SUN_FROM.x / 800, sunY = SUN_FROM.y / 600;
  const kit::Cut sky = s.backdrop(kit::skyPicture(512, 256, SKY_TOP, SKY_HORIZON, art::SUN_ROSE, sunX, sunY, 0.42f, 0.55f),
                                  dzn::KIND_JPEG, 0, 0, kit::STAGE_WIDTH, kit::STAGE_HEIGHT, 90);
  const kit::Cut halo = s.pictureCentred(kit::glowPicture(256, art::SUN_GOLD, 3.5f), 2.2f * kit::PIXEL);
  const kit::Cut disc = s.pictureCentred(part2SunDisc());
  const kit::Cut streak = s.pictureCentred(part2Streak(), 1.6f * kit::PIXEL);

  s.track(kit::MAIN).show(0, sky.shape, {});
  kit::Track& glow = s.track(kit::MAIN);
  kit::Track& sun = s.track(kit::MAIN);
  kit::Track& band = s.track(kit::MAIN);
  for (int32_t f = 0; f < FRAMES; f += ON_TWOS) {
    const float u = float(f) / float(FRAMES);
    const paint::Vec at = paint::lerp(SUN_FROM, SUN_TO, kit::easeInOut(u)) * kit::PIXEL;
    const float sinceBar = fmodf(float(f), BAR) / BAR;
    const float swell = expf(-sinceBar * 5);
    const float size = 1 + 0.08f * swell;
    glow.show(f, halo.shape,
              {.x = at.x, .y = at.y, .scaleX = size, .scaleY = size, .alpha = HALO_LOW + (HALO_HIGH - HALO_LOW) * swell});
    sun.show(f, disc.shape, {.x = at.x, .y = at.y});
    band.show(f, streak.shape, {.x = at.x, .y = at.y + 6 * kit::PIXEL, .alpha = 0.3f + 0.15f * swell});
  }
  return s;
}

// ---- snowboard.dzn ------------------------------------------------------------------------

paint::Vec part2Arm(float degrees) { return paint::turn({0, 1}, -degrees); }

// One drawing of the rider, facing right: the board, two bent legs, the
// body leaning into the ride, the head in a beanie, two arms.
dzn::Pixels part2FigureCel(const Figure& g) {
  paint::Field f(CEL_SIDE, CEL_SIDE);
  const paint::Vec board = {96, BOARD_Y};
  f.box(board, {42, 3.2f}, 3.2f);
  f.capsule(board + paint::Vec{34, -1}, board + paint::Vec{44, -6}, 3.2f, 2.6f);  // the nose turns up
  const paint::Vec back = board + paint::Vec{-17, -5}, front = board + paint::Vec{17, -5};
  const float legLength = 58 - 24 * g.crouch;
  const paint::Vec hip = board + paint::Vec{2 - 6 * g.crouch, -legLength};
  for (const paint::Vec foot : {back, front}) {
    const paint::Vec knee = paint::lerp(foot, hip, 0.5f) + paint::Vec{8 + 12 * g.crouch, 2};
    f.capsule(foot, knee, 5, 6);
    f.capsule(knee, hip, 6, 7.5f);
  }
  f.box(back + paint::Vec{0, 2}, {6, 3}, 2);
  f.box(front + paint::Vec{0, 2}, {6, 3}, 2);
  const paint::Vec shoulder = hip + paint::turn({0, -32}, g.lean);
  f.capsule(hip, shoulder, 9, 8);
  const paint::Vec head = shoulder + paint::turn({0, -14}, g.lean * 1.2f);
  f.circle(head, 8.5f);
  f.circle(head + paint::turn({0, -8}, g.lean), 5);     // the beanie
  f.circle(head + paint::turn({-2, -14}, g.lean), 3);   // its bobble
  for (int side = 0; side < 2; side++) {
    const float angle = side ? g.backArm : g.frontArm;
    const paint::Vec elbow = shoulder + part2Arm(angle) * 19;
    paint::Vec hand = elbow + part2Arm(angle + (side ? -25 : 25)) * 17;
    if (side == 0 && g.grab) {
      hand = board + paint::Vec{30, -4};
      const paint::Vec mid = paint::lerp(shoulder, hand, 0.5f) + paint::Vec{8, -4};
      f.capsule(shoulder, mid, 4.5f, 4);
      f.capsule(mid, hand, 4, 3.5f);
    } else {
      f.capsule(shoulder, elbow, 4.5f, 4);
      f.capsule(elbow, hand, 4, 3.5f);
    }
    f.circle(hand, 4.2f);
  }
  paint::Canvas c(CEL_SIDE, CEL_SIDE);
  c.glow(paint::blur(f.coverage(1.5f), 4), paint::hex(art::ICE_BLUE), 0.55f);
  c.paint(f, paint::hex(SILHOUETTE));
  return c.pixels();
}

// A burst of powder thrown up behind the board: a fan of soft specks.
dzn::Pixels part2Powder(uint64_t seed) {
  const int w = 256, h = 128;
  paint::Canvas c(w, h);
  kit::Random random(seed);
  const paint::Colour white = paint::hex(art::WHITE), ice = paint::hex(art::ICE_BLUE);
  for (int i = 0; i < 140; i++) {
    // Specks spread from the middle of the foot of the picture, mostly
    // up and backwards (to the left).
    const float angle = random.range(-170, -60) * float(M_PI) / 180, reach = powf(random.uniform(), 0.7f) * 120;
    const paint::Vec at = {w / 2.0f + cosf(angle) * reach * 1.1f, h - 6 + sinf(angle) * reach * 0.8f};
    const float r = random.range(1.2f, 3.6f) * (1 - reach / 200), a = random.range(0.5f, 0.95f);
    const paint::Colour col = paint::mix(white, ice, random.uniform() * 0.5f);
    for (int y = int(at.y) - 8; y <= int(at.y) + 8; y++)
      for (int x = int(at.x) - 8; x <= int(at.x) + 8; x++) {
        if (x < 0 || y < 0 || x >= w || y >= h) continue;
        const float d = paint::length({x + 0.5f - at.x, y + 0.5f - at.y});
        c.over(x, y, col, a * kit::clamp01(r + 0.5f - d));
      }
  }
  return c.pixels();
}

// Where a run's rider is on frame t of the run, and in which pose.
struct RunState {
  int figure;
  float x, y;      // the middle of the body, screen pixels
  float rotation;  // degrees, forward (clockwise when riding right)
  bool landed;     // the frame of landing, for the powder
};

RunState part2RunAt(const Run& run, float t) {
  RunState st{};
  const float u = t / RUN_FRAMES;
  const float across = ENTER_X + (LEAVE_X - ENTER_X) * u;
  st.x = run.leftward ? 800 - across : across;
  const float ground = GROUND_Y + GROUND_SLOPE * (run.leftward ? 400 - st.x : st.x - 400);
  const float bodyAboveBoard = BOARD_Y - CEL_BODY.y;
  st.y = ground - bodyAboveBoard;
  st.figure = int(t / 6) % 2 ? RIDE_B : RIDE_A;
  const float air = (t - TAKE_OFF) / AIR;
  if (t >= TAKE_OFF - 10 && t < TAKE_OFF) st.figure = COIL;
  if (air >= 0 && air < 1) {
    st.y -= JUMP_PIXELS * 4 * air * (1 - air);
    st.figure = air < 0.15f ? POP : air < 0.75f ? (run.grab ? TUCK : TUCK) : SPREAD;
    if (!run.grab && air >= 0.15f && air < 0.75f) st.figure = run.turns > 0 ? TUCK : SPREAD;
    st.rotation = 360 * run.turns * kit::easeInOut(kit::clamp01((air - 0.1f) / 0.75f));
  }
  if (air >= 1 && air < 1 + 12 / AIR) st.figure = LAND;
  st.landed = air >= 1 && air < 1 + ON_TWOS / AIR;
  return st;
}

kit::Stage part2Snowboard() {
  kit::Stage s("snowboard.dzn");
  s.setLength(FRAMES);
  kit::Cut cels[FIGURES];
  for (int i = 0; i < FIGURES; i++) cels[i] = s.picture(part2FigureCel(FIGURE[i]), CEL_BODY);
  const kit::Cut powder = s.picture(part2Powder(SEED), {128, 122});

  for (const Run& run : RUNS) {
    kit::Track& rider = s.track(kit::MAIN);
    kit::Track& spray = s.track(kit::MAIN);
    const int32_t first = int32_t(run.fromBar * BAR);
    const int32_t last = first + int32_t(RUN_FRAMES);
    int32_t sprayFrom = -1;
    float sprayX = 0, sprayY = 0;
    for (int32_t f = first; f < last; f += ON_TWOS) {
      const RunState st = part2RunAt(run, float(f - first));
      const float facing = run.leftward ? -1 : 1;
      rider.show(f, cels[st.figure].shape,
                 {.x = st.x * kit::PIXEL, .y = st.y * kit::PIXEL, .scaleX = facing, .rotation = facing * st.rotation});
      if (st.landed) sprayFrom = f, sprayX = st.x, sprayY = st.y + (BOARD_Y - CEL_BODY.y);
      if (sprayFrom >= 0) {
        // The powder rises, spreads and settles over a beat and a half.
        const float k = float(f - sprayFrom) / 18;
        if (k <= 1)
          spray.show(f, powder.shape,
                     {.x = (sprayX - facing * 10) * kit::PIXEL, .y = sprayY * kit::PIXEL + 4,
                      .scaleX = facing * (0.7f + 0.5f * k), .scaleY = 0.6f + 0.6f * k, .alpha = 1 - k * k});
      }
    }
    rider.hide(last);
    if (sprayFrom >= 0) spray.hide(sprayFrom + 20);
  }
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  kit::Generator out(argc, argv, PROGRAM);
  if (!out.ok()) return out.status();
  kit::Stage sun = part2Sun(), snowboard = part2Snowboard();
  out.write(sun);
  out.write(snowboard);
  return out.status();
}
