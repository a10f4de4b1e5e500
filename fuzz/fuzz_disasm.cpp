// Fuzz target: the report disassembler over arbitrary bytes, as the code
// window of a crash may hold anything. Every instruction must take 1 to 15
// bytes, none past the end of the input, and render into its 256-byte line; the context over a window must
// render every line; nothing may be read outside the bytes given.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "crash/disasm.h"

namespace {

const char* anyName(uint64_t address, char* out) {
  // Long names for some addresses, to fill the lines to their ends.
  if (address % 7 == 0) {
    memset(out, 'n', 255);
    out[255] = 0;
  } else {
    out[0] = 0;
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // An exact-size copy, so that a read past the end is caught.
  std::vector<uint8_t> code(data, data + size);
  // Instructions start at every offset of the first kilobyte (a longer input
  // only adds bytes they may run into).
  size_t starts = size < 1024 ? size : 1024;
  for (int mode : {DIS_MODE32, DIS_MODE64}) {
    for (size_t pos = 0; pos < starts; pos++) {
      char text[256];
      disDecodedt r = disDecode(code.data(), size, pos, 0x401000 + pos, mode, text, anyName);
      if (r.length < 1 || r.length > 15 || pos + size_t(r.length) > size) abort();
      if (memchr(text, 0, sizeof text) == nullptr) abort();
    }
    disContextt ctx;
    size_t window = size < 256 ? size : 256;
    disCreate(&ctx, code.data(), window, 0x7ffff000, mode, anyName);
    disSetFault(&ctx, 0x7ffff000 + window / 2);
    for (int i = 0; i < disLineCount(&ctx); i++) {
      char line[512];
      disReportLine(&ctx, i, line, sizeof line);
      disListLine(&ctx, i, line, sizeof line);
    }
    disDestroy(&ctx);
  }
  return 0;
}
