// The file service: finds the data pack behind the executable (or the source
// a tool or test chose), keeps it descrambled in memory and serves members.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <zlib.h>

#include "core/core.h"
#include "core/errors.h"
#include "pack/archive.h"
#include "pack/pack.h"
#include "pack/pack_state.h"
#include "platform/platform.h"

const char fileBanner[] = "file system library v0.2";

// The pack as the archive reader sees it, handed out through packState; image and length describe
// the held archive, open is set only by fileInit, and window is the decompressor's buffer.
static packStatet state;
static uint8_t* packBlock;   // owned copy of the pack (state.image points here)
// Set by every successful packUse* and by packUseNone, so fileInit skips looking for the pack
// behind the executable.
static bool packChosen;      // a source was chosen before init
// The first five bytes always hold the "data\" prefix; packLoadFile writes each requested name
// from byte 5 on, so the buffer holds the last name asked for.
static char memberPath[MEMBER_PATH_BYTES] = "data\\";

// Loose members (packUseMembers): one block holding the entries, then the
// stored names ("data\" + name), then the bytes.
struct looseMembert {
  const char* path;
  const uint8_t* bytes;
  uint32_t size;
};
// When non-null, loads are served from these loose entries instead of the archive reader, even
// when count is zero.
static looseMembert* looseBlock;
static int32_t looseCount;

const packStatet* packState(void) { return &state; }

// Each text is phrased to follow "the program file <path>" in fileInit's fatal message; a value
// outside the enum gets the general text.
const char* packStatusText(packStatust status) {
  switch (status) {
    case PACK_OK: return "holds a valid data pack";
    case PACK_CANNOT_OPEN: return "cannot be opened";
    case PACK_CANNOT_READ: return "cannot be read";
    case PACK_NO_PACK: return "carries no data pack";
    case PACK_DAMAGED: return "is damaged (its check sum does not match)";
    case PACK_TOO_LARGE: return "is too large (2 GiB at most)";
    case PACK_NO_MEMORY: return "does not fit in memory";
    case PACK_NOT_RAR: return "is not a RAR archive";
  }
  return "cannot be used";
}

// Every packUse* starts here, so only one source is held at a time; the decompression window is
// left allocated and open is cleared.
static void dropPack() {
  free(packBlock);
  packBlock = nullptr;
  free(looseBlock);
  looseBlock = nullptr;
  looseCount = 0;
  state.image = nullptr;
  state.length = 0;
  state.open = 0;
  packChosen = false;
}

// Takes ownership of block, which later dropPack calls free.
static void keepPack(uint8_t* block, int32_t length) {
  dropPack();
  packBlock = block;
  state.image = block;
  state.length = length;
  packChosen = true;
}

// ---- Trailer ------------------------------------------------------------------

static void put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; i++) p[i] = uint8_t(v >> (8 * i));
}
static uint32_t get32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// zlib's crc32 takes a uInt length, so long runs go in pieces of at most 1 GiB; a 3 GiB run takes
// three calls with the same result as one.
static uint32_t crcOf(uint32_t crc, const uint8_t* p, uint64_t n) {
  while (n > 0) {
    uInt part = n > 0x40000000u ? 0x40000000u : uInt(n);
    crc = uint32_t(crc32(crc, p, part));
    p += part;
    n -= part;
  }
  return crc;
}

// Word A is the program size, which is also where the pack starts; word B is the CRC over program,
// pack and word A, the same bytes locate checks.
void packMakeTrailer(const uint8_t* program, uint32_t programSize, const uint8_t* pack, uint32_t packSize,
                     uint8_t trailer[PACK_TRAILER_BYTES]) {
  put32(trailer, programSize);
  uint32_t crc = uint32_t(crc32(0, nullptr, 0));
  crc = crcOf(crc, program, programSize);
  crc = crcOf(crc, pack, packSize);
  crc = crcOf(crc, trailer, 4);
  put32(trailer + 4, crc);
}

// Opens path, checks its trailer and its check sum; on success the file is
// left open at nothing in particular and *start / *length describe the pack.
static packStatust locate(FILE* f, uint32_t* start, uint32_t* length) {
  if (fseek(f, 0, SEEK_END) != 0) return PACK_CANNOT_READ;
  long end = ftell(f);
  if (end < 0) return PACK_CANNOT_READ;
  uint64_t fileSize = uint64_t(end);
  // Too short to hold a trailer and the smallest pack.
  if (fileSize < PACK_TRAILER_BYTES + PACK_MIN_LENGTH) return PACK_NO_PACK;
  // Keeps every offset below 2 GiB, so the long and int32_t conversions below stay exact.
  if (fileSize > 0x7FFFFFFFu) return PACK_TOO_LARGE;
  uint8_t trailer[PACK_TRAILER_BYTES];
  if (fseek(f, long(fileSize - PACK_TRAILER_BYTES), SEEK_SET) != 0 || fread(trailer, 1, 8, f) != 8)
    return PACK_CANNOT_READ;
  uint32_t p = get32(trailer);
  uint32_t want = get32(trailer + 4);
  // A start so late that fewer than PACK_MIN_LENGTH bytes remain before the trailer means there is
  // no pack.
  if (uint64_t(p) + PACK_MIN_LENGTH + PACK_TRAILER_BYTES > fileSize) return PACK_NO_PACK;
  // The check sum covers every byte before word B.
  if (fseek(f, 0, SEEK_SET) != 0) return PACK_CANNOT_READ;
  uint32_t crc = uint32_t(crc32(0, nullptr, 0));
  static uint8_t buffer[1 << 16];
  // Everything but the last four bytes, i.e. program, pack and word A of the trailer.
  uint64_t left = fileSize - 4;
  while (left > 0) {
    size_t part = left > sizeof buffer ? sizeof buffer : size_t(left);
    if (fread(buffer, 1, part, f) != part) return PACK_CANNOT_READ;
    crc = crcOf(crc, buffer, part);
    left -= part;
  }
  if (crc != want) return PACK_DAMAGED;
  *start = p;
  *length = uint32_t(fileSize - p - PACK_TRAILER_BYTES);
  return PACK_OK;
}

packStatust packLocate(const char* path, uint32_t* start, uint32_t* length) {
  FILE* f = path ? fopen(path, "rb") : nullptr;
  if (!f) return PACK_CANNOT_OPEN;
  packStatust s = locate(f, start, length);
  fclose(f);
  return s;
}

// Reads `length` bytes from `offset` of an open file into a new block.
static packStatust readBlock(FILE* f, uint32_t offset, uint32_t length, uint8_t** out) {
  // A zero-length read still gets a real block, so a successful call always yields a non-null
  // pointer.
  uint8_t* block = static_cast<uint8_t*>(malloc(length ? length : 1));
  if (!block) return PACK_NO_MEMORY;
  if (fseek(f, long(offset), SEEK_SET) != 0 || fread(block, 1, length, f) != length) {
    free(block);
    return PACK_CANNOT_READ;
  }
  *out = block;
  return PACK_OK;
}

packStatust packUseExecutable(const char* path) {
  dropPack();
  FILE* f = path ? fopen(path, "rb") : nullptr;
  if (!f) return PACK_CANNOT_OPEN;
  uint32_t start = 0, length = 0;
  uint8_t* block = nullptr;
  packStatust s = locate(f, &start, &length);
  if (s == PACK_OK) s = readBlock(f, start, length, &block);
  fclose(f);
  if (s != PACK_OK) return s;
  // The pack is passed through packScramble once, before it is kept, so the archive reader always
  // sees it in that form.
  packScramble(block, int32_t(length));
  keepPack(block, int32_t(length));
  return PACK_OK;
}

packStatust packUseArchiveFile(const char* path) {
  dropPack();
  FILE* f = path ? fopen(path, "rb") : nullptr;
  if (!f) return PACK_CANNOT_OPEN;
  packStatust s = PACK_OK;
  long end = -1;
  if (fseek(f, 0, SEEK_END) != 0 || (end = ftell(f)) < 0) s = PACK_CANNOT_READ;
  else if (end > 0x7FFFFFFF) s = PACK_TOO_LARGE;
  uint8_t* block = nullptr;
  if (s == PACK_OK) s = readBlock(f, 0, uint32_t(end), &block);
  fclose(f);
  if (s != PACK_OK) return s;
  static const uint8_t marker[7] = {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x00};
  // Files shorter than the 7-byte marker are refused without comparing; the short-circuit keeps
  // memcmp inside the block.
  if (end < 7 || memcmp(block, marker, 7) != 0) {
    free(block);
    return PACK_NOT_RAR;
  }
  keepPack(block, int32_t(end));
  return PACK_OK;
}

packStatust packUseMemory(const void* archive, int32_t length) {
  dropPack();
  if (length < 0 || (length > 0 && !archive)) return PACK_CANNOT_READ;
  // The caller's bytes are copied, so its buffer need not outlive the call.
  uint8_t* block = static_cast<uint8_t*>(malloc(length ? size_t(length) : 1));
  if (!block) return PACK_NO_MEMORY;
  if (length) memcpy(block, archive, size_t(length));
  keepPack(block, length);
  return PACK_OK;
}

// State.image stays null here; loads go only through looseBlock.
packStatust packUseMembers(const packMembert* members, int32_t count) {
  dropPack();
  if (count < 0 || (count > 0 && !members)) return PACK_CANNOT_READ;
  // One allocation for entries, names and bytes; e.g. a 10-byte member named "a.bin" adds 5 + 5 +
  // 1 + 10 = 21 bytes after its entry, and the running total is checked after each member.
  uint64_t total = uint64_t(count) * sizeof(looseMembert);
  for (int32_t i = 0; i < count; i++) {
    if (!members[i].name || (members[i].size && !members[i].bytes)) return PACK_CANNOT_READ;
    total += 5 + strlen(members[i].name) + 1 + uint64_t(members[i].size);
    if (total > 0x7FFFFFFFu) return PACK_TOO_LARGE;
  }
  looseMembert* block = static_cast<looseMembert*>(malloc(total ? size_t(total) : 1));
  if (!block) return PACK_NO_MEMORY;
  // Names start right after the entry array, each prefixed with "data\" so they match
  // packLoadFile's paths; the member bytes follow all the names.
  char* at = reinterpret_cast<char*>(block + count);
  for (int32_t i = 0; i < count; i++) {
    size_t n = strlen(members[i].name);
    memcpy(at, "data\\", 5);
    memcpy(at + 5, members[i].name, n + 1);
    block[i].path = at;
    at += 5 + n + 1;
  }
  for (int32_t i = 0; i < count; i++) {
    if (members[i].size) memcpy(at, members[i].bytes, members[i].size);
    block[i].bytes = reinterpret_cast<uint8_t*>(at);
    block[i].size = members[i].size;
    at += members[i].size;
  }
  looseBlock = block;
  looseCount = count;
  packChosen = true;
  return PACK_OK;
}

// The loose member stored under path, like extractMember: the first one
// that matches, refused when it does not fit.
static int extractLoose(void* destination, uint32_t capacity, uint32_t* sizeOut, const char* path) {
  for (int32_t i = 0; i < looseCount; i++) {
    const looseMembert& m = looseBlock[i];
    if (compareNames(path, m.path) != 0) continue;
    if (!destination || m.size > capacity) return 0;
    if (m.size) memcpy(destination, m.bytes, m.size);
    *sizeOut = m.size;
    return 1;
  }
  return 0;
}

// With nothing held, the archive walk sees length 0 and every load reports zero bytes.
packStatust packUseNone(void) {
  dropPack();
  packChosen = true;
  return PACK_OK;
}

// ---- The operation table --------------------------------------------------------

static void* fileInit(void*) {
  if (!packChosen) {
    const char* self = platExePath();
    packStatust s = packUseExecutable(self);
    if (s != PACK_OK)
      fatalError("The demo data is missing or damaged: the program file %s %s.\n", self, packStatusText(s));
  }
  if (!state.window) {
    state.window = static_cast<uint8_t*>(malloc(UNPACK_WINDOW_BYTES));
    if (!state.window)
      fatalError("(int)(window = GlobalAlloc(GMEM_FIXED,0x100000)) (file filesys(%d)) returned 0x%x\n", __LINE__, 0);
    memset(state.window, 0, UNPACK_WINDOW_BYTES);
  }
  state.open = 1;
  return state.window;
}

static void logText(const char* text) {
  if (interfaces.log) interfaces.log->write(text);
}

// E.g. "x.tga" is looked up as "data\x.tga" with folded comparison; the result is the byte count,
// so a missing member and an empty one both return 0.
unsigned packLoadFile(const char* name, void* destination, uint32_t capacity) {
  if (!name) name = "";
  size_t n = strlen(name);
  // A longer name does not fit behind "data\": no member can match it.
  bool fits = n <= MEMBER_NAME_MAX;
  // A name that fits is copied with its NUL; a longer one is cut and terminated at the buffer's
  // end only so the log line stays bounded, and no lookup is made.
  memcpy(memberPath + 5, name, fits ? n + 1 : size_t(MEMBER_NAME_MAX));
  memberPath[MEMBER_PATH_BYTES - 1] = 0;
  uint32_t size = 0;
  bool found = false;
  if (fits && state.open)
    found = looseBlock ? extractLoose(destination, capacity, &size, memberPath)
                       : extractMember(destination, capacity, &size, memberPath, nullptr);
  if (!found) size = 0;
  logText("unpack file: ");
  logText(memberPath);
  logText("\n");
  return size;
}

static unsigned fileLoadFile(const char* name, void* destination) {
  // The table's loadFile is not told the destination's size: a block of the
  // system region bounds it by its own end, anything else by temparea's size.
  size_t room = platBlockRoom(destination);
  // The capacity is TEMP_SIZE, or the block's remaining room when that is nonzero and smaller.
  uint32_t capacity = uint32_t(TEMP_SIZE);
  if (room && room < capacity) capacity = uint32_t(room);
  return packLoadFile(name, destination, capacity);
}

static unsigned fileLoadFileToTemp(const char* name) {
  // Without a memory service there is neither destination nor room, so the load finds nothing and
  // returns 0.
  void* temp = interfaces.mem ? interfaces.mem->temparea : nullptr;
  return packLoadFile(name, temp, temp ? uint32_t(TEMP_SIZE) : 0u);
}

static void fileClose(void) {}

static const file_Interface fileTable = {
    .init = fileInit,
    .loadFile = fileLoadFile,
    .loadFileToTemp = fileLoadFileToTemp,
    .close = fileClose,
};

const file_Interface* getFileInterface(void) { return &fileTable; }
