// Writing RAR 2.0 archives: the marker block, the main header and one file
// header (unpack version 20) plus data area per member, with the header CRCs
// and file CRCs other RAR readers check.
//
// Packing a member is a separate step with a clear seam: a packing method
// turns the member's bytes into the method byte and the packed data area;
// the writer only frames what it is given. Stored (0x30) is the method here;
// compressing methods add themselves to the table in methods.cpp.
#pragma once
#include <stdint.h>

#include <string>
#include <vector>

enum { RAR_METHOD_STORED = 0x30, RAR_UNPACK_VERSION = 20, RAR_HOST_WIN32 = 2, RAR_ATTR_ARCHIVE = 0x20 };

// What a packing method produces for one member.
struct rarPackedt {
  uint8_t method = RAR_METHOD_STORED;  // 0x30 stored, 0x31 .. 0x35 compressed
  uint16_t dictionaryBits = 0;         // file header flag bits 5..7 (window size)
  std::vector<uint8_t> bytes;          // the data area
  // The solid flag 0x0010: -1 leaves it to the writer (every member after the
  // first of a solid archive); 0 or 1 when the method knows whether the
  // member continues its compression stream.
  int solid = -1;
};

// A packing method. `solid` is set for every member after the first of a
// solid archive (it continues the previous member's state). Returns false
// when it cannot pack the member.
typedef bool (*rarPackFunction)(const uint8_t* data, uint32_t size, bool solid, rarPackedt* out);

struct rarMethodt {
  const char* name;         // for --method
  rarPackFunction pack;
  const char* summary;
};

// The methods the writer knows, ending with a null name.
extern const rarMethodt rarMethods[];
const rarMethodt* rarFindMethod(const char* name);

// Stored: the data area is the member's bytes.
bool rarPackStored(const uint8_t* data, uint32_t size, bool solid, rarPackedt* out);

// Starts the compressing methods' stream for a new archive (rarBegin does
// this): in a solid archive the compressed members continue one stream.
// level 1 (fast) .. 5 (smallest).
void rarMethodsBegin(bool solid, int level);

struct rarWritert {
  std::vector<uint8_t> out;  // the archive so far
  bool solid = false;
  int members = 0;
  int level = 3;  // compression level for the compressing methods, 1 .. 5
};

// Starts an archive: marker block and main header (flag 0x0008 when solid).
void rarBegin(rarWritert* w, bool solid);

// Appends one member: its stored name (as it will be matched, e.g.
// "data\intro.dzn"), unpacked size and CRC-32 of the unpacked bytes, MS-DOS
// date and time, attributes and the packed data. Member 2 onwards of a solid
// archive carry the solid flag 0x0010.
void rarAddMember(rarWritert* w, const std::string& storedName, uint32_t unpackedSize, uint32_t fileCrc,
                  uint32_t dosTime, uint32_t attributes, const rarPackedt& packed);

// Packs data with the method and appends it; false when the method fails.
bool rarAddFile(rarWritert* w, const rarMethodt* method, const std::string& storedName, const uint8_t* data,
                uint32_t size, uint32_t dosTime);

// The largest archive the demo's reader takes: it works with signed 32-bit
// offsets.
enum : uint32_t { RAR_MAX_ARCHIVE_BYTES = 0x7FFFFFFF };

// Checks the sizes of the files that are to become the members of one
// archive (storedNames[i] is the name files[i] gets), from the file system
// alone, before anything is read: no file may be larger than an archive can
// be, and with a method that stores, the files with their headers must fit
// one archive together. Files that are not regular files (pipes, devices)
// have no size to check here. False with the reason, in words, in *why.
bool rarCheckFileSizes(const std::vector<std::string>& files, const std::vector<std::string>& storedNames,
                       const rarMethodt* method, std::string* why);

// MS-DOS date and time of a Unix time (local time; 1980-01-01 at the earliest).
uint32_t rarDosTime(int64_t unixTime);
