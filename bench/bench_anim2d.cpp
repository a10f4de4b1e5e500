// 2D animations: the load-time check pass over a large design, decoding
// lossless and JPEG bitmaps as prepare does, and the per-frame cost of draw
// (both passes over 100 layers, nested sprites, blending, quads) with a
// renderer that only counts quads.
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <string.h>

#include <string>

#include "anim2d/anim2d.h"
#include "anim2d/anim2d_internal.h"
#include "core/core.h"
#include "dznwrite/dznwrite.h"
#include "media/media.h"
#include "platform/platform.h"

namespace {

// A main timeline of `frames` frames moving `layers` shapes every frame, and
// a sprite of 10 layers placed 8 times.
dzn::Design busyDesign(int layers, int frames) {
  // Shape 10 is the one every placement below names; the 16 x 16 bitmap is filled with a single
  // colour.
  dzn::Design d;
  d.bitmaps.push_back(dzn::losslessBitmap(1, dzn::Pixels(16, 16, 0xFF808080)));
  d.shapes.push_back(dzn::Shape::rect(10, 0, 0, 20, 20, 1, 16, 16));
  dzn::Movie& sprite = d.sprite(20);
  // Each of the sprite's 10 frames places 10 layers at x = l * 5 + f, so each layer moves one unit
  // per frame; layer 3 on frame 2 sits at x = 17.
  for (int f = 0; f < 10; f++)
    for (int l = 0; l < 10; l++) sprite.add(f, dzn::Command::placeShape(l, 10, dzn::Matrix::translate(float(l * 5 + f), 0)));
  for (int f = 0; f < frames; f++) {
    // Every main frame places all layers again. Layer l goes to (l * 4 + f, l) with alpha 0.5 +
    // 0.005 * l, so layer 0 is at 0.5 and layer 90 at 0.95.
    for (int l = 0; l < layers; l++)
      d.main().add(f, dzn::Command::placeShape(l, 10, dzn::Matrix::translate(float(l * 4 + f), float(l)),
                                               dzn::ColourTransform::alpha(0.5f + 0.005f * l)));
    // The sprites are placed only on frame 0, at depths layers to layers + 7, just above the
    // shapes' depths, and 40 units apart vertically.
    if (f == 0)
      for (int s = 0; s < 8; s++) d.main().add(0, dzn::Command::placeSprite(layers + s, 20, dzn::Matrix::translate(0, 40.0f * s)));
  }
  return d;
}

std::vector<uint8_t> bytesOf(const dzn::Design& d) {
  std::string error;
  std::vector<uint8_t> b = dzn::write(d, &error);
  // On failure the vector is empty; the error is only printed, and callers go on with the empty
  // file.
  if (b.empty()) fprintf(stderr, "bench_anim2d: %s\n", error.c_str());
  return b;
}

// The drawQuad callback takes no context pointer, so the count lives in a global. BM_DrawFrame
// zeroes it before its loop.
int quads;
void countQuad(quadt*) { quads++; }
// A texture id of 1 lets the image count as uploaded, though no texture exists.
void noTexture(imaget* image, int) { image->texture = 1; }
void nothing(void) {}
void noViewport(float, float, float, float) {}

// Benchmarks call this repeatedly, and the static flag stops the heaps from being initialised a
// second time. The heaps are 64 MiB and 256 MiB.
void startServices() {
  static bool started = false;
  if (started) return;
  started = true;
  interfaces.log = getLogInterface();
  interfaces.mem = getMemInterface();
  interfaces.tmem = getTmemInterface();
  interfaces.image = getImageInterface();
  interfaces.anim2d = getAnim2dInterface();
  interfaces.mem->init(64 << 20);
  interfaces.tmem->init(256 << 20);
  // It is static so that the pointer stored in interfaces.renderer stays valid after the function
  // returns.
  static renderer_Interface r{};
  r.createTexture = noTexture;
  r.deleteTexture = [](imaget*) {};
  r.drawQuad = countQuad;
  r.clearDepthBuffer = nothing;
  r.setViewport = noViewport;
  r.resetViewport = nothing;
  interfaces.renderer = &r;
}

// The design checked and relocated in a block of the system region.
designt* relocated(const std::vector<uint8_t>& file, uint8_t** block) {
  // The block holds the file, then the scratch area from the next 16-byte boundary; the extra 16
  // bytes cover that rounding. A 1001-byte file puts scratch at offset 1008.
  uint32_t scratch = anim2dScratchBytes(uint32_t(file.size()));
  *block = static_cast<uint8_t*>(platBlockAlloc(file.size() + scratch + 16));
  memcpy(*block, file.data(), file.size());
  char problem[160];
  if (!anim2dRelocate(*block, uint32_t(file.size()), *block + ((file.size() + 15) & ~size_t(15)), scratch, problem, 160))
    fprintf(stderr, "bench_anim2d: %s\n", problem);
  // The design is taken from 8 bytes into the relocated block.
  return reinterpret_cast<designt*>(*block + 8);
}

}  // namespace

static void BM_CheckPass(benchmark::State& state) {
  std::vector<uint8_t> file = bytesOf(busyDesign(int(state.range(0)), 250));
  uint32_t scratch = anim2dScratchBytes(uint32_t(file.size()));
  uint8_t* block = static_cast<uint8_t*>(platBlockAlloc(file.size() + scratch + 16));
  char problem[160];
  for (auto _ : state) {
    // The copy is refreshed each iteration so that every pass starts from the bytes as written.
    memcpy(block, file.data(), file.size());
    if (!anim2dRelocate(block, uint32_t(file.size()), block + ((file.size() + 15) & ~size_t(15)), scratch, problem, 160))
      state.SkipWithError(problem);
  }
  state.SetBytesProcessed(state.iterations() * int64_t(file.size()));
  state.counters["bytes"] = double(file.size());
  platBlockFree(block);
}
BENCHMARK(BM_CheckPass)->Arg(10)->Arg(90)->Unit(benchmark::kMillisecond);

static void BM_DecodeBitmap(benchmark::State& state) {
  startServices();
  dzn::Pixels p(512, 512);
  for (int y = 0; y < 512; y++)
    for (int x = 0; x < 512; x++) {
      uint8_t* c = p.at(x, y);
      c[0] = uint8_t(x), c[1] = uint8_t(y), c[2] = uint8_t(x ^ y), c[3] = uint8_t(x + y);
    }
  const int kind = int(state.range(0));
  // Kind 2 is JPEG, kind 3 is JPEG with alpha, and any other kind (5 here) is lossless ARGB32;
  // both JPEGs use quality 90.
  dzn::Bitmap b = kind == 2   ? dzn::jpegBitmap(1, p, 90)
                  : kind == 3 ? dzn::jpegAlphaBitmap(1, p, 90)
                              : dzn::losslessBitmap(1, p, dzn::Lossless::Argb32, true);
  uint8_t* data = static_cast<uint8_t*>(platBlockAlloc(b.data.size()));
  for (auto _ : state) {
    memcpy(data, b.data.data(), b.data.size());
    imaget rec{};
    rec.flags = uint32_t(b.kind);
    rec.size = int32_t(b.data.size());
    rec.raw = data;
    // Mark and release return the temporary memory each decode takes, so the loop never exhausts
    // the heap.
    interfaces.tmem->mark();
    anim2dDecodeBitmap(&rec);
    interfaces.tmem->release();
  }
  state.SetItemsProcessed(state.iterations() * 512 * 512);
  platBlockFree(data);
}
BENCHMARK(BM_DecodeBitmap)->Arg(2)->Arg(3)->Arg(5)->Unit(benchmark::kMillisecond);

static void BM_DrawFrame(benchmark::State& state) {
  startServices();
  std::vector<uint8_t> file = bytesOf(busyDesign(int(state.range(0)), 250));
  uint8_t* block;
  designt* design = relocated(file, &block);
  interfaces.anim2d->prepare(design);
  float position = 0;
  quads = 0;
  for (auto _ : state) {
    interfaces.anim2d->draw(design, position);
    position += 0.6f;  // 25 frames a second drawn at about 40 frames a second
    // Wrapping at 240 keeps the position inside the 250-frame timeline; after about 400 draws it
    // restarts at 0.
    if (position > 240) position = 0;
  }
  // This is the average number of quads per draw call over all iterations.
  state.counters["quads/frame"] = double(quads) / double(state.iterations());
  platBlockFree(block);
}
BENCHMARK(BM_DrawFrame)->Arg(10)->Arg(90)->Unit(benchmark::kMicrosecond);
