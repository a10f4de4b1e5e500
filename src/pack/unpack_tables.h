// Constants of the RAR 2.0 method, shared by the decompressor and the
// compressor of the pack tool.
#pragma once
#include <stdint.h>

enum {
  UNPACK_LITERAL_SYMBOLS = 298,   // 256 bytes, 256 last match, 257..260 recent distances,
                                  // 261..268 short distances, 269 new tables, 270..297 matches
  UNPACK_DISTANCE_SYMBOLS = 48,
  UNPACK_REPEAT_SYMBOLS = 28,
  UNPACK_LENGTH_SYMBOLS = 19,     // the code-length code
  UNPACK_AUDIO_SYMBOLS = 257,     // 256 deltas and the new-tables marker
  // The three alphabets whose code lengths are read in one run: 298 + 48 + 28 = 374 entries.
  UNPACK_NORMAL_TABLE = UNPACK_LITERAL_SYMBOLS + UNPACK_DISTANCE_SYMBOLS + UNPACK_REPEAT_SYMBOLS,  // 374
  // Four audio tables of 257 lengths each: 4 * 257 = 1028.
  UNPACK_TABLE_BYTES = 4 * UNPACK_AUDIO_SYMBOLS,                                                   // 1028
  // The largest alphabet, so an array of this size holds any of the tables above (298 is at least
  // 257, 48, 28 and 19).
  UNPACK_MAX_SYMBOLS = UNPACK_LITERAL_SYMBOLS,
};

// Length slot i covers unpackLengthBase[i] up to unpackLengthBase[i] + 2^unpackLengthBits[i] - 1,
// each range ending where the next slot starts: slot 12 has base 16 and 2 bits, so it covers
// 16..19.
inline constexpr uint8_t unpackLengthBase[28] = {0,  1,  2,  3,  4,  5,  6,   7,   8,   10,  12,  14,  16,  20,
                                                  24, 28, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224};
inline constexpr uint8_t unpackLengthBits[28] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2,
                                                  2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5};
// Pairs with unpackDistanceBits the same way: slot 4 covers 4..5, and from slot 34 on every slot
// adds 16 bits, so slot 35 covers 196608..262143.
inline constexpr uint32_t unpackDistanceBase[48] = {
    0,      1,      2,      3,      4,      6,      8,      12,     16,     24,     32,     48,
    64,     96,     128,    192,    256,    384,    512,    768,    1024,   1536,   2048,   3072,
    4096,   6144,   8192,   12288,  16384,  24576,  32768,  49152,  65536,  98304,  131072, 196608,
    262144, 327680, 393216, 458752, 524288, 589824, 655360, 720896, 786432, 851968, 917504, 983040};
inline constexpr uint8_t unpackDistanceBits[48] = {0,  0,  0,  0,  1,  1,  2,  2,  3,  3,  4,  4,  5,  5,  6,  6,
                                                    7,  7,  8,  8,  9,  9,  10, 10, 11, 11, 12, 12, 13, 13, 14, 14,
                                                    15, 15, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16};
// The eight short-distance slots, paired with unpackShortBits: slot 3 has base 16 and 4 bits,
// covering 16..31.
inline constexpr uint8_t unpackShortBase[8] = {0, 4, 8, 16, 32, 64, 128, 192};
inline constexpr uint8_t unpackShortBits[8] = {2, 2, 3, 4, 5, 6, 6, 6};
