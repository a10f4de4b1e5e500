// The sequencer: pattern text, its errors, the timing of notes in samples,
// voices, choking and ducking, and that a song renders the same twice.
#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <string>
#include <vector>

#include "synth/synth.h"

namespace {

const int BAR_FRAMES = 84672;  // 1.92 s at 44,100 Hz: a bar at 125 BPM in 4/4
// 84,672 / 16 = 5,292 exactly, so every step and bar position in these tests is a whole sample
// count and needs no rounding.
const int STEP_FRAMES = BAR_FRAMES / 16;

// A single full-level sine with a 5 ms attack, no decay, full sustain and 50 ms release, so a held
// note sits at a steady level that the ducking test can measure against.
const patcht SINE = {
    .osc = {{.wave = WAVE_SINE, .level = 1.0f}},
    .amp = {0.005f, 0.0f, 1.0f, 0.05f},
    .gain = 0.5f,
};
// Noise: its very first sample is already loud, so a note's start is exact.
const patcht HISS = {
    .noise = 1.0f,
    .amp = {0.005f, 0.0f, 1.0f, 0.05f},
    .gain = 0.5f,
};
// Sets nearly every patch field at once (unison, pulse width modulation, FM, filter envelope,
// drive, pitch drop, vibrato, stereo), so the determinism test renders every one of those paths.
const patcht RICH = {
    .osc = {{.wave = WAVE_SAW, .level = 0.5f, .unison = 5, .spread = 20.0f},
            {.wave = WAVE_PULSE, .level = 0.3f, .semitones = -12.0f, .width = 0.3f, .pwmHz = 0.5f, .pwmDepth = 0.1f}},
    .noise = 0.05f,
    .fmLevel = 0.3f, .fmRatio = 3.5f, .fmIndex = 3.0f, .fmIndexSustain = 0.3f, .fmIndexDecay = 0.2f,
    .amp = {0.01f, 0.2f, 0.6f, 0.2f},
    .velocity = 0.5f,
    .filter = FILTER_LOWPASS, .cutoff = 800.0f, .q = 2.0f, .keyTrack = 0.5f, .envOctaves = 2.0f,
    .filterEnv = {0.001f, 0.2f, 0.0f, 0.1f},
    .drive = 1.5f,
    .pitchDrop = 2.0f, .pitchTime = 0.02f,
    .vibratoHz = 5.0f, .vibratoCents = 20.0f, .vibratoDelay = 0.1f,
    .stereo = 1.0f,
    .gain = 0.3f,
};
const drumt KICK = {.kind = DRUM_KICK, .tune = 48.0f, .sweep = 5.0f, .sweepTime = 0.03f, .decay = 0.4f,
                    .click = 0.3f, .drive = 1.5f, .gain = 0.8f};
const drumt SNARE = {.kind = DRUM_SNARE, .tune = 190.0f, .decay = 0.1f, .noise = 0.6f, .noiseDecay = 0.15f,
                     .tone = 4000.0f, .gain = 0.5f};
const drumt CLAP = {.kind = DRUM_CLAP, .decay = 0.15f, .noise = 1.0f, .tone = 1200.0f, .gain = 0.5f};
const drumt HAT = {.kind = DRUM_HAT, .tune = 640.0f, .decay = 0.05f, .noise = 0.3f, .tone = 10000.0f, .gain = 0.4f};
// The same kind and tune as HAT but with a 0.4 s decay instead of 0.05 s, long enough to ring on
// until a closed hat chokes it.
const drumt OPEN_HAT = {.kind = DRUM_HAT, .tune = 640.0f, .decay = 0.4f, .noise = 0.3f, .tone = 9000.0f, .gain = 0.4f};
const drumt CRASH = {.kind = DRUM_CRASH, .tune = 900.0f, .decay = 2.0f, .noise = 0.5f, .tone = 7000.0f, .gain = 0.4f};
const drumt TOM = {.kind = DRUM_TOM, .tune = 100.0f, .sweep = 1.8f, .sweepTime = 0.05f, .decay = 0.3f, .noise = 0.1f,
                   .noiseDecay = 0.05f, .tone = 2000.0f, .gain = 0.5f};

// Give exactly one of a patch or a drum; passing both is how the "two instruments" case provokes
// an error. Every field not set here stays zero, and chokedBy starts as SONG_NO_TRACK, so nothing
// chokes the track until a test sets it.
trackt track(const char* name, const patcht* patch, const drumt* drum) {
  trackt t = {};
  t.name = name;
  t.instrument = {patch, drum};
  t.chokedBy = SONG_NO_TRACK;
  return t;
}

// A song at the soundtrack's tempo with the given tracks, patterns and clips.
songt song(const std::vector<trackt>& tracks, const std::vector<patternt>& patterns, const std::vector<clipt>& clips,
           int bars) {
  // The songt keeps the vectors' data pointers, not copies, so the vectors must outlive it and
  // must not grow while it is used.
  songt s = {};
  s.bpm = 125.0;
  s.stepsPerBar = 16;
  s.bars = bars;
  // One bar of tail is why the timing test expects a 25-bar song to plan 26 bars of frames.
  s.tailBars = 1.0;
  s.fadeBars = 0.5;
  s.tracks = tracks.data();
  s.trackCount = int(tracks.size());
  s.patterns = patterns.data();
  s.patternCount = int(patterns.size());
  s.clips = clips.data();
  s.clipCount = int(clips.size());
  s.delay = {0.36f, 0.4f, 200.0f, 5000.0f};
  s.reverb = {2.0f, 1.0f, 0.01f, 6000.0f, 200.0f};
  s.delayReturn = -6.0f;
  s.reverbReturn = -6.0f;
  s.loudness = -14.0f;
  s.limiter = {0.8f, 0.005f, 0.1f};
  return s;
}

// ---- Pattern text ------------------------------------------------------------------

TEST(Patterns, NotesAndHitsBecomeStepsKeysLengthsAndVelocities) {
  // How the text becomes these values: "D3 - - F3 . A3+C4 - . |" gives D3 at step 0 held by two
  // dashes (length 3); F3 at step 3; a rest at 4; a two-note chord at 5 held once (length 2 each);
  // a rest at 7. The bar line adds no step, so there are 8 steps in all. A plain note has velocity
  // 100, '!' gives 127, '?' gives 70 and ':42' gives 42. Hits play key 60 with 'x' at 100, 'X' at
  // 127 and 'o' at 70.
  struct {
    const char* name;
    patternt pattern;
    int steps;
    std::vector<patternNotet> notes;  // step, length, key, velocity
  } cases[] = {
      {"notes, holds and a chord", {"a", PATTERN_NOTES, "D3 - - F3 . A3+C4 - . |"}, 8,
       {{0, 3, 50, 100}, {3, 1, 53, 100}, {5, 2, 57, 100}, {5, 2, 60, 100}}},
      {"sharps, flats, velocities", {"b", PATTERN_NOTES, "C#4! Bb2? E5:42 Cb4 B#3"}, 5,
       {{0, 1, 61, 127}, {1, 1, 46, 70}, {2, 1, 76, 42}, {3, 1, 59, 100}, {4, 1, 60, 100}}},
      {"hits", {"c", PATTERN_HITS, "x.X- | o..."}, 8, {{0, 1, 60, 100}, {2, 2, 60, 127}, {4, 1, 60, 70}}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    std::vector<patternNotet> notes;
    int steps = 0;
    std::string error;
    ASSERT_TRUE(synthPatternParse(&k.pattern, 4, &notes, &steps, &error)) << error;
    EXPECT_EQ(k.steps, steps);
    ASSERT_EQ(k.notes.size(), notes.size());
    for (size_t i = 0; i < notes.size(); i++) {
      EXPECT_EQ(k.notes[i].step, notes[i].step) << i;
      EXPECT_EQ(k.notes[i].length, notes[i].length) << i;
      EXPECT_EQ(k.notes[i].key, notes[i].key) << i;
      EXPECT_EQ(k.notes[i].velocity, notes[i].velocity) << i;
    }
  }
}

// Each case plans a 4-bar song from one pattern and clip, which must fail with the expected reason
// somewhere inside the error text. A clip's first three fields are the track index, the first bar
// and the bar count, as the "no such track" and "outside the song" cases show.
TEST(Patterns, MistakesInTheSongAreRefusedInWords) {
  const trackt tracks[] = {track("lead", &SINE, nullptr), track("both", &SINE, &KICK)};
  struct {
    const char* name;
    std::vector<trackt> tracks;
    patternt pattern;
    clipt clip;
    const char* reason;
  } cases[] = {
      {"no such note", {tracks[0]}, {"p", PATTERN_NOTES, "C4 H4"}, {0, 0, 1, "p"}, "pattern 'p': step 2: 'H4' is not a note"},
      {"bad velocity", {tracks[0]}, {"p", PATTERN_NOTES, "C4:200"}, {0, 0, 1, "p"}, "step 1: 'C4:200' is not a note"},
      {"hold of nothing", {tracks[0]}, {"p", PATTERN_NOTES, ". - C4"}, {0, 0, 1, "p"}, "step 2: '-' holds no note"},
      {"bar line inside a bar", {tracks[0]}, {"p", PATTERN_NOTES, "C4 . . | D4"}, {0, 0, 1, "p"},
       "the bar line after step 3 falls inside a bar of 16 steps"},
      {"no such hit", {tracks[0]}, {"p", PATTERN_HITS, "x..y"}, {0, 0, 1, "p"}, "step 4: 'y' is not a hit"},
      {"empty", {tracks[0]}, {"p", PATTERN_HITS, " | "}, {0, 0, 1, "p"}, "it has no steps"},
      {"not whole bars", {tracks[0]}, {"p", PATTERN_HITS, "x..............."  "x"}, {0, 0, 1, "p"},
       "pattern 'p' has 17 steps, not whole bars of 16"},
      {"unknown pattern", {tracks[0]}, {"p", PATTERN_HITS, "x..............."}, {0, 0, 1, "q"}, "no such pattern"},
      {"outside the song", {tracks[0]}, {"p", PATTERN_HITS, "x..............."}, {0, 3, 2, "p"},
       "lies outside the song's 4 bars"},
      {"no such track", {tracks[0]}, {"p", PATTERN_HITS, "x..............."}, {3, 0, 1, "p"}, "no such track"},
      {"out of the key range", {tracks[0]}, {"p", PATTERN_NOTES, "G9 . . . . . . . . . . . . . . ."},
       {0, 0, 1, "p", 12}, "transposed out of the key range"},
      {"two instruments", {tracks[1]}, {"p", PATTERN_HITS, "x..............."}, {0, 0, 1, "p"},
       "track 'both' needs exactly one of a patch and a drum"},
      {"too many voices", {tracks[0]}, {"p", PATTERN_NOTES, "C4+D4+E4+F4+G4+A4+B4+C5 - - - - - - - - - - - - - - -"},
       {0, 0, 4, "p"}, "track 'lead' plays more than 64 notes at once"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    std::vector<patternt> patterns = {k.pattern};
    std::vector<clipt> clips = {k.clip};
    // The last case stacks eight clips of eight notes with long releases.
    if (!strcmp(k.name, "too many voices")) clips.assign(9, k.clip);
    songt s = song(k.tracks, patterns, clips, 4);
    songPlant plan;
    std::string error;
    EXPECT_FALSE(synthSongPlan(&s, &plan, &error));
    EXPECT_NE(std::string::npos, error.find(k.reason)) << error;
  }
}

// ---- Timing ------------------------------------------------------------------------

TEST(Timing, NotesStartOnTheirExactSample) {
  // At 125 BPM a step is 5,292 samples exactly: a note on bar 24 starts at
  // sample 24 x 1.92 x 44,100 = 2,032,128, and the song is silent to there.
  const std::vector<trackt> tracks = {track("hiss", &HISS, nullptr)};
  // "cut" puts A4 on step 11, so at bar 13 it starts at step 13 x 16 + 11 = 219, sample 219 x
  // 5,292 = 1,158,948. The bar-0 case checks that a note can start on sample 0.
  const std::vector<patternt> patterns = {
      {"bar", PATTERN_NOTES, "A4 - - - . . . . . . . . . . . ."},
      {"cut", PATTERN_NOTES, ". . . . . . . . . . . A4 . . . ."},
  };
  struct {
    const char* pattern;
    int bar;
    long first;
  } cases[] = {{"bar", 24, 2032128}, {"cut", 13, 219 * STEP_FRAMES}, {"bar", 0, 0}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.bar);
    const std::vector<clipt> clips = {{0, k.bar, 1, k.pattern}};
    songt s = song(tracks, patterns, clips, 25);
    songPlant plan;
    std::string error;
    ASSERT_TRUE(synthSongPlan(&s, &plan, &error)) << error;
    ASSERT_EQ(1u, plan.notes[0].size());
    EXPECT_EQ(k.first, plan.notes[0][0].start);
    EXPECT_EQ(long(26) * BAR_FRAMES, plan.frames);  // 25 bars and a bar of tail
    std::vector<float> left, right;
    synthSongRender(&s, &plan, &left, &right, nullptr);
    // The first non-silent sample equals the planned start only because HISS is already loud on
    // its first sample and nothing else plays before it.
    long first = 0;
    while (first < long(left.size()) && left[first] == 0.0f && right[first] == 0.0f) first++;
    EXPECT_EQ(k.first, first);
  }
}

// With swing 0.25, the odd steps 1 and 3 move 5,292 / 4 = 1,323 samples late while step 0 stays
// put. For example, step 1 of bar 2 starts at 169,344 + 5,292 + 1,323 = 175,959.
TEST(Timing, SwingDelaysEveryOtherStepOnly) {
  trackt swung = track("hat", nullptr, &HAT);
  swung.swing = 0.25f;
  const std::vector<trackt> tracks = {swung};
  const std::vector<patternt> patterns = {{"p", PATTERN_HITS, "xx.x............"}};
  const std::vector<clipt> clips = {{0, 2, 1, "p"}};
  songt s = song(tracks, patterns, clips, 3);
  songPlant plan;
  std::string error;
  ASSERT_TRUE(synthSongPlan(&s, &plan, &error)) << error;
  ASSERT_EQ(3u, plan.notes[0].size());
  const long bar = 2 * BAR_FRAMES, swing = STEP_FRAMES / 4;
  EXPECT_EQ(bar, plan.notes[0][0].start);
  EXPECT_EQ(bar + STEP_FRAMES + swing, plan.notes[0][1].start);
  EXPECT_EQ(bar + 3 * STEP_FRAMES + swing, plan.notes[0][2].start);
}

// ---- Rendering ---------------------------------------------------------------------

// Every kind of instrument at once, for the determinism and mixing tests.
struct kitSongt {
  // The kit owns the vectors that song() points into, so it fills them before building s. A copy
  // of a kit would still point into the original's vectors.
  std::vector<trackt> tracks;
  std::vector<patternt> patterns;
  std::vector<clipt> clips;
  songt s;
  kitSongt() {
    tracks = {track("kick", nullptr, &KICK),   track("snare", nullptr, &SNARE), track("clap", nullptr, &CLAP),
              track("hat", nullptr, &HAT),     track("open", nullptr, &OPEN_HAT), track("crash", nullptr, &CRASH),
              track("tom", nullptr, &TOM),     track("rich", &RICH, nullptr), track("sine", &SINE, nullptr)};
    tracks[0].pumps = true;
    // The open hat (track 4) is choked by the closed hat (track 3). Rich and sine duck under the
    // pumping kick.
    tracks[4].chokedBy = 3;
    tracks[7].duck = 0.8f;
    tracks[7].delaySend = 0.3f;
    tracks[7].reverbSend = 0.3f;
    tracks[8].duck = 0.8f;
    patterns = {
        {"kick", PATTERN_HITS, "x...x...x...x..."},  {"snare", PATTERN_HITS, "....x.......x.xx"},
        {"clap", PATTERN_HITS, "....x.......x..."},  {"hat", PATTERN_HITS, "xxxxxxxxxxxxxx.."},
        {"open", PATTERN_HITS, "..x...x...x...x-"},  {"crash", PATTERN_HITS, "x..............."},
        {"tom", PATTERN_NOTES, ". . . . . . . . C5 . A4 . G4 E4 D4 C4"},
        {"chords", PATTERN_NOTES, "D3+F3+A3 - - - - - - - . . C4+E4 - - - - ."},
        {"long", PATTERN_NOTES, "A3 - - - - - - - - - - - - - - - | - - - - - - - - - - - - - - - -"},
    };
    // Clip t plays patterns[t], so the patterns must stay in the same order as the tracks. Each
    // clip starts at bar 0 and lasts 2 bars. "long" is 32 steps, so the sine holds A3 through both
    // bars.
    for (int t = 0; t < int(tracks.size()); t++) clips.push_back({t, 0, 2, patterns[t].name, 0, -3, 0, -1, 1});
    s = song(tracks, patterns, clips, 2);
  }
};

// Renders and masters the same plan twice and requires bit-identical samples, so any state
// surviving one render into the next, or unseeded noise, would fail here. The energy check rules
// out passing on two silent renders.
TEST(Rendering, TheSameSongGivesTheSameSamples) {
  kitSongt kit;
  songPlant plan;
  std::string error;
  ASSERT_TRUE(synthSongPlan(&kit.s, &plan, &error)) << error;
  std::vector<float> l1, r1, l2, r2;
  synthSongRender(&kit.s, &plan, &l1, &r1, nullptr);
  synthSongMaster(&kit.s, &l1, &r1);
  synthSongRender(&kit.s, &plan, &l2, &r2, nullptr);
  synthSongMaster(&kit.s, &l2, &r2);
  EXPECT_TRUE(l1 == l2);
  EXPECT_TRUE(r1 == r2);
  double energy = 0.0;
  for (float v : l1) energy += double(v) * v;
  EXPECT_GT(energy, 1.0);
  EXPECT_NE(l1, r1);  // panned and spread: the sides differ
}

// Keeps one track's sound as the renderer hands it on.
struct stemt {
  int track;
  std::vector<float> left;
};
// Writes each block at its absolute frame, growing the buffer to the block's end, so the stem
// lines up with song time. Only the left channel of the chosen track is kept.
void keepStem(void* user, int track, long frame, int frames, const float* left, const float*) {
  stemt* stem = (stemt*)user;
  if (track != stem->track) return;
  if (long(stem->left.size()) < frame + frames) stem->left.resize(frame + frames);
  for (int i = 0; i < frames; i++) stem->left[frame + i] = left[i];
}

// Mean square over [from, from + frames) in dB. There is no bounds check, so the caller keeps the
// range inside x. The 1e-20 floors silence at -200 dB instead of taking the log of zero.
double rmsDb(const std::vector<float>& x, long from, long frames) {
  double e = 0.0;
  for (long n = from; n < from + frames; n++) e += double(x[n]) * x[n];
  return 10.0 * log10(e / frames + 1e-20);
}

TEST(Rendering, ClosedHatChokesTheOpenOneAndTheKickDucksThePads) {
  kitSongt kit;
  songPlant plan;
  std::string error;
  ASSERT_TRUE(synthSongPlan(&kit.s, &plan, &error)) << error;

  // The open hat on step 2 rings 0.4 s unless the closed hat on step 3 cuts
  // it: 15 ms after the closed hat it must be 40 dB down.
  stemt open = {4, {}};
  renderHookst hooks = {keepStem, nullptr, &open};
  std::vector<float> left, right;
  synthSongRender(&kit.s, &plan, &left, &right, &hooks);
  // Step 2 is sample 10,584 and step 3 is sample 15,876. The 441-sample windows are 10 ms long,
  // and 662 samples is 15 ms after the cut.
  const long hit = 2 * STEP_FRAMES, cut = 3 * STEP_FRAMES;
  double ringing = rmsDb(open.left, hit + 200, 441);
  EXPECT_LT(rmsDb(open.left, cut + 662, 441), ringing - 40.0);
  // ... and the last open hat of the bar, with no closed hat after it, rings on.
  const long free = 14 * STEP_FRAMES;
  EXPECT_GT(rmsDb(open.left, free + 3 * 441, 441), rmsDb(open.left, free + 200, 441) - 20.0);

  // The held sine dips right after each kick and recovers before the next.
  stemt sine = {8, {}};
  hooks.user = &sine;
  synthSongRender(&kit.s, &plan, &left, &right, &hooks);
  // Compares a 10 ms window just after the kick with one 30 ms before it (a dip of at least 8 dB).
  // Four steps later, just before the next kick, the level must be back within 1 dB.
  const long kick = BAR_FRAMES;  // a kick on bar 1, the sine holding
  EXPECT_LT(rmsDb(sine.left, kick + 441, 441), rmsDb(sine.left, kick - 1323, 441) - 8.0);
  EXPECT_NEAR(rmsDb(sine.left, kick + 4 * STEP_FRAMES - 1323, 441), rmsDb(sine.left, kick - 1323, 441), 1.0);
}

}  // namespace
