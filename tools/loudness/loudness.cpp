// K-weighted gated loudness and oversampled true peak.
#include "loudness.h"

#include <math.h>

namespace {

const double LOUDNESS_PI = 3.14159265358979323846;
const double LOUDNESS_OFFSET = -0.691;  // LUFS of a K-weighted full-scale square sum of 1
const double LOUDNESS_ABSOLUTE_GATE = -70.0;
const double LOUDNESS_RELATIVE_GATE = -10.0;

// The K-weighting filters for any rate, from their analogue prototypes: a
// +4 dB high shelf around 1.7 kHz and a second-order high-pass at 38 Hz.
void loudnessShelf(biquadt* f, int rate) {
  const double f0 = 1681.974450955533, gain = 3.999843853973347, q = 0.7071752369554196;
  double k = tan(LOUDNESS_PI * f0 / rate);
  double vh = pow(10.0, gain / 20.0), vb = pow(vh, 0.4996667741545416);
  double a0 = 1.0 + k / q + k * k;
  *f = {(vh + vb * k / q + k * k) / a0, 2.0 * (k * k - vh) / a0, (vh - vb * k / q + k * k) / a0,
        2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0, 0.0, 0.0};
}

void loudnessHighpass(biquadt* f, int rate) {
  const double f0 = 38.13547087602444, q = 0.5003270373238773;
  double k = tan(LOUDNESS_PI * f0 / rate);
  double a0 = 1.0 + k / q + k * k;
  *f = {1.0, -2.0, 1.0, 2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0, 0.0, 0.0};
}

double loudnessBiquad(biquadt* f, double x) {
  double y = f->b0 * x + f->z1;
  f->z1 = f->b1 * x - f->a1 * y + f->z2;
  f->z2 = f->b2 * x - f->a2 * y;
  return y;
}

// The interpolation filter for the true peak: a Kaiser-windowed sinc that
// passes everything below the original Nyquist frequency, split into one
// set of taps per output phase.
double loudnessBessel0(double x) {
  double sum = 1.0, term = 1.0;
  for (int k = 1; k < 30; k++) {
    term *= (x / (2.0 * k)) * (x / (2.0 * k));
    sum += term;
  }
  return sum;
}

void loudnessDesignTaps(loudnessMetert* m) {
  const int n = LOUDNESS_OVERSAMPLE * LOUDNESS_PHASE_TAPS;
  const double beta = 6.0, centre = (n - 1) / 2.0;
  for (int i = 0; i < n; i++) {
    double x = (i - centre) / LOUDNESS_OVERSAMPLE;
    double sinc = x == 0.0 ? 1.0 : sin(LOUDNESS_PI * x) / (LOUDNESS_PI * x);
    double r = (i - centre) / centre;
    double window = loudnessBessel0(beta * sqrt(fmax(0.0, 1.0 - r * r))) / loudnessBessel0(beta);
    m->taps[i % LOUDNESS_OVERSAMPLE][i / LOUDNESS_OVERSAMPLE] = float(sinc * window);
  }
}

// The four oversampled values around the newest sample of one channel.
void loudnessTruePeak(loudnessMetert* m, int c, float x) {
  float* h = m->history[c];
  for (int k = LOUDNESS_PHASE_TAPS - 1; k > 0; k--) h[k] = h[k - 1];
  h[0] = x;
  for (int p = 0; p < LOUDNESS_OVERSAMPLE; p++) {
    float y = 0.0f;
    for (int k = 0; k < LOUDNESS_PHASE_TAPS; k++) y += m->taps[p][k] * h[k];
    double a = fabs(double(y));
    if (a > m->truePeak) m->truePeak = a;
  }
}

// Frames in the 100 ms stretch number `index` (stretches split the second
// into tenths exactly, whatever the rate).
long loudnessQuarterFrames(int rate, long index) { return (index + 1) * rate / 10 - index * rate / 10; }

}  // namespace

bool loudnessStart(loudnessMetert* m, int rate, int channels, bool truePeak) {
  if (rate < 8000 || rate > 384000 || channels < 1 || channels > LOUDNESS_MAX_CHANNELS) return false;
  m->truePeakWanted = truePeak;
  m->rate = rate;
  m->channels = channels;
  for (int c = 0; c < channels; c++) {
    loudnessShelf(&m->shelf[c], rate);
    loudnessHighpass(&m->highpass[c], rate);
    for (float& h : m->history[c]) h = 0.0f;
  }
  m->quarters.clear();
  m->energy = 0.0;
  m->filled = 0;
  m->quarterIndex = 0;
  m->frames = 0;
  m->samplePeak = 0.0;
  m->truePeak = 0.0;
  loudnessDesignTaps(m);
  return true;
}

void loudnessAdd(loudnessMetert* m, const float* x, long frames) {
  long quarter = loudnessQuarterFrames(m->rate, m->quarterIndex);
  for (long j = 0; j < frames; j++) {
    for (int c = 0; c < m->channels; c++) {
      float s = x[j * m->channels + c];
      double a = fabs(double(s));
      if (a > m->samplePeak) m->samplePeak = a;
      if (a > m->truePeak) m->truePeak = a;
      if (m->truePeakWanted) loudnessTruePeak(m, c, s);
      double k = loudnessBiquad(&m->highpass[c], loudnessBiquad(&m->shelf[c], s));
      m->energy += k * k;  // every channel weighs 1 (left, right, centre)
    }
    if (++m->filled == quarter) {
      m->quarters.push_back(m->energy / double(quarter));
      m->energy = 0.0;
      m->filled = 0;
      quarter = loudnessQuarterFrames(m->rate, ++m->quarterIndex);
    }
  }
  m->frames += frames;
}

loudnesst loudnessResult(const loudnessMetert* m) {
  loudnesst r = {LOUDNESS_ABSOLUTE_GATE - 50.0, m->samplePeak, m->truePeak, m->frames};
  // Blocks of four stretches, one stretch apart.
  std::vector<double> blocks;
  for (size_t i = 0; i + 4 <= m->quarters.size(); i++)
    blocks.push_back(0.25 * (m->quarters[i] + m->quarters[i + 1] + m->quarters[i + 2] + m->quarters[i + 3]));
  auto lufs = [](double energy) { return energy > 0.0 ? LOUDNESS_OFFSET + 10.0 * log10(energy) : -1e9; };
  double sum = 0.0;
  long count = 0;
  for (double b : blocks)
    if (lufs(b) > LOUDNESS_ABSOLUTE_GATE) sum += b, count++;
  if (count == 0) return r;
  double gate = lufs(sum / count) + LOUDNESS_RELATIVE_GATE;
  sum = 0.0;
  count = 0;
  for (double b : blocks)
    if (lufs(b) > LOUDNESS_ABSOLUTE_GATE && lufs(b) > gate) sum += b, count++;
  if (count > 0) r.integrated = lufs(sum / count);
  return r;
}

double loudnessDecibels(double linear) { return linear > 0.0 ? 20.0 * log10(linear) : -INFINITY; }
