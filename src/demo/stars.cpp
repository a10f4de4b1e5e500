// Part 1's star field: 500 stars placed from the shared random sequence at
// load time, rising at 2000 units per second of music and re-entering at
// -100 once past 1000, each drawn with the star scene's first node.
#include "demo/demo_state.h"
#include "pack/pack.h"
#include "scene3d/q9x.h"

namespace {

const float STAR_SPEED = 2000.0f;  // units per second of music, along +y
const float STAR_TOP = 1000.0f;    // a star above this re-enters ...
const float STAR_REENTRY = -100.0f;  // ... here
const float STEP = 1.0f / 60.0f;   // frame length assumed when stars are moved on without drawing

// One frame's rise of one star's height.
float demoRise(float y, float elapsed) {
  y = y + elapsed * STAR_SPEED;
  return y > STAR_TOP ? STAR_REENTRY : y;
}

// The star node: the first node of the star scene's node list; null when the
// scene has none.
nodet* demoStarNode(void) {
  if (!demo.s1Star) return nullptr;
  contentst* contents = demo.s1Star->contents;
  if (!contents || contents->numNodes < 1 || !contents->nodes) return nullptr;
  return contents->nodes[0];
}

}  // namespace

void demoMakeStarField(void) {
  // Three values per star, in order, continuing the sequence wherever the
  // pack's descrambler left it.
  for (int i = 0; i < DEMO_STARS; i++) {
    const int r1 = nextRandom(), r2 = nextRandom(), r3 = nextRandom();
    demo.starField[i][0] = float(250.0 - r1 / 32768.0 * 500.0);
    demo.starField[i][1] = float(500.0 - r2 / 32768.0 * 1000.0);
    demo.starField[i][2] = float(250.0 - r3 / 32768.0 * 500.0);
  }
  for (int i = 0; i < DEMO_STARS; i++)
    for (int k = 0; k < 3; k++) demo.starStart[i][k] = demo.starField[i][k];
}

void demoDrawStars(void) {
  // The backdrop; its end does not end the part.
  interfaces.anim2d->draw(demo.stars, interfaces.time * 25.0f);
  // The camera scene sets the view the stars are seen through.
  interfaces.loader->drawScene(demo.s1Camera);
  nodet* star = demoStarNode();
  const float elapsed = interfaces.time - demo.previousTime;
  for (int i = 0; i < DEMO_STARS; i++) {
    float* p = demo.starField[i];
    if (star) {
      interfaces.engine->identityMatrix(star->matrix);
      star->matrix[12] = p[0];
      star->matrix[13] = p[1];
      star->matrix[14] = p[2];
    }
    // The star is drawn where it stood at the start of the frame.
    p[1] = demoRise(p[1], elapsed);
    if (star) interfaces.renderer->drawObject(star, demo.s1Star);
  }
}

void demoAdvanceStars(float from, float to) {
  for (int i = 0; i < DEMO_STARS; i++)
    for (int k = 0; k < 3; k++) demo.starField[i][k] = demo.starStart[i][k];
  for (float t = from; t < to;) {
    const float next = t + STEP < to ? t + STEP : to;
    for (int i = 0; i < DEMO_STARS; i++) demo.starField[i][1] = demoRise(demo.starField[i][1], next - t);
    t = next;
  }
}
