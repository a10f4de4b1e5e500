// Writes small RAR 2.0 archives for the tests from the compressor's data
// areas: marker block, main header, one file header per member, with the
// header and file CRCs other readers check.
#pragma once
#include <string.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "rarcomp/rarcomp.h"

// One member for testArchive: the name written into its file header and the uncompressed bytes
// handed to the compressor.
struct testMembert {
  std::string name;
  std::vector<uint8_t> bytes;
};

// Appends the value low byte first, as RAR headers store it: 0x1234 adds 0x34 then 0x12.
inline void put16(std::vector<uint8_t>& v, uint32_t x) {
  v.push_back(x & 0xFF);
  v.push_back((x >> 8) & 0xFF);
}
inline void put32(std::vector<uint8_t>& v, uint32_t x) {
  put16(v, x & 0xFFFF);
  put16(v, x >> 16);
}
// Computes CRC-32 from the byte after the two CRC bytes at at up to the current end of the vector,
// and keeps only its low 16 bits. It must therefore run after the header and name are appended but
// before the data area, and the caller reserves the two bytes with put16(a, 0).
inline void setHeaderCrc(std::vector<uint8_t>& v, size_t at) {
  uint32_t crc = (uint32_t)crc32(0, v.data() + at + 2, (uInt)(v.size() - at - 2));
  v[at] = crc & 0xFF;
  v[at + 1] = (crc >> 8) & 0xFF;
}

inline std::vector<uint8_t> testArchive(const std::vector<testMembert>& members, rarModet method, bool solid,
                                        int level = RAR_LEVEL_DEFAULT, std::vector<rarModet>* chosen = nullptr) {
  std::vector<uint8_t> a = {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x00};
  size_t at = a.size();
  put16(a, 0);
  a.push_back(0x73);
  put16(a, solid ? 0x0008 : 0);
  // Main header size 13 is 2 CRC + 1 type + 2 flags + 2 size + 2 + 4 zero bytes.
  put16(a, 13);
  put16(a, 0);
  put32(a, 0);
  setHeaderCrc(a, at);
  // One compressor serves every member in order and is freed only after the last one, so a solid
  // archive can carry its state from member to member.
  rarCompressort* c = rarCompressorCreate(solid, level);
  for (const testMembert& m : members) {
    rarCompressedt p = rarCompress(c, m.bytes.data(), m.bytes.size(), method);
    if (chosen) chosen->push_back(p.chosen);
    at = a.size();
    put16(a, 0);
    a.push_back(0x74);
    // Flag 0x8000 makes the packed size count as a data area after the header, which the walker in
    // rar_walk.h adds when it skips to the next block.
    put16(a, 0x8000 | p.flags);
    // The fixed fields end at offset 32 and the name follows them, so the header size is 32 plus
    // the name length.
    put16(a, (uint32_t)(32 + m.name.size()));
    put32(a, (uint32_t)p.bytes.size());
    put32(a, (uint32_t)m.bytes.size());
    a.push_back(3);  // Unix
    put32(a, (uint32_t)crc32(0, m.bytes.data(), (uInt)m.bytes.size()));
    put32(a, 0x5A8E0000);  // a DOS time in 2025
    a.push_back(20);
    a.push_back(p.method);
    put16(a, (uint32_t)m.name.size());
    put32(a, 0x81A4);
    a.insert(a.end(), m.name.begin(), m.name.end());
    setHeaderCrc(a, at);
    a.insert(a.end(), p.bytes.begin(), p.bytes.end());
  }
  rarCompressorFree(c);
  return a;
}
