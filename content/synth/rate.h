// The synthesizer's fixed sample rate and the musical time it counts in.
#pragma once

constexpr int SYNTH_RATE = 44100;  // samples per second

const double SYNTH_PI = 3.14159265358979323846;

// The phase step (2^32 per cycle) of a frequency at the sample rate.
inline unsigned synthPhaseStep(double hz) {
  double cycles = hz / SYNTH_RATE;
  cycles -= double(long(cycles));  // above the rate the phase wraps anyway
  if (cycles < 0) cycles += 1.0;
  return unsigned(cycles * 4294967296.0);
}

// MIDI key to frequency: key 69 is A4 at 440 Hz.
double synthKeyHz(double key);
