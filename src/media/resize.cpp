// The bilinear resample in place: the old picture is copied to temparea and
// resampled from there into the record's own buffer, in 17.15 fixed point
// with 15-bit weights. The arithmetic below defines the result bit for bit;
// the SSE2 kernel (resize_sse2.cpp) gives the same bytes faster.
#include <string.h>

#include "core/core.h"
#include "core/errors.h"
#include "media/image_internal.h"
#include "platform/platform.h"
#include "render/render_types.h"

// Sides above this would overflow the 17.15 position sums.
enum { RESIZE_MAX_SIDE = 65535 };

static bool forceScalar;

void resizeForceScalar(bool on) { forceScalar = on; }

void resizeScalar(const uint32_t* src, int w, uint32_t* dst, int nw, int nh, int xstep, int ystep) {
  const uint8_t* s = reinterpret_cast<const uint8_t*>(src);
  uint8_t* d = reinterpret_cast<uint8_t*>(dst);
  int Y = 0;
  for (int j = 0; j < nh; j++, Y += ystep) {
    int y = Y >> 15, fy = Y & 0x7FFF;
    int X = 0;
    for (int i = 0; i < nw; i++, X += xstep, d += 4) {
      int x = X >> 15, fx = X & 0x7FFF;
      int16_t w11 = int16_t(((fx * fy) >> 16) * 2);
      int16_t w10 = int16_t(fx - w11);
      int16_t w01 = int16_t(fy - w11);
      int16_t w00 = int16_t((0x7FFF - fx) - w01);  // -1 when fx and fy are both 0x7FFF
      // Neighbours by plain index: at the right edge x + 1 is the next row's
      // first pixel; below the last row lie the spare row and cleared pixels.
      const uint8_t* p00 = s + (size_t(y) * w + x) * 4;
      const uint8_t* p10 = p00 + 4;
      const uint8_t* p01 = p00 + size_t(w) * 4;
      const uint8_t* p11 = p01 + 4;
      for (int c = 0; c < 4; c++) {
        int v = ((2 * p00[c] * w00) >> 16) + ((2 * p10[c] * w10) >> 16) + ((2 * p01[c] * w01) >> 16) +
                ((2 * p11[c] * w11) >> 16);
        d[c] = uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
      }
    }
  }
}

// What a resample of the record to nw x nh needs: sides the position sums can
// carry, the source with its spare row and cleared pixels inside temparea,
// and a buffer that holds both the old picture with its spare row and the new
// one. The buffer must not lie in temparea, which holds the source.
static bool resizeFits(const imaget* image, int nw, int nh) {
  int w = image->width, h = image->height;
  if (w < 1 || h < 1 || w > RESIZE_MAX_SIDE || h > RESIZE_MAX_SIDE) return false;
  if (nw < 1 || nh < 1 || nw > RESIZE_MAX_SIDE || nh > RESIZE_MAX_SIDE) return false;
  uint64_t sourceBytes = (uint64_t(h) + 1) * uint64_t(w) * 4 + 20 * uint64_t(h);
  if (sourceBytes > TEMP_SIZE) return false;
  uint64_t oldBytes = (uint64_t(h) + 1) * uint64_t(w) * 4;
  uint64_t newBytes = uint64_t(nw) * uint64_t(nh) * 4;
  uint64_t bytes = oldBytes > newBytes ? oldBytes : newBytes;
  if (!image->raw || bytes > PLAT_REGION_BYTES || !platInRegion(image->raw, size_t(bytes))) return false;
  const uint8_t* raw = image->raw;
  const uint8_t* temp = static_cast<const uint8_t*>(interfaces.mem->temparea);
  return raw + bytes <= temp || raw >= temp + TEMP_SIZE;
}

void imageResizeImage(imaget* image, int newWidth, int newHeight) {
  int w = image->width, h = image->height;
  int nw = newWidth ? newWidth : w;
  int nh = newHeight ? newHeight : h;
  if (!resizeFits(image, nw, nh)) {
    unexpectedError("(int)resizeFits(image, nw, nh) (file resize(%d)) returned 0x%x\n", __LINE__, 0);
    return;
  }

  // 1. The source: the picture and its spare row, then 5 x h cleared pixels.
  uint8_t* temp = static_cast<uint8_t*>(interfaces.mem->temparea);
  size_t copyBytes = (size_t(h) + 1) * size_t(w) * 4;
  memcpy(temp, image->raw, copyBytes);
  memset(temp + copyBytes, 0, 20 * size_t(h));

  // 2. Steps in 17.15 fixed point, truncated toward zero.
  int xstep = int(double(w) / double(nw) * 32768.0);
  int ystep = int(double(h) / double(nh) * 32768.0);

  // 3, 4. The record takes the new size; its buffer is the destination.
  image->width = nw;
  image->height = nh;
  const uint32_t* src = reinterpret_cast<const uint32_t*>(temp);
  uint32_t* dst = reinterpret_cast<uint32_t*>(image->raw.get());

  // The SSE2 kernel keeps its column tables in temparea after the source.
  size_t scratchAt = (copyBytes + 20 * size_t(h) + 15) & ~size_t(15);
  if (!forceScalar && resizeSse2Available() && scratchAt + resizeScratchBytes(nw) <= TEMP_SIZE)
    resizeSse2(src, w, dst, nw, nh, xstep, ystep, temp + scratchAt);
  else
    resizeScalar(src, w, dst, nw, nh, xstep, ystep);
}
