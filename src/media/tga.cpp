// TGA pictures: uncompressed true-colour files, 24 or 32 bits per pixel,
// read at the header's fixed offsets. Rows stay in file order, so a file
// with the usual bottom-left origin arrives bottom-up, as textures want.
#include <string.h>

#include "core/core.h"
#include "core/errors.h"
#include "media/image_internal.h"
#include "render/render_types.h"

enum { TGA_HEADER = 18 };

void imageLoadTga(const char* tgafile, imaget* image) {
  unsigned size;
  if (!(size = interfaces.file->loadFileToTemp(tgafile))) {
    unexpectedError("interfaces.file->loadFileToTemp(tgafile) (file tga(%d)) returned 0x%x\n", __LINE__, 0);
    setEmptyImage(image);
    return;
  }
  if (size > TEMP_SIZE) size = TEMP_SIZE;
  const uint8_t* file = static_cast<const uint8_t*>(interfaces.mem->temparea);

  // Header: width at 12, height at 14 (signed 16-bit little-endian), bits
  // per pixel at 16 (24 means three bytes, anything else four); pixels at 18.
  if (!(size >= TGA_HEADER)) {
    unexpectedError("(int)(size >= TGA_HEADER) (file tga(%d)) returned 0x%x\n", __LINE__, 0);
    setEmptyImage(image);
    return;
  }
  const int width = int16_t(file[12] | file[13] << 8);
  const int height = int16_t(file[14] | file[15] << 8);
  const int bytes = file[16] == 24 ? 3 : 4;

  int w, h;
  bool fits = true;
  if ((int)(w = side2n(width)) == -1) {
    unexpectedError("(int)(w = side2n(width))!=-1 (file tga(%d)) returned 0x%x\n", __LINE__, 0);
    fits = false;
  }
  if ((int)(h = side2n(height)) == -1) {
    unexpectedError("(int)(h = side2n(height))!=-1 (file tga(%d)) returned 0x%x\n", __LINE__, 0);
    fits = false;
  }
  // A header that promises more pixels than the member holds is refused.
  if (fits && !(TGA_HEADER + width * height * bytes <= int(size))) {
    unexpectedError("(int)(TGA_HEADER + width*height*bytes <= size) (file tga(%d)) returned 0x%x\n", __LINE__, 0);
    fits = false;
  }
  if (!fits) {
    setEmptyImage(image);
    return;
  }

  uint8_t* out;
  if (!(out = static_cast<uint8_t*>(interfaces.tmem->malloc((h + 1) * w * 4)))) {
    unexpectedError("(int)(out = interfaces.tmem->malloc((h + 1)*w*4)) (file tga(%d)) returned 0x%x\n", __LINE__, 0);
    setEmptyImage(image);
    return;
  }

  // The file's B, G, R(, A) becomes R, G, B, A; 24-bit pixels get alpha 255.
  const uint8_t* in = file + TGA_HEADER;
  const int count = width * height;
  uint8_t* o = out;
  if (bytes == 3) {
    for (int k = 0; k < count; k++, in += 3, o += 4) {
      o[0] = in[2];
      o[1] = in[1];
      o[2] = in[0];
      o[3] = 255;
    }
  } else {
    for (int k = 0; k < count; k++, in += 4, o += 4) {
      o[0] = in[2];
      o[1] = in[1];
      o[2] = in[0];
      o[3] = in[3];
    }
  }
  image->raw = out;
  image->width = width;
  image->height = height;
  image->flags = 0;
}
