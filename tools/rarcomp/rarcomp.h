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

struct rarCompressedt {
  std::vector<uint8_t> bytes;  // the member's data area
  uint8_t method;              // file header method byte: 0x30 stored, 0x33 or 0x35 compressed
  uint16_t flags;              // file header flags the member needs (solid, dictionary size)
  rarModet chosen;           // STORE, NORMAL or MULTIMEDIA
};

struct rarCompressort;

// One compression stream. With solid set, every compressed member continues
// the state of the compressed members before it (write the members in the
// order they were given). level 1 (fast) .. 5 (smallest).
rarCompressort* rarCompressorCreate(bool solid, int level);
void rarCompressorFree(rarCompressort* c);

// Compresses the next member. Empty members are always stored.
rarCompressedt rarCompress(rarCompressort* c, const uint8_t* data, size_t size, rarModet method);

// Parses "store", "normal", "multimedia" or "best"; false for anything else.
bool rarParseMode(const char* text, rarModet* method);
const char* rarModeName(rarModet method);
