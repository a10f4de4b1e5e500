// The bump heap shared by the static heap and the temporary heap: one fixed
// block handed out front to back in 16-byte granules.
#pragma once
#include <stdint.h>

struct bumpheapt {
  uint8_t* start;     // first byte of the block; null until init
  uint8_t* heap;      // current top
  int32_t bytesLeft;  // bytes between heap and the end of the block
  uint32_t lastSize;  // rounded size of the most recent malloc
  uint8_t* markTop;   // top remembered by mark; null when no mark is set
};

// Size raised to a multiple of 16 (0 stays 0).
inline uint32_t roundTo16(int32_t size) {
  uint32_t s = static_cast<uint32_t>(size);
  return (s & 15) ? (s & ~15u) + 16 : s;
}

// Takes the rounded size from the heap. Returns null when it does not fit;
// the caller raises its own overflow box.
uint8_t* bumpMalloc(bumpheapt* h, int32_t size);
void bumpFreeLast(bumpheapt* h);
void bumpMark(bumpheapt* h);
void bumpRelease(bumpheapt* h);
