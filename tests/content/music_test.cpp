// The soundtrack: its arrangement against the demo's timeline, clicks at
// note boundaries, and the built frozen_chikken3.ogg against the quality
// bar, the demo's own decoder, oggdec and ffmpeg.
#include <gtest/gtest.h>
#include <math.h>
#include <stdio.h>

#include <algorithm>
#include <complex>
#include <map>
#include <string>
#include <vector>

#include "music/composition.h"
#include "sound/ogg_maker.h"
#include "sound/vorbis.h"
#include "synth/synth.h"
#include "test_support.h"

namespace {

const long BAR_FRAMES = 84672;  // 1.92 s
const long STEP_FRAMES = BAR_FRAMES / 16;

std::string builtSoundtrack() { return std::string(QUELM_BUILD_DIR) + "/content/frozen_chikken3.ogg"; }
std::string musicRender() { return std::string(QUELM_BUILD_DIR) + "/content/music/music_render"; }

const songPlant& soundtrackPlan() {
  static songPlant plan;
  static bool planned = false;
  if (!planned) {
    std::string error;
    planned = synthSongPlan(musicSong(), &plan, &error);
    EXPECT_TRUE(planned) << error;
  }
  return plan;
}

bool startsBetween(const std::vector<notet>& notes, long from, long to) {
  for (const notet& n : notes)
    if (n.start >= from && n.start < to) return true;
  return false;
}

TEST(Soundtrack, SectionsFollowTheDemosTimeline) {
  const songt* song = musicSong();
  const songPlant& plan = soundtrackPlan();
  // 80 bars at 125 BPM and at most two bars of tail: 153.6 s .. 157.5 s.
  EXPECT_EQ(125.0, song->bpm);
  EXPECT_EQ(80, song->bars);
  EXPECT_GE(plan.frames, long(153.6 * 44100));
  EXPECT_LE(plan.frames, long(157.5 * 44100));
  EXPECT_EQ(BAR_FRAMES / 16.0, plan.stepFrames);
  const int timeline[] = {BAR_PART1, BAR_PART2, BAR_PART3, BAR_PART4, BAR_PART5, BAR_END};
  const int expected[] = {8, 24, 40, 52, 68, 80};
  for (int i = 0; i < 6; i++) EXPECT_EQ(expected[i], timeline[i]);

  // The intro has no drums; the kick enters on bar 8 and leaves for the
  // first half of the breakdown.
  for (int t : {TRACK_KICK, TRACK_CLAP, TRACK_SNARE, TRACK_HAT, TRACK_OPEN_HAT, TRACK_CRASH, TRACK_TOM})
    EXPECT_FALSE(startsBetween(plan.notes[t], 0, 8 * BAR_FRAMES)) << song->tracks[t].name;
  EXPECT_EQ(8 * BAR_FRAMES, plan.notes[TRACK_KICK].front().start);
  EXPECT_FALSE(startsBetween(plan.notes[TRACK_KICK], 24 * BAR_FRAMES, 32 * BAR_FRAMES));

  // The crash of the hit lands where part 1 cuts to the star field: 15.36 s
  // + 0.5 s + 10.4 s = 26.26 s, step 219 at 26.28 s.
  ASSERT_FALSE(plan.notes[TRACK_CRASH].empty());
  EXPECT_EQ(219 * STEP_FRAMES, plan.notes[TRACK_CRASH].front().start);
  EXPECT_NEAR(26.26, 219 * STEP_FRAMES / 44100.0, 0.05);

  // A crash opens parts 2, 3 and 4 and the climax; the lead sings only from part 3.
  for (int bar : {BAR_PART2, BAR_PART3, BAR_PART4, BAR_CLIMAX, BAR_PART5})
    EXPECT_TRUE(startsBetween(plan.notes[TRACK_CRASH], bar * BAR_FRAMES, bar * BAR_FRAMES + 1)) << bar;
  EXPECT_FALSE(startsBetween(plan.notes[TRACK_LEAD], 0, BAR_PART3 * BAR_FRAMES));

  // The intro's pad returns in part 5: the same chords at the same places.
  std::vector<std::pair<long, int>> intro, outro;
  for (const notet& n : plan.notes[TRACK_PAD]) {
    if (n.start < 8 * BAR_FRAMES) intro.push_back({n.start, n.key});
    if (n.start >= BAR_PART5 * BAR_FRAMES && n.start < (BAR_PART5 + 8) * BAR_FRAMES)
      outro.push_back({n.start - BAR_PART5 * BAR_FRAMES, n.key});
  }
  EXPECT_FALSE(intro.empty());
  EXPECT_EQ(intro, outro);
}

// ---- Clicks ---------------------------------------------------------------------------

// Watches every track's sound around each note's start and end: the
// largest sample-to-sample step right at the boundary must not exceed the
// largest step in the 10 ms on either side of it. A note that starts or
// stops with a jump would make its own, larger step.
struct clickWatcht {
  static const long WINDOW = 441;   // 10 ms each side
  static const long RING = 8192;    // history kept per track
  const songt* song;
  std::vector<std::vector<long>> boundaries;  // per track, sorted, unique
  std::vector<size_t> next;
  std::vector<std::vector<float>> steps;      // per track: ring of max(|dL|, |dR|)
  std::vector<float> lastL, lastR;
  long checked = 0;
  std::vector<std::string> clicks;

  void check(int t, long b) {
    auto at = [&](long n) { return steps[t][n & (RING - 1)]; };
    float step = std::max({at(b - 1), at(b), at(b + 1)});
    float around = 0.0f;
    for (long n = b - WINDOW; n <= b + WINDOW; n++)
      if (n < b - 2 || n > b + 2) around = std::max(around, at(n));
    checked++;
    // Steps below -60 dBFS are left alone: nothing can be heard of them.
    if (step > 1e-3f && step > 1.5f * around)
      clicks.push_back(std::string(song->tracks[t].name) + " at sample " + std::to_string(b) + " (bar " +
                       std::to_string(b / BAR_FRAMES) + "): step " + std::to_string(step) + ", around " +
                       std::to_string(around));
  }

  static void observe(void* user, int t, long frame, int frames, const float* left, const float* right) {
    clickWatcht* w = (clickWatcht*)user;
    for (int i = 0; i < frames; i++) {
      long n = frame + i;
      w->steps[t][n & (RING - 1)] = std::max(fabsf(left[i] - w->lastL[t]), fabsf(right[i] - w->lastR[t]));
      w->lastL[t] = left[i];
      w->lastR[t] = right[i];
    }
    long done = frame + frames;
    const std::vector<long>& list = w->boundaries[t];
    while (w->next[t] < list.size() && list[w->next[t]] + WINDOW + 2 < done) {
      long b = list[w->next[t]++];
      if (b > WINDOW + 2) w->check(t, b);
    }
  }
};

TEST(Soundtrack, NoNoteStartOrEndStepsAboveTheMusicAroundIt) {
  const songt* song = musicSong();
  const songPlant& plan = soundtrackPlan();
  clickWatcht watch;
  watch.song = song;
  watch.boundaries.resize(song->trackCount);
  for (int t = 0; t < song->trackCount; t++) {
    for (const notet& n : plan.notes[t]) {
      watch.boundaries[t].push_back(n.start);
      watch.boundaries[t].push_back(n.start + n.length);  // the gate closes
      if (song->tracks[t].instrument.patch)  // the release ends
        watch.boundaries[t].push_back(synthVoiceEnd(&song->tracks[t].instrument, n.start, n.length));
    }
    std::vector<long>& list = watch.boundaries[t];
    std::sort(list.begin(), list.end());
    list.erase(std::unique(list.begin(), list.end()), list.end());
  }
  watch.next.assign(song->trackCount, 0);
  watch.steps.assign(song->trackCount, std::vector<float>(clickWatcht::RING, 0.0f));
  watch.lastL.assign(song->trackCount, 0.0f);
  watch.lastR.assign(song->trackCount, 0.0f);
  renderHookst hooks = {clickWatcht::observe, nullptr, &watch};
  std::vector<float> left, right;
  synthSongRender(song, &plan, &left, &right, &hooks);

  EXPECT_GT(watch.checked, 5000);
  for (size_t i = 0; i < watch.clicks.size() && i < 10; i++) ADD_FAILURE() << watch.clicks[i];
  EXPECT_EQ(0u, watch.clicks.size());
}

// ---- The built file ------------------------------------------------------------------

// The soundtrack as the demo plays it: the vorbis service fed 4096 bytes at
// a time, decoded in the audio callback's order.
const std::vector<short>& demoPcm(int* channels = nullptr, long* rate = nullptr) {
  static std::vector<short> pcm;
  static int ch;
  static long hz;
  if (pcm.empty()) {
    bytest ogg = readFileBytes(builtSoundtrack());
    EXPECT_FALSE(ogg.empty()) << builtSoundtrack();
    useMemberPack(32 << 20);
    serveMember("frozen_chikken3.ogg", ogg);
    vorbis_streamt* stream = interfaces.vorbis->open("frozen_chikken3.ogg");
    EXPECT_NE(nullptr, stream);
    if (!stream) return pcm;
    ch = stream->info.channels;
    hz = stream->info.rate;
    pcm = decodeAll(stream);
    interfaces.vorbis->close(stream);
  }
  if (channels) *channels = ch;
  if (rate) *rate = hz;
  return pcm;
}

TEST(SoundtrackFile, DemoDecodesItWholeToOggdecsLengthWithinTheQualityBar) {
  int channels = 0;
  long rate = 0;
  const std::vector<short>& pcm = demoPcm(&channels, &rate);
  ASSERT_FALSE(pcm.empty());
  EXPECT_EQ(2, channels);
  EXPECT_EQ(44100, rate);
  const long frames = long(pcm.size()) / 2;
  EXPECT_GE(frames / 44100.0, 153.6);
  EXPECT_LE(frames / 44100.0, 157.5);

  // oggdec, an independent decoder, finds as many frames.
  if (system("command -v oggdec >/dev/null 2>&1") == 0) {
    scratchFolder dir("music");
    std::string raw = dir / "oggdec.raw";
    ASSERT_EQ(0, system(("oggdec -Q -R -b 16 -e 0 -s 1 -o " + raw + " " + builtSoundtrack()).c_str()));
    EXPECT_EQ(size_t(frames) * 4, readFileBytes(raw).size());
  }

  // No sample at full scale; no DC offset.
  long fullScale = 0;
  double sum[2] = {0.0, 0.0};
  for (size_t i = 0; i < pcm.size(); i++) {
    fullScale += pcm[i] >= 32767 || pcm[i] <= -32767;
    sum[i % 2] += pcm[i];
  }
  EXPECT_EQ(0, fullScale);
  for (int c = 0; c < 2; c++) EXPECT_LT(fabs(sum[c] / frames), 0.0005 * 32767) << "channel " << c;
}

TEST(SoundtrackFile, FfmpegMeasuresItsLoudnessAndTruePeakWithinTheBar) {
  if (system("command -v ffmpeg >/dev/null 2>&1") != 0) GTEST_SKIP() << "ffmpeg is not installed";
  commandResultt r =
      runCapture("ffmpeg -hide_banner -nostats -i " + builtSoundtrack() + " -af ebur128=peak=true -f null - 2>&1");
  ASSERT_EQ(0, r.status) << r.output;
  size_t summary = r.output.rfind("Summary:");
  ASSERT_NE(std::string::npos, summary) << r.output;
  double integrated = 0.0, truePeak = 0.0;
  ASSERT_EQ(1, sscanf(r.output.c_str() + r.output.find("I:", summary), "I: %lf LUFS", &integrated));
  ASSERT_EQ(1, sscanf(r.output.c_str() + r.output.find("Peak:", summary), "Peak: %lf", &truePeak));
  EXPECT_GE(integrated, -16.0);
  EXPECT_LE(integrated, -12.0);
  EXPECT_LE(truePeak, -1.0);
}

// ---- Section changes ------------------------------------------------------------------

typedef std::complex<double> complext;

void fft(std::vector<complext>& a) {
  const size_t n = a.size();
  for (size_t i = 1, j = 0; i < n; i++) {
    size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(a[i], a[j]);
  }
  for (size_t len = 2; len <= n; len <<= 1) {
    complext turn = std::polar(1.0, -2.0 * M_PI / double(len));
    for (size_t i = 0; i < n; i += len) {
      complext w = 1.0;
      for (size_t k = 0; k < len / 2; k++, w *= turn) {
        complext u = a[i + k], v = a[i + k + len / 2] * w;
        a[i + k] = u + v;
        a[i + k + len / 2] = u - v;
      }
    }
  }
}

// The power of each bar in ten octave bands from 22 Hz up (Hann windows of
// 4096 frames, half overlapping), in dB.
const int BANDS = 10;
std::vector<std::vector<double>> barSpectra(const std::vector<short>& pcm) {
  const int n = 4096;
  const long bars = long(pcm.size()) / 2 / BAR_FRAMES;
  std::vector<std::vector<double>> spectra(bars, std::vector<double>(BANDS, 1e-12));
  std::vector<complext> a(n);
  for (long bar = 0; bar < bars; bar++) {
    for (long at = bar * BAR_FRAMES; at + n <= (bar + 1) * BAR_FRAMES; at += n / 2) {
      for (int i = 0; i < n; i++)
        a[i] = (0.5 - 0.5 * cos(2.0 * M_PI * i / n)) * (pcm[2 * (at + i)] + pcm[2 * (at + i) + 1]) / 65534.0;
      fft(a);
      for (int k = 1; k < n / 2; k++) {
        int band = int(floor(log2(k * 44100.0 / n / 22.0)));
        if (band >= 0 && band < BANDS) spectra[bar][band] += std::norm(a[k]);
      }
    }
    for (double& p : spectra[bar]) p = 10.0 * log10(p);
  }
  return spectra;
}

TEST(SoundtrackFile, EverySectionChangeIsHeardOnItsBarLine) {
  // From the last bar of one section to the first of the next, the octave
  // bands move (mean of their changes in dB) at least twice as much as
  // they typically do from one bar to the next.
  std::vector<std::vector<double>> spectra = barSpectra(demoPcm());
  ASSERT_GE(spectra.size(), 80u);
  std::vector<double> change(80, 0.0);
  for (int b = 1; b < 80; b++) {
    for (int k = 0; k < BANDS; k++) change[b] += fabs(spectra[b][k] - spectra[b - 1][k]) / BANDS;
  }
  std::vector<double> sorted(change.begin() + 1, change.end());
  std::sort(sorted.begin(), sorted.end());
  const double typical = sorted[sorted.size() / 2];
  for (int b : {BAR_PART1, BAR_GROOVE, BAR_PART2, BAR_PART3, BAR_PART4, BAR_CLIMAX, BAR_PART5})
    EXPECT_GE(change[b], 2.0 * typical) << "bar " << b << ": the spectrum moves " << change[b]
                                        << " dB against a typical " << typical << " dB";
}

TEST(SoundtrackFile, TheSameSourceGivesTheSameBytes) {
  // Rendered again from the same source, the file is the built one, byte for
  // byte, and the WAV for listening holds the same length.
  scratchFolder dir("music");
  std::string wav = dir / "listen.wav";
  commandResultt r = runCapture(musicRender() + " " + dir.dir() + " --wav " + wav + " 2>&1");
  ASSERT_EQ(0, r.status) << r.output;
  bytest again = readFileBytes(dir / "frozen_chikken3.ogg");
  EXPECT_FALSE(again.empty());
  EXPECT_TRUE(again == readFileBytes(builtSoundtrack()));
  bytest listen = readFileBytes(wav);
  ASSERT_GT(listen.size(), 44u);
  EXPECT_EQ(0, memcmp(listen.data(), "RIFF", 4));
  EXPECT_EQ(demoPcm().size() * 2, listen.size() - 44);

  EXPECT_EQ(2, runStatus(musicRender() + " 2>/dev/null"));
  EXPECT_EQ(1, runStatus(musicRender() + " /nonexistent/folder 2>/dev/null"));
}

}  // namespace
