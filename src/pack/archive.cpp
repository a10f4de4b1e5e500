// The archive reader: a walk over the RAR 2.0 headers of the pack image,
// from its first byte on every call, and the extraction of one member.
#include "pack/archive.h"

#include <string.h>

#include "pack/pack_state.h"
#include "pack/unpack.h"

namespace {

enum {
  MARKER_BYTES = 7,
  MAIN_HEADER_BYTES = 13,
  BLOCK_HEADER_BYTES = 32,
  NAME_MAX = 259,
  TYPE_FILE = 0x74,
  TYPE_SUB_BLOCK = 0x77,
  MAIN_SOLID = 0x0008,
  FLAG_ENCRYPTED = 0x0004,
  FLAG_SOLID = 0x0010,
  FLAG_DATA_FOLLOWS = 0x8000,
  METHOD_STORED = 0x30,
};

// The reader's state, shared by every extraction.
struct filehdrt {
  uint16_t headCrc;
  uint8_t type;
  uint16_t flags;
  uint16_t headSize;
  uint32_t packSize;
  uint32_t unpSize;
  uint8_t hostOs;
  uint32_t fileCrc;
  uint32_t fileTime;
  uint8_t unpVer;
  uint8_t method;
  uint16_t nameSize;
  uint32_t attr;
};

struct blockt {
  uint16_t headCrc;
  uint8_t type;
  uint16_t flags;
  uint16_t headSize;
  uint32_t dataSize;
};

const uint8_t* image;
int64_t length;
int64_t cursor;
filehdrt fileHeader;
blockt block;
int64_t blockStart;
int64_t nextBlock;
char storedName[NAME_MAX + 1];
uint16_t archiveFlags;

uint16_t get16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t get32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

// Copies up to count bytes from the cursor, never past the pack's end;
// the rest of out is zero. Returns the bytes copied.
int64_t readPack(uint8_t* out, int64_t count) {
  int64_t avail = length - cursor;
  if (cursor < 0 || avail < 0) avail = 0;
  int64_t n = count < avail ? count : avail;
  if (n > 0) memcpy(out, image + cursor, size_t(n));
  if (n < count) memset(out + (n > 0 ? n : 0), 0, size_t(count - (n > 0 ? n : 0)));
  cursor += count;
  return n;
}

enum foundt { FOUND_NONE, FOUND_FILE, FOUND_SUB_BLOCK };

// Finds the next file header or sub-block from the cursor. A block whose
// header or data would run past the pack ends the walk as damaged.
foundt nextBlockOf(bool* damaged) {
  *damaged = false;
  filehdrt saved = fileHeader;
  uint8_t raw[BLOCK_HEADER_BYTES];
  int64_t s;
  for (;;) {
    s = cursor;
    if (s == length) return FOUND_NONE;  // the clean end of the archive
    int64_t got = readPack(raw, BLOCK_HEADER_BYTES);
    uint16_t headSize = get16(raw + 5);
    uint16_t flags = get16(raw + 3);
    uint8_t type = raw[2];
    if (got < 7 || headSize < 7) {
      *damaged = true;
      return FOUND_NONE;
    }
    uint32_t packSize = get32(raw + 7);
    bool hasData = (flags & FLAG_DATA_FOLLOWS) != 0;
    // A block's own fields must lie inside it and inside the pack: the packed
    // size only counts when the header holds it.
    if (hasData && (headSize < 11 || got < 11)) {
      *damaged = true;
      return FOUND_NONE;
    }
    int64_t n = s + headSize + (hasData ? int64_t(packSize) : 0);
    // The next block must lie beyond this one (as a signed 32-bit position)
    // and the whole block inside the pack.
    if (int32_t(uint32_t(n)) <= int32_t(uint32_t(s)) || n <= s || n > length) {
      *damaged = true;
      return FOUND_NONE;
    }
    if (type == TYPE_SUB_BLOCK) {
      blockStart = s;
      nextBlock = n;
      block = {get16(raw), type, flags, headSize, packSize};
      fileHeader = saved;
      cursor = s;
      return FOUND_SUB_BLOCK;
    }
    if (type == TYPE_FILE) {
      // A file header holds all 32 bytes of its fields and its whole name.
      // Its data area is read even without flag 0x8000, so it too must lie
      // inside the pack.
      uint16_t nameSize = get16(raw + 26);
      if (headSize < BLOCK_HEADER_BYTES || nameSize > headSize - BLOCK_HEADER_BYTES ||
          s + headSize + int64_t(packSize) > length) {
        *damaged = true;
        return FOUND_NONE;
      }
      fileHeader = {get16(raw),      type,      flags,   headSize,       packSize,
                    get32(raw + 11), raw[15],   get32(raw + 16), get32(raw + 20), raw[24],
                    raw[25],         nameSize,  get32(raw + 28)};
      block = {fileHeader.headCrc, type, flags, headSize, packSize};
      blockStart = s;
      nextBlock = n;
      uint16_t keep = nameSize < NAME_MAX ? nameSize : uint16_t(NAME_MAX);
      readPack(reinterpret_cast<uint8_t*>(storedName), keep);
      storedName[keep] = 0;
      return FOUND_FILE;
    }
    cursor = n;  // comments, recovery records, end blocks and the like
  }
}

// Reads the marker block and the main header; false when they are not there.
bool startWalk() {
  const packStatet* st = packState();
  image = st->image;
  length = st->open && st->image ? st->length : 0;
  cursor = 0;
  uint8_t marker[MARKER_BYTES], main[MAIN_HEADER_BYTES];
  readPack(marker, MARKER_BYTES);
  if (readPack(main, MAIN_HEADER_BYTES) < MAIN_HEADER_BYTES) return false;
  archiveFlags = get16(main + 3);
  uint16_t headSize = get16(main + 5);
  // A main header shorter than its own 13 bytes would send the walk backwards.
  if (headSize < MAIN_HEADER_BYTES) return false;
  cursor += headSize - MAIN_HEADER_BYTES;
  return true;
}

}  // namespace

int foldNameByte(int c) {
  signed char b = static_cast<signed char>(c);
  if ((b >= 0x3A && b <= 0x5B) || b == 0x5D || b == 0x5E || b == 0x60) b = static_cast<signed char>(b + 0x20);
  if (b == '/' || b == '\\') b = '_';
  return static_cast<uint8_t>(b);
}

int compareNames(const char* a, const char* b) {
  for (;; a++, b++) {
    if (foldNameByte(*a) != foldNameByte(*b)) return 1;
    if (!*a) return 0;  // both end here
  }
}

int extractMember(void* destination, uint32_t capacity, uint32_t* sizeOut, const char* memberPath,
                  const char* password) {
  if (!password) password = "";
  if (!memberPath) return 0;
  if (!startWalk()) return 0;
  uint8_t* dest = static_cast<uint8_t*>(destination);
  bool solidArchive = (archiveFlags & MAIN_SOLID) != 0;
  for (;;) {
    bool damaged;
    if (nextBlockOf(&damaged) != FOUND_FILE) return 0;
    bool found = compareNames(memberPath, storedName) == 0;
    if (found) {
      if (sizeOut) *sizeOut = 0;
      if (!dest) return 0;
    }
    if (solidArchive || found) {
      if (fileHeader.unpVer < 13 || fileHeader.unpVer > 20) return 0;
      // Decryption is not part of this system: with the empty password an
      // encrypted member's data is used as it is stored.
      if (*password && (fileHeader.flags & FLAG_ENCRYPTED)) return 0;
      const uint8_t* packed = image + blockStart + fileHeader.headSize;
      uint32_t packedSize = fileHeader.packSize;
      if (fileHeader.method == METHOD_STORED) {
        // Stored members do not touch the decompression state, so one that
        // comes before the wanted member in a solid archive is not copied.
        if (found) {
          uint32_t count = packedSize < fileHeader.unpSize ? packedSize : fileHeader.unpSize;
          if (count > capacity) return 0;
          if (count) memcpy(dest, packed, count);
          if (sizeOut) *sizeOut = count;
        }
      } else {
        if (found && fileHeader.unpSize > capacity) return 0;
        int solid = (fileHeader.flags & FLAG_SOLID) != 0;
        int written = unpackMember(packState()->window, packed, packedSize, fileHeader.unpSize, solid,
                                   found ? dest : nullptr);
        if (written < 0) return 0;
        if (found) {
          if (uint32_t(written) > capacity) return 0;  // cannot happen: the decompressor honours the size
          if (sizeOut) *sizeOut = uint32_t(written);
        }
      }
    }
    cursor = nextBlock;
    if (found) return 1;
  }
}

walkEndt listMembers(memberVisitor visit, void* context, uint32_t* endOffset) {
  if (!startWalk()) {
    if (endOffset) *endOffset = 0;
    return WALK_SHORT_HEADER;
  }
  walkEndt why;
  for (;;) {
    bool damaged;
    int64_t at = cursor;
    foundt f = nextBlockOf(&damaged);
    if (f == FOUND_FILE) {
      memberInfot m = {storedName,         uint32_t(blockStart), fileHeader.packSize, fileHeader.unpSize,
                       fileHeader.fileCrc, fileHeader.flags,     fileHeader.unpVer,   fileHeader.method};
      int64_t next = nextBlock;
      if (visit) visit(&m, context);
      cursor = next;
      continue;
    }
    why = f == FOUND_SUB_BLOCK ? WALK_SUB_BLOCK : damaged ? WALK_DAMAGED : WALK_END;
    if (endOffset) *endOffset = uint32_t(at);
    return why;
  }
}
