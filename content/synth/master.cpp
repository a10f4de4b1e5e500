// The master bus: rumble filter, loudness, limiter, fade-out.
#include <math.h>

#include "loudness.h"
#include "synth/filter.h"
#include "synth/rate.h"
#include "synth/song.h"

namespace {

const float MASTER_RUMBLE_HZ = 22.0f;  // below the lowest note; also removes any DC
const int MASTER_PASSES = 2;          // level and limiter rounds to land on the loudness

// Interleaves the two channels into stereo chunks of 4096 frames for the meter and returns the
// integrated loudness. When peak is given, it also receives the sample peak.
double synthMasterLoudness(const std::vector<float>& left, const std::vector<float>& right, double* peak) {
  loudnessMetert meter;
  loudnessStart(&meter, SYNTH_RATE, 2, false);
  float chunk[2 * 4096];
  for (size_t at = 0; at < left.size(); at += 4096) {
    // The last chunk may be shorter than 4096 frames.
    size_t n = left.size() - at < 4096 ? left.size() - at : 4096;
    for (size_t i = 0; i < n; i++) {
      chunk[2 * i] = left[at + i];
      chunk[2 * i + 1] = right[at + i];
    }
    loudnessAdd(&meter, chunk, long(n));
  }
  loudnesst r = loudnessResult(&meter);
  if (peak) *peak = r.samplePeak;
  return r.integrated;
}

void synthMasterRumble(std::vector<float>* left, std::vector<float>* right) {
  // Each channel has its own filter because each keeps its own integrator state; Q 0.707 gives the
  // flattest pass band.
  svft l{}, r{};
  synthFilterSet(&l, FILTER_HIGHPASS, MASTER_RUMBLE_HZ, 0.707f);
  synthFilterSet(&r, FILTER_HIGHPASS, MASTER_RUMBLE_HZ, 0.707f);
  for (size_t i = 0; i < left->size(); i++) {
    (*left)[i] = synthFilterNext(&l, (*left)[i]);
    (*right)[i] = synthFilterNext(&r, (*right)[i]);
  }
}

// A raised-cosine fade to exactly 0 over the last frames.
void synthMasterFade(const songt* song, std::vector<float>* left, std::vector<float>* right) {
  long frames = long(left->size());
  // Fade frames are fadeBars times stepsPerBar times the frames per step, capped at the whole
  // piece.
  long fade = lround(song->fadeBars * song->stepsPerBar * synthSongStepFrames(song));
  if (fade > frames) fade = frames;
  for (long i = 0; i < fade; i++) {
    long n = frames - fade + i;
    // Using i + 1 makes the last sample cos(pi), which is exactly 0. With a fade of 4 the gains
    // are 0.854, 0.5, 0.146 and 0.
    float g = 0.5f * (1.0f + cosf(float(SYNTH_PI) * float(i + 1) / float(fade)));
    (*left)[n] *= g;
    (*right)[n] *= g;
  }
}

}  // namespace

masterReportt synthSongMaster(const songt* song, std::vector<float>* left, std::vector<float>* right,
                              const limiterSettingst* limiter) {
  masterReportt report = {};
  // A null limiter falls back to the song's own settings.
  if (!limiter) limiter = &song->limiter;
  synthMasterRumble(left, right);
  report.loudnessBefore = synthMasterLoudness(*left, *right, nullptr);

  // The limiter takes a little loudness away: measure after it and correct.
  double gainDb = song->loudness - report.loudnessBefore;
  std::vector<float> outL, outR;
  // Each pass starts again from the unlimited input, so corrections do not compound. The loudness
  // still missing is added to gainDb: a target of -14 measured at -14.6 raises the next pass by
  // 0.6 dB. The report keeps the last pass.
  for (int pass = 0; pass < MASTER_PASSES; pass++) {
    float g = float(pow(10.0, gainDb / 20.0));
    outL = *left;
    outR = *right;
    for (size_t i = 0; i < outL.size(); i++) {
      outL[i] *= g;
      outR[i] *= g;
    }
    limiterReportt limited = synthLimit(outL.data(), outR.data(), long(outL.size()), limiter);
    synthMasterFade(song, &outL, &outR);
    report.gain = gainDb;
    report.limiterGain = 20.0 * log10(limited.lowest);
    report.limiterBusy = limited.busy;
    report.limiterMean = limited.meanDb;
    report.loudness = synthMasterLoudness(outL, outR, &report.peak);
    gainDb += song->loudness - report.loudness;
  }
  // Swapping hands the mastered buffers to the caller without a copy.
  left->swap(outL);
  right->swap(outR);
  return report;
}
