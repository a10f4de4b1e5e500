// Drum voices: everything synthesized from oscillators and noise.
//
//   kick   a sine falling quickly in pitch, a short noise click, saturation
//   tom    the same, higher and longer, with a little noise
//   snare  two sine modes of the shell and band-passed noise for the wires
//   clap   band-passed noise in three quick bursts and a short tail
//   hat    six square waves at unrelated pitches (a metallic cluster),
//          band-passed high, with noise; short (closed) or long (open)
//   crash  the metal cluster higher and brighter, with more noise, long
#include <math.h>

#include "synth/rate.h"
#include "synth/voice.h"

namespace {

// Frequencies of the metal cluster, Hz at tune 1: six unrelated pitches
// whose products of mixing fill the treble densely.
const float DRUM_METAL_HZ[SYNTH_METAL_OSCS] = {205.3f, 304.4f, 369.6f, 522.7f, 540.0f, 800.0f};
const float DRUM_CLAP_GAP = 0.0105f;    // seconds between the clap's bursts
const float DRUM_CLAP_BURST = 0.0032f;  // time constant of one burst
const int DRUM_CLAP_BURSTS = 3;
const float DRUM_CLICK_HZ = 3500.0f;    // centre of the kick's click

float synthDrumPitch(const drumt* d, int key) { return d->tune * exp2f(float(key - 60) / 12.0f); }

}  // namespace

long synthDrumLength(const drumt* drum) {
  float longest = fmaxf(drum->decay, drum->noiseDecay);
  if (drum->kind == DRUM_CLAP) longest += DRUM_CLAP_GAP * DRUM_CLAP_BURSTS;
  return synthEnvSamples(SYNTH_MIN_EDGE) + synthEnvSamples(longest) + 1;
}

void synthDrumStart(voicet* v, const drumt* d, int key, float velocity, long start, long length, uint32_t seed) {
  v->active = true;
  v->key = key;
  v->velocity = velocity;
  v->start = start;
  v->gateEnd = start + (length > 0 ? length : 1);
  v->chokeAt = -1;
  v->choked = false;
  v->age = 0;
  synthNoiseSeed(&v->noise, seed * 2246822519u + 7u);
  float hz = synthDrumPitch(d, key);
  adsrt body = {SYNTH_MIN_EDGE, d->decay, 0.0f, SYNTH_MIN_EDGE};
  adsrt wires = {SYNTH_MIN_EDGE, d->noiseDecay > 0.0f ? d->noiseDecay : d->decay, 0.0f, SYNTH_MIN_EDGE};
  adsrt click = {0.0005f, 0.008f, 0.0f, SYNTH_MIN_EDGE};
  if (d->kind == DRUM_CRASH) body.attack = 0.002f;
  synthEnvStart(&v->amp, &body);
  synthEnvStart(&v->noiseEnv, &wires);
  synthEnvStart(&v->clickEnv, &click);
  synthFilterReset(&v->noiseFilter);
  synthFilterReset(&v->noiseFilter2);
  switch (d->kind) {
    case DRUM_KICK:
    case DRUM_TOM:
      synthOscStart(&v->osc[0][0], WAVE_SINE, hz * d->sweep, 0.0);
      synthFilterSet(&v->noiseFilter, FILTER_BANDPASS, d->kind == DRUM_KICK ? DRUM_CLICK_HZ : d->tone, 0.8f);
      synthFilterSet(&v->noiseFilter2, FILTER_BANDPASS, d->tone > 0.0f ? d->tone : DRUM_CLICK_HZ, 0.7f);
      break;
    case DRUM_SNARE:
      synthOscStart(&v->osc[0][0], WAVE_SINE, hz, 0.0);
      synthOscStart(&v->osc[0][1], WAVE_SINE, hz * 1.63f, 0.0);
      synthFilterSet(&v->noiseFilter, FILTER_BANDPASS, d->tone, 0.55f);
      synthFilterSet(&v->noiseFilter2, FILTER_HIGHPASS, d->tone * 0.35f, 0.7f);
      break;
    case DRUM_CLAP:
      synthFilterSet(&v->noiseFilter, FILTER_BANDPASS, d->tone, 1.4f);
      synthFilterSet(&v->noiseFilter2, FILTER_HIGHPASS, d->tone * 0.5f, 0.7f);
      break;
    case DRUM_HAT:
    case DRUM_CRASH: {
      float scale = hz / 440.0f;  // tune 440 Hz at key 60 is the cluster as listed
      for (int i = 0; i < SYNTH_METAL_OSCS; i++)
        synthOscStart(&v->metal[i], WAVE_SQUARE, DRUM_METAL_HZ[i] * scale, 0.125 * i);
      synthFilterSet(&v->noiseFilter, FILTER_BANDPASS, d->tone, d->kind == DRUM_HAT ? 0.9f : 0.6f);
      synthFilterSet(&v->noiseFilter2, FILTER_HIGHPASS, d->tone * 0.6f, 0.7f);
      break;
    }
  }
}

void synthDrumRender(voicet* v, const drumt* d, long from, int frames, float* outL, float* outR) {
  const float level = d->gain * (0.2f + 0.8f * v->velocity);
  const float driveNorm = d->drive > 0.0f ? 1.0f / tanhf(d->drive) : 1.0f;
  const float hz = synthDrumPitch(d, v->key);
  const float t = float(v->age) / SYNTH_RATE;
  if (d->kind == DRUM_KICK || d->kind == DRUM_TOM)
    synthOscSetFrequency(&v->osc[0][0], hz * (1.0f + (d->sweep - 1.0f) * expf(-t / d->sweepTime)));
  if (d->kind == DRUM_SNARE) {
    float bend = 1.0f + 0.25f * expf(-t / 0.015f);
    synthOscSetFrequency(&v->osc[0][0], hz * bend);
    synthOscSetFrequency(&v->osc[0][1], hz * 1.63f * bend);
  }
  for (int i = 0; i < frames; i++) {
    synthVoiceCheckChoke(v, from + i);
    float body = 0.0f, wires = 0.0f;
    float n = synthNoiseNext(&v->noise);
    switch (d->kind) {
      case DRUM_KICK:
      case DRUM_TOM: {
        body = synthOscNext(&v->osc[0][0]) * synthEnvNext(&v->amp);
        float click = synthFilterNext(&v->noiseFilter, n) * synthEnvNext(&v->clickEnv);
        float hiss = d->noise * synthFilterNext(&v->noiseFilter2, n) * synthEnvNext(&v->noiseEnv);
        body += d->click * click + hiss;
        break;
      }
      case DRUM_SNARE:
        body = (0.6f * synthOscNext(&v->osc[0][0]) + 0.4f * synthOscNext(&v->osc[0][1])) * synthEnvNext(&v->amp);
        wires = synthFilterNext(&v->noiseFilter2, synthFilterNext(&v->noiseFilter, n)) * synthEnvNext(&v->noiseEnv);
        body = (1.0f - d->noise) * body + d->noise * 2.0f * wires;
        break;
      case DRUM_CLAP: {
        // Three bursts, then the tail; each burst rises over the envelope's
        // shortest edge, so none starts with a step.
        float env = 0.0f, at = float(v->age) / SYNTH_RATE;
        for (int b = 0; b < DRUM_CLAP_BURSTS; b++) {
          float since = at - b * DRUM_CLAP_GAP;
          if (since >= 0.0f) env += fminf(since / SYNTH_MIN_EDGE, 1.0f) * expf(-since / DRUM_CLAP_BURST);
        }
        // The tail's envelope is held back until the bursts are over.
        float tailEnv = at >= DRUM_CLAP_BURSTS * DRUM_CLAP_GAP ? synthEnvNext(&v->amp) : 0.0f;
        float band = synthFilterNext(&v->noiseFilter2, synthFilterNext(&v->noiseFilter, n));
        body = 2.5f * band * (0.8f * env + tailEnv);
        break;
      }
      case DRUM_HAT:
      case DRUM_CRASH: {
        float metal = 0.0f;
        for (int k = 0; k < SYNTH_METAL_OSCS; k++) metal += synthOscNext(&v->metal[k]);
        float mix = (1.0f - d->noise) * metal * (1.0f / SYNTH_METAL_OSCS) + d->noise * n;
        body = 2.0f * synthFilterNext(&v->noiseFilter2, synthFilterNext(&v->noiseFilter, mix)) *
               synthEnvNext(&v->amp);
        break;
      }
    }
    if (d->drive > 0.0f) body = tanhf(d->drive * body) * driveNorm;
    body *= level;
    outL[i] += body;
    outR[i] += body;
    v->age++;
    bool bodyDone = v->amp.stage == ENV_IDLE || (v->amp.stage == ENV_SUSTAIN && v->amp.shape.sustain == 0.0f);
    bool noiseDone = v->noiseEnv.stage == ENV_IDLE || v->noiseEnv.stage == ENV_SUSTAIN ||
                     (d->kind != DRUM_KICK && d->kind != DRUM_TOM && d->kind != DRUM_SNARE);
    if (bodyDone && noiseDone && (d->kind != DRUM_CLAP || float(v->age) / SYNTH_RATE > DRUM_CLAP_BURSTS * DRUM_CLAP_GAP)) {
      v->active = false;
      return;
    }
  }
}
