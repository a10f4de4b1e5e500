// Damaged pictures through the image service: the first byte picks the
// decoder (even: JPEG, odd: TGA), the rest is the member. Whatever the bytes,
// loading and the power-of-two resize that every texture upload runs must
// stay inside their buffers and leave a picture that can be uploaded.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "core/core.h"
#include "media/image_internal.h"
#include "media/media.h"
#include "pack/pack.h"
#include "platform/platform.h"
#include "render/render_types.h"

static void ignoreBox(const char*, const char*) {}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready;
  if (!ready) {
    ready = true;
    interfaces.log = getLogInterface();
    interfaces.mem = getMemInterface();
    interfaces.tmem = getTmemInterface();
    interfaces.image = getImageInterface();
    interfaces.mem->init(1 << 20);
    interfaces.tmem->init(32 << 20);
    platSetMessageHook(ignoreBox);
  }
  if (size < 1 || size - 1 > TEMP_SIZE) return 0;
  // The rest is the member, loaded through the pack's file service.
  const char* name = data[0] & 1 ? "f.tga" : "f.jpg";
  packMembert member = {name, data + 1, uint32_t(size - 1)};
  packUseMembers(&member, 1);
  interfaces.file = getFileInterface();
  interfaces.file->init(nullptr);

  interfaces.mem->mark();
  interfaces.tmem->mark();
  imaget image;
  memset(&image, 0, sizeof image);
  interfaces.image->loadImage(name, &image);
  if (image.width < 1 || image.width > 1024 || image.height < 1 || image.height > 1024 || !imagePixels(&image))
    abort();  // not a picture a texture could be made from
  interfaces.image->resizeTo2n(&image);
  if (check2n(image.width) != 0 || check2n(image.height) != 0 || !imagePixels(&image)) abort();
  interfaces.tmem->release();
  interfaces.mem->release();
  return 0;
}
