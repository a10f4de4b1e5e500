// Ping-pong delay: two lines that feed each other.
#include "synth/delay.h"

#include <math.h>

#include "synth/rate.h"

namespace {

// Coefficient of a one-pole low-pass at that frequency.
float synthOnePole(float hz) { return float(1.0 - exp(-2.0 * SYNTH_PI * hz / SYNTH_RATE)); }

}  // namespace

void synthDelayInit(delayt* d, const delaySettingst* settings) {
  d->settings = *settings;
  d->length = int(lround(settings->seconds * SYNTH_RATE));
  if (d->length < 1) d->length = 1;
  d->left.assign(d->length, 0.0f);
  d->right.assign(d->length, 0.0f);
  d->at = 0;
  d->lowL = d->lowR = d->highL = d->highR = 0.0f;
  d->lowCoef = synthOnePole(settings->lowCut);
  d->highCoef = synthOnePole(settings->highCut);
}

void synthDelayProcess(delayt* d, const float* inLeft, const float* inRight, float* outLeft, float* outRight, int n) {
  const float fb = d->settings.feedback;
  for (int i = 0; i < n; i++) {
    float echoL = d->left[d->at], echoR = d->right[d->at];
    outLeft[i] += echoL;
    outRight[i] += echoR;
    // Band-limit what goes round again: low-pass, then remove the lows.
    d->highL += d->highCoef * (echoL - d->highL);
    d->highR += d->highCoef * (echoR - d->highR);
    d->lowL += d->lowCoef * (d->highL - d->lowL);
    d->lowR += d->lowCoef * (d->highR - d->lowR);
    float backL = d->highL - d->lowL, backR = d->highR - d->lowR;
    d->left[d->at] = 0.5f * (inLeft[i] + inRight[i]) + fb * backR;
    d->right[d->at] = fb * backL;
    if (++d->at == d->length) d->at = 0;
  }
}
