// Tonal voices: oscillator stacks, noise and FM through drive, filter and
// amplifier.
#include "synth/voice.h"

#include <math.h>

#include "synth/rate.h"

namespace {

// A full phase cycle is 2^32 units, so this turns an FM offset in radians into phase units.
const float FM_TO_PHASE = float(4294967296.0 / (2.0 * SYNTH_PI));  // radians to phase units

// Equal-power pan gains for a position -1 (left) .. 1 (right), 1 each at the centre.
void synthPanGains(float position, float* left, float* right) {
  // The angle runs 0 .. pi/2. At the centre, cos and sin are both sqrt(1/2), and times sqrt(2)
  // that gives 1. Hard left gives sqrt(2) on the left and 0 on the right.
  float angle = (position + 1.0f) * float(SYNTH_PI) * 0.25f;
  *left = cosf(angle) * float(M_SQRT2);
  *right = sinf(angle) * float(M_SQRT2);
}

// A number 0 .. 1 from the voice's noise generator, for start phases.
double synthVoiceRandom(voicet* v) { return 0.5 * (double(synthNoiseNext(&v->noise)) + 1.0); }

// The filter's cut-off for the present moment.
float synthVoiceCutoff(const patcht* p, const voicet* v, float brightness) {
  // Octaves are summed and the cut-off is scaled by 2^octaves. The velocity term is 0 at full
  // velocity and negative below it. Example: keyTrack 1 at key 72 adds one octave, so a 1000 Hz
  // cut-off becomes 2000 Hz.
  float octaves = p->keyTrack * float(v->key - 60) / 12.0f + p->envOctaves * v->filterEnv.level +
                  p->velocityOctaves * (v->velocity - 1.0f) + brightness;
  return p->cutoff * exp2f(octaves);
}

// Pitch and modulation, once per rendered stretch (at most a block).
void synthVoiceControl(voicet* v, const patcht* p, float brightness) {
  // Seconds since the note began. Everything here is set once per render call, so modulation moves
  // in block-sized steps.
  float t = float(v->age) / SYNTH_RATE;
  float semis = float(v->key);
  // The drop decays exponentially toward the note; the time is floored at 0.1 ms so the division
  // cannot be by zero.
  if (p->pitchDrop != 0.0f) semis += p->pitchDrop * expf(-t / fmaxf(p->pitchTime, 1e-4f));
  if (p->vibratoCents > 0.0f) {
    // Vibrato fades in linearly over 0.6 s after vibratoDelay; cents times 0.01 gives semitones.
    float fade = (t - p->vibratoDelay) / 0.6f;
    fade = fade < 0.0f ? 0.0f : fade > 1.0f ? 1.0f : fade;
    semis += fade * p->vibratoCents * 0.01f * sinf(2.0f * float(SYNTH_PI) * p->vibratoHz * t);
  }
  double hz = synthKeyHz(semis);
  for (int o = 0; o < 2; o++) {
    const oscsett* set = &p->osc[o];
    if (v->unison[o] == 0) continue;
    // Pulse width defaults to 0.5, plus PWM around it.
    float width = (set->width > 0.0f ? set->width : 0.5f) +
                  set->pwmDepth * sinf(2.0f * float(SYNTH_PI) * set->pwmHz * t);
    for (int u = 0; u < v->unison[o]; u++) {
      synthOscSetFrequency(&v->osc[o][u], hz * v->ratio[o][u]);
      if (set->wave == WAVE_PULSE) synthOscSetWidth(&v->osc[o][u], width);
    }
  }
  if (p->fmLevel > 0.0f) {
    v->fmCarrier.step = synthPhaseStep(hz);
    v->fmModulator.step = synthPhaseStep(hz * p->fmRatio);
  }
  if (p->filter != FILTER_OFF) {
    float cutoff = synthVoiceCutoff(p, v, brightness);
    synthFilterSet(&v->filterL, p->filter, cutoff, p->q);
    synthFilterSet(&v->filterR, p->filter, cutoff, p->q);
  }
}

}  // namespace

// A drum hands the whole start to synthDrumStart and sets nothing here.
void synthVoiceStart(voicet* v, const instrumentt* inst, int key, float velocity, long start, long length,
                     uint32_t seed) {
  if (inst->drum) {
    synthDrumStart(v, inst->drum, key, velocity, start, length, seed);
    return;
  }
  const patcht* p = inst->patch;
  v->active = true;
  v->key = key;
  v->velocity = velocity;
  v->start = start;
  // The gate stays open for at least one sample.
  v->gateEnd = start + (length > 0 ? length : 1);
  v->chokeAt = -1;
  v->choked = false;
  v->age = 0;
  // The noise stream depends only on the seed, so the same seed repeats the same noise and unison
  // phases.
  synthNoiseSeed(&v->noise, seed * 2654435761u + 1u);
  for (int o = 0; o < 2; o++) {
    const oscsett* set = &p->osc[o];
    v->unison[o] = 0;
    if (set->level <= 0.0f) continue;
    int n = set->unison < 1 ? 1 : set->unison > SYNTH_UNISON ? SYNTH_UNISON : set->unison;
    v->unison[o] = n;
    // Dividing by sqrt(n) keeps the power of n copies near one copy's: four copies play at half
    // level each.
    float level = set->level / sqrtf(float(n));
    for (int u = 0; u < n; u++) {
      float spot = n > 1 ? float(u) / float(n - 1) * 2.0f - 1.0f : 0.0f;  // -1 .. 1 across the stack
      // Spot runs -1 .. 1 and is halved, so the copies span `spread` cents in all. Example:
      // semitones 12 and spread 20 give 1190 to 1210 cents.
      double cents = set->semitones * 100.0 + set->cents + 0.5 * set->spread * spot;
      v->ratio[o][u] = exp2(cents / 1200.0);
      // Alternate sides so that neighbouring pitches do not sit together.
      float pan = p->stereo * spot * ((u & 1) ? -1.0f : 1.0f);
      synthPanGains(pan, &v->panL[o][u], &v->panR[o][u]);
      v->panL[o][u] *= level;
      v->panR[o][u] *= level;
      // Stacked copies take random start phases drawn from the noise generator; a single copy
      // starts at phase 0. Frequencies are set by synthVoiceControl on each render call.
      synthOscStart(&v->osc[o][u], set->wave, 440.0, n > 1 ? synthVoiceRandom(v) : 0.0);
    }
  }
  synthOscStart(&v->fmCarrier, WAVE_SINE, 440.0, 0.0);
  synthOscStart(&v->fmModulator, WAVE_SINE, 440.0, 0.0);
  synthFilterReset(&v->filterL);
  synthFilterReset(&v->filterR);
  synthEnvStart(&v->amp, &p->amp);
  synthEnvStart(&v->filterEnv, &p->filterEnv);
}

long synthVoiceEnd(const instrumentt* inst, long start, long length) {
  if (inst->drum) return start + synthDrumLength(inst->drum);
  // Gate plus release, with the release floored at SYNTH_MIN_EDGE. synthSongCheckVoices uses this
  // end to count overlapping voices.
  return start + (length > 0 ? length : 1) + synthEnvSamples(fmaxf(inst->patch->amp.release, SYNTH_MIN_EDGE));
}

void synthVoiceChokeAt(voicet* v, long at, float seconds) {
  // The earliest pending choke is kept; a request at the same sample or later is ignored.
  if (v->chokeAt >= 0 && v->chokeAt <= at) return;
  v->chokeAt = at;
  v->chokeSeconds = seconds;
}

void synthVoiceCheckChoke(voicet* v, long now) {
  // Fires only on that exact sample and only once, so it has to be checked on every sample.
  if (now != v->chokeAt || v->choked) return;
  v->choked = true;
  synthEnvRelease(&v->amp, v->chokeSeconds);
  synthEnvRelease(&v->filterEnv, v->chokeSeconds);
  synthEnvRelease(&v->noiseEnv, v->chokeSeconds);
  synthEnvRelease(&v->clickEnv, v->chokeSeconds);
}

void synthVoiceRender(voicet* v, const instrumentt* inst, long from, int frames, float brightness, float* outL,
                      float* outR) {
  if (inst->drum) {
    synthDrumRender(v, inst->drum, from, frames, outL, outR);
    return;
  }
  const patcht* p = inst->patch;
  synthVoiceControl(v, p, brightness);
  // Velocity sensitivity: with velocity 0.5 and a note velocity of 0.6, level = gain × (1 - 0.5 ×
  // 0.4) = 0.8 × gain.
  const float level = p->gain * (1.0f - p->velocity * (1.0f - v->velocity));
  // Dividing by tanh(drive) maps an input of 1 to an output of 1 whatever the drive.
  const float driveNorm = p->drive > 0.0f ? 1.0f / tanhf(p->drive) : 1.0f;
  const float fmDepth = FM_TO_PHASE;
  const float t0 = float(v->age) / SYNTH_RATE;
  // The FM index shrinks above C5, so that high notes' sidebands stay
  // below the Nyquist frequency instead of folding back.
  const float fmHigh = v->key > 72 ? exp2f(-float(v->key - 72) / 12.0f) : 1.0f;
  // The index falls exponentially from fmIndex to fmIndexSustain. It is evaluated at the block's
  // start time, so it changes once per call.
  const float fmIndex = p->fmLevel > 0.0f ? fmHigh * (p->fmIndexSustain + (p->fmIndex - p->fmIndexSustain) *
                                                                              expf(-t0 / fmaxf(p->fmIndexDecay, 1e-3f)))
                                          : 0.0f;
  const float* sine = synthWavetable(WAVE_SINE, 440.0);
  for (int i = 0; i < frames; i++) {
    // A voice that is already choked has been released by the choke, so it is not released again
    // at the gate's end.
    if (from + i == v->gateEnd && !v->choked) {
      synthEnvRelease(&v->amp);
      synthEnvRelease(&v->filterEnv);
    }
    synthVoiceCheckChoke(v, from + i);
    float l = 0.0f, r = 0.0f;
    for (int o = 0; o < 2; o++) {
      for (int u = 0; u < v->unison[o]; u++) {
        float s = synthOscNext(&v->osc[o][u]);
        l += s * v->panL[o][u];
        r += s * v->panR[o][u];
      }
    }
    if (p->noise > 0.0f) {
      float n = p->noise * synthNoiseNext(&v->noise);
      l += n;
      r += n;
    }
    if (p->fmLevel > 0.0f) {
      float m = synthOscNext(&v->fmModulator);
      // Phase modulation: the modulator times the index, in radians, is converted to phase units
      // and added to the carrier's phase; going through int64 lets negative offsets wrap.
      float c = synthTableRead(sine, v->fmCarrier.phase + uint32_t(int64_t(fmIndex * m * fmDepth)));
      v->fmCarrier.phase += v->fmCarrier.step;
      l += p->fmLevel * c;
      r += p->fmLevel * c;
    }
    if (p->drive > 0.0f) {
      l = tanhf(p->drive * l) * driveNorm;
      r = tanhf(p->drive * r) * driveNorm;
    }
    if (p->filter != FILTER_OFF) {
      l = synthFilterNext(&v->filterL, l);
      r = synthFilterNext(&v->filterR, r);
    }
    float a = synthEnvNext(&v->amp) * level;
    // Advanced on every sample even though its level is only read in synthVoiceControl.
    synthEnvNext(&v->filterEnv);
    outL[i] += l * a;
    outR[i] += r * a;
    v->age++;
    // Once the amplitude envelope is done, the voice stops and the rest of the block is left
    // untouched.
    if (synthEnvDone(&v->amp)) {
      v->active = false;
      return;
    }
  }
}
