// RAR 2.0 archive framing: marker, main header, file headers and data areas.
#include "rarpack.h"

#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <zlib.h>

static void put16(std::vector<uint8_t>& v, uint32_t x) {
  v.push_back(uint8_t(x));
  v.push_back(uint8_t(x >> 8));
}
// Little-endian: put32(v, 0x12345678) appends 78 56 34 12.
static void put32(std::vector<uint8_t>& v, uint32_t x) {
  put16(v, x & 0xFFFF);
  put16(v, x >> 16);
}

// A header's CRC field holds the low 16 bits of the CRC-32 of the header
// from its type byte (offset 2) to its end.
static void sealHeader(std::vector<uint8_t>& v, size_t start) {
  uint32_t crc = uint32_t(crc32(0, v.data() + start + 2, uInt(v.size() - start - 2)));
  v[start] = uint8_t(crc);
  v[start + 1] = uint8_t(crc >> 8);
}

// rarMethodsBegin runs here, so w->level must be set before rarBegin; the main header follows the
// 7-byte marker, so start is 7.
void rarBegin(rarWritert* w, bool solid) {
  static const uint8_t marker[7] = {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x00};
  w->out.assign(marker, marker + 7);
  w->solid = solid;
  w->members = 0;
  rarMethodsBegin(solid, w->level);
  size_t start = w->out.size();
  put16(w->out, 0);             // header CRC, filled in below
  w->out.push_back(0x73);       // main header
  put16(w->out, solid ? 0x0008 : 0);
  // Header size 13: CRC 2, type 1, flags 2, size 2 and the reserved 2 and 4.
  put16(w->out, 13);
  put16(w->out, 0);             // reserved
  put32(w->out, 0);             // reserved
  sealHeader(w->out, start);
}

void rarAddMember(rarWritert* w, const std::string& storedName, uint32_t unpackedSize, uint32_t fileCrc,
                  uint32_t dosTime, uint32_t attributes, const rarPackedt& packed) {
  std::vector<uint8_t>& v = w->out;
  size_t start = v.size();
  uint16_t flags = 0x8000 | (packed.dictionaryBits & 0x00E0);
  // A method that set packed.solid to 0 or 1 decides; otherwise the flag goes on every member
  // after the first of a solid archive.
  if (packed.solid >= 0 ? packed.solid > 0 : w->solid && w->members > 0) flags |= 0x0010;
  put16(v, 0);
  v.push_back(0x74);  // file header
  put16(v, flags);
  // 32 fixed bytes are the 7-byte common part plus 25 for sizes, host, CRC, time, version, method,
  // name length and attributes; a 12-byte name gives 44.
  put16(v, uint32_t(32 + storedName.size()));
  put32(v, uint32_t(packed.bytes.size()));
  put32(v, unpackedSize);
  v.push_back(RAR_HOST_WIN32);
  put32(v, fileCrc);
  put32(v, dosTime);
  v.push_back(RAR_UNPACK_VERSION);
  v.push_back(packed.method);
  put16(v, uint32_t(storedName.size()));
  put32(v, attributes);
  v.insert(v.end(), storedName.begin(), storedName.end());
  // The header is sealed before the data area is appended, so its CRC covers the header and name
  // only.
  sealHeader(v, start);
  v.insert(v.end(), packed.bytes.begin(), packed.bytes.end());
  w->members++;
}

bool rarAddFile(rarWritert* w, const rarMethodt* method, const std::string& storedName, const uint8_t* data,
                uint32_t size, uint32_t dosTime) {
  rarPackedt packed;
  // The method's solid argument is true from the second member of a solid archive on; the file CRC
  // is taken over the unpacked bytes.
  if (!method->pack(data, size, w->solid && w->members > 0, &packed)) return false;
  uint32_t crc = uint32_t(crc32(0, data, size));
  rarAddMember(w, storedName, size, crc, dosTime, RAR_ATTR_ARCHIVE, packed);
  return true;
}

uint32_t rarDosTime(int64_t unixTime) {
  time_t t = time_t(unixTime);
  struct tm tmv;
  // Times before 1980, or times localtime_r cannot convert, become 1980-01-01 00:00:00: year field
  // 0, month 1, day 1.
  if (!localtime_r(&t, &tmv) || tmv.tm_year < 80) return (0u << 25) | (1u << 21) | (1u << 16);
  // The year field has 7 bits, so 2107 (tm_year 207) is the latest year; seconds are stored
  // halved, so 14:30:47 gives hour 14, minute 30 and a seconds field of 23.
  if (tmv.tm_year > 207) tmv.tm_year = 207;
  return uint32_t(tmv.tm_year - 80) << 25 | uint32_t(tmv.tm_mon + 1) << 21 | uint32_t(tmv.tm_mday) << 16 |
         uint32_t(tmv.tm_hour) << 11 | uint32_t(tmv.tm_min) << 5 | uint32_t(tmv.tm_sec / 2);
}

bool rarCheckFileSizes(const std::vector<std::string>& files, const std::vector<std::string>& storedNames,
                       const rarMethodt* method, std::string* why) {
  // Marker and main header, then per member its header and (stored) data.
  uint64_t stored = 7 + 13;
  for (size_t i = 0; i < files.size(); i++) {
    struct stat st;
    if (stat(files[i].c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    const uint64_t size = uint64_t(st.st_size);
    // Names beyond storedNames count as empty, which gives the bare 32-byte header.
    const uint64_t header = 32 + (i < storedNames.size() ? storedNames[i].size() : 0);
    char text[160];
    if (size > 0xFFFFFFFFu) {
      snprintf(text, sizeof text, "the file is larger than 4 GiB (%llu bytes)", (unsigned long long)size);
      *why = files[i] + ": " + text;
      return false;
    }
    // Compression keeps a member that does not shrink as it is, so no
    // method makes a file this large fit.
    if (7 + 13 + header + size > RAR_MAX_ARCHIVE_BYTES) {
      snprintf(text, sizeof text, "%llu bytes, more than an archive may hold (2 GiB)", (unsigned long long)size);
      *why = files[i] + ": " + text;
      return false;
    }
    stored += header + size;
  }
  // Only a method whose pack is rarPackStored gets the total check, because only then does each
  // data area equal its file size.
  if (method && method->pack == rarPackStored && stored > RAR_MAX_ARCHIVE_BYTES) {
    char text[160];
    snprintf(text, sizeof text,
             "stored as they are, the files make an archive of %llu bytes, more than an archive may hold (2 GiB)",
             (unsigned long long)stored);
    *why = text;
    return false;
  }
  return true;
}
