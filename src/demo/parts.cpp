// The six parts: what each loads, the settings made on its data, its clock
// offset, its start and end actions, and what it draws every frame.
#include <string.h>

#include "core/errors.h"
#include "demo/demo_state.h"
#include "scene3d/q9x.h"

// The music the driver's clock opens and takes its time from; every part's time is measured
// against this stream.
const char demoSoundtrack[] = "frozen_chikken3.ogg";
const char demoTitle[] = "_vREEEK";

namespace {

// Camera name for scene loads: entries with copy flag 0 share one static-heap copy of it, and the
// others each get their own.
const char camera01[] = "Camera01";

// Part 1 cuts from the DNA scene to the star field at this part time.
const float STARS_CUT = 10.4f;
// 2D animations run at 25 frames per second of demo time.
const float ANIMATION_RATE = 25.0f;

// Converts part time in seconds to a frame at 25 per second, so 2.0 s asks for frame 50. The
// draw's result is passed on so that a step can report its leading animation's end, which ends the
// part.
int demoDrawAnimation(designt* design) { return interfaces.anim2d->draw(design, interfaces.time * ANIMATION_RATE); }

// ---- Content steps, drawn in the order given -----------------------------------

int demoStepOpening(void) {
  // Once the first frame is past, time runs timeOffset behind the part's start and is negative at
  // first. Until it passes 0, nothing draws and the part cannot end.
  if (interfaces.time > 0) return demoDrawAnimation(demo.license);
  return 0;
}

// The stars draw first, as the backdrop from the cut on. The DNA scene draws before the cut, and
// the intro animation is drawn last. At exactly 10.4, neither the stars nor the DNA are drawn.
int demoStepPart1(void) {
  if (interfaces.time > STARS_CUT) demoDrawStars();
  if (interfaces.time > 0) {
    if (interfaces.time < STARS_CUT) interfaces.loader->drawScene(demo.s1Dna);
    return demoDrawAnimation(demo.intro);
  }
  return 0;
}

// The sun goes behind the scene, and its result is dropped. Only the snowboard animation, the
// leading one in the part table, decides when the part ends.
int demoStepPart2(void) {
  demoDrawAnimation(demo.sun);
  interfaces.loader->drawScene(demo.s3Snow);
  return demoDrawAnimation(demo.snowboard);
}

int demoStepPart3(void) {
  interfaces.loader->drawScene(demo.vrek);
  return demoDrawAnimation(demo.papa);
}

// The same layering: the background animation, then the torus scene, then the leading matrix
// animation on top.
int demoStepPart4(void) {
  demoDrawAnimation(demo.matrixbg);
  interfaces.loader->drawScene(demo.s4Torus);
  return demoDrawAnimation(demo.matrix);
}

int demoStepPart5(void) { return demoDrawAnimation(demo.end); }

// ---- Start and end actions ---------------------------------------------------------

void demoStartPart1(void) { demo.previousTime = 0; }
// Parts 2 and 3 are cel animation: their 2D transforms step from key frame to
// key frame instead of gliding.
void demoInterpolationOff(void) { *demoInterpolation2D = 0; }
// The driver calls a part's end action however its loop stopped, Escape included, so later parts
// get the switch back on.
void demoInterpolationOn(void) { *demoInterpolation2D = 1; }

// ---- What each part loads ------------------------------------------------------------

constexpr demoLoadt demoAnimationEntry(const char* member, designt** slot) {
  // An animation entry fills only the design slot. A scene entry fills the scene slot, the camera,
  // the copy flag and the speed.
  return {DEMO_LOAD_ANIMATION, member, nullptr, slot, nullptr, 0, 0};
}
constexpr demoLoadt demoSceneEntry(const char* member, scenet** slot, const char* camera, int copyCamera, float speed) {
  return {DEMO_LOAD_SCENE, member, slot, nullptr, camera, copyCamera, speed};
}
// The load walk stops at the first entry of this kind, so every list must end with it.
const demoLoadt END = {DEMO_LOAD_END, nullptr, nullptr, nullptr, nullptr, 0, 0};

const demoLoadt openingLoads[] = {demoAnimationEntry("license.dzn", &demo.license), END};
const demoLoadt part1Loads[] = {
    demoSceneEntry("s1_camera.q9x", &demo.s1Camera, camera01, 1, 1.0f),
    demoSceneEntry("s1_star.q9x", &demo.s1Star, nullptr, 0, 1.0f),
    demoAnimationEntry("intro.dzn", &demo.intro),
    demoAnimationEntry("stars.dzn", &demo.stars),
    {DEMO_LOAD_STAR_FIELD, nullptr, nullptr, nullptr, nullptr, 0, 0},
    demoSceneEntry("s1_dna.q9x", &demo.s1Dna, camera01, 1, 1.0f),
    END,
};
const demoLoadt part2Loads[] = {
    demoSceneEntry("s3_snow.q9x", &demo.s3Snow, camera01, 0, 1.0f),
    demoAnimationEntry("snowboard.dzn", &demo.snowboard),
    demoAnimationEntry("sun.dzn", &demo.sun),
    END,
};
const demoLoadt part3Loads[] = {
    demoSceneEntry("vrek.q9x", &demo.vrek, camera01, 0, 1.0f),
    demoAnimationEntry("papa.dzn", &demo.papa),
    END,
};
const demoLoadt part4Loads[] = {
    demoSceneEntry("s4_torus.q9x", &demo.s4Torus, camera01, 1, 1.5f),
    demoAnimationEntry("matrix.dzn", &demo.matrix),
    demoAnimationEntry("matrixbg.dzn", &demo.matrixbg),
    END,
};
const demoLoadt part5Loads[] = {demoAnimationEntry("end.dzn", &demo.end), END};

// The scenes each part draws, and from which part time on.
const demoSceneUset part1Scenes[] = {{&demo.s1Dna, 0}, {&demo.s1Camera, STARS_CUT}, {nullptr, 0}};
// Each list ends with a null scene pointer, which is where demoSeekPart stops.
const demoSceneUset part2Scenes[] = {{&demo.s3Snow, 0}, {nullptr, 0}};
const demoSceneUset part3Scenes[] = {{&demo.vrek, 0}, {nullptr, 0}};
const demoSceneUset part4Scenes[] = {{&demo.s4Torus, 0}, {nullptr, 0}};
const demoSceneUset noScenes[] = {{nullptr, 0}};

}  // namespace

// Indexed by part number; demoRun plays the parts in this order, starting from the entry it is
// given.
const demoPartt demoParts[DEMO_PARTS] = {
    {
        .name = "opening screen",
        .loads = openingLoads,
        .timeOffset = 0.5f,
        .start = nullptr,
        .end = nullptr,
        .step = demoStepOpening,
        .leading = &demo.license,
        .scenes = noScenes,
    },
    {
        .name = "part 1",
        .loads = part1Loads,
        .timeOffset = 0.5f,
        .start = demoStartPart1,
        .end = nullptr,
        .step = demoStepPart1,
        .leading = &demo.intro,
        .scenes = part1Scenes,
    },
    {
        .name = "part 2",
        .loads = part2Loads,
        .timeOffset = 0,
        .start = demoInterpolationOff,
        .end = demoInterpolationOn,
        .step = demoStepPart2,
        .leading = &demo.snowboard,
        .scenes = part2Scenes,
    },
    {
        .name = "part 3",
        .loads = part3Loads,
        .timeOffset = 0,
        .start = demoInterpolationOff,
        .end = demoInterpolationOn,
        .step = demoStepPart3,
        .leading = &demo.papa,
        .scenes = part3Scenes,
    },
    {
        .name = "part 4",
        .loads = part4Loads,
        .timeOffset = 0,
        .start = nullptr,
        .end = nullptr,
        .step = demoStepPart4,
        .leading = &demo.matrix,
        .scenes = part4Scenes,
    },
    {
        .name = "part 5",
        .loads = part5Loads,
        .timeOffset = 0,
        .start = nullptr,
        .end = nullptr,
        .step = demoStepPart5,
        .leading = &demo.end,
        .scenes = noScenes,
    },
};

// Seconds of music a part lasts: timeOffset plus the leading animation's frames at 25 per second.
// For example, 250 frames with offset 0.5 gives 10.5. A missing or empty leading animation gives
// 0.
double demoPartLength(int part) {
  if (part < 0 || part >= DEMO_PARTS) return 0;
  const int frames = demoAnimationFrames(*demoParts[part].leading);
  if (frames <= 0) return 0;
  return double(demoParts[part].timeOffset) + double(frames) / double(ANIMATION_RATE);
}

// Sums the part lengths until the music time falls inside one; with lengths 10.5 and 20, music 12
// gives part 1 starting at 10.5. Past the end it returns DEMO_PARTS, with the start of the last
// part, not the end of all of them.
int demoPartAt(double music, double* partStart) {
  double start = 0;
  for (int part = 0; part < DEMO_PARTS; part++) {
    const double length = demoPartLength(part);
    if (music < start + length || part == DEMO_PARTS - 1) {
      if (partStart) *partStart = start;
      return music < start + length ? part : DEMO_PARTS;
    }
    start += length;
  }
  if (partStart) *partStart = start;
  return DEMO_PARTS;
}

// For part 1 at time 5, the DNA scene (from 0) gets startTime -1 and the camera scene gets 10.4.
// The stars are then replayed from the cut to 5, which is an empty loop, so they stay at their
// starting places.
void demoSeekPart(int part, float time) {
  if (part < 0 || part >= DEMO_PARTS) return;
  for (const demoSceneUset* s = demoParts[part].scenes; s->scene; s++) {
    scenet* scene = *s->scene;
    // A scene whose first draw lies ahead starts its clock there, as usual.
    if (scene) scene->startTime = time > s->from ? s->from : -1.0f;
  }
  // Part 1 is recognised by its step function, because only it has a star field to move on.
  if (demoParts[part].step == demoStepPart1) demoAdvanceStars(STARS_CUT, time);
}
