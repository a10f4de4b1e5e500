// RAR 2.0 compression for the pack tool: the data areas of compressed
// members, in normal mode (LZ77 over the 1 MiB window with Huffman-coded
// symbols) or multimedia mode (deltas from the adaptive predictor, 1 to 4
// channels). The archive writer puts them behind their file headers.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include <vector>

enum rarModet {
  RAR_MODE_STORE,       // method 0x30: the member's bytes as they are
  RAR_MODE_NORMAL,      // LZ77 + Huffman
  RAR_MODE_MULTIMEDIA,  // predictor deltas + Huffman
  RAR_MODE_BEST,        // per member the smallest of the above
};

enum {
  RAR_LEVEL_MIN = 1,
  RAR_LEVEL_DEFAULT = 3,
  RAR_LEVEL_MAX = 5,
  RAR_DICTIONARY_FLAG = 0x0080,  // file header flags: 1 MiB dictionary
  RAR_SOLID_FLAG = 0x0010,       // file header flags: continues the previous member
};

// The kinds of symbols a member's data area holds (rarCompressedt::kinds).
enum {
  RAR_KIND_LITERAL = 1 << 0,
  RAR_KIND_LAST_MATCH = 1 << 1,      // 256: the last match again
  RAR_KIND_RECENT = 1 << 2,          // 257..260: one of the four recent distances
  RAR_KIND_SHORT = 1 << 3,           // 261..268: length 2 within 256 bytes
  RAR_KIND_MATCH = 1 << 4,           // 270..297: length and distance
  RAR_KIND_LONG_8K = 1 << 5,         // a match at 0x2000 or more (one byte longer than coded)
  RAR_KIND_LONG_256K = 1 << 6,       // a match at 0x40000 or more (two bytes longer)
  RAR_KIND_RECENT_FAR = 1 << 7,      // a recent-distance match at 0x101 or more
  RAR_KIND_NEW_TABLES = 1 << 8,      // a table marker inside the data
  RAR_KIND_AUDIO = 1 << 9,           // multimedia deltas
};

struct rarCompressedt {
  std::vector<uint8_t> bytes;  // the member's data area
  uint8_t method;              // file header method byte: 0x30 stored, 0x33 or 0x35 compressed
  uint16_t flags;              // file header flags the member needs (solid, dictionary size)
  rarModet chosen;           // STORE, NORMAL or MULTIMEDIA
  uint32_t kinds;            // RAR_KIND_* bits of the symbols written
};

struct rarCompressort;

// One compression stream. With solid set, every compressed member continues
// the state of the compressed members before it (write the members in the
// order they were given). level 1 (fast) .. 5 (smallest).
rarCompressort* rarCompressorCreate(bool solid, int level);
void rarCompressorFree(rarCompressort* c);
// Starts a new stream: the next member does not continue the ones before.
void rarCompressorRestart(rarCompressort* c);

// Compresses the next member. Empty members are always stored.
rarCompressedt rarCompress(rarCompressort* c, const uint8_t* data, size_t size, rarModet method);

// Parses "store", "normal", "multimedia" or "best"; false for anything else.
bool rarParseMode(const char* text, rarModet* method);
const char* rarModeName(rarModet method);
