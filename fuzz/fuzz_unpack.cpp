// Fuzz target: the RAR 2.0 decompressor on arbitrary data areas. The input
// describes two members decoded one after the other, the second one solid
// or not:
//   byte 0        bit 0: the second member continues the first (solid)
//   bytes 1..3    unpacked size of the first member (24 bits, little-endian)
//   bytes 4..6    unpacked size of the second member
//   bytes 7..9    length of the first member's data area; the rest is the
//                 second's
// Destinations are allocated with the exact unpacked size, so that a write
// past them is caught by the sanitizers; the decoder must stop on its own
// whatever the bits say.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "pack/unpack.h"

namespace {

uint32_t read24(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16); }

void decode(uint8_t* window, const uint8_t* packed, uint32_t packedSize, uint32_t size, int solid, bool toDest) {
  // An exact copy of the data area on the heap: a read past it is caught too.
  uint8_t* area = static_cast<uint8_t*>(malloc(packedSize ? packedSize : 1));
  if (packedSize) memcpy(area, packed, packedSize);
  uint8_t* dest = toDest ? static_cast<uint8_t*>(malloc(size ? size : 1)) : nullptr;
  int n = unpackMember(window, area, packedSize, size, solid, dest);
  if (n > (int)size) abort();
  free(dest);
  free(area);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static uint8_t* window = static_cast<uint8_t*>(malloc(UNPACK_WINDOW_SIZE));
  if (size < 10) return 0;
  const uint32_t maxSize = 1 << 20;  // room for window wraps, still quick
  uint32_t sizeA = read24(data + 1) % (maxSize + 1);
  uint32_t sizeB = read24(data + 4) % (maxSize + 1);
  uint32_t rest = (uint32_t)(size - 10);
  uint32_t lenA = read24(data + 7);
  if (lenA > rest) lenA = rest;
  const uint8_t* a = data + 10;
  decode(window, a, lenA, sizeA, 0, true);
  decode(window, a + lenA, rest - lenA, sizeB, data[0] & 1, true);
  // The same members again with the first one decoded into the window only,
  // as the reader does for the members before the wanted one of a solid
  // archive.
  decode(window, a, lenA, sizeA, 0, false);
  decode(window, a + lenA, rest - lenA, sizeB, data[0] & 1, true);
  return 0;
}
