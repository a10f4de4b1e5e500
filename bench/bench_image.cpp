// The image service's two hot paths while the demo loads: the power-of-two
// resample (SSE2 kernel against the scalar one, 1000 x 700 -> 1024 x 1024)
// and JPEG decoding (the service against libjpeg-turbo driven directly into
// a preallocated buffer).
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <string.h>

#include <jpeglib.h>

#include <random>
#include <vector>

#include "core/core.h"
#include "media/image_internal.h"
#include "media/media.h"
#include "render/render_types.h"

namespace {

// The static flag makes the 8 MiB and 64 MiB heaps open only once for all benchmarks here.
void openHeaps() {
  static bool open;
  if (open) return;
  open = true;
  interfaces.log = getLogInterface();
  interfaces.mem = getMemInterface();
  interfaces.tmem = getTmemInterface();
  interfaces.image = getImageInterface();
  interfaces.mem->init(8 << 20);
  interfaces.tmem->init(64 << 20);
}

void resize(benchmark::State& state, bool scalar) {
  openHeaps();
  interfaces.tmem->mark();
  // This is 1024 * 1025 * 4 bytes: room for the 1024 x 1024 four-byte result with one spare row.
  // Only the first 1000 * 701 * 4 bytes are filled.
  uint8_t* raw = static_cast<uint8_t*>(interfaces.tmem->malloc(1024 * 1025 * 4));
  // The fixed seed gives every run the same input bytes.
  std::mt19937 rng(1);
  for (int i = 0; i < 1000 * 701 * 4; i++) raw[i] = uint8_t(rng());
  resizeForceScalar(scalar);
  imaget img{};
  img.raw = raw;
  for (auto _ : state) {
    // Width and height are set again on every pass so that each resize starts from 1000 x 700.
    img.width = 1000;
    img.height = 700;
    interfaces.image->resizeTo2n(&img);
    benchmark::DoNotOptimize(raw[0]);
  }
  // Restores the default kernel choice so later benchmarks are not left on the scalar path.
  resizeForceScalar(false);
  state.SetItemsProcessed(state.iterations() * 1024 * 1024);
  interfaces.tmem->release();
}
void BM_ResizeScalar(benchmark::State& state) { resize(state, true); }
void BM_ResizeSse2(benchmark::State& state) { resize(state, false); }
BENCHMARK(BM_ResizeScalar)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ResizeSse2)->Unit(benchmark::kMillisecond);

// A 1000 x 700 colour JPEG of a photo-like picture, quality 85.
const std::vector<uint8_t>& testJpeg() {
  // The picture is encoded once on first use and cached for every later caller.
  static std::vector<uint8_t> jpeg;
  if (!jpeg.empty()) return jpeg;
  const int w = 1000, h = 700;
  std::vector<uint8_t> rgb(size_t(w) * h * 3);
  std::mt19937 rng(2);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      uint8_t* p = &rgb[(size_t(y) * w + x) * 3];
      // Red is a horizontal ramp plus 0 to 7 of noise, green is x * y shifted down 9 bits and
      // wrapping as a byte, and blue is a 16 x 16 checkerboard of 220 and 30.
      p[0] = uint8_t(x * 255 / w + (rng() & 7));
      p[1] = uint8_t((x * y) >> 9);
      p[2] = uint8_t(((x / 16 + y / 16) & 1) ? 220 : 30);
    }
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  // jpeg_mem_dest allocates the output buffer; it is copied into the cache below and then freed.
  jpeg_mem_dest(&c, &out, &size);
  c.image_width = w;
  c.image_height = h;
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 85, TRUE);
  jpeg_start_compress(&c, TRUE);
  while (c.next_scanline < c.image_height) {
    JSAMPROW row = &rgb[size_t(c.next_scanline) * w * 3];
    jpeg_write_scanlines(&c, &row, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  jpeg.assign(out, out + size);
  free(out);
  return jpeg;
}

void BM_DecodeJpegService(benchmark::State& state) {
  openHeaps();
  const std::vector<uint8_t>& jpeg = testJpeg();
  // The compressed stream lives in the main heap for the whole benchmark, and freeLast returns it
  // afterwards.
  uint8_t* stream = static_cast<uint8_t*>(interfaces.mem->malloc(int(jpeg.size())));
  memcpy(stream, jpeg.data(), jpeg.size());
  for (auto _ : state) {
    // Marking inside the loop releases each pass's decoded pixels before the next pass.
    interfaces.tmem->mark();
    imaget img{};
    img.raw = stream;
    img.size = int(jpeg.size());
    interfaces.image->decodeJpeg(&img);
    benchmark::DoNotOptimize(img.raw.get()[0]);
    interfaces.tmem->release();
  }
  interfaces.mem->freeLast();
  state.SetItemsProcessed(state.iterations() * 1000 * 700);
}
BENCHMARK(BM_DecodeJpegService)->Unit(benchmark::kMillisecond);

// libjpeg-turbo alone: default settings, RGB rows straight into one buffer.
void BM_DecodeJpegLibjpeg(benchmark::State& state) {
  const std::vector<uint8_t>& jpeg = testJpeg();
  // The buffer holds 1000 * 700 RGB pixels at 3 bytes each, reused by every pass.
  std::vector<uint8_t> pixels(1000 * 700 * 3);
  for (auto _ : state) {
    jpeg_decompress_struct d;
    jpeg_error_mgr err;
    d.err = jpeg_std_error(&err);
    jpeg_create_decompress(&d);
    jpeg_mem_src(&d, jpeg.data(), jpeg.size());
    jpeg_read_header(&d, TRUE);
    jpeg_start_decompress(&d);
    while (d.output_scanline < d.output_height) {
      // Each scanline is written straight to its row, at output_scanline * width * 3.
      JSAMPROW row = &pixels[size_t(d.output_scanline) * d.output_width * 3];
      jpeg_read_scanlines(&d, &row, 1);
    }
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
    benchmark::DoNotOptimize(pixels[0]);
  }
  state.SetItemsProcessed(state.iterations() * 1000 * 700);
}
BENCHMARK(BM_DecodeJpegLibjpeg)->Unit(benchmark::kMillisecond);

}  // namespace
