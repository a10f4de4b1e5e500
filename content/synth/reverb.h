// A stereo reverb: a feedback delay network of eight lines.
//
// The input is pre-delayed and smeared by four all-pass diffusers, then
// circulates through eight delay lines of unrelated lengths mixed by a
// Householder matrix (energy-preserving, every line feeds every other).
// Each line loses level so that the tail falls by 60 dB in `decay` seconds,
// and loses treble faster than bass through a low-pass in its loop. Two
// lines are slowly modulated so that long tails do not ring metallically.
#pragma once
#include <vector>

constexpr int REVERB_LINES = 8;      // delay lines in the network
constexpr int REVERB_DIFFUSERS = 4;  // all-passes smearing the input

struct reverbSettingst {
  float decay;     // seconds for the tail to fall by 60 dB
  float size;      // scales the line lengths, 0.5 .. 2 (1: a hall of ~45 ms lines)
  float predelay;  // seconds before the first reflections
  float damping;   // Hz of the low-pass inside the loop: lower is darker
  float lowCut;    // Hz, high-pass on the input, keeps the bass out of the tail
};

struct reverbLinet {
  std::vector<float> buffer;
  int length;       // nominal length in samples
  float gain;       // loss per pass for the decay time
  float damp;       // low-pass state
  float modDepth;   // samples of modulation
  double modPhase;  // 0 .. 1
  double modStep;
};

struct reverbt {
  reverbSettingst settings;
  reverbLinet lines[REVERB_LINES];
  std::vector<float> diffusers[REVERB_DIFFUSERS];
  int diffuserAt[REVERB_DIFFUSERS];
  std::vector<float> predelay;
  int predelayAt;
  int at;  // write position, shared by all lines (each buffer is a power of two)
  int mask;
  float dampCoef, lowCutCoef, lowCutState;
};

void synthReverbInit(reverbt* r, const reverbSettingst* settings);
// Adds the reverb of n input frames to out.
void synthReverbProcess(reverbt* r, const float* inLeft, const float* inRight, float* outLeft, float* outRight, int n);
