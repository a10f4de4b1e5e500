// Building archives for the pack tests: members through the project's own
// writer, and raw blocks for the hostile cases.
#pragma once
#include <stdint.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "pack/archive.h"
#include "pack/pack.h"
#include "rarpack/rarpack.h"
#include "test_support.h"

typedef std::vector<uint8_t> bytes;

inline bytes textBytes(const std::string& s) { return bytes(s.begin(), s.end()); }

inline bytes patternBytes(size_t n, uint32_t seed) {
  bytes b(n);
  for (size_t i = 0; i < n; i++) {
    seed = seed * 1664525u + 1013904223u;
    b[i] = uint8_t(seed >> 24);
  }
  return b;
}

inline void put16(bytes& v, uint32_t x) {
  v.push_back(uint8_t(x));
  v.push_back(uint8_t(x >> 8));
}
inline void put32(bytes& v, uint32_t x) {
  put16(v, x & 0xFFFF);
  put16(v, x >> 16);
}
inline uint32_t get32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// An archive under construction: stored members by default.
struct archiveBuilder {
  rarWritert w;
  explicit archiveBuilder(bool solid = false) { rarBegin(&w, solid); }
  // Returns the position of the member's header.
  size_t stored(const std::string& name, const bytes& data) {
    size_t at = w.out.size();
    rarAddFile(&w, rarFindMethod("store"), name, data.data(), uint32_t(data.size()), 0);
    return at;
  }
  // A member with any method byte and data area, and sizes of its own.
  size_t member(const std::string& name, uint8_t method, const bytes& area, uint32_t unpacked) {
    size_t at = w.out.size();
    rarPackedt p;
    p.method = method;
    p.bytes = area;
    rarAddMember(&w, name, unpacked, 0, 0, RAR_ATTR_ARCHIVE, p);
    return at;
  }
  // A block of another type: headSize bytes of header (at least 7), with a
  // data area when data is given (flag 0x8000).
  size_t block(uint8_t type, uint16_t headSize, const bytes* data = nullptr, uint16_t flags = 0) {
    size_t at = w.out.size();
    put16(w.out, 0);
    w.out.push_back(type);
    put16(w.out, flags | (data ? 0x8000 : 0));
    put16(w.out, headSize);
    size_t used = 7;
    if (data) {
      put32(w.out, uint32_t(data->size()));
      used += 4;
    }
    while (used++ < headSize) w.out.push_back(0);
    if (data) w.out.insert(w.out.end(), data->begin(), data->end());
    return at;
  }
  bytes& out() { return w.out; }
};

// File header fields, by their offsets from the header's start.
enum { FH_FLAGS = 3, FH_HEADSIZE = 5, FH_PACKED = 7, FH_UNPACKED = 11, FH_VERSION = 24, FH_METHOD = 25,
       FH_NAMESIZE = 26 };
inline void set16(bytes& v, size_t at, uint32_t x) {
  v[at] = uint8_t(x);
  v[at + 1] = uint8_t(x >> 8);
}
inline void set32(bytes& v, size_t at, uint32_t x) {
  set16(v, at, x & 0xFFFF);
  set16(v, at + 2, x >> 16);
}

// Makes `archive` the open pack.
inline void openPack(const bytes& archive) {
  packUseMemory(archive.data(), int32_t(archive.size()));
  getFileInterface()->init(nullptr);
}

inline std::string dataPath(const std::string& name) { return std::string(PACK_TEST_DATA "/") + name; }
