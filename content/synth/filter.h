// Resonant state-variable filters (two poles, 12 dB per octave).
//
// The trapezoidal-integrator form keeps the filter stable and free of
// zipper noise when its cut-off moves every few samples, as it does under
// envelopes and sweeps. The band-pass is scaled to unity gain at its centre.
#pragma once
#include <stdint.h>

enum filterModet : uint8_t { FILTER_OFF, FILTER_LOWPASS, FILTER_HIGHPASS, FILTER_BANDPASS };

struct svft {
  filterModet mode;
  float k;           // 1 / Q
  float a1, a2, a3;  // coefficients for the present cut-off
  float ic1, ic2;    // the two integrators' states
};

// Sets mode, cut-off (Hz, held inside 10 Hz .. 0.45 x the rate) and Q
// (0.5: no resonance, 0.707: the flattest pass band, 2 .. 10: a resonant
// peak). Keeps the filter's state, so it may be called between any samples.
void synthFilterSet(svft* f, filterModet mode, float hz, float q);
void synthFilterReset(svft* f);

inline float synthFilterNext(svft* f, float x) {
  float v3 = x - f->ic2;
  float v1 = f->a1 * f->ic1 + f->a2 * v3;
  float v2 = f->ic2 + f->a2 * f->ic1 + f->a3 * v3;
  f->ic1 = 2.0f * v1 - f->ic1;
  f->ic2 = 2.0f * v2 - f->ic2;
  switch (f->mode) {
    case FILTER_LOWPASS:
      return v2;
    case FILTER_HIGHPASS:
      return x - f->k * v1 - v2;
    case FILTER_BANDPASS:
      return f->k * v1;
    default:
      return x;
  }
}
