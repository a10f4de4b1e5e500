// What the RAR 2.0 compressor's files share: its constants, the model of
// the decompressor's state, the match finder's tables, the parsed symbols,
// and the helpers both parsers use (rarcomp.cpp: the lazy parser, the
// writer of tables and symbols, multimedia mode; rarcomp_optimal.cpp: the
// cost-based parser of the highest level).
#pragma once
#include <stdint.h>
#include <string.h>

#include <vector>

#include "pack/unpack_predictor.h"
#include "pack/unpack_tables.h"
#include "rarcomp/rarcomp.h"
#include "rarcomp/rarcomp_huffman.h"

namespace rarcomp {

enum {
  WINDOW = 1 << 20,
  WINDOW_MASK = WINDOW - 1,
  MAX_DISTANCE = WINDOW - 1,
  HASH_BITS = 17,
  BLOCK_BYTES = 1 << 16,   // input bytes per block of tokens in normal mode
  AUDIO_BLOCK = 1 << 15,   // bytes per table block in multimedia mode
  MAX_MATCH = 260,
  NORMAL_MARKER = 269,
  AUDIO_MARKER = 256,
  NO_CODE_COST = 12,  // assumed bits of a symbol the current tables lack
  TAIL_PADDING = 3,
};

struct leveltuningt {
  int ways;  // positions kept per hash bucket: how many candidates are tried (a power of two)
  int goodLength;  // once a match is this long, search a quarter as deep
  int niceLength;  // stop searching once a match is this long
  int lazyLength;  // look one byte ahead only for matches shorter than this
  bool optimal;    // choose matches and blocks by their coded cost (compressNormalOptimal) instead of lazily
};

// What the decompressor knows at a member boundary; copied whole to try a
// method and roll it back.
struct modelt {
  bool started;  // a compressed member has begun the stream
  // Tables the decompressor holds.
  int audioBlock;
  int channelCount;
  uint8_t previousLengths[UNPACK_TABLE_BYTES];
  uint8_t lengths[UNPACK_TABLE_BYTES];  // the current table set (normal: 298+48+28; audio: 257 per channel)
  uint16_t codes[UNPACK_TABLE_BYTES];
  // Normal mode.
  uint32_t recent[4];
  uint32_t recentIndex;
  uint32_t lastDistance, lastLength;
  // Multimedia mode.
  int currentChannel;
  int interChannelDelta;
  audioChannelt channels[4];
  uint32_t kinds;  // RAR_KIND_* of what this member wrote (not the decompressor's)
};

inline uint8_t* literalLengths(modelt& m) { return m.lengths; }
inline uint8_t* distanceLengths(modelt& m) { return m.lengths + UNPACK_LITERAL_SYMBOLS; }
inline uint8_t* repeatLengths(modelt& m) { return m.lengths + UNPACK_LITERAL_SYMBOLS + UNPACK_DISTANCE_SYMBOLS; }

// A parsed normal-mode symbol with its extra bits.
struct tokent {
  uint16_t symbol;     // literal/length code
  uint16_t sub;        // distance or repeat-length code, 0xFFFF for none
  uint8_t bits1, bits2;
  uint32_t extra1, extra2;  // extra bits after symbol, after sub
  uint32_t kinds;           // RAR_KIND_* of this symbol
  uint32_t length;          // bytes of input the symbol stands for (1 for a literal)
};

}  // namespace rarcomp

struct rarCompressort {
  bool solid;
  rarcomp::leveltuningt tuning;
  rarcomp::modelt model;
  // Every byte the window has received in this stream; positions index it.
  std::vector<uint8_t> history;
  // The latest positions of each hash of 4-byte groups, positions + 1: one
  // bucket of `ways` entries per hash, filled round robin from ring[].
  std::vector<uint32_t> buckets;
  std::vector<uint8_t> ring;
  int bucketBits;
  std::vector<uint32_t> head3;        // last position + 1 of each 3-byte group (by hash)
  std::vector<uint32_t> head2;        // last position + 1 of each byte pair
  uint32_t inserted;                  // positions below this are in the buckets
  // Entries are stored as base + position + 1; those not above base are left
  // from an earlier stream and count as empty, so that starting a stream does
  // not have to clear the tables.
  uint32_t base;
};

namespace rarcomp {

// ---- match finder ----

inline uint32_t hash3(const uint8_t* p) {
  uint32_t v = p[0] | (p[1] << 8) | (p[2] << 16);
  return (v * 2654435761u) >> (32 - HASH_BITS);
}

inline uint32_t hash4(const uint8_t* p, int bits) {
  uint32_t v;
  memcpy(&v, p, 4);
  return (v * 2654435761u) >> (32 - bits);
}

inline uint32_t matchLength(const uint8_t* a, const uint8_t* b, uint32_t limit) {
  uint32_t n = 0;
  while (n + 8 <= limit) {
    uint64_t x, y;
    memcpy(&x, a + n, 8);
    memcpy(&y, b + n, 8);
    if (x != y) return n + (uint32_t)(__builtin_ctzll(x ^ y) >> 3);
    n += 8;
  }
  while (n < limit && a[n] == b[n]) n++;
  return n;
}

// Puts positions up to (not including) end into the buckets.
void insertUpTo(rarCompressort* c, uint32_t end);

// ---- symbols ----

int distanceSlot(uint32_t d);  // d = distance - 1
int lengthSlot(uint32_t v);    // v = coded length beyond the minimum, 0 .. 255

// Matches at these distances are coded one (and two) bytes shorter than they
// are; a recent-distance match at 0x101 or more one byte more.
inline uint32_t longDistanceBonus(uint32_t d) { return (d >= 0x2000) + (d >= 0x40000); }
inline uint32_t repeatBonus(uint32_t d) { return (d >= 0x101) + longDistanceBonus(d); }

struct candidatet {
  uint32_t length, distance;
  int kind;   // 0 none, 1 last match, 2..5 recent distance 1..4, 6 short, 7 full match
  int score;  // literal bits saved minus match bits
};

// Turns a chosen candidate into its symbol and updates the match state the
// way the decompressor will.
tokent matchToken(modelt& m, const candidatet& cand);

// Bits of a table set for these lengths against the model's previous ones
// (with out null, nothing is written; see rarcomp.cpp).
uint64_t writeTables(modelt& m, bitWritert* out, int audio, int channels, const uint8_t* lengths);

// Writes a block's tables if that is needed or pays, then its tokens.
void writeNormalBlock(modelt& m, bitWritert& out, const std::vector<tokent>& tokens, bool atMemberStart);

// Normal mode at the highest level (rarcomp_optimal.cpp): history[start ..
// end) in blocks whose boundaries and matches are chosen by the bits they
// cost.
void compressNormalOptimal(rarCompressort* c, modelt& m, bitWritert& out, uint32_t start, uint32_t end);

}  // namespace rarcomp
