// ADSR envelopes with exact segment lengths.
//
// The attack rises in a straight line from 0 to 1; decay and release follow
// an exponential curve that lands exactly on its target at the stated time,
// so a note is silent (exactly 0) when its release has run, and nothing
// jumps. Attack and release are at least SYNTH_MIN_EDGE seconds long: a note
// never starts or stops with a step.
#pragma once
#include <stdint.h>

const float SYNTH_MIN_EDGE = 0.001f;  // seconds

struct adsrt {
  float attack = 0;   // seconds from 0 to 1
  float decay = 0;    // seconds from 1 to the sustain level
  float sustain = 0;  // level held while the gate is open, 0 .. 1
  float release = 0;  // seconds from the level at the gate's end to 0
};

enum envStaget : uint8_t { ENV_IDLE, ENV_ATTACK, ENV_DECAY, ENV_SUSTAIN, ENV_RELEASE };

struct envelopet {
  envStaget stage;
  float level;         // the last level given out
  float from, to;      // the current segment's ends
  int32_t left;        // samples left in the segment
  int32_t length;      // samples of the segment
  double curve;        // exp(-k * t / length), for decay and release
  double curveStep;    // its factor per sample
  adsrt shape;
};

// Begins the attack from 0. The first sample given out is already above 0.
void synthEnvStart(envelopet* env, const adsrt* shape);
// Closes the gate: from the present level to 0 in the release time.
// A release shorter than `fastest` seconds is not taken (0: the patch's own).
void synthEnvRelease(envelopet* env, float fastest = 0.0f);
// The level for this sample; the envelope then moves on by one sample.
float synthEnvNext(envelopet* env);
inline bool synthEnvDone(const envelopet* env) { return env->stage == ENV_IDLE; }
// Samples a segment of that many seconds lasts (never fewer than 1).
int32_t synthEnvSamples(float seconds);
