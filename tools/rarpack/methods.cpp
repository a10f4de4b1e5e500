// The packing methods `quelm pack create --method` offers.
#include <string.h>

#include "rarpack.h"
#include "rarcomp/rarcomp.h"

// Returns true for any input. The solid argument and out->solid are left alone, so with a fresh
// rarPackedt the writer decides the solid flag; dictionaryBits 0 clears the window bits.
bool rarPackStored(const uint8_t* data, uint32_t size, bool, rarPackedt* out) {
  out->method = RAR_METHOD_STORED;
  out->dictionaryBits = 0;
  out->bytes.assign(data, data + size);
  return true;
}

// The compressing methods share one compression stream per archive; in a
// solid archive it runs through all members.
static rarCompressort* stream;
static bool streamSolid;
static int streamLevel = RAR_LEVEL_DEFAULT;

// rarBegin calls this for each archive. Freeing the old stream keeps compression state from
// carrying into the next archive; packWith creates the new one only when the first compressed
// member arrives.
void rarMethodsBegin(bool solid, int level) {
  if (stream) rarCompressorFree(stream);
  stream = nullptr;
  streamSolid = solid;
  streamLevel = level;
}

static bool packWith(rarModet mode, const uint8_t* data, uint32_t size, rarPackedt* out) {
  if (!stream) stream = rarCompressorCreate(streamSolid, streamLevel);
  rarCompressedt c = rarCompress(stream, data, size, mode);
  out->method = c.method;
  // Only flag bits 5..7 (mask 0x00E0) pass into the header; the compressor's solid bit is read
  // separately on the next line.
  out->dictionaryBits = c.flags & 0x00E0;
  out->solid = (c.flags & RAR_SOLID_FLAG) != 0;
  out->bytes.swap(c.bytes);
  return true;
}

static bool packNormal(const uint8_t* data, uint32_t size, bool, rarPackedt* out) {
  return packWith(RAR_MODE_NORMAL, data, size, out);
}
static bool packMultimedia(const uint8_t* data, uint32_t size, bool, rarPackedt* out) {
  return packWith(RAR_MODE_MULTIMEDIA, data, size, out);
}
static bool packBest(const uint8_t* data, uint32_t size, bool, rarPackedt* out) {
  return packWith(RAR_MODE_BEST, data, size, out);
}

// The final all-null entry ends the table for rarFindMethod.
const rarMethodt rarMethods[] = {
    {"best", packBest, "per member the smallest of store, normal and multimedia (the default)"},
    {"normal", packNormal, "LZ77 over the 1 MiB window with Huffman codes (any RAR reader)"},
    {"multimedia", packMultimedia, "deltas from an adaptive predictor: sound and pictures"},
    {"store", rarPackStored, "members are stored as they are (method 0x30)"},
    {nullptr, nullptr, nullptr},
};

// Matches the name exactly and case-sensitively; returns null when no entry matches.
const rarMethodt* rarFindMethod(const char* name) {
  for (const rarMethodt* m = rarMethods; m->name; m++)
    if (!strcmp(m->name, name)) return m;
  return nullptr;
}
