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
#include "platform/platform.h"
#include "render/render_types.h"

static const uint8_t* memberData;
static size_t memberSize;

static unsigned loadToTemp(const char*) {
  if (!memberSize) return 0;
  memcpy(interfaces.mem->temparea, memberData, memberSize);
  return unsigned(memberSize);
}
static unsigned loadFile(const char*, void*) { return 0; }
static void* fileInit(void*) { return nullptr; }
static void fileClose(void) {}
static const file_Interface memberFiles = {fileInit, loadFile, loadToTemp, fileClose};

static void ignoreBox(const char*, const char*) {}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready;
  if (!ready) {
    ready = true;
    interfaces.log = getLogInterface();
    interfaces.mem = getMemInterface();
    interfaces.tmem = getTmemInterface();
    interfaces.file = &memberFiles;
    interfaces.image = getImageInterface();
    interfaces.mem->init(1 << 20);
    interfaces.tmem->init(32 << 20);
    platSetMessageHook(ignoreBox);
  }
  if (size < 1 || size - 1 > TEMP_SIZE) return 0;
  memberData = data + 1;
  memberSize = size - 1;

  interfaces.mem->mark();
  interfaces.tmem->mark();
  imaget image;
  memset(&image, 0, sizeof image);
  interfaces.image->loadImage(data[0] & 1 ? "f.tga" : "f.jpg", &image);
  if (image.width < 1 || image.width > 1024 || image.height < 1 || image.height > 1024 || !imagePixels(&image))
    abort();  // not a picture a texture could be made from
  interfaces.image->resizeTo2n(&image);
  if (check2n(image.width) != 0 || check2n(image.height) != 0 || !imagePixels(&image)) abort();
  interfaces.tmem->release();
  interfaces.mem->release();
  return 0;
}
