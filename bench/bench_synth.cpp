// What the soundtrack costs to make: its parts per second of sound, and a
// whole section of it rendered, mastered and encoded. "x real time" is
// seconds of music made per second of work.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "music/composition.h"
#include "music/encode.h"
#include "synth/synth.h"

namespace {

const long SECOND = SYNTH_RATE;

void realTime(benchmark::State& state, double seconds) {
  state.counters["x real time"] =
      benchmark::Counter(seconds * double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_SawOscillator(benchmark::State& state) {
  synthWavetablesInit();
  oscillatort osc;
  synthOscStart(&osc, WAVE_SAW, 110.0, 0.0);
  std::vector<float> out(SECOND);
  for (auto _ : state) {
    for (float& v : out) v = synthOscNext(&osc);
    benchmark::DoNotOptimize(out.data());
  }
  realTime(state, 1.0);
}
BENCHMARK(BM_SawOscillator);

// One held note of the soundtrack's widest instrument, the pad (seven
// detuned saws through a moving filter).
void BM_PadNote(benchmark::State& state) {
  const instrumentt pad = musicTracks[TRACK_PAD].instrument;
  std::vector<float> left(SECOND), right(SECOND);
  for (auto _ : state) {
    voicet voice{};
    synthWavetablesInit();
    synthVoiceStart(&voice, &pad, 57, 0.8f, 0, 2 * SECOND, 1);
    for (long at = 0; at < SECOND && voice.active; at += 32) {
      int frames = int(SECOND - at < 32 ? SECOND - at : 32);
      synthVoiceRender(&voice, &pad, at, frames, 0.0f, left.data() + at, right.data() + at);
    }
    benchmark::DoNotOptimize(left.data());
  }
  realTime(state, 1.0);
}
BENCHMARK(BM_PadNote);

void BM_Reverb(benchmark::State& state) {
  const reverbSettingst settings = musicSong()->reverb;
  reverbt reverb;
  synthReverbInit(&reverb, &settings);
  std::vector<float> in(SECOND, 0.1f), left(SECOND), right(SECOND);
  for (auto _ : state) {
    synthReverbProcess(&reverb, in.data(), in.data(), left.data(), right.data(), int(SECOND));
    benchmark::DoNotOptimize(left.data());
  }
  realTime(state, 1.0);
}
BENCHMARK(BM_Reverb);

// The soundtrack's part 3 (bars 40-51, everything playing) as a song of its
// own: planned, rendered, mastered and encoded.
void BM_SoundtrackSection(benchmark::State& state) {
  songt section = *musicSong();
  std::vector<clipt> clips;
  for (int c = 0; c < section.clipCount; c++) {
    clipt clip = section.clips[c];
    if (clip.bar < BAR_PART3 || clip.bar >= BAR_PART4) continue;
    clip.bar -= BAR_PART3;
    clips.push_back(clip);
  }
  section.clips = clips.data();
  section.clipCount = int(clips.size());
  section.bars = BAR_PART4 - BAR_PART3;
  songPlant plan;
  std::string error;
  if (!synthSongPlan(&section, &plan, &error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  for (auto _ : state) {
    std::vector<float> left, right;
    synthSongRender(&section, &plan, &left, &right, nullptr);
    synthSongMaster(&section, &left, &right);
    std::vector<uint8_t> ogg;
    musicEncodeOgg(left, right, "section", &ogg, &error);
    benchmark::DoNotOptimize(ogg.data());
  }
  realTime(state, double(plan.frames) / SECOND);
}
BENCHMARK(BM_SoundtrackSection)->Unit(benchmark::kMillisecond);

}  // namespace
