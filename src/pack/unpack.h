// The RAR 2.0 decompressor, called by the archive reader for every member
// that is not stored. Its state (window position, tables, recent distances,
// multimedia predictor) lives in the module and survives between members, so
// that a solid member continues from the member before it.
#pragma once
#include <stdint.h>

enum { UNPACK_WINDOW_SIZE = 1 << 20 };

// Decompresses one member whose packed bytes are packed[0 .. packedSize).
//   window        the file service's 1 MiB unpack window
//   solid         the member continues the previous member's state (0x0010)
//   dest          receives the unpacked bytes; null decodes into the window
//                 only (earlier members of a solid archive)
// At most unpackedSize bytes are written to dest; the caller has checked that
// they fit. Returns the number of bytes written to dest, or -1 when the
// member cannot be decompressed at all (the reader then reports it as not
// found).
int unpackMember(uint8_t* window, const uint8_t* packed, uint32_t packedSize, uint32_t unpackedSize, int solid,
                 uint8_t* dest);
