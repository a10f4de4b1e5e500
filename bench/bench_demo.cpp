// The demo's load time and frame times, with the data of this build's
// quelmdemo (or the program named by QUELM_DEMO). Run it under a display,
// for Mesa's software OpenGL for example:
//   xvfb-run -a -s "-screen 0 1024x768x24" build/bench/bench_demo
//
// Load: from program start to the music starting, without the program's
// one-second pause (start-up, display, every part's data, the temporary heap
// closed, the soundtrack opened).
// Frames: each part from its start for up to QUELM_BENCH_SECONDS (default 10)
// seconds of music, on a simulated clock at 60 frames per second (every frame
// at exactly frame / 60 s, as quelm capture renders), in an 800 x 600 window.
// A frame's time is the wall time from the end of the previous frame to the
// end of this one, drawing finished (glFinish) and presented.
#include <GL/gl.h>
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "core/core.h"
#include "core/video.h"
#include "demo/demo.h"
#include "pack/pack.h"
#include "platform/platform.h"
#include "platform/window.h"
#include "sound/sound.h"

namespace {

const int FPS = 60;

using clockType = std::chrono::steady_clock;

struct benchStatet {
  double loadSeconds = 0;
  std::vector<double> frameSeconds[DEMO_PARTS];
  int64_t frames = 0;        // frames drawn so far (the simulated clock)
  int64_t partFrames = 0;    // frames of the current part
  int64_t framesPerPart = 600;
  double partStart[DEMO_PARTS + 1] = {};
  clockType::time_point last;
} bench;

double benchNow(void) { return double(bench.frames) / FPS; }
void benchNothing(void) {}
const demoClockt benchClock = {benchNothing, benchNow, benchNothing};

int benchFrame(demoJumpt* jump) {
  glFinish();
  interfaces.video->update();
  const clockType::time_point now = clockType::now();
  const int part = demoPlayingPart();
  bench.frameSeconds[part].push_back(std::chrono::duration<double>(now - bench.last).count());
  bench.last = now;
  bench.frames++;
  if (++bench.partFrames < bench.framesPerPart) return 0;
  // Enough of this part: on to the next one's start.
  bench.partFrames = 0;
  bench.frames = int64_t(bench.partStart[part + 1] * FPS);
  *jump = {.part = part + 1, .atClock = 0, .partStart = bench.partStart[part + 1]};
  return 1;
}
const demoSinkt benchSink = {benchFrame};

double benchQuantile(std::vector<double> v, double q) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  size_t i = size_t(q * double(v.size() - 1) + 0.5);
  return v[std::min(i, v.size() - 1)];
}

// Loads the demo and plays every part's first seconds; false when it cannot.
bool benchRunDemo(void) {
  const clockType::time_point start = clockType::now();
  std::string program = getenv("QUELM_DEMO") ? getenv("QUELM_DEMO") : std::string(QUELM_BENCH_BUILD_DIR "/quelmdemo");
  packStatust status = packUseExecutable(program.c_str());
  if (status != PACK_OK) {
    fprintf(stderr, "bench_demo: %s: %s\n", program.c_str(), packStatusText(status));
    return false;
  }
  platGLPaceSwaps(false);  // drawing is measured, not held to the screen's rate
  systemInit(&demoConfig);
  interfaces.video->open(800, 600, 32, 0, RENDERER_OPENGL);
  interfaces.video->setTitle(demoTitle);
  demoLoadParts();
  interfaces.tmem->close();
  vorbis_streamt* music = interfaces.vorbis->open(demoSoundtrack);
  kelb_streamt* sound = soundOutputName() ? interfaces.sound->openStream(music) : nullptr;
  bench.loadSeconds = std::chrono::duration<double>(clockType::now() - start).count();
  if (sound) interfaces.sound->closeStream(sound);
  interfaces.vorbis->close(music);

  const char* seconds = getenv("QUELM_BENCH_SECONDS");
  if (seconds && atof(seconds) > 0) bench.framesPerPart = int64_t(atof(seconds) * FPS);
  for (int part = 0; part < DEMO_PARTS; part++) bench.partStart[part + 1] = bench.partStart[part] + demoPartLength(part);
  bench.last = clockType::now();
  const demoJumpt first = {.part = 0, .atClock = 0, .partStart = 0};
  demoRun(&benchClock, &benchSink, &first);
  systemShutdown();
  return true;
}

void benchReportLoad(benchmark::State& state) {
  for (auto _ : state) state.SetIterationTime(bench.loadSeconds);
}

void benchReportPart(benchmark::State& state) {
  const std::vector<double>& times = bench.frameSeconds[state.range(0)];
  const double median = benchQuantile(times, 0.5);
  for (auto _ : state) state.SetIterationTime(median);
  state.counters["median_ms"] = median * 1000;
  state.counters["p99_ms"] = benchQuantile(times, 0.99) * 1000;
  state.counters["frames"] = double(times.size());
  state.counters["fps"] = median > 0 ? 1 / median : 0;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (!benchRunDemo()) return 1;
  benchmark::RegisterBenchmark("Load", benchReportLoad)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
  for (int part = 0; part < DEMO_PARTS; part++) {
    std::string name = std::string("Frame/") + demoParts[part].name;
    for (char& c : name)
      if (c == ' ') c = '_';
    benchmark::RegisterBenchmark(name.c_str(), benchReportPart)
        ->Arg(part)
        ->UseManualTime()
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
