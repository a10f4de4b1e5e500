// Making bitmaps: JPEG streams with libjpeg, alpha planes and lossless data
// with zlib, in the layouts the engine's bitmap decoder takes apart.
#include <setjmp.h>
#include <stdio.h>  // jpeglib.h needs FILE
#include <string.h>
#include <zlib.h>

#include <jpeglib.h>

#include <map>

#include "dznwrite.h"

namespace dzn {

namespace {

// Holds libjpeg's error manager together with a jump target and a message buffer. pub must stay
// the first member so that the jpeg_error_mgr pointer libjpeg keeps can be cast back to the whole
// struct in jpegFatal.
struct jpegErrort {
  jpeg_error_mgr pub;
  jmp_buf recovery;
  char message[JMSG_LENGTH_MAX];
};

// Stands in for libjpeg's error_exit, which must not return. It formats libjpeg's message into the
// struct and jumps back to the setjmp of whichever function installed it, so no libjpeg call ever
// aborts the tool.
void jpegFatal(j_common_ptr c) {
  jpegErrort* e = reinterpret_cast<jpegErrort*>(c->err);
  (*c->err->format_message)(c, e->message);
  longjmp(e->recovery, 1);
}

// The picture's colour as a baseline JPEG, top row first, into a buffer of
// libjpeg's (freed by the caller); false with libjpeg's message. No C++
// object lives across the recovery point.
bool compressJpeg(const Pixels& p, int quality, unsigned char** out, unsigned long* outSize, uint8_t* row,
                  char* message) {
  jpeg_compress_struct cinfo;
  jpegErrort err;
  cinfo.err = jpeg_std_error(&err.pub);
  err.pub.error_exit = jpegFatal;
  // setjmp returns nonzero only when jpegFatal jumps back. The compress object is then destroyed
  // to release libjpeg's memory, and the message is handed to the caller.
  if (setjmp(err.recovery)) {
    jpeg_destroy_compress(&cinfo);
    memcpy(message, err.message, sizeof err.message);
    return false;
  }
  jpeg_create_compress(&cinfo);
  // libjpeg allocates and grows the output buffer itself, and fills *out and *outSize. The caller
  // frees it whether compression succeeded or not.
  jpeg_mem_dest(&cinfo, out, outSize);
  cinfo.image_width = JDIMENSION(p.width);
  cinfo.image_height = JDIMENSION(p.height);
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  // jpeg_set_defaults picks its defaults from in_color_space, so the colour space must be set
  // first. jpeg_set_quality then replaces the quantisation tables, and TRUE keeps their values
  // within baseline limits.
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, quality, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    const uint8_t* in = p.at(0, int32_t(cinfo.next_scanline));
    // Pixels store four bytes per pixel. The first three of each are packed into row, which the
    // caller sized to width * 3, and the alpha byte is dropped.
    for (int32_t x = 0; x < p.width; x++) memcpy(&row[size_t(x) * 3], in + size_t(x) * 4, 3);
    JSAMPROW rows[1] = {row};
    jpeg_write_scanlines(&cinfo, rows, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  return true;
}

// Gives an empty vector with *problem set when libjpeg fails. The row buffer is allocated out here
// so that no C++ object lives inside compressJpeg across the jump, and out is freed on both paths.
std::vector<uint8_t> encodeJpeg(const Pixels& p, int quality, std::string* problem) {
  unsigned char* out = nullptr;
  unsigned long outSize = 0;
  std::vector<uint8_t> row(size_t(p.width) * 3);
  char message[JMSG_LENGTH_MAX] = "";
  std::vector<uint8_t> bytes;
  if (compressJpeg(p, quality, &out, &outSize, row.data(), message))
    bytes.assign(out, out + outSize);
  else
    *problem = message;
  free(out);
  return bytes;
}

bool readJpegSize(const std::vector<uint8_t>& jpeg, int32_t* w, int32_t* h, char* message) {
  jpeg_decompress_struct cinfo;
  jpegErrort err;
  cinfo.err = jpeg_std_error(&err.pub);
  err.pub.error_exit = jpegFatal;
  if (setjmp(err.recovery)) {
    jpeg_destroy_decompress(&cinfo);
    memcpy(message, err.message, sizeof err.message);
    return false;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
  // Without an image required, an abbreviated tables-only stream returns JPEG_HEADER_TABLES_ONLY.
  // The second call then reads the image header that follows it.
  if (jpeg_read_header(&cinfo, FALSE) == JPEG_HEADER_TABLES_ONLY) jpeg_read_header(&cinfo, TRUE);
  *w = int32_t(cinfo.image_width);
  *h = int32_t(cinfo.image_height);
  jpeg_destroy_decompress(&cinfo);
  return true;
}

// The size a JPEG stream's header gives.
bool jpegSize(const std::vector<uint8_t>& jpeg, int32_t* w, int32_t* h, std::string* problem) {
  char message[JMSG_LENGTH_MAX] = "";
  if (readJpegSize(jpeg, w, h, message)) return true;
  *problem = std::string("not a JPEG stream: ") + message;
  return false;
}

// compressBound gives the worst-case output size, so the buffer always has room. compress2 writes
// the real length back into bytes, and the buffer is cut to that length.
std::vector<uint8_t> deflate(const std::vector<uint8_t>& in) {
  uLongf bytes = compressBound(uLong(in.size()));
  std::vector<uint8_t> out(bytes);
  compress2(out.data(), &bytes, in.data(), uLong(in.size()), Z_BEST_COMPRESSION);
  out.resize(bytes);
  return out;
}

// Refuses empty pictures, sides above largest, and pixel buffers whose length is not exactly width
// * height * 4. For example, a 2 x 2 picture must hold 16 bytes.
bool pixelsFit(const Pixels& p, int32_t largest, std::string* problem) {
  if (p.width < 1 || p.height < 1 || p.width > largest || p.height > largest ||
      p.rgba.size() != size_t(p.width) * size_t(p.height) * 4) {
    char text[96];
    snprintf(text, sizeof text, "a picture of %d x %d pixels with %zu bytes cannot be stored", p.width, p.height,
             p.rgba.size());
    *problem = text;
    return false;
  }
  return true;
}

// Writes low byte first: 300 becomes 0x2C, 0x01.
void put16(std::vector<uint8_t>& out, int32_t v) {
  out.push_back(uint8_t(v));
  out.push_back(uint8_t(v >> 8));
}

}  // namespace

// The fill word's four bytes are stored in host order, the same way colour() reads them back with
// memcpy, so a fill value comes back out unchanged.
Pixels::Pixels(int32_t w, int32_t h, uint32_t fill) : width(w), height(h), rgba(size_t(w) * size_t(h) * 4) {
  for (size_t i = 0; i < rgba.size(); i += 4) memcpy(&rgba[i], &fill, 4);
}

// Scales each colour channel by alpha / 255, rounded to nearest, and leaves alpha as it is. Red
// 200 with alpha 128 gives (25600 + 127) / 255 = 100.
void Pixels::premultiply() {
  for (size_t i = 0; i < rgba.size(); i += 4)
    for (int c = 0; c < 3; c++) rgba[i + c] = uint8_t((rgba[i + c] * rgba[i + 3] + 127) / 255);
}

// The stream is kept as given, and the size comes from its header. When the header cannot be read,
// problem is set and width and height keep their defaults.
Bitmap jpegBitmap(int32_t id, const std::vector<uint8_t>& jpeg) {
  Bitmap b;
  b.id = id;
  b.kind = KIND_JPEG;
  b.data = jpeg;
  jpegSize(jpeg, &b.width, &b.height, &b.problem);
  return b;
}

// When the file cannot be read, kind keeps Bitmap's default and problem carries the read error.
Bitmap jpegFileBitmap(int32_t id, const char* path) {
  std::vector<uint8_t> bytes;
  std::string error;
  if (readFile(path, &bytes, &error)) return jpegBitmap(id, bytes);
  Bitmap b;
  b.id = id;
  b.problem = error;
  return b;
}

Bitmap jpegBitmap(int32_t id, const Pixels& pixels, int quality) {
  Bitmap b;
  b.id = id;
  b.kind = KIND_JPEG;
  if (!pixelsFit(pixels, 65500, &b.problem)) return b;
  b.width = pixels.width;
  b.height = pixels.height;
  b.data = encodeJpeg(pixels, quality, &b.problem);
  return b;
}

// The data holds a 4-byte JPEG length in host order, then the JPEG stream, then the
// zlib-compressed alpha plane (one byte per pixel, top row first). A 1000-byte JPEG puts its
// length in bytes 0-3 and the JPEG at bytes 4-1003, so the plane starts at byte 1004. If JPEG
// encoding fails, the length is 0 and problem is set.
Bitmap jpegAlphaBitmap(int32_t id, const Pixels& pixels, int quality) {
  Bitmap b;
  b.id = id;
  b.kind = KIND_JPEG_ALPHA;
  if (!pixelsFit(pixels, 65500, &b.problem)) return b;
  b.width = pixels.width;
  b.height = pixels.height;
  std::vector<uint8_t> jpeg = encodeJpeg(pixels, quality, &b.problem);
  std::vector<uint8_t> alpha(size_t(pixels.width) * size_t(pixels.height));
  for (size_t i = 0; i < alpha.size(); i++) alpha[i] = pixels.rgba[4 * i + 3];
  std::vector<uint8_t> plane = deflate(alpha);
  int32_t j = int32_t(jpeg.size());
  b.data.resize(4);
  memcpy(b.data.data(), &j, 4);
  b.data.insert(b.data.end(), jpeg.begin(), jpeg.end());
  b.data.insert(b.data.end(), plane.begin(), plane.end());
  return b;
}

Bitmap losslessBitmap(int32_t id, const Pixels& p, Lossless format, bool withAlpha) {
  Bitmap b;
  b.id = id;
  b.kind = withAlpha ? KIND_LOSSLESS_ALPHA : KIND_LOSSLESS;
  if (!pixelsFit(p, 65535, &b.problem)) return b;
  b.width = p.width;
  b.height = p.height;
  const size_t n = size_t(p.width) * size_t(p.height);
  // The header is a format byte (3 palette, 4 RGB 5-6-5, 5 ARGB), then width and height as 16-bit
  // little-endian values; the zlib stream of the payload follows.
  std::vector<uint8_t> header{uint8_t(format == Lossless::Palette ? 3 : format == Lossless::Rgb16 ? 4 : 5)};
  put16(header, p.width);
  put16(header, p.height);
  std::vector<uint8_t> payload;
  // The colour of pixel i as the picture will hold it (opaque for kind 4).
  auto colour = [&](size_t i) {
    // Without alpha, the top byte is forced to 0xFF. Colours that differ only in alpha then merge
    // into one palette entry.
    uint32_t c;
    memcpy(&c, &p.rgba[4 * i], 4);
    return withAlpha ? c : c | 0xFF000000u;
  };
  if (format == Lossless::Palette) {
    std::map<uint32_t, int> index;
    std::vector<uint32_t> palette;
    for (size_t i = 0; i < n; i++)
      if (index.emplace(colour(i), int(palette.size())).second) palette.push_back(colour(i));
    // At most 256 entries are allowed, so the count minus one fits the single byte written below:
    // 256 colours are stored as 255.
    if (palette.size() > 256) {
      b.problem = "the picture has " + std::to_string(palette.size()) + " colours, a palette holds 256";
      return b;
    }
    header.push_back(uint8_t(palette.size() - 1));
    for (uint32_t c : palette) {
      const uint8_t r = uint8_t(c), g = uint8_t(c >> 8), bl = uint8_t(c >> 16), a = uint8_t(c >> 24);
      // With alpha, each palette entry is A, R, G, B; without it, R, G, B.
      if (withAlpha) payload.push_back(a);
      payload.insert(payload.end(), {r, g, bl});
    }
    // A width of 5 pads to 8, so each row ends with three zero indices.
    const int32_t padded = (p.width + 3) & ~3;  // rows padded to 4 pixels
    for (int32_t y = 0; y < p.height; y++)
      for (int32_t x = 0; x < padded; x++)
        payload.push_back(x < p.width ? uint8_t(index[colour(size_t(y) * p.width + x)]) : 0);
  } else if (format == Lossless::Rgb16) {
    // A width of 5 pads to 6. Each padding pixel repeats the row's first pixel.
    const int32_t padded = (p.width + 1) & ~1;  // rows padded to 2 pixels
    for (int32_t y = 0; y < p.height; y++)
      for (int32_t x = 0; x < padded; x++) {
        const uint8_t* c = x < p.width ? p.at(x, y) : p.at(0, y);
        // Keeps the top 5, 6 and 5 bits of R, G and B. (255, 128, 0) gives 0xF800 | 0x0400 | 0 =
        // 0xFC00, written high byte first as FC 00.
        uint16_t v = uint16_t((c[0] >> 3) << 11 | (c[1] >> 2) << 5 | c[2] >> 3);
        payload.insert(payload.end(), {uint8_t(v >> 8), uint8_t(v)});  // RRRRRGGG GGGBBBBB
      }
  } else {
    // No row padding here. Without alpha, the A byte is always 255.
    for (size_t i = 0; i < n; i++) {
      uint32_t c = colour(i);
      payload.insert(payload.end(), {uint8_t(c >> 24), uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16)});  // A, R, G, B
    }
  }
  std::vector<uint8_t> stream = deflate(payload);
  b.data = header;
  b.data.insert(b.data.end(), stream.begin(), stream.end());
  return b;
}

// Chooses the format by itself: palette when at most 256 colours occur, otherwise ARGB, and never
// RGB 5-6-5.
Bitmap losslessBitmap(int32_t id, const Pixels& p) {
  bool alpha = false;
  std::map<uint32_t, bool> colours;
  // New colours stop being counted once the map holds 257, which is enough to rule out a palette.
  // Alpha is set by any pixel that is not fully opaque.
  for (size_t i = 0; i + 3 < p.rgba.size(); i += 4) {
    alpha |= p.rgba[i + 3] != 255;
    if (colours.size() <= 256) {
      uint32_t c;
      memcpy(&c, &p.rgba[i], 4);
      colours[c] = true;
    }
  }
  return losslessBitmap(id, p, colours.size() <= 256 ? Lossless::Palette : Lossless::Argb32, alpha);
}

}  // namespace dzn
