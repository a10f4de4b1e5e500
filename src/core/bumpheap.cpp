/*
 * Bump allocation over one fixed block: malloc raises the top by the size rounded up to 16,
 * freeLast lowers it by the last such size, and release returns the top to where mark left it.
 */
#include "core/bumpheap.h"

#include <string.h>

uint8_t* bumpMalloc(bumpheapt* h, int32_t size) {
  uint32_t rounded = roundTo16(size);
  // A negative size rounds to a huge count, which never fits.
  if (size < 0 || int64_t(h->bytesLeft) - int64_t(rounded) < 0) return nullptr;
  h->bytesLeft -= static_cast<int32_t>(rounded);
  h->lastSize = rounded;
  uint8_t* block = h->heap;
  h->heap += rounded;
  return block;
}

void bumpFreeLast(bumpheapt* h) {
  if (uint32_t(h->heap - h->start) < h->lastSize) return;  // would pass below start
  h->heap -= h->lastSize;
  h->bytesLeft += static_cast<int32_t>(h->lastSize);
  memset(h->heap, 0, h->lastSize);
}

void bumpMark(bumpheapt* h) {
  // A second mark before release keeps the first mark's top.
  if (!h->markTop) h->markTop = h->heap;
}

void bumpRelease(bumpheapt* h) {
  if (!h->markTop) return;
  h->bytesLeft += static_cast<int32_t>(h->heap - h->markTop);
  h->heap = h->markTop;
  h->markTop = nullptr;
}
