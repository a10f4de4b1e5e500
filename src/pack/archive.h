// The archive reader: walks the RAR 2.0 archive held by the file service's
// pack image and extracts one member, found by its stored name.
//
// Every read is bounded by the pack image: a walk whose headers or data lead
// past its end ends as "not found", and nothing is ever written past
// `capacity` bytes of the destination: a member that does not fit is refused
// as not found.
#pragma once
#include <stdint.h>

// Name folding: upper and lower case letters match; '/', '\', '_', '<' and
// '?' match one another; '[' '{', ']' '}', '^' '~' and '`' 0x80 match.
int foldNameByte(int c);
// 0 when the two names are equal under the folding, 1 otherwise.
int compareNames(const char* a, const char* b);

// Extracts the member whose stored name equals memberPath (folded) into
// destination. Returns 1 when it was found and extracted; *sizeOut then holds
// the bytes written. Returns 0 otherwise (not found, not extractable, does not
// fit, or destination absent). password null means the empty text.
int extractMember(void* destination, uint32_t capacity, uint32_t* sizeOut, const char* memberPath,
                  const char* password);

// One file header as the reader sees it.
struct memberInfot {
  const char* name;  // stored name, NUL-terminated (at most 259 bytes)
  uint32_t offset;   // position of the header in the pack
  uint32_t packedSize;
  uint32_t unpackedSize;
  uint32_t fileCrc;
  uint16_t flags;
  uint8_t unpackVersion;
  uint8_t method;
};

// Why a walk over the archive ended.
enum walkEndt {
  WALK_END = 0,        // the last block ended exactly at the end of the pack
  WALK_SUB_BLOCK,      // a sub-block (0x77): members after it cannot be found
  WALK_DAMAGED,        // a header or data area that leads past the pack, or a
                       // header of size below 7 or not moving forward
  WALK_SHORT_HEADER,   // no marker and main header: not an archive at all
};

// Calls visit for every file header the reader's walk reaches, in order,
// with the same block walk extractMember uses. Returns why the walk ended;
// *endOffset (if given) receives the position where it ended.
typedef void (*memberVisitor)(const memberInfot* member, void* context);
walkEndt listMembers(memberVisitor visit, void* context, uint32_t* endOffset);
