// The time helpers: interval predicates on the demo time, the space-bar
// marker writer, and the loading screen's frame step.
#include <math.h>

#include "core/format.h"
#include "demo/demo_state.h"
#include "platform/keys.h"
#include "platform/platform.h"

// Every comparison is made in double precision: the bounds are formed
// without rounding to single precision first.
int inInterval(float start, float length) {
  const double t = interfaces.time;
  return double(start) < t && t < double(start) + double(length);
}

int inInterval2(float start, float end) {
  const double t = interfaces.time;
  return double(start) < t && t < double(end);
}

int inInterval3(int start, int length) {
  const double t = interfaces.time;
  const double from = double(int64_t(start) - 500);
  return from * 0.0001 < t && t < (from + double(length)) * 0.0001;
}

// time x 10000 cut towards zero; times beyond what 32 bits can count stick
// at the ends.
static int32_t demoTimelineUnits(void) {
  const double units = double(interfaces.time) * 10000.0;
  if (!(units == units)) return 0;
  if (units >= 2147483647.0) return 2147483647;
  if (units <= -2147483648.0) return INT32_MIN;
  return int32_t(units);
}

void markTimeline(void) {
  char text[1000];
  const int32_t t = demoTimelineUnits();
  if ((platKeyState(PLAT_KEY_SPACE) & PLAT_KEY_PRESSED) && !demo.marker) {
    formatText(text, sizeof text, "\t\tif(inInterval3(%d,", t);
    interfaces.log->write(text);
    demo.marker = t;
  }
  // Still held, or pressed again since: the interval goes on.
  if (platKeyState(PLAT_KEY_SPACE)) return;
  if (demo.marker) {
    formatText(text, sizeof text, "%d)){\n\n\t\t}\n", int32_t(int64_t(t) - demo.marker));
    interfaces.log->write(text);
    demo.marker = 0;
  }
}

void loadingFrame(void) {
  // Off, the step neither draws nor quits. It returns before asking about
  // Escape: the parts create textures while they play (every video frame),
  // and asking here would take the press a play loop is waiting for.
  if (demo.loadScreenOff) return;
  if (interfaces.video->quitRequested() || platKeyState(PLAT_KEY_ESCAPE)) {
    systemShutdown();
    platExit(0);
  }

  interfaces.renderer->clearColorBuffer();
  interfaces.renderer->clearDepthBuffer();
  // The loading animation runs on past its end however the player shows
  // positions beyond it; its result is not looked at.
  if (demo.loading) interfaces.anim2d->draw(demo.loading, interfaces.time * 20);
  interfaces.video->update();
  // One unit of loading time every 700 ms. The difference of the two tick
  // counts is taken modulo 2^32, so a tick counter that wraps meanwhile
  // changes nothing.
  interfaces.time = float(double(uint32_t(platTicks() - demo.loadStartTick)) * (1.0 / 700.0));
}
