// Feedback delay network reverb.
#include "synth/reverb.h"

#include <math.h>

#include "synth/rate.h"

namespace {

// Line lengths in samples at size 1: primes between 33 and 63 ms, so that
// no two lines share echoes.
const int REVERB_LENGTHS[REVERB_LINES] = {1447, 1601, 1811, 1949, 2137, 2371, 2539, 2797};
// The diffusers: short all-passes with prime lengths.
const int REVERB_DIFFUSER_LENGTHS[REVERB_DIFFUSERS] = {113, 199, 307, 421};
const float REVERB_DIFFUSION = 0.62f;
// Which lines each output side hears, with which sign: two orthogonal mixes
// give a wide, uncorrelated stereo image.
const float REVERB_LEFT[REVERB_LINES] = {1, -1, 1, -1, 1, -1, 1, -1};
const float REVERB_RIGHT[REVERB_LINES] = {1, 1, -1, -1, 1, 1, -1, -1};
const float REVERB_OUTPUT = 0.35f;  // keeps the wet level near the input's
const float REVERB_MOD_SAMPLES = 6.0f;

float synthReverbOnePole(float hz) { return float(1.0 - exp(-2.0 * SYNTH_PI * hz / SYNTH_RATE)); }

int synthReverbPowerOfTwo(int n) {
  int p = 1;
  while (p < n) p <<= 1;
  return p;
}

// Reads a line `delay` samples back (fractional, linear interpolation).
float synthReverbRead(const reverbt* r, const reverbLinet* line, float delay) {
  float pos = float(r->at) - delay;
  int i = int(floorf(pos));
  float frac = pos - float(i);
  float a = line->buffer[i & r->mask], b = line->buffer[(i + 1) & r->mask];
  return a + (b - a) * frac;
}

}  // namespace

void synthReverbInit(reverbt* r, const reverbSettingst* settings) {
  r->settings = *settings;
  int longest = 0;
  for (int i = 0; i < REVERB_LINES; i++) {
    reverbLinet* line = &r->lines[i];
    line->length = int(lround(REVERB_LENGTHS[i] * settings->size));
    if (line->length < 64) line->length = 64;
    if (line->length > longest) longest = line->length;
    // 60 dB in `decay` seconds: each pass through a line of this length
    // loses its share of it.
    line->gain = float(pow(10.0, -3.0 * line->length / (double(settings->decay) * SYNTH_RATE)));
    line->damp = 0.0f;
    line->modDepth = (i == 2 || i == 5) ? REVERB_MOD_SAMPLES : 0.0f;
    line->modPhase = i / double(REVERB_LINES);
    line->modStep = (i == 2 ? 0.53 : 0.71) / SYNTH_RATE;
  }
  int size = synthReverbPowerOfTwo(longest + int(REVERB_MOD_SAMPLES) + 4);
  for (reverbLinet& line : r->lines) line.buffer.assign(size, 0.0f);
  r->mask = size - 1;
  r->at = 0;
  for (int i = 0; i < REVERB_DIFFUSERS; i++) {
    r->diffusers[i].assign(REVERB_DIFFUSER_LENGTHS[i], 0.0f);
    r->diffuserAt[i] = 0;
  }
  int pre = int(lround(settings->predelay * SYNTH_RATE));
  r->predelay.assign(pre > 0 ? pre : 1, 0.0f);
  r->predelayAt = 0;
  r->dampCoef = synthReverbOnePole(settings->damping);
  r->lowCutCoef = synthReverbOnePole(settings->lowCut);
  r->lowCutState = 0.0f;
}

void synthReverbProcess(reverbt* r, const float* inLeft, const float* inRight, float* outLeft, float* outRight, int n) {
  for (int s = 0; s < n; s++) {
    // Pre-delay and the input's low cut.
    float x = r->predelay[r->predelayAt];
    r->predelay[r->predelayAt] = 0.5f * (inLeft[s] + inRight[s]);
    if (++r->predelayAt == int(r->predelay.size())) r->predelayAt = 0;
    r->lowCutState += r->lowCutCoef * (x - r->lowCutState);
    x -= r->lowCutState;

    // Diffusion: Schroeder all-passes in series.
    for (int i = 0; i < REVERB_DIFFUSERS; i++) {
      float delayed = r->diffusers[i][r->diffuserAt[i]];
      float v = x + REVERB_DIFFUSION * delayed;
      x = delayed - REVERB_DIFFUSION * v;
      r->diffusers[i][r->diffuserAt[i]] = v;
      if (++r->diffuserAt[i] == int(r->diffusers[i].size())) r->diffuserAt[i] = 0;
    }

    // The network: read, damp, mix, write back with the input.
    float y[REVERB_LINES];
    float sum = 0.0f;
    for (int i = 0; i < REVERB_LINES; i++) {
      reverbLinet* line = &r->lines[i];
      float delay = float(line->length);
      if (line->modDepth > 0.0f) {
        delay += line->modDepth * float(sin(2.0 * SYNTH_PI * line->modPhase));
        line->modPhase += line->modStep;
        if (line->modPhase >= 1.0) line->modPhase -= 1.0;
      }
      float v = synthReverbRead(r, line, delay);
      line->damp += r->dampCoef * (v - line->damp);
      y[i] = line->damp * line->gain;
      sum += y[i];
    }
    sum *= 2.0f / REVERB_LINES;
    float left = 0.0f, right = 0.0f;
    for (int i = 0; i < REVERB_LINES; i++) {
      left += REVERB_LEFT[i] * y[i];
      right += REVERB_RIGHT[i] * y[i];
      float in = (i & 1) ? -x : x;
      r->lines[i].buffer[r->at] = y[i] - sum + in;
    }
    r->at = (r->at + 1) & r->mask;
    outLeft[s] += REVERB_OUTPUT * left;
    outRight[s] += REVERB_OUTPUT * right;
  }
}
