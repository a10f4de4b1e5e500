// Pictures for the scene's materials: the engine reads uncompressed TGA and
// JPEG files of at most 1024 pixels a side, so other pictures (PNG, RLE or
// top-down TGA, oversized pictures) are decoded here and written again as
// TGA. Sizes are checked from the headers before anything is decoded.
#include <setjmp.h>
#include <stddef.h>
#include <stdio.h>
#include <string.h>
// jpeglib.h needs size_t and FILE declared before it.
#include <jpeglib.h>
#include <png.h>

#include "import_internal.h"

namespace q9x {

namespace {

// Refuses a side below 1 as well as above IMPORT_MAX_PICTURE_SIDE, so an empty picture also fails.
// For example, with a limit of 1024, a picture of 2048 x 512 fails and its reason names both
// sides.
bool importSizeFits(long w, long h, std::string* reason) {
  if (w < 1 || h < 1 || w > IMPORT_MAX_PICTURE_SIDE || h > IMPORT_MAX_PICTURE_SIDE) {
    *reason = importSay("a picture of %ld x %ld pixels (at most %d a side)", w, h, int(IMPORT_MAX_PICTURE_SIDE));
    return false;
  }
  return true;
}

// libpng's simplified API is used in two steps. begin_read parses only the header, so the size is
// checked before any pixel buffer is allocated. finish_read then converts whatever the file holds
// into 8-bit RGBA.
bool importDecodePng(const std::vector<uint8_t>& bytes, Pixels* out, std::string* reason) {
  png_image image;
  // The simplified API needs a zeroed png_image with the version set. A null opaque pointer lets
  // begin_read allocate its own state.
  memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) {
    *reason = importSay("a damaged PNG (%s)", image.message);
    return false;
  }
  if (!importSizeFits(long(image.width), long(image.height), reason)) {
    // begin_read succeeded, so its state is released before refusing an oversized picture.
    png_image_free(&image);
    return false;
  }
  // The format is set before PNG_IMAGE_SIZE so that the macro counts four bytes a pixel. For
  // example, 100 x 50 gives a buffer of 20000 bytes.
  image.format = PNG_FORMAT_RGBA;
  out->width = int(image.width);
  out->height = int(image.height);
  out->rgba.assign(PNG_IMAGE_SIZE(image), 0);
  // A row stride of 0 means rows packed at width * 4 bytes. The background and colour map are null
  // because RGBA output needs neither.
  if (!png_image_finish_read(&image, nullptr, out->rgba.data(), 0, nullptr)) {
    *reason = importSay("a damaged PNG (%s)", image.message);
    png_image_free(&image);
    return false;
  }
  return true;
}

// jpeg_error_mgr has to be the first member, because libjpeg hands back only cinfo->err and
// importJpegFail casts that pointer to the whole struct.
struct importJpegError {
  jpeg_error_mgr mgr;
  jmp_buf back;
  char message[JMSG_LENGTH_MAX];
};

// Takes the place of libjpeg's error_exit, which would otherwise end the process. It formats the
// message into the struct, then jumps back to the setjmp in importJpegRun.
void importJpegFail(j_common_ptr cinfo) {
  importJpegError* e = reinterpret_cast<importJpegError*>(cinfo->err);
  cinfo->err->format_message(cinfo, e->message);
  longjmp(e->back, 1);
}

// The libjpeg part on its own, with nothing in it that a longjmp back from
// the error handler could leave half-made: the size check and the reason
// are the caller's. Answers false for a damaged stream (err->message says
// why); a picture too large stops with *width and *height set and no pixels.
bool importJpegRun(const std::vector<uint8_t>& bytes, Pixels* out, importJpegError* err, long* width, long* height) {
  jpeg_decompress_struct cinfo;
  // The handler is installed before jpeg_create_decompress, so a failure during creation also
  // comes back through importJpegFail.
  cinfo.err = jpeg_std_error(&err->mgr);
  err->mgr.error_exit = importJpegFail;
  err->message[0] = 0;
  // setjmp answers nonzero only when importJpegFail jumps back. jpeg_destroy_decompress then frees
  // libjpeg's pools, whichever stage was reached.
  if (setjmp(err->back)) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, bytes.data(), (unsigned long)bytes.size());
  jpeg_read_header(&cinfo, TRUE);
  // Asking for RGB makes grey and colour pictures alike come out at three bytes a pixel.
  // calc_output_dimensions fills in output_width and output_height without starting to decode.
  cinfo.out_color_space = JCS_RGB;
  jpeg_calc_output_dimensions(&cinfo);
  *width = long(cinfo.output_width);
  *height = long(cinfo.output_height);
  if (*width < 1 || *height < 1 || *width > IMPORT_MAX_PICTURE_SIDE || *height > IMPORT_MAX_PICTURE_SIDE) {
    jpeg_destroy_decompress(&cinfo);
    return true;
  }
  jpeg_start_decompress(&cinfo);
  out->width = int(cinfo.output_width);
  out->height = int(cinfo.output_height);
  // Filled with 255 so that the alpha byte of each pixel stays opaque, since the loop below copies
  // only three bytes a pixel.
  out->rgba.assign(size_t(out->width) * out->height * 4, 255);
  // The row buffer comes from the JPOOL_IMAGE pool, which finish or destroy frees. It needs no
  // free of its own, even after a longjmp.
  uint8_t* row = static_cast<uint8_t*>((*cinfo.mem->alloc_small)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE,
                                                                  size_t(out->width) * 3));
  while (cinfo.output_scanline < cinfo.output_height) {
    // output_scanline is read before jpeg_read_scanlines advances it, so y is the row about to be
    // filled.
    size_t y = cinfo.output_scanline;
    if (jpeg_read_scanlines(&cinfo, &row, 1) != 1) break;
    uint8_t* dst = &out->rgba[y * out->width * 4];
    for (int x = 0; x < out->width; x++) memcpy(dst + 4 * x, &row[3 * x], 3);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return true;
}

// A picture too large comes back from importJpegRun as success with its size set. importSizeFits
// then refuses it with a reason that names the size rather than calling it damaged.
bool importDecodeJpeg(const std::vector<uint8_t>& bytes, Pixels* out, std::string* reason) {
  importJpegError err;
  long width = 0, height = 0;
  if (!importJpegRun(bytes, out, &err, &width, &height)) {
    *reason = importSay("a damaged JPEG (%s)", err.message);
    return false;
  }
  return importSizeFits(width, height, reason);
}

// TGA: uncompressed or run-length true colour (24 or 32 bits) and grey (8
// bits), either row order.
bool importDecodeTga(const std::vector<uint8_t>& b, Pixels* out, std::string* reason) {
  // 18 bytes is the fixed TGA header. Byte 0 is the id length, 1 the colour map type, 2 the image
  // type, 12 to 15 the width and height (little-endian), 16 the bits per pixel and 17 the
  // descriptor.
  if (b.size() < 18) {
    *reason = "a TGA shorter than its header";
    return false;
  }
  const int type = b[2], bpp = b[16];
  // Sides are read little-endian: the bytes 0x00 0x04 give 1024.
  const long w = b[12] | b[13] << 8, h = b[14] | b[15] << 8;
  // Types 2 and 10 are true colour and 3 and 11 are grey; 10 and 11 are the run-length forms.
  const bool rle = type == 10 || type == 11, grey = type == 3 || type == 11;
  // A nonzero byte 1 means a colour map, which is refused.
  if (b[1] != 0 || !(type == 2 || type == 10 || type == 3 || type == 11) || (grey ? bpp != 8 : bpp != 24 && bpp != 32)) {
    *reason = importSay("a TGA of type %d with %d bits per pixel (true colour or grey only)", type, bpp);
    return false;
  }
  if (!importSizeFits(w, h, reason)) return false;
  const int bytes = bpp / 8;
  const size_t count = size_t(w) * size_t(h);
  std::vector<uint8_t> px(count * bytes);
  // Pixel data starts after the header and the id field, whose length is byte 0.
  size_t at = 18 + b[0];
  if (!rle) {
    if (at > b.size() || b.size() - at < px.size()) {
      *reason = "a TGA cut short";
      return false;
    }
    memcpy(px.data(), &b[at], px.size());
  } else {
    size_t done = 0;
    while (done < count) {
      if (at >= b.size()) {
        *reason = "a TGA cut short";
        return false;
      }
      const int head = b[at++];
      // The low 7 bits of a packet header hold the run minus one, so a run is 1 to 128 pixels. The
      // high bit set means one pixel repeated; clear means run literal pixels.
      const size_t run = size_t(head & 0x7F) + 1;
      // A packet may not run past the picture's pixel count, which keeps every write inside px.
      if (run > count - done) {
        *reason = "a damaged run-length TGA";
        return false;
      }
      // With 3 bytes a pixel, header 0x83 gives a run of 4 that needs 3 bytes, and header 0x03
      // gives a run of 4 that needs 12.
      const size_t need = (head & 0x80) ? bytes : run * bytes;
      if (b.size() - at < need) {
        *reason = "a TGA cut short";
        return false;
      }
      for (size_t i = 0; i < run; i++)
        memcpy(&px[(done + i) * bytes], &b[at + ((head & 0x80) ? 0 : i * bytes)], bytes);
      at += need;
      done += run;
    }
  }
  // Descriptor bit 5 marks top-down storage. Otherwise the first stored row is the bottom one, so
  // output row y reads stored row h-1-y and out->rgba always starts with the top row.
  const bool topDown = (b[17] & 0x20) != 0;
  out->width = int(w);
  out->height = int(h);
  out->rgba.assign(count * 4, 255);
  for (long y = 0; y < h; y++) {
    const uint8_t* src = &px[size_t(topDown ? y : h - 1 - y) * w * bytes];
    uint8_t* dst = &out->rgba[size_t(y) * w * 4];
    for (long x = 0; x < w; x++, src += bytes, dst += 4) {
      if (grey) {
        dst[0] = dst[1] = dst[2] = src[0];
      } else {
        // TGA stores blue, green, red, which is reordered here to RGB. 24-bit and grey pixels keep
        // the alpha of 255 set above.
        dst[0] = src[2];
        dst[1] = src[1];
        dst[2] = src[0];
        if (bytes == 4) dst[3] = src[3];
      }
    }
  }
  return true;
}

// Compares against PNG's fixed eight-byte signature.
bool importIsPng(const std::vector<uint8_t>& b) { return b.size() >= 8 && !memcmp(b.data(), "\x89PNG\r\n\x1a\n", 8); }
// A JPEG starts with the start-of-image marker FF D8, followed by the FF of its next marker.
bool importIsJpeg(const std::vector<uint8_t>& b) { return b.size() >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF; }

}  // namespace

// The format is chosen from the content alone, never from the file name.
bool importDecodePicture(const std::vector<uint8_t>& bytes, Pixels* out, std::string* reason) {
  if (importIsPng(bytes)) return importDecodePng(bytes, out, reason);
  if (importIsJpeg(bytes)) return importDecodeJpeg(bytes, out, reason);
  // TGA has no signature: its header must make sense.
  if (bytes.size() >= 18 && bytes[1] == 0 && (bytes[2] == 2 || bytes[2] == 3 || bytes[2] == 10 || bytes[2] == 11))
    return importDecodeTga(bytes, out, reason);
  *reason = "a picture format other than PNG, JPEG and TGA";
  return false;
}

// Finds the size without decoding, by walking marker segments from just after the start-of-image
// marker. It answers false for a non-JPEG, for a bad marker, or when the bytes end first.
bool importJpegSize(const std::vector<uint8_t>& b, int* width, int* height) {
  if (!importIsJpeg(b)) return false;
  // Markers up to the first frame header (SOF0 to SOF15 but DHT, JPG, DAC).
  size_t at = 2;
  // A segment is FF, a marker byte, then a big-endian length that counts its own two bytes but not
  // the FF and marker; hence at += 2 + length.
  while (at + 4 <= b.size()) {
    if (b[at] != 0xFF) return false;
    const int marker = b[at + 1];
    // Extra FF bytes may pad before a marker, so they are skipped one at a time.
    if (marker == 0xFF) {
      at++;
      continue;
    }
    const size_t length = size_t(b[at + 2]) << 8 | b[at + 3];
    if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
      // A frame header holds the length (2 bytes), the precision (1), the height at +5 and the
      // width at +7, so 9 bytes from at must exist.
      if (at + 9 > b.size()) return false;
      *height = b[at + 5] << 8 | b[at + 6];
      *width = b[at + 7] << 8 | b[at + 8];
      return true;
    }
    // A length below 2 would not move past the segment's own length bytes.
    if (length < 2) return false;
    at += 2 + length;
  }
  return false;
}

// Writes an uncompressed true-colour TGA (type 2). It is 32-bit only when some pixel's alpha
// differs from 255, and 24-bit otherwise.
std::vector<uint8_t> importEncodeTga(const Pixels& p) {
  bool alpha = false;
  // Checks the alpha bytes at offsets 3, 7, 11 and so on, stopping at the first one that is not
  // opaque.
  for (size_t i = 3; i < p.rgba.size() && !alpha; i += 4) alpha = p.rgba[i] != 255;
  const int bytes = alpha ? 4 : 3;
  std::vector<uint8_t> f(18, 0);
  f[2] = 2;
  // Sides are written little-endian, so a width of 1000 gives the bytes E8 03.
  f[12] = uint8_t(p.width);
  f[13] = uint8_t(p.width >> 8);
  f[14] = uint8_t(p.height);
  f[15] = uint8_t(p.height >> 8);
  f[16] = uint8_t(bytes * 8);
  f[17] = alpha ? 8 : 0;  // alpha bits; the origin is the bottom left
  f.reserve(18 + size_t(p.width) * p.height * bytes);
  // Rows are written bottom first to match the bottom-left origin in byte 17, which
  // importDecodeTga reads back the same way.
  for (int y = p.height - 1; y >= 0; y--) {
    const uint8_t* src = &p.rgba[size_t(y) * p.width * 4];
    for (int x = 0; x < p.width; x++, src += 4) {
      f.push_back(src[2]);
      f.push_back(src[1]);
      f.push_back(src[0]);
      if (alpha) f.push_back(src[3]);
    }
  }
  return f;
}

// Halves the picture repeatedly until both sides fit. For example, 3000 x 1000 with side 1024
// becomes 1500 x 500, then 750 x 250.
void importShrink(Pixels* p, int side) {
  while (p->width > side || p->height > side) {
    // Rounding up keeps an odd last column or row: a width of 5 becomes 3.
    const int w = (p->width + 1) / 2, h = (p->height + 1) / 2;
    std::vector<uint8_t> half(size_t(w) * h * 4);
    for (int y = 0; y < h; y++)
      for (int x = 0; x < w; x++)
        for (int c = 0; c < 4; c++) {
          int sum = 0, n = 0;
          for (int dy = 0; dy < 2; dy++)
            for (int dx = 0; dx < 2; dx++) {
              int sx = 2 * x + dx, sy = 2 * y + dy;
              // At an odd edge the 2 x 2 box holds fewer source pixels. n counts only those that
              // exist, so edge pixels are not darkened.
              if (sx < p->width && sy < p->height) {
                sum += p->rgba[(size_t(sy) * p->width + sx) * 4 + c];
                n++;
              }
            }
          // Adding n/2 rounds to the nearest value: a sum of 5 over 2 pixels gives 3.
          half[(size_t(y) * w + x) * 4 + c] = uint8_t((sum + n / 2) / n);
        }
    p->width = w;
    p->height = h;
    p->rgba.swap(half);
  }
}

}  // namespace q9x
