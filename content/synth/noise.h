// White noise from a fixed-seed generator: the same seed gives the same
// hiss on every run and every machine.
#pragma once
#include <stdint.h>

struct noiset {
  uint32_t state;  // never 0
};

inline void synthNoiseSeed(noiset* n, uint32_t seed) { n->state = seed ? seed : 0x9e3779b9u; }

// The next value, evenly spread over -1 .. 1 (xorshift32).
inline float synthNoiseNext(noiset* n) {
  uint32_t x = n->state;
  x ^= x << 13;
  x ^= x >> 17;
  x ^= x << 5;
  n->state = x;
  return float(int32_t(x)) * (1.0f / 2147483648.0f);
}
