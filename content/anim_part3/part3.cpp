// anim_part3 OUTDIR: part 3's animation, "papa.dzn".
//
// Papa, a round little fellow in an ice-blue parka, a white beard and a
// cyan beanie, hops in from the right under the turning chrome logo and
// dances on the beat; every few bars he holds a sign up over his head
// ("HI THERE!", "SHINY, HUH?", "STAY COOL", "BYE!") and sways with it, and
// on the last bar he hops out again. The part plays it with the 2D
// interpolation off: his drawings change on twos, like cel animation.
//
// His dance and each sign are sprites of their own, looping every two
// beats; the main timeline only places them and moves them about. It leads
// the part: 12 bars, 576 frames.
#include <math.h>

#include <algorithm>
#include <string>
#include <vector>

#include "artdirection.h"
#include "stage.h"
#include "styles.h"

namespace {

const char* const PROGRAM = "anim_part3";

// ---- Timing ---------------------------------------------------------------------------
const int32_t FRAMES = art::LEADING_FRAMES[art::PART_3];
const int32_t BEAT = int32_t(art::BEAT_SECONDS * art::FRAMES_2D_PER_SECOND);  // 12 frames
const int32_t BAR = BEAT * art::BEATS_PER_BAR;
const int32_t LOOP = 2 * BEAT;  // a dance step: down, up, down the other way, up
const int32_t DRAWING = BEAT / 2;  // each drawing of a step is held half a beat

// ---- Look ------------------------------------------------------------------------------
const uint32_t OUTLINE = 0x0a1733, PARKA = art::ICE_BLUE, PARKA_SHADE = 0x6fa9dc, BEARD = 0xf4f8ff,
               FACE = 0xf2dccd, BEANIE = art::CYAN, MITTS = art::CYAN, BOOTS = 0x1a2a50, SIGN_CARD = 0xf4f9ff,
               SIGN_INK = art::DEEP_BLUE, STICK = 0x8aa7c7, NOSE = 0xe89a94;
const int CEL_W = 160, CEL_H = 200;
const paint::Vec FEET = {80, 194};  // the cel's anchor, between his boots

// ---- Where he stands (screen pixels) --------------------------------------------------------
const float HOME_X = 690, FLOOR_Y = 588, OFF_X = 900, HOP_PIXELS = 26;

// A drawing of Papa.
struct Pose {
  float squash;        // 0 upright ... 1 squashed down on the beat
  float lean;          // degrees, clockwise
  float leftArm;       // degrees the arm is raised sideways from hanging down
  float rightArm;
  float leftFoot;      // pixels a boot is lifted
  float rightFoot;
  bool holding;        // both hands together over his head, on a sign's stick
};
enum { STEP_LEFT, STEP_UP, STEP_RIGHT, HOLD_LEFT, HOLD_UP, HOLD_RIGHT, POSES };
const Pose POSE[POSES] = {
    {1, -5, 150, 30, 0, 12, false},   // down, left arm flung up, right boot kicked
    {0, 0, 80, 80, 4, 4, false},    // up, arms out
    {1, 5, 30, 150, 12, 0, false},   // down the other way
    {0.8f, -6, 165, 165, 0, 6, true},  // holding the sign, swaying left
    {0, 0, 170, 170, 3, 3, true},      // holding it high
    {0.8f, 6, 165, 165, 6, 0, true},   // swaying right
};
// The drawings of a step, each held for DRAWING frames.
const int DANCE_STEP[4] = {STEP_LEFT, STEP_UP, STEP_RIGHT, STEP_UP};
const int HOLD_STEP[4] = {HOLD_LEFT, HOLD_UP, HOLD_RIGHT, HOLD_UP};

struct Scene {
  int fromBar, toBar;
  const char* sign;  // null: he dances
};
const Scene SCENES[] = {
    {0, 2, nullptr}, {2, 4, "HI THERE!"}, {4, 5, nullptr},  {5, 7, "SHINY, HUH?"},
    {7, 8, nullptr}, {8, 10, "STAY COOL"}, {10, 11, nullptr}, {11, 12, "BYE!"},
};
const int32_t HOP_IN = BAR + BAR / 2;  // frames he takes to hop in
const int32_t HOP_OUT = BAR / 2;       // and to hop out at the end

// The shoulders and hands of a pose, in cel pixels.
paint::Vec part3Shoulder(const Pose& p, int side) {
  const float bodyTop = FEET.y - 118 + 14 * p.squash;
  return paint::Vec{FEET.x + (side ? 30.0f : -30.0f), bodyTop + 34};
}
paint::Vec part3Head(const Pose& p) {
  const float bodyTop = FEET.y - 118 + 14 * p.squash;
  return paint::Vec{FEET.x, bodyTop - 8} + paint::turn({0, -18}, p.lean);
}
paint::Vec part3Hand(const Pose& p, int side) {
  if (p.holding) return part3Head(p) + paint::turn({side ? 8.0f : -8.0f, -46}, p.lean);
  const float raise = side ? p.rightArm : p.leftArm;
  // An arm hangs down at 0 and points straight up at 180, outwards.
  const paint::Vec dir = paint::turn({0, 1}, side ? -raise : raise);
  return part3Shoulder(p, side) + dir * 36;
}
// Where the sign's stick is held: between the raised hands.
paint::Vec part3Grip(const Pose& p) { return paint::lerp(part3Hand(p, 0), part3Hand(p, 1), 0.5f); }

dzn::Pixels part3Cel(const Pose& p) {
  const float squash = p.squash;
  const float bodyTop = FEET.y - 118 + 14 * squash;  // the parka's shoulders sink on the beat
  const paint::Vec belly = {FEET.x, (bodyTop + FEET.y - 14) / 2};
  const float bodyRx = 40 + 4 * squash, bodyRy = (FEET.y - 14 - bodyTop) / 2 + 6;
  const paint::Vec head = part3Head(p);

  paint::Field boots(CEL_W, CEL_H), arms(CEL_W, CEL_H), mitts(CEL_W, CEL_H), body(CEL_W, CEL_H),
      face(CEL_W, CEL_H), beard(CEL_W, CEL_H), hat(CEL_W, CEL_H), eyes(CEL_W, CEL_H), shade(CEL_W, CEL_H), nose(CEL_W, CEL_H);
  boots.ellipse({FEET.x - 20, FEET.y - 8 - p.leftFoot}, 15, 9, p.leftFoot > 0 ? -12 : 0);
  boots.ellipse({FEET.x + 20, FEET.y - 8 - p.rightFoot}, 15, 9, p.rightFoot > 0 ? 12 : 0);
  for (int side = 0; side < 2; side++) {
    const paint::Vec s = part3Shoulder(p, side), h = part3Hand(p, side);
    arms.capsule(s, h, 9, 7.5f);
    mitts.circle(h, 9);
  }
  body.ellipse(belly, bodyRx, bodyRy, p.lean * 0.5f);
  shade.ellipse(belly + paint::Vec{6, 10}, bodyRx - 8, bodyRy - 10, p.lean * 0.5f);
  face.circle(head, 25);
  beard.ellipse(head + paint::turn({0, 17}, p.lean), 25, 16, p.lean);
  beard.ellipse(head + paint::turn({0, 28}, p.lean), 14, 11, p.lean);
  hat.ellipse(head + paint::turn({0, -19}, p.lean), 25, 15, p.lean);
  hat.box(head + paint::turn({0, -13}, p.lean), {27, 5}, 4, p.lean);
  hat.circle(head + paint::turn({3, -36}, p.lean), 7);
  eyes.circle(head + paint::turn({-9, -3}, p.lean), 3.2f);
  eyes.circle(head + paint::turn({9, -3}, p.lean), 3.2f);
  nose.circle(head + paint::turn({0, 3}, p.lean), 4.5f);

  paint::Field all = boots;
  for (const paint::Field* f : {&arms, &mitts, &body, &face, &beard, &hat}) all.unite(*f);
  paint::Canvas c(CEL_W, CEL_H);
  c.glow(paint::blur(all.coverage(2), 5), paint::hex(art::CYAN), 0.45f);
  c.paint(all, paint::hex(OUTLINE), 1, 2.5f);
  c.paint(boots, paint::hex(BOOTS));
  c.paint(arms, paint::hex(PARKA));
  c.paint(body, paint::hex(PARKA));
  c.paint(shade, paint::hex(PARKA_SHADE), 0.35f);
  c.paint(mitts, paint::hex(MITTS));
  c.paint(face, paint::hex(FACE));
  c.paint(beard, paint::hex(BEARD));
  c.paint(hat, paint::hex(BEANIE));
  c.paint(eyes, paint::hex(OUTLINE));
  c.paint(nose, paint::hex(NOSE));
  return c.pixels();
}

// A sign: a card on a stick; the anchor is the stick's foot.
dzn::Pixels part3SignCard(kit::Stage& s, const char* words, paint::Vec* anchor, float* textLift) {
  (void)s;
  const int w = 192, h = 128;
  const paint::Vec cardCentre = {w / 2.0f, 42};
  paint::Field card(w, h), stick(w, h);
  card.box(cardCentre, {w / 2.0f - 8, 34}, 9);
  stick.box({w / 2.0f, 96}, {3.5f, 30}, 2);
  paint::Field all = card;
  all.unite(stick);
  paint::Canvas c(w, h);
  c.paint(all, paint::hex(OUTLINE), 1, 2.5f);
  c.paint(stick, paint::hex(STICK));
  c.paint(card, paint::hex(SIGN_CARD));
  *anchor = {w / 2.0f, float(h) - 4};
  *textLift = (float(h) - 4 - cardCentre.y) - 9;  // from the stick's foot to the words' baseline
  (void)words;
  return c.pixels();
}

// A sprite of one dance step or one sign held up, LOOP frames long.
int32_t part3Step(kit::Stage& s, const kit::Cut* cels, const int* steps, const char* sign) {
  const int32_t sprite = s.sprite(LOOP);
  kit::Track* card = nullptr;
  kit::Track* words = nullptr;
  kit::Cut cardCut, wordsCut;
  float textLift = 0;
  if (sign) {
    paint::Vec anchor;
    cardCut = s.picture(part3SignCard(s, sign, &anchor, &textLift), anchor);
    kit::Type ink;
    ink.pixels = 25;
    ink.weight = 7;  // extra bold, to read from afar
    ink.display = true;
    ink.tracking = 0.03f;
    ink.colour = SIGN_INK;
    wordsCut = s.text(sign, ink);
    // The sign is held up behind him: its stick passes behind his head.
    card = &s.track(sprite);
    words = &s.track(sprite);
  }
  kit::Track& body = s.track(sprite);
  for (int i = 0; i < 4; i++) {
    const int32_t f = i * DRAWING;
    const Pose& p = POSE[steps[i]];
    body.show(f, cels[steps[i]].shape, {});
    if (!sign) continue;
    const paint::Vec grip = part3Grip(p) - FEET;
    const kit::Pose at = {.x = grip.x * kit::PIXEL, .y = (grip.y + 12) * kit::PIXEL, .rotation = p.lean * 0.8f};
    card->show(f, cardCut.shape, at);
    const paint::Vec lift = paint::turn({0, -textLift}, at.rotation) * kit::PIXEL;
    kit::Pose w = at;
    w.x += lift.x, w.y += lift.y;
    words->show(f, wordsCut.shape, w);
  }
  return sprite;
}

kit::Stage part3Papa() {
  kit::Stage s("papa.dzn");
  s.setLength(FRAMES);
  kit::Cut cels[POSES];
  for (int i = 0; i < POSES; i++) cels[i] = s.picture(part3Cel(POSE[i]), FEET);
  const int32_t dance = part3Step(s, cels, DANCE_STEP, nullptr);

  for (const Scene& sc : SCENES) {
    const int32_t sprite = sc.sign ? part3Step(s, cels, HOLD_STEP, sc.sign) : dance;
    kit::Track& t = s.spriteTrack(kit::MAIN, sprite);
    const int32_t from = sc.fromBar * BAR, to = std::min(sc.toBar * BAR, FRAMES);
    for (int32_t f = from; f < to; f += DRAWING / 3) {
      float x = HOME_X, y = FLOOR_Y;
      // Hops in on the beat at the start, out again over the last half bar.
      float travel = -1;
      if (f < HOP_IN) travel = 1 - float(f) / float(HOP_IN);
      if (f >= FRAMES - HOP_OUT) travel = float(f - (FRAMES - HOP_OUT)) / float(HOP_OUT);
      if (travel >= 0) {
        x = HOME_X + (OFF_X - HOME_X) * travel;
        const float inBeat = float(f % BEAT) / float(BEAT);
        y -= HOP_PIXELS * 4 * inBeat * (1 - inBeat);
      }
      t.move(f, {.x = x * kit::PIXEL, .y = y * kit::PIXEL});
    }
    if (to < FRAMES) t.hide(to);
  }
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  kit::Generator out(argc, argv, PROGRAM);
  if (!out.ok()) return out.status();
  kit::Stage papa = part3Papa();
  out.write(papa);
  return out.status();
}
