// The image service: the operation table, the loader dispatch by name, the
// small pixel operations and the power-of-two resize that every texture
// upload runs first.
#include <string.h>

#include "core/core.h"
#include "core/errors.h"
#include "core/format.h"
#include "media/image_internal.h"
#include "media/media.h"
#include "platform/platform.h"
#include "render/render_types.h"

const char imageBanner[] = "image system library v0.2";

// Powers of two a texture side may have, ending with -1.
static const int powers2n[] = {1, 2, 4, 8, 16, 32, 64, 128, 256, 512, 1024, -1};

int check2n(int n) {
  for (int i = 0; powers2n[i] != -1; i++) {
    if (powers2n[i] == n) return 0;
    if (powers2n[i] > n) return powers2n[i];
  }
  return -1;
}

int side2n(int n) {
  if (n < 1 || n > IMAGE_MAX_SIDE) return -1;
  int p = check2n(n);
  return p ? p : n;
}

int pixelBufferBytes(int w, int h) { return side2n(w) * (side2n(h) + 1) * 4; }

void setEmptyImage(imaget* image) {
  // Two cleared words: the pixel and its spare row. tmem hands out fresh
  // blocks, but a block given back with freeLast and taken again may not be.
  uint8_t* pixels = static_cast<uint8_t*>(interfaces.tmem->malloc(8));
  memset(pixels, 0, 8);
  image->raw = pixels;
  image->width = 1;
  image->height = 1;
  image->flags = 0;
}

uint32_t imagePixels(const imaget* image) {
  if (image->width <= 0 || image->height <= 0) return 0;
  uint64_t count = uint64_t(image->width) * uint64_t(image->height);
  if (count > PLAT_REGION_BYTES / 4) return 0;
  if (!image->raw || !platInRegion(image->raw, size_t(count) * 4)) return 0;
  return uint32_t(count);
}

// The letter after the first "." picks the decoder: J for JPEG, T for TGA.
// Any other name loads nothing; the record is marked as loaded either way.
static void imageLoadImage(const char* name, imaget* image) {
  const char* dot = name ? strchr(name, '.') : nullptr;
  if (dot) {
    switch (dot[1]) {
      case 'J':
      case 'j':
        imageLoadJpeg(name, image);
        break;
      case 'T':
      case 't':
        imageLoadTga(name, image);
        break;
      default:
        break;
    }
  }
  image->flags |= IMAGE_LOADED;
}

static void imageSetAlpha(imaget* image, int alpha) {
  uint32_t n = imagePixels(image);
  uint8_t* p = image->raw;
  for (uint32_t i = 0; i < n; i++) p[i * 4 + 3] = uint8_t(alpha);
}

// The second picture is the first one's opacity: the first byte of its pixel
// i becomes the alpha of pixel i. Pixels the second picture does not have
// keep their alpha.
static void imageSetAlphaFromImage(imaget* image, imaget* alphaImage) {
  uint32_t n = imagePixels(image);
  uint32_t m = imagePixels(alphaImage);
  if (m < n) n = m;
  uint8_t* p = image->raw;
  const uint8_t* a = alphaImage->raw;
  for (uint32_t i = 0; i < n; i++) p[i * 4 + 3] = a[i * 4];
}

static void imageSwapRedBlue(imaget* image) {
  uint32_t n = imagePixels(image);
  uint8_t* p = image->raw;
  for (uint32_t i = 0; i < n; i++, p += 4) {
    uint8_t r = p[0];
    p[0] = p[2];
    p[2] = r;
  }
}

static void imageInvertColors(imaget* image) {
  uint32_t n = imagePixels(image);
  uint8_t* p = image->raw;
  for (uint32_t i = 0; i < n; i++, p += 4) {
    uint32_t word;
    memcpy(&word, p, 4);
    word ^= 0x00FFFFFF;  // R, G, B on the little-endian word; alpha stays
    memcpy(p, &word, 4);
  }
}

// A picture no texture can hold becomes an empty 1 x 1 picture. The record's
// own buffer keeps the pixel when it has one; otherwise the pixel lives at
// the start of temparea.
static void imageMakeEmpty(imaget* image) {
  uint8_t* pixel;
  if (imagePixels(image)) {
    pixel = image->raw;
  } else {
    pixel = static_cast<uint8_t*>(interfaces.mem->temparea);
    image->raw = pixel;
    memset(pixel + 4, 0, 4);  // the spare row
  }
  memset(pixel, 0, 4);
  image->width = 1;
  image->height = 1;
}

static void imageResizeTo2n(imaget* image) {
  int newWidth, newHeight;
  bool fits = true;
  if ((int)(newWidth = check2n(image->width)) == -1) {
    unexpectedError("(int)(newWidth = check2n(image->width))!=-1 (file image(%d)) returned 0x%x\n", __LINE__, 0);
    fits = false;
  }
  if ((int)(newHeight = check2n(image->height)) == -1) {
    unexpectedError("(int)(newHeight = check2n(image->height))!=-1 (file image(%d)) returned 0x%x\n", __LINE__, 0);
    fits = false;
  }
  if (!fits) {
    imageMakeEmpty(image);
    return;
  }
  if (newWidth == 0 && newHeight == 0) return;

  // A record with a size below 1, or whose buffer does not hold the pixels
  // it claims, has nothing that can be resampled.
  uint32_t count;
  if (!(count = imagePixels(image))) {
    unexpectedError("(int)(count = imagePixels(image)) (file image(%d)) returned 0x%x\n", __LINE__, 0);
    imageMakeEmpty(image);
    return;
  }

  char text[96];
  interfaces.log->write("warning! resizing picture! ");
  formatText(text, sizeof text, "from %dx%d to %dx%d\n", image->width, image->height,
             newWidth ? newWidth : image->width, newHeight ? newHeight : image->height);
  interfaces.log->write(text);
  imageResizeImage(image, newWidth, newHeight);
}

static const image_Interface imageTable = {
    .loadImage = imageLoadImage,
    .decodeJpeg = imageDecodeJpeg,
    .loadJpeg = imageLoadJpeg,
    .loadTga = imageLoadTga,
    .setAlpha = imageSetAlpha,
    .setAlphaFromImage = imageSetAlphaFromImage,
    .swapRedBlue = imageSwapRedBlue,
    .invertColors = imageInvertColors,
    .resizeImage = imageResizeImage,
    .resizeTo2n = imageResizeTo2n,
};

const image_Interface* getImageInterface(void) { return &imageTable; }
