// Placeholder until the RAR 2.0 decompressor lands: compressed members
// cannot be extracted and are reported as not found.
#include "pack/unpack.h"

int unpackMember(uint8_t*, const uint8_t*, uint32_t, uint32_t, int, uint8_t*) { return -1; }
