// Huffman code lengths and codes for the compressor, in the canonical form
// the decompressor rebuilds from the lengths alone, and its MSB-first bit
// writer.
#pragma once
#include <stdint.h>

#include <vector>

// Code lengths of at most maxLength bits for n symbols of the given counts.
// Every symbol with a non-zero count gets a code; when fewer than two have
// one, symbols are added with a count of 1 so that the code is complete.
void huffmanLengths(const uint32_t* counts, int n, int maxLength, uint8_t* lengths);

// Canonical codes: shorter codes first, within a length by symbol number.
void huffmanCodes(const uint8_t* lengths, int n, uint16_t* codes);

// Bits of the whole message under the given lengths; ~0ull when a counted
// symbol has no code.
uint64_t huffmanCost(const uint32_t* counts, const uint8_t* lengths, int n);

struct bitWritert {
  std::vector<uint8_t> bytes;
  uint64_t acc = 0;
  int count = 0;  // bits held in acc

  void put(uint32_t value, int bits) {
    if (!bits) return;
    acc = (acc << bits) | (value & ((1u << bits) - 1));
    count += bits;
    while (count >= 8) {
      count -= 8;
      bytes.push_back((uint8_t)(acc >> count));
    }
  }
  // Pads the last byte with zero bits.
  void finish() {
    if (count) put(0, 8 - count);
  }
  uint64_t bitCount() const { return bytes.size() * 8ull + count; }
};
