// State-variable filter coefficients.
#include "synth/filter.h"

#include <math.h>

#include "synth/rate.h"

// Clamps hz to 10 Hz to 0.45 times the rate and Q to at least 0.3, then derives g from tan(pi
// times hz over rate) and the a1 to a3 coefficients. The integrators are left as they are.
void synthFilterSet(svft* f, filterModet mode, float hz, float q) {
  const float lowest = 10.0f, highest = 0.45f * SYNTH_RATE;
  if (!(hz > lowest)) hz = lowest;  // also catches NaN
  if (hz > highest) hz = highest;
  if (q < 0.3f) q = 0.3f;
  f->mode = mode;
  f->k = 1.0f / q;
  float g = tanf(float(SYNTH_PI) * hz / SYNTH_RATE);
  f->a1 = 1.0f / (1.0f + g * (g + f->k));
  f->a2 = g * f->a1;
  f->a3 = g * f->a2;
}

void synthFilterReset(svft* f) { f->ic1 = f->ic2 = 0.0f; }
