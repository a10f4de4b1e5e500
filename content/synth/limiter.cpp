// Look-ahead limiter over a whole buffer.
//
// 1. need[n]  = the gain that brings sample n down to the ceiling (<= 1).
// 2. hold[n]  = the smallest need[] within the look-ahead window [n, n+L).
// 3. slow[n]  = hold[] with a smooth release: falls at once, rises slowly,
//               never above hold[n].
// 4. gain[n]  = the mean of slow[] over [n-L+1, n].
// Every slow[m] averaged into gain[n] has n inside m's look-ahead window,
// so slow[m] <= hold[m] <= need[n]: the mean is at most need[n].
#include "synth/limiter.h"

#include <math.h>

#include <vector>

#include "synth/rate.h"

namespace {

// The gain that keeps a sample at the ceiling, or 1.
float synthLimiterNeed(const float* left, const float* right, long n, float ceiling) {
  float peak = fmaxf(fabsf(left[n]), fabsf(right[n]));
  return peak > ceiling ? ceiling / peak : 1.0f;
}

// hold[n] = min(need[n .. n+window-1]) with a monotonic queue, in one pass
// from the end.
void synthLimiterHold(const std::vector<float>& need, int window, std::vector<float>* hold) {
  long frames = long(need.size());
  std::vector<long> queue(frames > 0 ? frames : 1);  // indices, their need[] rising from front to back
  long front = 0, back = 0;
  for (long n = frames - 1; n >= 0; n--) {
    while (back > front && need[queue[back - 1]] >= need[n]) back--;
    queue[back++] = n;
    while (queue[front] >= n + window) front++;
    (*hold)[n] = need[queue[front]];
  }
}

}  // namespace

limiterReportt synthLimit(float* left, float* right, long frames, const limiterSettingst* settings) {
  limiterReportt report = {1.0f, 0.0, 0.0};
  if (frames <= 0) return report;
  const float ceiling = settings->ceiling;
  int window = int(lround(settings->lookahead * SYNTH_RATE));
  if (window < 1) window = 1;
  std::vector<float> need(frames), hold(frames);
  for (long n = 0; n < frames; n++) need[n] = synthLimiterNeed(left, right, n, ceiling);
  synthLimiterHold(need, window, &hold);

  // Before the first sample the gain is thought to stand at the smallest
  // need[] its look-ahead window would have seen: before[k] is the value of
  // the sample L - k before the start, min(need[0 .. k - 1]).
  std::vector<float> before(window + 1, 1.0f);
  float running = 1.0f;
  for (int k = 1; k < window; k++) {
    if (k - 1 < frames) running = fminf(running, need[k - 1]);
    before[k] = running;  // for the virtual sample at -(window - k)
  }

  // Release: a one-pole rise toward hold[], clamped to it.
  const double rise = 1.0 - exp(-1.0 / (double(settings->release) * SYNTH_RATE));
  double slow = window > 1 ? before[window - 1] : 1.0;
  std::vector<float>& smooth = need;  // need[] is no longer used: reuse it
  for (long n = 0; n < frames; n++) {
    double h = hold[n];
    slow = h < slow ? h : slow + (h - slow) * rise;
    smooth[n] = float(slow);
  }

  // The mean over the trailing window [n - L + 1, n], kept as a running sum
  // in double (starting with a 1 that leaves at the first sample). `below`
  // counts the values under 1 in the window: with none, the gain is exactly
  // 1 and the sum is reset, so that no rounding lingers.
  double sum = 1.0;
  long below = 0;
  for (int k = 1; k < window; k++) sum += before[k], below += before[k] < 1.0f;
  long busy = 0;
  double busyDb = 0.0;
  for (long n = 0; n < frames; n++) {
    float entering = smooth[n];
    float leaving = n == 0 ? 1.0f : n - window >= 0 ? smooth[n - window] : before[n];
    sum += double(entering) - double(leaving);
    below += (entering < 1.0f) - (leaving < 1.0f);
    if (below == 0) sum = window;
    // A hair under the mean, so that rounding never lifts a peak past the ceiling.
    float gain = below == 0 ? 1.0f : float(sum / window * (1.0 - 1e-6));
    if (gain > 1.0f) gain = 1.0f;
    if (gain < report.lowest) report.lowest = gain;
    if (gain < 0.98f) busy++, busyDb += 20.0 * log10(gain);
    left[n] *= gain;
    right[n] *= gain;
  }
  report.busy = double(busy) / frames;
  report.meanDb = busy ? busyDb / busy : 0.0;
  return report;
}
