// Instruments and the voices that play their notes.
//
// A tonal instrument (patcht) mixes up to two band-limited oscillators, each
// a stack of detuned unison copies spread across the stereo field, with
// noise and a two-operator FM pair; the sum goes through optional
// saturation and a resonant filter moved by its own envelope, and an ADSR
// shapes the level. A drum (drumt) is one of the synthesized kit pieces of
// drums.cpp. Every note gets a voice of its own; a voice is free again once
// its envelope has run out.
#pragma once
#include <stdint.h>

#include "synth/envelope.h"
#include "synth/filter.h"
#include "synth/noise.h"
#include "synth/wavetable.h"

constexpr int SYNTH_UNISON = 7;      // most copies of one oscillator
constexpr int SYNTH_METAL_OSCS = 6;  // oscillators of the hats' and crash's metal

struct oscsett {
  wavet wave = WAVE_SINE;
  float level = 0;      // 0: the oscillator is off
  float semitones = 0;  // offset from the note
  float cents = 0;      // fine offset
  int unison = 1;       // 1 .. SYNTH_UNISON copies
  float spread = 0;     // cents between the lowest and highest copy
  float width = 0;      // pulse width (WAVE_PULSE), 0.5 if unset
  float pwmHz = 0;      // pulse width modulation speed
  float pwmDepth = 0;   // and depth, in cycle fractions
};

struct patcht {
  oscsett osc[2] = {};
  float noise = 0;             // white noise level
  float fmLevel = 0;           // level of the FM pair (a sine carrier at the note)
  float fmRatio = 0;           // modulator frequency / note frequency
  float fmIndex = 0;           // modulation index at the note's start, radians
  float fmIndexSustain = 0;    // index it settles to
  float fmIndexDecay = 0;      // seconds for the index to fall most of the way
  adsrt amp = {};
  float velocity = 0;          // 0: level ignores velocity, 1: level follows it fully
  filterModet filter = FILTER_OFF;
  float cutoff = 0;            // Hz at key 60, envelope at 0
  float q = 0;                 // 0.5 .. 10
  float keyTrack = 0;          // 1: the cut-off follows the key fully
  float envOctaves = 0;        // octaves the filter envelope opens the cut-off
  float velocityOctaves = 0;   // octaves a full-velocity note opens it more than a silent one
  adsrt filterEnv = {};
  float drive = 0;             // saturation before the filter, 0: clean
  float pitchDrop = 0;         // semitones above the note at its start, falling away
  float pitchTime = 0;         // seconds for the fall (time constant)
  float vibratoHz = 0, vibratoCents = 0, vibratoDelay = 0;  // delay in seconds before it fades in
  float stereo = 0;            // 0: mono, 1: unison copies spread fully left and right
  float gain = 0;              // output level
};

enum drumKindt : uint8_t { DRUM_KICK, DRUM_SNARE, DRUM_CLAP, DRUM_HAT, DRUM_CRASH, DRUM_TOM };

struct drumt {
  drumKindt kind = DRUM_KICK;
  float tune = 0;        // Hz: the body's pitch (kick: where the sweep ends); hats: scales the metal
  float sweep = 0;       // kick and tom: the body starts this many times higher
  float sweepTime = 0;   // seconds (time constant) of the sweep
  float decay = 0;       // seconds of the body (hats and crash: of the whole sound)
  float noise = 0;       // level of the noise part
  float noiseDecay = 0;  // seconds of the noise part
  float tone = 0;        // Hz at the centre of the noise and metal band
  float click = 0;       // level of the kick's attack click
  float drive = 0;       // saturation, 0: clean
  float gain = 0;
};

struct voicet {
  bool active;
  int key;
  float velocity;        // 0 .. 1
  long start;            // sample the note starts at
  long gateEnd;          // sample at which its gate closes
  long chokeAt;          // sample at which another note cuts this one short
  float chokeSeconds;    // the release it then takes at most
  bool choked;
  long age;              // samples played
  envelopet amp, filterEnv, noiseEnv, clickEnv;
  oscillatort osc[2][SYNTH_UNISON];
  int unison[2];         // copies of each oscillator that play (0: off)
  float panL[2][SYNTH_UNISON], panR[2][SYNTH_UNISON];
  double ratio[2][SYNTH_UNISON];  // each copy's frequency over the note's
  oscillatort fmCarrier, fmModulator;
  oscillatort metal[SYNTH_METAL_OSCS];
  svft filterL, filterR, noiseFilter, noiseFilter2;
  noiset noise;
  float pwmPhase;
};

// Instruments: exactly one of the two is set.
struct instrumentt {
  const patcht* patch;
  const drumt* drum;
};

// Starts a voice for a note. `seed` makes its noise and unison phases.
void synthVoiceStart(voicet* v, const instrumentt* inst, int key, float velocity, long start, long length,
                     uint32_t seed);
// Adds `frames` samples from sample `from` on into out; the voice must have
// started by `from`. `brightness` shifts the cut-off, in octaves.
// Ends the voice (active = false) when its sound has run out.
void synthVoiceRender(voicet* v, const instrumentt* inst, long from, int frames, float brightness, float* outL,
                      float* outR);
// Closes the gate at sample `at`, releasing within `seconds` at most.
void synthVoiceChokeAt(voicet* v, long at, float seconds);
// The sample at which the voice will fall silent if nothing else happens.
long synthVoiceEnd(const instrumentt* inst, long start, long length);

// Releases the voice if `now` is the sample it is choked at.
void synthVoiceCheckChoke(voicet* v, long now);

// Drum voices (drums.cpp).
void synthDrumStart(voicet* v, const drumt* drum, int key, float velocity, long start, long length, uint32_t seed);
void synthDrumRender(voicet* v, const drumt* drum, long from, int frames, float* outL, float* outR);
long synthDrumLength(const drumt* drum);
