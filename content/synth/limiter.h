// The master bus limiter: a gentle look-ahead peak limiter for a whole
// rendered piece.
//
// The gain at every sample is at most ceiling / peak for every sample within
// the look-ahead after it, so no output sample ever exceeds the ceiling; the
// gain falls in a straight line over the look-ahead time before a peak
// (no step, so no click) and recovers smoothly over the release time.
#pragma once

struct limiterSettingst {
  float ceiling;    // highest output magnitude, linear (0.79 = -2 dBFS)
  float lookahead;  // seconds the gain starts falling before a peak
  float release;    // seconds for the gain to recover most of the way
};

struct limiterReportt {
  float lowest;     // the smallest gain applied (1 when nothing reached the ceiling)
  double busy;      // fraction of the frames whose gain was below 0.98 (-0.2 dB)
  double meanDb;    // mean gain in dB over those frames
};

// Limits both channels of `frames` frames in place.
limiterReportt synthLimit(float* left, float* right, long frames, const limiterSettingst* settings);
