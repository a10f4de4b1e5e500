// The DV file layout, written.
#include "dvwrite.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>

#include "media/dv.h"

namespace {

void put32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; i++) out[at + i] = uint8_t(v >> (8 * i));
}

}  // namespace

std::vector<uint8_t> dvBuild(int32_t width, int32_t height, const std::vector<std::vector<uint8_t>>& frames) {
  size_t total = DV_HEADER_BYTES + frames.size() * sizeof(dvframet);
  for (const auto& f : frames) total += f.size();
  std::vector<uint8_t> out(total, 0);
  memcpy(out.data(), "DV!!", 4);
  put32(out, 8, uint32_t(width));
  put32(out, 12, uint32_t(height));
  put32(out, 20, uint32_t(frames.size()));
  // decoder, current, speed, startTime, the table offset (0: right at 64)
  // and the frame image stay zero.
  size_t entry = DV_HEADER_BYTES;
  size_t data = DV_HEADER_BYTES + frames.size() * sizeof(dvframet);
  for (const auto& f : frames) {
    put32(out, entry, uint32_t(f.size()));
    entry += sizeof(dvframet);
    if (!f.empty()) memcpy(&out[data], f.data(), f.size());
    data += f.size();
  }
  return out;
}

bool dvWriteFile(const char* path, const std::vector<uint8_t>& bytes, std::string* error) {
  FILE* f = fopen(path, "wb");
  if (!f) {
    *error = std::string("cannot create ") + path + ": " + strerror(errno);
    return false;
  }
  bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  ok = fclose(f) == 0 && ok;
  if (!ok) {
    *error = std::string("cannot write ") + path + ": " + strerror(errno);
    remove(path);
  }
  return ok;
}

bool dvIsKeyFrame(const uint8_t* data, size_t size) {
  // The first VOP start code (00 00 01 B6) is followed by two bits of
  // vop_coding_type; 0 is an intra picture.
  for (size_t i = 0; i + 4 < size; i++)
    if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1 && data[i + 3] == 0xB6) return (data[i + 4] >> 6) == 0;
  return false;
}
