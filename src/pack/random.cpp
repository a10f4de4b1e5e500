// The system's pseudo-random generator: a linear congruential generator with
// a 15-bit output, shared by the descrambler and the demo parts.
#include "pack/pack.h"

static uint32_t randomState;

void seedRandom(uint32_t seed) { randomState = seed; }

int nextRandom(void) {
  randomState = randomState * 1103515245u + 12345u;
  return int((randomState >> 16) & 0x7FFF);
}

static uint32_t nextKey() {
  uint32_t high = uint32_t(nextRandom());
  return (high << 16) + uint32_t(nextRandom());
}

void packScramble(uint8_t* pack, int32_t length) {
  if (!pack || length <= 7) return;
  seedRandom(uint32_t(pack[0]) | uint32_t(pack[1]) << 8 | uint32_t(pack[2]) << 16 | uint32_t(pack[3]) << 24);
  uint32_t key = nextKey();
  for (int32_t i = 7; i < length; i++) {
    pack[i] ^= uint8_t(key >> (8 * (i % 4)));
    if (i % 4 == 0) key = nextKey();
  }
}
