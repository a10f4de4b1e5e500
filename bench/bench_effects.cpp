// What an effect costs a frame: the demo's frame (the clears, then one
// full-screen quad) with a plain bitmap on the quad, and with each effect's
// picture, whose plug-in then makes a new picture every frame as the time
// moves on at 25 frames per second. Each frame ends by reading one pixel
// back, so the renderer has finished it. Needs a display:
//   xvfb-run -a -s "-screen 0 1024x768x24" build-tests/bench/bench_effects
#include <benchmark/benchmark.h>
#include <string.h>

#include "effects/effects.h"
#include "render/render_fixture.h"

static bool benchReady() {
  static int ready = -1;
  if (ready < 0) {
    ready = rt::openDisplay() != nullptr;
    if (ready) {
      interfaces.effects = getEffectsInterface();
      interfaces.effects->open();
      ready = effectsListed() != nullptr;
    }
  }
  return ready == 1;
}

static void benchFrame(uint32_t texture) {
  const renderer_Interface* r = interfaces.renderer;
  r->clearColorBuffer();
  r->clearDepthBuffer();
  quadt q;
  memset(&q, 0, sizeof q);
  const float corners[4][2] = {{0, 600}, {800, 600}, {800, 0}, {0, 0}};
  const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  for (int k = 0; k < 4; k++) {
    memcpy(q.corners[k], corners[k], sizeof corners[k]);
    memcpy(q.uv[k], uv[k], sizeof uv[k]);
  }
  q.texture = texture;
  q.colour[0] = q.colour[1] = q.colour[2] = q.colour[3] = 1;
  r->drawQuad(&q);
  uint8_t pixel[4];
  r->readPixels(400, 300, 1, 1, pixel);
  benchmark::DoNotOptimize(pixel[0]);
}

static void BM_FrameWithBitmap(benchmark::State& state) {
  if (!benchReady()) return state.SkipWithError("no display or no effects.so");
  imaget* bitmap = rt::image(512, 512, nullptr, rt::rgba(20, 40, 90));
  interfaces.renderer->createTexture(bitmap, 0);
  for (auto _ : state) benchFrame(bitmap->texture);
}
BENCHMARK(BM_FrameWithBitmap)->Unit(benchmark::kMillisecond);

static void BM_FrameWithEffect(benchmark::State& state, const char* name) {
  if (!benchReady()) return state.SkipWithError("no display or no effects.so");
  effectt* e = interfaces.effects->find(name);
  if (!e) return state.SkipWithError("no such effect");
  e->setup();
  int frame = 0;
  for (auto _ : state) {
    interfaces.time = 10.0f + float(frame++) / 25.0f;
    benchFrame(e->texture);
  }
}
BENCHMARK_CAPTURE(BM_FrameWithEffect, plasma, "plasma")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FrameWithEffect, tunnel, "tunnel")->Unit(benchmark::kMillisecond);
