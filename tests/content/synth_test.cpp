// The synthesizer's parts against the mathematics they implement: Fourier
// series of the waveforms, the analogue filter responses, exact envelope
// lengths, the limiter's ceiling.
#include <gtest/gtest.h>
#include <math.h>

#include <vector>

#include "synth/synth.h"

namespace {

const double PI = 3.14159265358979323846;

// The amplitude of the component at `hz` in a whole number of its cycles:
// one bin of the DFT, no window needed.
double amplitudeAt(const std::vector<float>& x, double hz) {
  double re = 0.0, im = 0.0;
  for (size_t n = 0; n < x.size(); n++) {
    double a = 2.0 * PI * hz * double(n) / SYNTH_RATE;
    re += x[n] * cos(a);
    im += x[n] * sin(a);
  }
  return 2.0 * sqrt(re * re + im * im) / double(x.size());
}

double meanSquare(const std::vector<float>& x) {
  double sum = 0.0;
  for (float v : x) sum += double(v) * v;
  return sum / double(x.size());
}

std::vector<float> oscillate(wavet wave, double hz, long frames, float width = 0.5f) {
  synthWavetablesInit();
  oscillatort osc;
  synthOscStart(&osc, wave, hz, 0.0);
  synthOscSetWidth(&osc, width);
  std::vector<float> out(frames);
  for (float& v : out) v = synthOscNext(&osc);
  return out;
}

TEST(Oscillators, FundamentalHasTheFourierSeriesAmplitudeAtExactlyTheFrequency) {
  // One second holds a whole number of cycles: the DFT bin at the note holds
  // the fundamental alone. A pitch off by 1 Hz would leave almost nothing in
  // it. Expected amplitudes: saw 2/pi, square 4/pi, triangle 8/pi^2, a pulse
  // of width w (levels 2w and 2w-2) 4 sin(pi w)/pi.
  struct {
    const char* name;
    wavet wave;
    double hz;
    float width;
    double amplitude;
  } cases[] = {
      {"sine 440", WAVE_SINE, 440.0, 0.5f, 1.0},
      {"saw 55", WAVE_SAW, 55.0, 0.5f, 2.0 / PI},
      {"saw 1000", WAVE_SAW, 1000.0, 0.5f, 2.0 / PI},
      {"square 220", WAVE_SQUARE, 220.0, 0.5f, 4.0 / PI},
      {"triangle 3000", WAVE_TRIANGLE, 3000.0, 0.5f, 8.0 / (PI * PI)},
      {"pulse 25% 330", WAVE_PULSE, 330.0, 0.25f, 4.0 * sin(PI * 0.25) / PI},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    std::vector<float> x = oscillate(k.wave, k.hz, SYNTH_RATE, k.width);
    EXPECT_NEAR(k.amplitude, amplitudeAt(x, k.hz), 0.005 * k.amplitude);
    EXPECT_LT(amplitudeAt(x, k.hz + 1.0), 0.01 * k.amplitude);
  }
}

TEST(Oscillators, HighNotesCarryNoAliasedEnergy) {
  // Everything a band-limited oscillator puts out lies on harmonics of its
  // note below the Nyquist frequency. The energy left after taking those
  // away is what folded back: a naive saw at these pitches leaves -10 to
  // -20 dB, ours must leave less than -60 dB.
  struct {
    const char* name;
    wavet wave;
    double hz;
  } cases[] = {
      {"saw 1760", WAVE_SAW, 1760.0}, {"saw 4186", WAVE_SAW, 4186.0}, {"square 3001", WAVE_SQUARE, 3001.0},
      {"pulse 2637", WAVE_PULSE, 2637.0}, {"saw 9000", WAVE_SAW, 9000.0},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    std::vector<float> x = oscillate(k.wave, k.hz, SYNTH_RATE, 0.3f);
    double total = meanSquare(x), harmonics = 0.0;
    for (double f = k.hz; f < SYNTH_RATE / 2.0; f += k.hz) harmonics += pow(amplitudeAt(x, f), 2) / 2.0;
    double aliased = fmax(total - harmonics, 1e-30);
    EXPECT_LT(10.0 * log10(aliased / total), -60.0);
  }
}

TEST(Oscillators, SawsKeepTheirHarmonicsUpToNineteenKilohertz) {
  // Band-limiting must not dull the sound: a saw keeps its harmonics up to
  // at least 19 kHz at any pitch (this one sits just below a table's top).
  double hz = 997.0;
  std::vector<float> x = oscillate(WAVE_SAW, hz, SYNTH_RATE);
  int top = 0;
  for (int k = 1; k * hz < SYNTH_RATE / 2.0; k++)
    if (amplitudeAt(x, k * hz) > 1e-4) top = k;
  EXPECT_GE(top * hz, 19000.0);  // the bright part of the spectrum is there
  EXPECT_LE(top * hz, 22050.0);
}

// ---- Envelopes ------------------------------------------------------------------

TEST(Envelopes, SegmentsLastExactlyTheirTimesAndEndAtZero) {
  struct {
    const char* name;
    adsrt shape;
    long gate;  // samples before the release
  } cases[] = {
      {"pad", {0.5f, 1.0f, 0.6f, 1.2f}, 100000},
      {"pluck, gate during decay", {0.002f, 0.3f, 0.2f, 0.15f}, 2000},
      {"release during the attack", {0.1f, 0.1f, 0.5f, 0.05f}, 1000},
      {"no decay", {0.01f, 0.0f, 1.0f, 0.02f}, 5000},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    const long attack = lround(k.shape.attack * SYNTH_RATE), decay = lround(k.shape.decay * SYNTH_RATE),
               release = lround(k.shape.release * SYNTH_RATE);
    envelopet env;
    synthEnvStart(&env, &k.shape);
    std::vector<float> level;
    for (long n = 0; n < k.gate; n++) level.push_back(synthEnvNext(&env));
    float atGate = level.back();
    synthEnvRelease(&env);
    long released = 0;
    while (!synthEnvDone(&env)) level.push_back(synthEnvNext(&env)), released++;

    EXPECT_GT(level[0], 0.0f);
    if (k.gate > attack) {
      EXPECT_FLOAT_EQ(1.0f, level[attack - 1]);  // the peak on the attack's last sample
      EXPECT_LT(level[attack - 2], 1.0f);
    }
    if (k.gate > attack + decay) {
      EXPECT_FLOAT_EQ(k.shape.sustain, level[attack + decay - 1]);
      if (decay > 0) {
        EXPECT_GT(level[attack + decay - 2], k.shape.sustain);
      }
    }
    EXPECT_EQ(release, released);
    EXPECT_EQ(0.0f, level.back());
    EXPECT_LT(level[k.gate], atGate);  // the release starts where the gate closed
    // Nowhere a step larger than the attack's slope or the first step of the
    // decay or the release (an exponential of time constant a fifth of it).
    float largest = 0.0f;
    for (size_t n = 1; n < level.size(); n++) largest = fmaxf(largest, fabsf(level[n] - level[n - 1]));
    float bound = fmaxf(1.0f / attack, 5.0f * atGate / release);
    if (decay > 0) bound = fmaxf(bound, 5.0f * (1.0f - k.shape.sustain) / decay);
    EXPECT_LE(largest, bound * 1.01f);
  }
}

// ---- Filters ---------------------------------------------------------------------

// Gain in dB of the filter on a steady sine.
double filterGainDb(filterModet mode, float cutoff, float q, double hz) {
  svft f{};
  synthFilterSet(&f, mode, cutoff, q);
  double in = 0.0, out = 0.0;
  for (long n = 0; n < 2 * SYNTH_RATE; n++) {
    float x = float(sin(2.0 * PI * hz * n / SYNTH_RATE));
    float y = synthFilterNext(&f, x);
    if (n >= SYNTH_RATE) in += double(x) * x, out += double(y) * y;  // after settling
  }
  return 10.0 * log10(out / in);
}

TEST(Filters, ResponseFollowsTheAnalogueTwoPoleFilters) {
  // |H| of the analogue prototypes, x = f / fc:
  //   low-pass 1 / D, high-pass x^2 / D, band-pass (x / Q) / D,
  //   D = sqrt((1 - x^2)^2 + (x / Q)^2),
  // at the frequency the bilinear transform maps f to (exact at fc):
  //   x = tan(pi f / rate) / tan(pi fc / rate).
  struct {
    filterModet mode;
    float cutoff, q;
    double hz;
  } cases[] = {
      {FILTER_LOWPASS, 1000.0f, 0.7071f, 1000.0},  // -3 dB at the cut-off
      {FILTER_LOWPASS, 1000.0f, 0.7071f, 250.0},   // flat below
      {FILTER_LOWPASS, 1000.0f, 0.7071f, 4000.0},  // 12 dB per octave
      {FILTER_LOWPASS, 500.0f, 4.0f, 500.0},       // the resonant peak: +12 dB
      {FILTER_HIGHPASS, 200.0f, 0.7071f, 100.0},
      {FILTER_HIGHPASS, 200.0f, 0.7071f, 800.0},
      {FILTER_BANDPASS, 2000.0f, 2.0f, 2000.0},  // unity at the centre
      {FILTER_BANDPASS, 2000.0f, 2.0f, 1000.0},
      {FILTER_BANDPASS, 2000.0f, 2.0f, 4000.0},
  };
  for (const auto& k : cases) {
    double x = tan(PI * k.hz / SYNTH_RATE) / tan(PI * k.cutoff / SYNTH_RATE);
    double d = sqrt(pow(1.0 - x * x, 2) + pow(x / k.q, 2));
    double h = k.mode == FILTER_LOWPASS ? 1.0 / d : k.mode == FILTER_HIGHPASS ? x * x / d : (x / k.q) / d;
    SCOPED_TRACE(testing::Message() << "mode " << int(k.mode) << " cut-off " << k.cutoff << " Q " << k.q << " at "
                                    << k.hz << " Hz");
    EXPECT_NEAR(20.0 * log10(h), filterGainDb(k.mode, k.cutoff, k.q, k.hz), 0.1);
  }
}

TEST(Filters, StayStableWhileTheCutoffSweepsFast) {
  // A resonant low-pass swept over its whole range every 10 ms on white
  // noise: the output stays bounded.
  svft f{};
  noiset noise;
  synthNoiseSeed(&noise, 5);
  float largest = 0.0f;
  for (long n = 0; n < SYNTH_RATE; n++) {
    if (n % 32 == 0) synthFilterSet(&f, FILTER_LOWPASS, 20.0f * powf(1000.0f, 0.5f + 0.5f * sinf(n * 0.0014f)), 8.0f);
    largest = fmaxf(largest, fabsf(synthFilterNext(&f, synthNoiseNext(&noise))));
  }
  EXPECT_LT(largest, 20.0f);
  EXPECT_TRUE(std::isfinite(largest));
}

// ---- Limiter ---------------------------------------------------------------------

TEST(Limiter, NeverPassesTheCeilingAndLeavesQuietSoundAlone) {
  const limiterSettingst settings = {0.8f, 0.005f, 0.1f};
  const long frames = 3 * SYNTH_RATE;
  noiset noise;
  synthNoiseSeed(&noise, 99);
  // Loud noise bursts, a sine that swells far past the ceiling, single
  // spikes, one in the very first samples; on either side.
  std::vector<float> loud(frames);
  for (long n = 0; n < frames; n++) {
    float burst = (n / 3000) % 3 == 0 ? 3.0f * synthNoiseNext(&noise) : 0.1f * synthNoiseNext(&noise);
    float swell = float(n) / frames * 2.5f * sinf(float(n) * 0.05f);
    loud[n] = burst + swell + (n % 10007 == 3 ? 8.0f : 0.0f);
  }
  for (int side = 0; side < 2; side++) {
    SCOPED_TRACE(side ? "loud on the right" : "loud on the left");
    // The other side is a steady 0.5: what becomes of it is the gain itself.
    std::vector<float> probe(frames, 0.5f), sound = loud;
    float* left = side ? probe.data() : sound.data();
    float* right = side ? sound.data() : probe.data();
    limiterReportt report = synthLimit(left, right, frames, &settings);
    float peak = 0.0f, steepest = 0.0f;
    for (long n = 0; n < frames; n++) {
      peak = fmaxf(peak, fmaxf(fabsf(left[n]), fabsf(right[n])));
      if (n > 0) steepest = fmaxf(steepest, fabsf(probe[n] - probe[n - 1]) / 0.5f);
    }
    EXPECT_LE(peak, settings.ceiling);
    EXPECT_LT(report.lowest, 0.1f);
    // The gain moves at most by its whole range over the look-ahead: no step.
    EXPECT_LE(steepest, 1.0f / (settings.lookahead * SYNTH_RATE) * 1.01f);
  }

  std::vector<float> quiet(frames), quietR(frames);
  for (long n = 0; n < frames; n++) quiet[n] = quietR[n] = 0.7f * sinf(float(n) * 0.01f);
  std::vector<float> copy = quiet;
  limiterReportt report = synthLimit(quiet.data(), quietR.data(), frames, &settings);
  EXPECT_EQ(copy, quiet);
  EXPECT_EQ(1.0f, report.lowest);
}

// ---- Effects --------------------------------------------------------------------

TEST(SynthEffects, ReverbTailFallsBySixtyDecibelsInItsDecayTime) {
  // An impulse through the reverb: the tail's level, in 50 ms windows,
  // falls in a straight line (dB against time) whose slope gives the decay
  // time to -60 dB; and the two sides differ (a wide image).
  for (float decay : {1.0f, 3.0f}) {
    SCOPED_TRACE(decay);
    const reverbSettingst settings = {decay, 1.0f, 0.0f, 20000.0f, 20.0f};
    reverbt reverb;
    synthReverbInit(&reverb, &settings);
    const long frames = long(decay * SYNTH_RATE);
    std::vector<float> in(frames, 0.0f), left(frames, 0.0f), right(frames, 0.0f);
    in[0] = 1.0f;
    synthReverbProcess(&reverb, in.data(), in.data(), left.data(), right.data(), int(frames));
    // Least squares over the windows from 0.2 s to the end.
    const long window = SYNTH_RATE / 20;
    double st = 0, sl = 0, stt = 0, stl = 0;
    int count = 0;
    for (long from = SYNTH_RATE / 5; from + window <= frames; from += window, count++) {
      double e = 0.0;
      for (long n = from; n < from + window; n++) e += double(left[n]) * left[n] + double(right[n]) * right[n];
      double t = double(from) / SYNTH_RATE, l = 10.0 * log10(e / window);
      st += t, sl += l, stt += t * t, stl += t * l;
    }
    double slope = (count * stl - st * sl) / (count * stt - st * st);  // dB per second
    EXPECT_NEAR(decay, -60.0 / slope, 0.15 * decay);
    double difference = 0.0;
    for (long n = 0; n < frames; n++) difference += fabs(double(left[n]) - right[n]);
    EXPECT_GT(difference, 0.1);
  }
}

TEST(SynthEffects, DelayRepeatsAlternateSidesAtTheirTime) {
  const delaySettingst settings = {0.25f, 0.5f, 20.0f, 20000.0f};
  delayt delay;
  synthDelayInit(&delay, &settings);
  const long frames = SYNTH_RATE;
  std::vector<float> in(frames, 0.0f), left(frames, 0.0f), right(frames, 0.0f);
  for (int i = 0; i < 200; i++) in[i] = sinf(float(i) * 0.3f);  // a short blip
  synthDelayProcess(&delay, in.data(), in.data(), left.data(), right.data(), int(frames));
  auto peak = [](const std::vector<float>& x, long from) {
    float p = 0.0f;
    for (long n = from; n < from + 400; n++) p = fmaxf(p, fabsf(x[n]));
    return p;
  };
  const long step = lround(0.25 * SYNTH_RATE);
  EXPECT_GT(peak(left, step), 0.5f);   // first repeat: left
  EXPECT_LT(peak(right, step), 1e-6f);
  EXPECT_GT(peak(right, 2 * step), 0.2f);  // second: right, fainter
  EXPECT_LT(peak(left, 2 * step), 1e-6f);
  EXPECT_LT(peak(right, 2 * step), peak(left, step));
}

}  // namespace
