// The debug-info block: the program's own function names and extents, filled
// into the executable after linking by tools/debuginfo from its symbol table.
// Addresses in the block are offsets from the executable's load bias, which
// is what its link-time addresses are moved by when it is loaded; they fit
// 32 bits for any program of ours.
#include <stdio.h>
#include <string.h>

#include "crash/report.h"

// As built the block holds only its marker, so the build number never matches
// until the build step has filled it.
extern "C" {
__attribute__((used, aligned(16))) unsigned char wreckonDebugInfo[DEBUG_INFO_BYTES] = {'D', 'B', 'G', '!'};
}

namespace {

const unsigned char* block = wreckonDebugInfo;
size_t blockBytes = DEBUG_INFO_BYTES;

struct listst {
  bool valid;
  uint32_t build;
  uint32_t first;
  const unsigned char* lengths;  // function-length list
  const unsigned char* lengthsEnd;
  const unsigned char* classes;
  const unsigned char* classesEnd;
  const unsigned char* names;
  const unsigned char* namesEnd;
  const unsigned char* segments;
  uint32_t segmentCount;
} lists;

uint32_t rd32(const unsigned char* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }

// The n-th NUL-terminated entry of a list, or null when the list is shorter.
const unsigned char* entry(const unsigned char* p, const unsigned char* end, uint32_t n) {
  while (n > 0 && p < end) {
    const void* z = memchr(p, 0, size_t(end - p));
    if (!z) return nullptr;
    p = static_cast<const unsigned char*>(z) + 1;
    n--;
  }
  if (p >= end || !memchr(p, 0, size_t(end - p))) return nullptr;
  return p;
}

void appendText(char* out, size_t& len, const char* s, size_t maxLen) {
  while (*s && len < maxLen) out[len++] = *s++;
  out[len] = 0;
}

// Renders a function-name entry: class, "::", "~" and name joined.
void renderName(const unsigned char* e, char* out) {
  size_t len = 0;
  out[0] = 0;
  if (e[0] >= 32) {
    appendText(out, len, reinterpret_cast<const char*>(e), 255);
    return;
  }
  if (!e[1]) {
    appendText(out, len, "(special)", 255);
    return;
  }
  uint32_t index = uint32_t(e[0]) * 128 + e[1] - 129;
  const unsigned char* cls = entry(lists.classes, lists.classesEnd, index);
  const char* className = cls ? reinterpret_cast<const char*>(cls) : "?";
  appendText(out, len, className, 255);
  appendText(out, len, "::", 255);
  unsigned char kind = e[2];
  if (kind == 1) {
    appendText(out, len, className, 255);
  } else if (kind == 2) {
    appendText(out, len, "~", 255);
    appendText(out, len, className, 255);
  } else if (kind < 32) {
    appendText(out, len, "(special)", 255);
  } else {
    appendText(out, len, reinterpret_cast<const char*>(e + 2), 255);
  }
}

}  // namespace

void initDebugInfo(void) {
  memset(&lists, 0, sizeof lists);
  if (blockBytes < 24) return;
  lists.build = rd32(block);
  uint64_t a = rd32(block + 4), b = rd32(block + 8), c = rd32(block + 12), segs = rd32(block + 16);
  // Every list must lie inside the block; a block that does not add up is
  // treated like a missing one.
  if (a < 4 || 20 + a + b + c + segs * 8 > blockBytes) return;
  lists.first = rd32(block + 20);
  lists.lengths = block + 24;
  lists.lengthsEnd = block + 20 + a;
  lists.classes = lists.lengthsEnd;
  lists.classesEnd = lists.classes + b;
  lists.names = lists.classesEnd;
  lists.namesEnd = lists.names + c;
  lists.segments = lists.namesEnd;
  lists.segmentCount = uint32_t(segs);
  lists.valid = true;
}

void setDebugInfoBlock(const unsigned char* b, size_t bytes) {
  block = b ? b : wreckonDebugInfo;
  blockBytes = b ? bytes : size_t(DEBUG_INFO_BYTES);
  initDebugInfo();
}

int debugInfoBuild(void) { return blockBytes >= 4 ? int(rd32(block)) : 0; }

bool debugInfoMatches(void) { return lists.valid && lists.build == WRECKON_BUILD; }

bool debugInfoInCode(uint64_t offset) {
  if (!debugInfoMatches()) return false;
  for (uint32_t i = 0; i < lists.segmentCount; i++) {
    uint64_t start = rd32(lists.segments + i * 8), len = rd32(lists.segments + i * 8 + 4);
    if (offset >= start && offset - start < len) return true;
  }
  return false;
}

bool debugInfoLookup(uint64_t offset, bool exact, char* out) {
  out[0] = 0;
  if (!debugInfoMatches() || offset < lists.first) return false;
  int64_t r = int64_t(offset - lists.first);
  int64_t index = -1, length = 0;
  const unsigned char* p = lists.lengths;
  while (r >= 0) {
    if (p >= lists.lengthsEnd) return false;  // past the last function
    uint64_t v = 0;
    int groups = 0;
    for (;;) {
      if (p >= lists.lengthsEnd || ++groups > 5) return false;
      unsigned char byte = *p++;
      v = v << 7 | (byte & 0x7F);
      if (!(byte & 0x80)) break;
    }
    length = int64_t(v);
    index++;
    r -= length;
  }
  if (exact && r != -length) return false;
  const unsigned char* e = entry(lists.names, lists.namesEnd, uint32_t(index));
  if (!e) return false;
  renderName(e, out);
  return true;
}

const char* symbolAtAddress(uint64_t address, char* out) {
  uint64_t bias = platExeBias();
  if (address < bias || !debugInfoLookup(address - bias, true, out)) out[0] = 0;
  return out;
}
