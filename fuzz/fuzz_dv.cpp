// Loads any bytes as a DV clip and decodes its frames, both with in-order
// stepping and with random frame requests: nothing may read or write
// outside the clip's buffers, and nothing may crash.
#include <stdint.h>
#include <string.h>

#include "core/core.h"
#include "media/dv.h"
#include "media/media.h"
#include "pack/pack.h"

namespace {

void quiet(const char*, const char*) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool started = false;
  if (!started) {
    platSetMessageHook(quiet);
    interfaces.log = getLogInterface();
    interfaces.mem = getMemInterface();
    interfaces.dv = getDvInterface();
    interfaces.mem->init(32 << 20);
    started = true;
  }
  if (size > (8u << 20)) return 0;
  // The input is the clip member, loaded through the pack's file service.
  packMembert member = {"fuzz.dv", data, uint32_t(size)};
  packUseMembers(&member, 1);
  interfaces.file = getFileInterface();
  interfaces.file->init(nullptr);
  interfaces.mem->mark();
  const dv_Interface* dv = interfaces.dv;
  if (clipt* clip = dv->loadClip("fuzz.dv")) {
    // Large frame sizes only cost heap; the paths are the same as for small ones.
    if (int64_t(clip->width) * clip->height <= 128 * 128) {
      dv->openClip(clip, &clip->frameImage);
      int n = clip->numFrames < 12 ? clip->numFrames : 12;
      for (int i = 0; i < n; i++) dv->nextFrame(clip, &clip->frameImage);
      for (int i = 0; i < 4; i++) dv->decodeFrame(clip, (data[i % size] * 7 + i) % (n + 2) - 1, &clip->frameImage);
      dv->closeClip(clip);
    }
  }
  interfaces.mem->release();
  return 0;
}
