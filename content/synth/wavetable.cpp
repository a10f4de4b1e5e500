// The wavetables: each waveform summed from its harmonics, once per level.
#include "synth/wavetable.h"

#include <math.h>

namespace {

const double LOWEST_TOP_HZ = 20.0;        // level 0 serves pitches up to here
const double HIGHEST_HARMONIC_HZ = 24000.0;  // folds back to 20,100 Hz at most
const int TABLE_WAVES = WAVE_PULSE;       // waveforms with tables of their own

// One extra sample per table repeats the first, for the interpolation.
float wavetables[TABLE_WAVES][WAVETABLE_LEVELS][WAVETABLE_SIZE + 1];
bool wavetablesBuilt;

// The highest pitch a level serves.
double synthWavetableTopHz(int level) { return LOWEST_TOP_HZ * pow(2.0, level / 3.0); }

// How many harmonics a table of this level may hold.
int synthWavetableHarmonics(int level) {
  int n = int(HIGHEST_HARMONIC_HZ / synthWavetableTopHz(level));
  if (n < 1) n = 1;
  if (n > WAVETABLE_SIZE / 2 - 1) n = WAVETABLE_SIZE / 2 - 1;
  return n;
}

// The sine amplitude of harmonic k of each waveform (its Fourier series).
double synthWavetableAmplitude(int wave, int k) {
  switch (wave) {
    case WAVE_SINE:
      return k == 1 ? 1.0 : 0.0;
    case WAVE_SAW:
      return -2.0 / (SYNTH_PI * k);
    case WAVE_SQUARE:
      return k % 2 ? 4.0 / (SYNTH_PI * k) : 0.0;
    case WAVE_TRIANGLE:
      return k % 2 ? 8.0 / (SYNTH_PI * SYNTH_PI * k * k) * ((k / 2) % 2 ? -1.0 : 1.0) : 0.0;
    case WAVE_GLASS: {
      static const struct {
        int harmonic;
        double amplitude;
      } partials[] = {{1, 0.62}, {2, 0.30}, {3, 0.22}, {5, 0.14}, {8, 0.09}, {12, 0.05}};
      for (const auto& p : partials)
        if (p.harmonic == k) return p.amplitude;
      return 0.0;
    }
  }
  return 0.0;
}

// Sums the harmonics from the top level down: each lower level holds the
// harmonics of the one above plus those that fit its lower pitches.
void synthWavetablesBuildWave(int wave) {
  static double sine[WAVETABLE_SIZE];
  static double sum[WAVETABLE_SIZE];
  for (int n = 0; n < WAVETABLE_SIZE; n++) {
    sine[n] = sin(2.0 * SYNTH_PI * n / WAVETABLE_SIZE);
    sum[n] = 0.0;
  }
  int done = 0;
  for (int level = WAVETABLE_LEVELS - 1; level >= 0; level--) {
    int harmonics = synthWavetableHarmonics(level);
    for (int k = done + 1; k <= harmonics; k++) {
      double a = synthWavetableAmplitude(wave, k);
      if (a == 0.0) continue;
      for (int n = 0; n < WAVETABLE_SIZE; n++) sum[n] += a * sine[(long(k) * n) & (WAVETABLE_SIZE - 1)];
    }
    done = harmonics > done ? harmonics : done;
    float* table = wavetables[wave][level];
    for (int n = 0; n < WAVETABLE_SIZE; n++) table[n] = float(sum[n]);
    table[WAVETABLE_SIZE] = table[0];
  }
}

}  // namespace

void synthWavetablesInit() {
  if (wavetablesBuilt) return;
  for (int wave = 0; wave < TABLE_WAVES; wave++) synthWavetablesBuildWave(wave);
  wavetablesBuilt = true;
}

double synthKeyHz(double key) { return 440.0 * pow(2.0, (key - 69.0) / 12.0); }

const float* synthWavetable(wavet wave, double hz) {
  int w = wave == WAVE_PULSE ? WAVE_SAW : wave;
  int level = 0;
  if (hz > LOWEST_TOP_HZ) level = int(ceil(3.0 * log2(hz / LOWEST_TOP_HZ) - 1e-9));
  if (level >= WAVETABLE_LEVELS) level = WAVETABLE_LEVELS - 1;
  return wavetables[w][level];
}

void synthOscStart(oscillatort* osc, wavet wave, double hz, double phase) {
  osc->wave = wave;
  osc->phase = uint32_t(fmod(phase, 1.0) * 4294967296.0);
  osc->width = 1u << 31;
  synthOscSetFrequency(osc, hz);
}

void synthOscSetFrequency(oscillatort* osc, double hz) {
  osc->step = synthPhaseStep(hz);
  osc->table = synthWavetable(osc->wave, hz);
}

void synthOscSetWidth(oscillatort* osc, float width) {
  if (width < 0.02f) width = 0.02f;
  if (width > 0.98f) width = 0.98f;
  osc->width = uint32_t(double(width) * 4294967296.0);
}
