// The resampler's SSE2 kernel: the same arithmetic as resizeScalar, eight
// 16-bit lanes at a time. A pixel's four channels sit in four lanes, so one
// register carries a pixel and its right-hand neighbour; the products are
// taken with the signed multiply-high (exactly (2 * P * weight) >> 16), the
// four terms added in 16 bits and the sum clamped by the unsigned-saturating
// pack. Weights are computed for eight columns at once.
#include "media/image_internal.h"

#if defined(__SSE2__)
#include <emmintrin.h>

#include <string.h>

bool resizeSse2Available(void) { return true; }

// Per column: the source column x (int32) and the fraction fx (int16), for
// the columns padded to a multiple of eight.
uint32_t resizeScratchBytes(int nw) {
  uint32_t padded = (uint32_t(nw) + 7) & ~7u;
  return padded * 4 + padded * 2;
}

// The four weighted terms of one destination pixel, before the left and right
// halves are added: lanes 0-3 hold P00 * w00 + P01 * w01, lanes 4-7 hold
// P10 * w10 + P11 * w11.
static inline __m128i pixelTerms(const uint32_t* row0, const uint32_t* row1, int x, __m128i wTop,
                                 __m128i wBottom) {
  const __m128i zero = _mm_setzero_si128();
  __m128i top = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(row0 + x)), zero);
  __m128i bottom = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(row1 + x)), zero);
  top = _mm_add_epi16(top, top);
  bottom = _mm_add_epi16(bottom, bottom);
  return _mm_add_epi16(_mm_mulhi_epi16(top, wTop), _mm_mulhi_epi16(bottom, wBottom));
}

// Four destination pixels from the interleaved weights of four columns:
// top = [w00 w10] pairs, bottom = [w01 w11] pairs.
static inline __m128i fourPixels(const uint32_t* row0, const uint32_t* row1, const int32_t* xs, __m128i top,
                                 __m128i bottom) {
  __m128i t01 = _mm_unpacklo_epi16(top, top);  // w00 w00 w10 w10 of columns 0, 1
  __m128i t23 = _mm_unpackhi_epi16(top, top);
  __m128i b01 = _mm_unpacklo_epi16(bottom, bottom);
  __m128i b23 = _mm_unpackhi_epi16(bottom, bottom);
  const int lo = _MM_SHUFFLE(1, 1, 0, 0), hi = _MM_SHUFFLE(3, 3, 2, 2);
  __m128i s0 = pixelTerms(row0, row1, xs[0], _mm_shuffle_epi32(t01, lo), _mm_shuffle_epi32(b01, lo));
  __m128i s1 = pixelTerms(row0, row1, xs[1], _mm_shuffle_epi32(t01, hi), _mm_shuffle_epi32(b01, hi));
  __m128i s2 = pixelTerms(row0, row1, xs[2], _mm_shuffle_epi32(t23, lo), _mm_shuffle_epi32(b23, lo));
  __m128i s3 = pixelTerms(row0, row1, xs[3], _mm_shuffle_epi32(t23, hi), _mm_shuffle_epi32(b23, hi));
  __m128i p01 = _mm_add_epi16(_mm_unpacklo_epi64(s0, s1), _mm_unpackhi_epi64(s0, s1));
  __m128i p23 = _mm_add_epi16(_mm_unpacklo_epi64(s2, s3), _mm_unpackhi_epi64(s2, s3));
  return _mm_packus_epi16(p01, p23);
}

void resizeSse2(const uint32_t* src, int w, uint32_t* dst, int nw, int nh, int xstep, int ystep,
                void* scratch) {
  int padded = (nw + 7) & ~7;
  int32_t* xs = static_cast<int32_t*>(scratch);
  int16_t* fxs = reinterpret_cast<int16_t*>(xs + padded);
  int X = 0;
  for (int i = 0; i < nw; i++, X += xstep) {
    xs[i] = X >> 15;
    fxs[i] = int16_t(X & 0x7FFF);
  }
  for (int i = nw; i < padded; i++) xs[i] = fxs[i] = 0;  // read, never stored

  const __m128i unit = _mm_set1_epi16(0x7FFF);
  int Y = 0;
  for (int j = 0; j < nh; j++, Y += ystep) {
    const uint32_t* row0 = src + size_t(Y >> 15) * w;
    const uint32_t* row1 = row0 + w;
    const __m128i fy = _mm_set1_epi16(int16_t(Y & 0x7FFF));
    uint32_t* out = dst + size_t(j) * nw;
    for (int i = 0; i < nw; i += 8) {
      __m128i fx = _mm_load_si128(reinterpret_cast<const __m128i*>(fxs + i));
      __m128i w11 = _mm_slli_epi16(_mm_mulhi_epi16(fx, fy), 1);
      __m128i w10 = _mm_sub_epi16(fx, w11);
      __m128i w01 = _mm_sub_epi16(fy, w11);
      __m128i w00 = _mm_sub_epi16(_mm_sub_epi16(unit, fx), w01);
      __m128i lo = fourPixels(row0, row1, xs + i, _mm_unpacklo_epi16(w00, w10), _mm_unpacklo_epi16(w01, w11));
      __m128i hi =
          fourPixels(row0, row1, xs + i + 4, _mm_unpackhi_epi16(w00, w10), _mm_unpackhi_epi16(w01, w11));
      if (nw - i >= 8) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), lo);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 4), hi);
      } else {
        alignas(16) uint32_t last[8];
        _mm_store_si128(reinterpret_cast<__m128i*>(last), lo);
        _mm_store_si128(reinterpret_cast<__m128i*>(last + 4), hi);
        memcpy(out + i, last, size_t(nw - i) * 4);
      }
    }
  }
}

#else

// Processors without SSE2 use the scalar kernel.
bool resizeSse2Available(void) { return false; }
uint32_t resizeScratchBytes(int) { return 0; }
void resizeSse2(const uint32_t* src, int w, uint32_t* dst, int nw, int nh, int xstep, int ystep, void*) {
  resizeScalar(src, w, dst, nw, nh, xstep, ystep);
}

#endif
