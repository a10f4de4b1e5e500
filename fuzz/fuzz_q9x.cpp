// Fuzz target for the scene loader's relocation pass. Any byte string that
// starts with "Q9X!" goes through it; what it accepts must have every
// converted list entry inside the member, must read back through the scene
// reader without leaving the data, and, when it reads back, must write and
// relocate again to the same description.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "q9xwrite.h"
#include "scene3d/loadq9x.h"
#include "scene3d/q9x.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define POISON(p, n) ((void)(p), (void)(n))
#define UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace {

enum { BLOCK = 1 << 20 };

// A copy of the member at the very end of a system-region block, with the
// bytes before it poisoned, so that a read outside the member faults.
uint8_t* place(uint8_t* block, const uint8_t* data, size_t size) {
  size_t room = (size + 3) & ~size_t(3);
  uint8_t* raw = block + BLOCK - room;
  UNPOISON(block, BLOCK);
  POISON(block, BLOCK - room);
  memcpy(raw, data, size);
  return raw;
}

void check(bool ok, const char* what) {
  if (!ok) {
    fprintf(stderr, "fuzz_q9x: %s\n", what);
    abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static uint8_t* first = static_cast<uint8_t*>(platBlockAlloc(BLOCK));
  static uint8_t* second = static_cast<uint8_t*>(platBlockAlloc(BLOCK));
  if (size < 4 || size > BLOCK || memcmp(data, "Q9X!", 4) != 0) return 0;
  uint8_t* raw = place(first, data, size);
  char problem[160];
  problem[0] = 0;
  if (!relocateScene(raw, uint32_t(size), problem, sizeof problem)) {
    check(problem[0] != 0 && memchr(problem, 0, sizeof problem), "a refusal without a reason");
    return 0;
  }
  const scenet* scene = reinterpret_cast<const scenet*>(raw + 8);
  const uint32_t base = platToSys(scene), length = uint32_t(size - 8);
  if (scene->contents) {
    const contentst* c = scene->contents;
    const sysptr<nodet>* lists[3] = {c->nodes, c->cameras, c->lights};
    const int32_t counts[3] = {c->numNodes, c->numCameras, c->numLights};
    for (int l = 0; l < 3; l++)
      for (int32_t i = 0; i < counts[l]; i++)
        check(lists[l][i].addr >= base && lists[l][i].addr - base + sizeof(nodet) <= length, "a node outside");
    for (int32_t i = 0; i < c->numMeshes; i++)
      check(c->meshes[i].addr >= base && c->meshes[i].addr - base + sizeof(objt) <= length, "a mesh outside");
  }

  q9x::Scene s;
  std::string error;
  if (!q9x::read(scene, length, &s, &error)) return 0;
  std::vector<uint8_t> again = q9x::write(s, &error);
  if (again.empty() || again.size() > BLOCK) return 0;  // a description the writer refuses
  uint8_t* raw2 = place(second, again.data(), again.size());
  check(relocateScene(raw2, uint32_t(again.size()), problem, sizeof problem), "a written scene does not load");
  q9x::Scene back;
  check(q9x::read(reinterpret_cast<const scenet*>(raw2 + 8), uint32_t(again.size() - 8), &back, &error),
        "a written scene does not read back");
  check(back == s, "a written scene reads back different");
  return 0;
}
