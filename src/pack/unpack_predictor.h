// The adaptive linear predictor of the RAR 2.0 multimedia mode, one state per
// channel; the decompressor turns coded deltas into bytes with it and the
// pack tool's compressor turns bytes into deltas with the very same steps.
#pragma once
#include <stdint.h>
#include <string.h>

struct audioChannelt {
  int k1, k2, k3, k4, k5;  // weights
  int d1, d2, d3, d4;      // recent deltas
  int lastDelta;
  uint32_t errors[11];
  uint32_t byteCount;
  uint32_t lastByte;
};

// Shifts the channel's deltas for the next byte and returns its prediction.
// interChannelDelta is the last delta of whichever channel came before.
inline uint32_t audioPredict(audioChannelt& c, int interChannelDelta) {
  c.byteCount++;
  c.d4 = c.d3;
  c.d3 = c.d2;
  c.d2 = c.lastDelta - c.d1;
  c.d1 = c.lastDelta;
  int p = ((int)(8 * c.lastByte) + c.k1 * c.d1 + c.k2 * c.d2 + c.k3 * c.d3 + c.k4 * c.d4 + c.k5 * interChannelDelta) >>
          3;
  return (uint32_t)p & 0xFF;
}

inline int audioAbs(int v) { return v < 0 ? -v : v; }

// Learns from the byte just coded (delta = prediction - byte, modulo 256):
// error sums, the shared inter-channel delta, and every 32 bytes a step of
// the weight that would have erred least.
inline void audioUpdate(audioChannelt& c, int& interChannelDelta, uint32_t delta, uint32_t out) {
  int e = (int)(int8_t)(uint8_t)delta * 8;
  c.errors[0] += audioAbs(e);
  c.errors[1] += audioAbs(e - c.d1);
  c.errors[2] += audioAbs(e + c.d1);
  c.errors[3] += audioAbs(e - c.d2);
  c.errors[4] += audioAbs(e + c.d2);
  c.errors[5] += audioAbs(e - c.d3);
  c.errors[6] += audioAbs(e + c.d3);
  c.errors[7] += audioAbs(e - c.d4);
  c.errors[8] += audioAbs(e + c.d4);
  c.errors[9] += audioAbs(e - interChannelDelta);
  c.errors[10] += audioAbs(e + interChannelDelta);
  c.lastDelta = interChannelDelta = (int8_t)(uint8_t)(out - c.lastByte);
  c.lastByte = out;
  if ((c.byteCount & 31) == 0) {
    uint32_t best = 0;
    uint32_t bestSum = c.errors[0];
    for (uint32_t i = 1; i < 11; i++) {
      if (c.errors[i] < bestSum) {
        bestSum = c.errors[i];
        best = i;
      }
    }
    memset(c.errors, 0, sizeof c.errors);
    if (best) {
      int* weights[5] = {&c.k1, &c.k2, &c.k3, &c.k4, &c.k5};
      int& k = *weights[(best - 1) / 2];
      if (best & 1) {
        if (k >= -16) k--;
      } else if (k < 16) {
        k++;
      }
    }
  }
}
