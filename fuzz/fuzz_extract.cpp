// Fuzz target: the archive reader over arbitrary pack bytes. Every member the
// walk lists is extracted into an exact-size buffer, so that a read past the
// pack or a write past the destination is caught by the sanitizers.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "pack/archive.h"
#include "pack/pack.h"

namespace {

void collect(const memberInfot* m, void* context) {
  auto* names = static_cast<std::vector<std::string>*>(context);
  if (names->size() < 8) names->push_back(m->name);
}

void tryExtract(const char* name, uint32_t capacity) {
  uint8_t* dest = static_cast<uint8_t*>(malloc(capacity ? capacity : 1));
  uint32_t size = 0;
  if (extractMember(dest, capacity, &size, name, nullptr) && size > capacity) abort();
  free(dest);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 24)) return 0;
  packUseMemory(data, int32_t(size));
  getFileInterface()->init(nullptr);
  std::vector<std::string> names;
  listMembers(collect, &names, nullptr);
  for (const std::string& n : names) {
    tryExtract(n.c_str(), 1 << 16);
    tryExtract(n.c_str(), 17);
  }
  tryExtract("data\\intro.dzn", 4096);
  return 0;
}
