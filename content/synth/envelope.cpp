// ADSR envelopes: a linear attack, exponential decay and release that end
// exactly on their targets.
#include "synth/envelope.h"

#include <math.h>

#include "synth/rate.h"

namespace {

// Steepness of the decay and release curves: after half the time a release
// has fallen by about 22 dB.
const double ENV_CURVE = 5.0;
// Subtracting this value from curve and dividing by 1 minus it rescales the decay so it runs from
// 1 down to exactly 0 over a segment, instead of stopping near 0.0067.
const double ENV_CURVE_END = 0.006737946999085467;  // exp(-ENV_CURVE)

// Makes left and length equal and starts curve at 1; curveStep raised to the power length is
// exp(-ENV_CURVE), so curve reaches ENV_CURVE_END on the segment's last sample.
void synthEnvSegment(envelopet* env, envStaget stage, float from, float to, float seconds) {
  env->stage = stage;
  env->from = from;
  env->to = to;
  // Because synthEnvSamples returns at least 1, the divisions by length here and in the attack
  // never see 0.
  env->length = env->left = synthEnvSamples(seconds);
  env->curve = 1.0;
  env->curveStep = exp(-ENV_CURVE / env->length);
}

}  // namespace

int32_t synthEnvSamples(float seconds) {
  // For example, 0.001 s times 44100 is 44.1, which rounds to 44 samples; 0 seconds or a negative
  // time gives 1.
  long n = lround(double(seconds) * SYNTH_RATE);
  return n < 1 ? 1 : int32_t(n);
}

void synthEnvStart(envelopet* env, const adsrt* shape) {
  env->shape = *shape;
  // Decay is not held to a minimum: a decay of 0 skips the decay stage when the attack ends.
  if (env->shape.attack < SYNTH_MIN_EDGE) env->shape.attack = SYNTH_MIN_EDGE;
  if (env->shape.release < SYNTH_MIN_EDGE) env->shape.release = SYNTH_MIN_EDGE;
  env->level = 0.0f;
  synthEnvSegment(env, ENV_ATTACK, 0.0f, 1.0f, env->shape.attack);
}

void synthEnvRelease(envelopet* env, float fastest) {
  if (env->stage == ENV_IDLE) return;
  float seconds = env->shape.release;
  // A positive fastest only shortens the release, and never below SYNTH_MIN_EDGE.
  if (fastest > 0.0f && seconds > fastest) seconds = fastest < SYNTH_MIN_EDGE ? SYNTH_MIN_EDGE : fastest;
  // A second release with 100 samples left, against a new one of 441, keeps the one already
  // running.
  if (env->stage == ENV_RELEASE && env->left <= synthEnvSamples(seconds)) return;  // already ending sooner
  // The release starts from the present level, so a release during the attack or decay does not
  // jump.
  synthEnvSegment(env, ENV_RELEASE, env->level, 0.0f, seconds);
}

float synthEnvNext(envelopet* env) {
  switch (env->stage) {
    case ENV_IDLE:
      return env->level = 0.0f;
    case ENV_SUSTAIN:
      return env->level = env->shape.sustain;
    case ENV_ATTACK:
      env->left--;
      // With length 44, the first call leaves 43 and gives 1/44; the last call is forced to
      // exactly 1.
      env->level = env->left == 0 ? 1.0f : float(double(env->length - env->left) / env->length);
      break;
    case ENV_DECAY:
    case ENV_RELEASE: {
      env->left--;
      env->curve *= env->curveStep;
      double shape = (env->curve - ENV_CURVE_END) / (1.0 - ENV_CURVE_END);
      // Shape runs from just under 1 toward 0, and the final sample is set to `to` exactly, so
      // rounding cannot leave a remainder.
      env->level = env->left == 0 ? env->to : float(env->to + (env->from - env->to) * shape);
      break;
    }
  }
  if (env->left == 0) {
    float level = env->level;
    if (env->stage == ENV_ATTACK) {
      // The decay is skipped when it has no time or the sustain level is full; in either case the
      // envelope goes straight to sustain.
      if (env->shape.decay > 0.0f && env->shape.sustain < 1.0f)
        synthEnvSegment(env, ENV_DECAY, 1.0f, env->shape.sustain, env->shape.decay);
      else
        env->stage = ENV_SUSTAIN;
    } else if (env->stage == ENV_DECAY) {
      env->stage = ENV_SUSTAIN;
    } else {
      // A finished release becomes idle, so every later call gives 0.
      env->stage = ENV_IDLE;
    }
    return level;
  }
  return env->level;
}
