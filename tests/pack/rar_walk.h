// A minimal RAR 2.0 archive walker for the decompressor's tests: lists the
// file headers of an archive held in memory and decodes its members with
// unpackMember, in archive order (as a solid archive needs).
#pragma once
#include <stdint.h>
#include <string.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "pack/unpack.h"

struct rarMembert {
  std::string name;
  uint16_t flags = 0;
  uint32_t packedSize = 0, unpackedSize = 0, crc = 0;
  uint8_t version = 0, method = 0;
  const uint8_t* data = nullptr;
};

inline uint32_t rd16(const uint8_t* p) { return p[0] | (p[1] << 8); }
inline uint32_t rd32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | ((uint32_t)p[3] << 24); }

// The file headers of the archive; an empty list when it is damaged.
inline std::vector<rarMembert> rarMembers(const std::vector<uint8_t>& a, bool* solidArchive = nullptr) {
  std::vector<rarMembert> list;
  if (a.size() < 20) return list;
  uint32_t pos = 7;
  if (solidArchive) *solidArchive = (rd16(&a[pos + 3]) & 0x0008) != 0;
  pos += rd16(&a[pos + 5]);
  while (pos + 7 <= a.size()) {
    const uint8_t* h = &a[pos];
    uint32_t type = h[2], flags = rd16(h + 3), size = rd16(h + 5);
    if (size < 7 || pos + size > a.size()) break;
    uint64_t next = (uint64_t)pos + size;
    if (flags & 0x8000) {
      if (size < 11) break;
      next += rd32(h + 7);
    }
    if (next > a.size()) break;
    if (type == 0x74) {
      if (size < 32 || 32 + rd16(h + 26) > size) break;
      rarMembert m;
      m.flags = (uint16_t)flags;
      m.packedSize = rd32(h + 7);
      m.unpackedSize = rd32(h + 11);
      m.crc = rd32(h + 16);
      m.version = h[24];
      m.method = h[25];
      m.name.assign((const char*)h + 32, rd16(h + 26));
      m.data = h + size;
      list.push_back(m);
    }
    pos = (uint32_t)next;
  }
  return list;
}

// Decodes every member in order; returns their contents (stored ones copied).
inline std::vector<std::vector<uint8_t>> rarExtractAll(const std::vector<uint8_t>& archive) {
  static std::vector<uint8_t> window(UNPACK_WINDOW_SIZE);
  std::vector<std::vector<uint8_t>> out;
  for (const rarMembert& m : rarMembers(archive)) {
    std::vector<uint8_t> bytes(m.unpackedSize);
    if (m.method == 0x30) {
      bytes.assign(m.data, m.data + (m.packedSize < m.unpackedSize ? m.packedSize : m.unpackedSize));
    } else {
      int n = unpackMember(window.data(), m.data, m.packedSize, m.unpackedSize, (m.flags & 0x0010) != 0,
                           bytes.data());
      bytes.resize(n < 0 ? 0 : n);
    }
    out.push_back(bytes);
  }
  return out;
}

inline uint32_t crcOf(const std::vector<uint8_t>& b) { return (uint32_t)crc32(0, b.data(), (uInt)b.size()); }
