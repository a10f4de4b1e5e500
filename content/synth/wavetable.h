// Band-limited oscillators read from wavetables.
//
// Every waveform is stored as a set of one-cycle tables, one per third of an
// octave of pitch. Each table holds only the harmonics that stay below
// 24,000 Hz at the highest pitch it serves, so nothing folds back below
// 20 kHz at 44.1 kHz: the oscillators do not alias audibly at any pitch.
// A pulse of any width is the difference of two saw readings.
//
// Call synthWavetablesInit() once before starting an oscillator.
#pragma once
#include <stdint.h>

#include "synth/rate.h"

enum wavet : uint8_t {
  WAVE_SINE,
  WAVE_SAW,       // rising ramp, -1 .. 1
  WAVE_SQUARE,    // -1 / 1, half and half
  WAVE_TRIANGLE,  // -1 .. 1
  WAVE_GLASS,     // a bright, hollow spectrum of a few harmonics (1, 2, 3, 5, 8, 12)
  WAVE_PULSE,     // -2 + 2w / 2w with a variable width w, from the saw tables
  WAVE_COUNT
};

constexpr int WAVETABLE_BITS = 12;
constexpr int WAVETABLE_SIZE = 1 << WAVETABLE_BITS;  // samples in one cycle
constexpr int WAVETABLE_LEVELS = 33;                 // thirds of an octave from 20 Hz up

struct oscillatort {
  uint32_t phase;      // position in the cycle; 2^32 is one whole cycle
  uint32_t step;       // phase advance per sample
  uint32_t width;      // pulse width as a phase distance (WAVE_PULSE)
  const float* table;  // the table that suits the current frequency
  wavet wave;
};

void synthWavetablesInit();

// Starts an oscillator at a point of its cycle (0 .. 1).
void synthOscStart(oscillatort* osc, wavet wave, double hz, double phase);
// Sets the frequency and picks the table with all harmonics that fit it.
void synthOscSetFrequency(oscillatort* osc, double hz);
// Pulse width 0.02 .. 0.98 of the cycle (WAVE_PULSE only).
void synthOscSetWidth(oscillatort* osc, float width);
// The band-limited table for a waveform at a frequency (WAVE_PULSE: the saw's).
const float* synthWavetable(wavet wave, double hz);

// One table sample at a phase, linearly interpolated.
inline float synthTableRead(const float* table, uint32_t phase) {
  uint32_t i = phase >> (32 - WAVETABLE_BITS);
  float frac = float(phase & ((1u << (32 - WAVETABLE_BITS)) - 1)) * (1.0f / float(1u << (32 - WAVETABLE_BITS)));
  return table[i] + (table[i + 1] - table[i]) * frac;
}

// The oscillator's next sample.
inline float synthOscNext(oscillatort* osc) {
  float v = synthTableRead(osc->table, osc->phase);
  if (osc->wave == WAVE_PULSE) v -= synthTableRead(osc->table, osc->phase - osc->width);
  osc->phase += osc->step;
  return v;
}
