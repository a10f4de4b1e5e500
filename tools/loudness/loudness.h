// Loudness of a piece of sound, as broadcast meters measure it.
//
// Integrated loudness in LUFS: each channel is K-weighted (a high shelf
// that stresses the presence range and a high-pass that ignores the deep
// bass), its mean square is taken over 400 ms blocks that overlap by 300 ms,
// blocks below -70 LUFS and then blocks more than 10 LU below the mean of
// the rest are left out, and the remaining blocks are averaged. True peak is
// the largest magnitude of the signal oversampled four times, which catches
// peaks that fall between samples.
//
// Use: loudnessStart, loudnessAdd for each stretch of interleaved samples
// (any length), loudnessResult. Samples are floats with full scale at 1.
#pragma once
#include <vector>

constexpr int LOUDNESS_MAX_CHANNELS = 8;
constexpr int LOUDNESS_OVERSAMPLE = 4;   // true peak: values between samples per sample
constexpr int LOUDNESS_PHASE_TAPS = 12;  // taps of the interpolation filter per value

struct biquadt {
  double b0, b1, b2, a1, a2;
  double z1, z2;  // transposed direct form II states
};

struct loudnessMetert {
  int rate, channels;
  bool truePeakWanted;
  biquadt shelf[LOUDNESS_MAX_CHANNELS], highpass[LOUDNESS_MAX_CHANNELS];
  std::vector<double> quarters;  // summed mean-square energy of each complete 100 ms stretch
  double energy;                 // of the stretch being filled
  long filled;                   // frames in it
  long quarterIndex;             // which stretch that is
  long frames;                   // frames seen
  double samplePeak;
  double truePeak;
  float taps[LOUDNESS_OVERSAMPLE][LOUDNESS_PHASE_TAPS];
  float history[LOUDNESS_MAX_CHANNELS][LOUDNESS_PHASE_TAPS];  // newest first
};

struct loudnesst {
  double integrated;  // LUFS; -70 or lower means silence
  double samplePeak;  // linear, 1 = full scale
  double truePeak;    // linear
  long frames;
};

// False when the rate or channel count cannot be measured. Without
// truePeak, the result's truePeak is the sample peak (and comes cheaper).
bool loudnessStart(loudnessMetert* meter, int rate, int channels, bool truePeak = true);
void loudnessAdd(loudnessMetert* meter, const float* interleaved, long frames);
loudnesst loudnessResult(const loudnessMetert* meter);

// Decibels of a linear level (-inf for 0).
double loudnessDecibels(double linear);
