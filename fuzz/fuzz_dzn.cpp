// Fuzz target for the DZN loader and player. Any byte string that starts
// with "DZN!" goes through the check pass on a copy placed at the very end of
// a poisoned block, so that a read outside the member faults. What the pass
// accepts must read back through the writer's reader (and, when it does,
// write and check again to the same description), then prepare and draw a
// few positions with a renderer that resamples every texture as the real
// one does, and stand-ins for the clip service, the scene loader and the
// effects manager. A fatal box the design earns in prepare ("fuck up!", too
// many scenes) ends the input, not the run.
#include <setjmp.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "anim2d/anim2d.h"
#include "anim2d/anim2d_internal.h"
#include "core/core.h"
#include "core/errors.h"
#include "dznwrite.h"
#include "media/dv.h"
#include "media/media.h"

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

void check(bool ok, const char* what) {
  if (!ok) {
    fprintf(stderr, "fuzz_dzn: %s\n", what);
    abort();
  }
}

// A copy of the member at the very end of a block, the bytes before it
// poisoned.
uint8_t* place(uint8_t* block, const uint8_t* data, size_t size) {
  size_t room = (size + 3) & ~size_t(3);
  uint8_t* raw = block + BLOCK - room;
  UNPOISON(block, BLOCK);
  POISON(block, BLOCK - room);
  memcpy(raw, data, size);
  return raw;
}

// ---- Stand-ins --------------------------------------------------------------------

uint32_t nextTexture = 1;
void fuzzCreateTexture(imaget* image, int) {
  const imaget before = *image;
  interfaces.image->resizeTo2n(image);
  image->width = before.width;
  image->height = before.height;
  image->texture = nextTexture++;
}
void fuzzDeleteTexture(imaget*) {}
void fuzzNothing(void) {}
void fuzzViewport(float, float, float, float) {}
void fuzzDrawQuad(quadt* q) {
  volatile float sum = 0;  // read every field
  for (int j = 0; j < 4; j++) sum = sum + q->corners[j][0] + q->corners[j][1] + q->uv[j][0] + q->uv[j][1];
}

scenet* fuzzLoadScene(const char*) {
  scenet* s = static_cast<scenet*>(interfaces.mem->malloc(sizeof(scenet)));
  memset(s, 0, sizeof *s);
  return s;
}
void fuzzPrepareScene(scenet*) {}
void fuzzDrawScene(scenet* s) { check(s->camera && memchr(s->camera.get(), 0, 256), "a scene without its camera"); }

clipt* fuzzLoadClip(const char*) {
  clipt* c = static_cast<clipt*>(interfaces.mem->malloc(sizeof(clipt)));
  memset(c, 0, sizeof *c);
  c->width = c->height = 8;
  c->numFrames = 5;
  return c;
}
int fuzzOpenClip(clipt* c, imaget* image) {
  image->width = c->width;
  image->height = c->height;
  image->raw = static_cast<uint8_t*>(interfaces.mem->malloc(8 * (8 + 1) * 4));
  return 0;
}
int fuzzDecodeFrame(clipt* c, int i, imaget*) {
  check(i >= 0 && i < c->numFrames, "a frame outside the clip");
  return 0;
}

void fuzzSetup(void) {}
effectt fuzzEffect = {"plasma", fuzzSetup, 64, 32, 9};
effectt* fuzzFind(const char* name) { return strcmp(name, "plasma") ? nullptr : &fuzzEffect; }

void quiet(const char*, const char*) {}
void quietLog(const char*) {}

jmp_buf fatalReturn;
void leaveInput(void) { longjmp(fatalReturn, 1); }

void start() {
  platSetMessageHook(quiet);
  logSetCapture(quietLog);
  interfaces.log = getLogInterface();
  interfaces.mem = getMemInterface();
  interfaces.tmem = getTmemInterface();
  interfaces.image = getImageInterface();
  interfaces.anim2d = getAnim2dInterface();
  interfaces.mem->init(48 << 20);
  interfaces.tmem->init(64 << 20);
  static renderer_Interface renderer{};
  renderer.createTexture = fuzzCreateTexture;
  renderer.deleteTexture = fuzzDeleteTexture;
  renderer.clearDepthBuffer = fuzzNothing;
  renderer.drawQuad = fuzzDrawQuad;
  renderer.setViewport = fuzzViewport;
  renderer.resetViewport = fuzzNothing;
  interfaces.renderer = &renderer;
  static const loader_Interface loader = {fuzzLoadScene, fuzzPrepareScene, fuzzDrawScene};
  interfaces.loader = &loader;
  static const dv_Interface dv = {fuzzOpenClip, nullptr, fuzzDecodeFrame, fuzzLoadClip, nullptr};
  interfaces.dv = &dv;
  static const effects_Interface effects = {nullptr, nullptr, fuzzFind};
  interfaces.effects = &effects;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static uint8_t* first = static_cast<uint8_t*>(platBlockAlloc(BLOCK));
  static uint8_t* second = static_cast<uint8_t*>(platBlockAlloc(BLOCK));
  static uint8_t* scratch = static_cast<uint8_t*>(platBlockAlloc(anim2dScratchBytes(BLOCK)));
  static bool started = (start(), true);
  (void)started;
  if (size < 4 || size > BLOCK || memcmp(data, "DZN!", 4) != 0) return 0;
  const uint32_t scratchBytes = anim2dScratchBytes(BLOCK);

  uint8_t* raw = place(first, data, size);
  char problem[160];
  problem[0] = 0;
  if (!anim2dRelocate(raw, uint32_t(size), scratch, scratchBytes, problem, sizeof problem)) {
    check(problem[0] != 0 && memchr(problem, 0, sizeof problem), "a refusal without a reason");
    return 0;
  }
  designt* design = reinterpret_cast<designt*>(raw + DZN_HEADER_BYTES);

  // Read back; what reads back writes and checks again to the same design.
  dzn::Design d;
  std::string error;
  if (dzn::read(design, uint32_t(size - DZN_HEADER_BYTES), &d, &error)) {
    std::vector<uint8_t> again = dzn::write(d, &error);
    if (!again.empty() && again.size() <= BLOCK) {
      uint8_t* raw2 = place(second, again.data(), again.size());
      check(anim2dRelocate(raw2, uint32_t(again.size()), scratch, scratchBytes, problem, sizeof problem),
            "a written design does not load");
      dzn::Design back;
      check(dzn::read(reinterpret_cast<designt*>(raw2 + DZN_HEADER_BYTES), uint32_t(again.size() - DZN_HEADER_BYTES),
                      &back, &error),
            "a written design does not read back");
      check(back == d, "a written design reads back different");
    }
  }

  // Prepare and play.
  interfaces.mem->mark();
  interfaces.tmem->mark();
  anim2dReset();
  setFatalShutdown(leaveInput);
  if (!setjmp(fatalReturn)) {
    interfaces.anim2d->prepare(design);
    const float positions[] = {0, 0.4f, 1.5f, 7.25f, 3, 1000, 2.5f};
    for (float f : positions) {
      interfaces.time = f / 25;
      interfaces.anim2d->draw(design, f);
    }
  }
  setFatalShutdown(nullptr);
  interfaces.tmem->release();
  interfaces.mem->release();
  return 0;
}
