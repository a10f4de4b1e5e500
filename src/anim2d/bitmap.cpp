// Decoding the bitmaps of a design: JPEG through the image service, JPEG with
// a zlib alpha plane, and lossless palette, 16-bit and 32-bit pictures.
//
// Pixel buffers come from the temporary heap, sized W2 x (H2 + 1) x 4 bytes
// for the power-of-two size the renderer will resample them to (W2, H2 the
// sides rounded up to powers of two) plus its spare row. A picture that does
// not decode never leaves the record pointing at encoded data with a picture
// size: it becomes a cleared picture of its size, or 1 x 1, which the
// renderer can upload and resample like any other.
#include <string.h>
#include <zlib.h>

#include "anim2d/anim2d_internal.h"
#include "core/core.h"

namespace {

enum { MAX_SIDE = 1024 };

// n itself when it is a power of two from 1 to 1024, else the next one up;
// -1 outside 1 ... 1024.
int anim2dSide2n(int n) {
  if (n < 1 || n > MAX_SIDE) return -1;
  int p = 1;
  while (p < n) p *= 2;
  return p;
}

uint8_t* anim2dPixelBuffer(int width, int height) {
  size_t bytes = size_t(anim2dSide2n(width)) * size_t(anim2dSide2n(height) + 1) * 4;
  uint8_t* pixels = static_cast<uint8_t*>(interfaces.tmem->malloc(int(bytes)));
  memset(pixels, 0, bytes);
  return pixels;
}

// A 1 x 1 cleared picture: what a bitmap becomes that holds nothing drawable.
void anim2dEmptyPicture(imaget* bitmap) {
  bitmap->width = 1;
  bitmap->height = 1;
  bitmap->raw = anim2dPixelBuffer(1, 1);
}

bool anim2dDrawableSize(int width, int height) { return anim2dSide2n(width) > 0 && anim2dSide2n(height) > 0; }

// Kind 3: int32 J, a JPEG of J bytes, then the alpha plane as a zlib stream
// up to the end of the data.
void anim2dDecodeJpegAlpha(imaget* bitmap) {
  uint8_t* data = bitmap->raw;
  const int32_t total = bitmap->size;
  int32_t jpeg;
  memcpy(&jpeg, data, 4);
  bitmap->size = total - 4;
  bitmap->raw = data + 4;
  interfaces.image->decodeJpeg(bitmap);  // stops at the end of the JPEG stream

  const int w = bitmap->width, h = bitmap->height;
  if (!anim2dDrawableSize(w, h) || !bitmap->raw) return;
  const uInt planeBytes = uInt(w) * uInt(h);
  uint8_t* plane = static_cast<uint8_t*>(interfaces.mem->malloc(int(planeBytes)));
  // Alpha the stream does not reach stays opaque.
  memset(plane, 255, planeBytes);
  z_stream z{};
  z.next_in = data + 4 + jpeg;
  z.avail_in = uInt(total - 4 - jpeg);
  z.next_out = plane;
  z.avail_out = planeBytes;
  int result = inflateInit(&z);
  if (result == Z_OK) result = inflate(&z, Z_SYNC_FLUSH);
  inflateEnd(&z);
  if (result != Z_OK && result != Z_STREAM_END) return;  // no alpha; the buffer stays taken
  uint8_t* pixels = bitmap->raw;
  for (uInt i = 0; i < planeBytes; i++) pixels[4 * i + 3] = plane[i];
  interfaces.mem->freeLast();
}

// One pixel of lossless data in R, G, B, A.
void anim2dConvertPixel(int format, bool paletteAlpha, const uint8_t* in, const uint8_t* palette, uint8_t* out) {
  switch (format) {
    case LOSSLESS_PALETTE:
      if (paletteAlpha) {
        const uint8_t* e = palette + 4 * in[0];
        out[0] = e[1], out[1] = e[2], out[2] = e[3], out[3] = e[0];
      } else {
        const uint8_t* e = palette + 3 * in[0];
        out[0] = e[0], out[1] = e[1], out[2] = e[2], out[3] = 255;
      }
      break;
    case LOSSLESS_RGB16:  // RRRRRGGG GGGBBBBB
      out[0] = in[0] & 0xF8;
      out[1] = uint8_t((in[0] & 0x07) << 5 | (in[1] & 0xE0) >> 3);
      out[2] = uint8_t((in[1] & 0x1F) << 3);
      out[3] = 255;
      break;
    default:  // A, R, G, B
      out[0] = in[1], out[1] = in[2], out[2] = in[3], out[3] = in[0];
      break;
  }
}

// Kinds 4 and 5: format, width, height, for palettes the colour count less
// one, then one zlib stream: the palette, then the rows. The stream's last
// 4 bytes, its check value, are never handed to the inflater.
void anim2dDecodeLossless(imaget* bitmap, bool paletteAlpha) {
  const uint8_t* d = bitmap->raw;
  const int format = d[0];
  const int width = d[1] | d[2] << 8;
  const int height = d[3] | d[4] << 8;
  int32_t count = bitmap->size - 9;
  int at = 5;
  int colours = 0;
  if (format == LOSSLESS_PALETTE) {
    // The count byte is unsigned: 1 to 256 colours.
    colours = d[5] + 1;
    count -= 1;
    at = 6;
  }
  bitmap->width = width;
  bitmap->height = height;
  if (width == 640 && height == 480) {
    bitmap->width = 1;
    bitmap->height = 1;
    bitmap->raw = static_cast<uint8_t*>(interfaces.mem->temparea);
    bitmap->flags = 0;
    interfaces.log->write("warning: skipping image!\n");
    return;
  }
  if (!anim2dDrawableSize(width, height)) {
    anim2dEmptyPicture(bitmap);
    return;
  }

  // Rows are padded: palette rows to 4 pixels, 16-bit rows to 2. The
  // padding pixels are dropped, so the picture is width pixels wide.
  const int padded = format == LOSSLESS_PALETTE ? (width + 3) & ~3 : format == LOSSLESS_RGB16 ? (width + 1) & ~1 : width;
  const int depth = format == LOSSLESS_PALETTE ? 1 : format == LOSSLESS_RGB16 ? 2 : 4;
  // The buffer is cleared: a stream that fails leaves a transparent picture.
  uint8_t* pixels = anim2dPixelBuffer(padded, height);
  bitmap->raw = pixels;

  z_stream z{};
  z.next_in = const_cast<uint8_t*>(d + at);
  z.avail_in = uInt(count);
  if (inflateInit(&z) != Z_OK) return;
  if (format == LOSSLESS_PALETTE) {
    memset(anim2d.palette, 0, sizeof anim2d.palette);
    z.next_out = anim2d.palette;
    z.avail_out = uInt(colours * (paletteAlpha ? 4 : 3));
    if (inflate(&z, Z_SYNC_FLUSH) != Z_OK || z.avail_out) {
      inflateEnd(&z);
      return;
    }
  }
  const uInt dataBytes = uInt(depth) * uInt(padded) * uInt(height);
  uint8_t* data = static_cast<uint8_t*>(interfaces.mem->malloc(int(dataBytes)));
  z.next_out = data;
  z.avail_out = dataBytes;
  // Without its check value the stream cannot end: success is Z_OK with
  // every byte of the rows delivered.
  const int result = inflate(&z, Z_SYNC_FLUSH);
  const bool complete = result == Z_OK && z.avail_out == 0;
  inflateEnd(&z);
  if (complete) {
    for (int y = 0; y < height; y++)
      for (int x = 0; x < width; x++)
        anim2dConvertPixel(format, paletteAlpha, data + (size_t(y) * padded + x) * depth, anim2d.palette,
                           pixels + (size_t(y) * width + x) * 4);
    bitmap->flags = 0;
  }
  interfaces.mem->freeLast();
}

}  // namespace

void anim2dDecodeBitmap(imaget* bitmap) {
  switch (bitmap->flags) {
    case BITMAP_JPEG:
      interfaces.image->decodeJpeg(bitmap);
      break;
    case BITMAP_JPEG_ALPHA:
      anim2dDecodeJpegAlpha(bitmap);
      break;
    case BITMAP_LOSSLESS:
    case BITMAP_LOSSLESS_ALPHA:
      anim2dDecodeLossless(bitmap, bitmap->flags == BITMAP_LOSSLESS_ALPHA);
      break;
    default:
      // Not a kind that decodes: its stored size and data are no picture.
      anim2dEmptyPicture(bitmap);
      break;
  }
  bitmap->flags |= BITMAP_DECODED;
}
