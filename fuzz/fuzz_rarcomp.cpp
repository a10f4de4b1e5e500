// Fuzz target: the pack tool's compressor against the engine's decompressor.
// Byte 0 chooses the mode (bits 0-1), solid (bit 2) and level (bits 3-5);
// the rest is split in two members at the position byte 1 gives (in 256ths).
// Both are compressed in one stream and must decode to themselves.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "pack/unpack.h"
#include "rarcomp/rarcomp.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static uint8_t* window = static_cast<uint8_t*>(malloc(UNPACK_WINDOW_SIZE));
  if (size < 2 || size > (1 << 20)) return 0;
  rarModet mode = (rarModet)(data[0] & 3);
  bool solid = (data[0] & 4) != 0;
  int level = RAR_LEVEL_MIN + ((data[0] >> 3) & 7) % RAR_LEVEL_MAX;
  size_t rest = size - 2, split = rest * data[1] / 256;
  const uint8_t* parts[2] = {data + 2, data + 2 + split};
  size_t sizes[2] = {split, rest - split};
  // One compressor per kind, restarted for every input: creating one clears
  // megabytes of tables, restarting does not.
  static rarCompressort* compressors[2][RAR_LEVEL_MAX + 1];
  rarCompressort*& c = compressors[solid][level];
  if (!c) c = rarCompressorCreate(solid, level);
  rarCompressorRestart(c);
  for (int i = 0; i < 2; i++) {
    rarCompressedt p = rarCompress(c, parts[i], sizes[i], mode);
    std::vector<uint8_t> out(sizes[i] + 1);
    if (p.method == 0x30) {
      if (p.bytes.size() != sizes[i] || (sizes[i] && memcmp(p.bytes.data(), parts[i], sizes[i]))) abort();
      continue;
    }
    int n = unpackMember(window, p.bytes.data(), (uint32_t)p.bytes.size(), (uint32_t)sizes[i],
                         (p.flags & RAR_SOLID_FLAG) != 0, out.data());
    if (n != (int)sizes[i] || memcmp(out.data(), parts[i], sizes[i]) != 0) abort();
  }
  return 0;
}
