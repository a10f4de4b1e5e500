// The file service: the data pack appended to the executable, descrambled in
// memory, and its members served by name ("intro.dzn" is looked up as
// "data\intro.dzn"). Also the system's shared pseudo-random generator.
//
// Where the pack comes from
// -------------------------
// `init` (slot 0 of the table) reads the running executable's own pack unless
// a pack source was chosen before it. With no valid pack in the executable
// (none appended, cut off, or any byte changed) `init` ends the program with a
// fatal box that says the demo data is missing or damaged.
//
// Tools and test programs choose their source first, before `init` (and so
// before systemInit, which calls `init`):
//   packUseArchiveFile(path)  a plain RAR archive file, not scrambled
//   packUseExecutable(path)   a program with an appended, scrambled pack
//   packUseMemory(bytes, n)   a plain archive held by the caller (copied)
//   packUseNone()             an empty pack: every load finds nothing; for
//                             programs that start the system but load no data
//   packUseMembers(list, n)   loose members held by the caller (copied), each
//                             served as if stored as "data\<name>": for test,
//                             fuzz and benchmark programs that have the bytes
//                             of a member but no archive around them
// Each returns PACK_OK or the reason the source was refused (and then nothing
// is chosen); packStatusText() turns that into words. Choosing again replaces
// the previous pack; `init` may be called again after a new choice.
#pragma once
#include <stdint.h>

#include "core/interfaces.h"

const file_Interface* getFileInterface(void);
extern const char fileBanner[];

// ---- Shared pseudo-random generator ----------------------------------------
// state = state * 1103515245 + 12345; nextRandom returns bits 16..30 (0..32767).
void seedRandom(uint32_t seed);
int nextRandom(void);

// ---- Scrambling ---------------------------------------------------------------
// XORs bytes 7 .. length-1 with the key stream seeded by the first four bytes
// (little-endian). Bytes 0..6 never change, so the same call scrambles a clear
// pack and descrambles a scrambled one. Packs of 7 bytes or fewer stay as
// they are.
void packScramble(uint8_t* pack, int32_t length);

// ---- Pack sources -------------------------------------------------------------
enum packStatust {
  PACK_OK = 0,
  PACK_CANNOT_OPEN,   // the file cannot be opened
  PACK_CANNOT_READ,   // reading it failed part way
  PACK_NO_PACK,       // the trailer does not point at a pack inside the file
  PACK_DAMAGED,       // the trailer's check sum does not match the file
  PACK_TOO_LARGE,     // the file or pack is larger than 2 GiB
  PACK_NO_MEMORY,     // the pack does not fit in memory
  PACK_NOT_RAR,       // an archive file that does not begin with a RAR marker
};
const char* packStatusText(packStatust status);

packStatust packUseArchiveFile(const char* path);
packStatust packUseExecutable(const char* path);
packStatust packUseMemory(const void* archive, int32_t length);
packStatust packUseNone(void);

// One loose member: its name as the engine asks for it ("intro.dzn") and its
// bytes. Loading goes through the same table as for a pack, with its name
// folding, its capacity check and its "unpack file: " log lines; a name
// longer than MEMBER_NAME_MAX is never found, as in a pack.
struct packMembert {
  const char* name;
  const void* bytes;
  uint32_t size;
};
packStatust packUseMembers(const packMembert* members, int32_t count);

// Reads where the pack of an executable lies without loading it: the start
// offset P and the length L of the (scrambled) pack.
packStatust packLocate(const char* path, uint32_t* start, uint32_t* length);

// ---- Trailer ------------------------------------------------------------------
// The 8 bytes appended behind the pack: word A = the program image size P,
// word B = CRC-32 of every byte of the file before B (program image, pack and
// word A). See docs/pack-trailer.md.
enum { PACK_TRAILER_BYTES = 8, PACK_MIN_LENGTH = 20 };
void packMakeTrailer(const uint8_t* program, uint32_t programSize, const uint8_t* pack, uint32_t packSize,
                     uint8_t trailer[PACK_TRAILER_BYTES]);

// ---- Loading with a known capacity -----------------------------------------------
// The member path buffer holds "data\" and up to 58 name characters.
enum { MEMBER_PATH_BYTES = 64, MEMBER_NAME_MAX = 58, UNPACK_WINDOW_BYTES = 0x100000 };
// loadFile with the destination's capacity given: a member larger than
// `capacity` is refused and reported as not found (size 0).
unsigned packLoadFile(const char* name, void* destination, uint32_t capacity);
