// A stereo ping-pong delay for the send bus.
//
// The input (both channels summed) enters the left line; each echo crosses
// to the other side, so repeats alternate left and right. The feedback path
// is band-limited, so repeats grow darker and thinner as they fade.
#pragma once
#include <vector>

struct delaySettingst {
  float seconds;   // time between repeats
  float feedback;  // level of each repeat against the one before, 0 .. 0.9
  float lowCut;    // Hz, high-pass in the feedback path
  float highCut;   // Hz, low-pass in the feedback path
};

struct delayt {
  delaySettingst settings;
  std::vector<float> left, right;  // the two lines
  int length;                      // samples per line
  int at;                          // write position
  float lowL, lowR, highL, highR;  // one-pole filter states
  float lowCoef, highCoef;
};

void synthDelayInit(delayt* d, const delaySettingst* settings);
// Adds the echoes of n input frames to out (stereo, interleaved L R).
void synthDelayProcess(delayt* d, const float* inLeft, const float* inRight, float* outLeft, float* outRight, int n);
