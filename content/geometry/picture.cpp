// Painting pictures and writing them as TGA and JPEG files.
#include "picture.h"

#include <errno.h>
#include <math.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>

extern "C" {
#include <jpeglib.h>
}

namespace geo {

// Red is bits 16 to 23, green 8 to 15, blue 0 to 7; only the colour is scaled, so hex(0xFF8000,
// 0.5) gives r 0.5 and g about 0.25.
Colour hex(uint32_t rgb, float scale, float alpha) {
  return {float((rgb >> 16) & 0xff) / 255.0f * scale, float((rgb >> 8) & 0xff) / 255.0f * scale,
          float(rgb & 0xff) / 255.0f * scale, alpha};
}

Colour mix(Colour a, Colour b, float t) { return a * (1 - t) + b * t; }

float clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

float smoothstep(float edge0, float edge1, float v) {
  // Clamping t maps any v outside the edges to 0 or 1; with edges 0 and 0.3, v = 0.15 gives t =
  // 0.5 and a result of 0.5.
  float t = clamp01((v - edge0) / (edge1 - edge0));
  return t * t * (3 - 2 * t);
}

void Picture::paint(const std::function<Colour(float u, float v)>& colourAt) {
  for (int y = 0; y < height; y++)
    for (int x = 0; x < width; x++)
      at(x, y) = colourAt((float(x) + 0.5f) / float(width), 1 - (float(y) + 0.5f) / float(height));
}

Picture sphereMap(int size, const std::function<Colour(Vec3 direction)>& environment) {
  Picture p(size, size);
  p.paint([&](float u, float v) {
    // The mirror ball's normal at this place; outside the ball the rim's
    // colour carries on, so that filtering never pulls in a border.
    float x = 2 * u - 1, y = 2 * v - 1, r2 = x * x + y * y;
    // Points beyond radius sqrt(0.998) are pulled back onto it, so z = sqrt(1 - r2) stays above
    // zero.
    if (r2 > 0.998f) {
      float k = sqrtf(0.998f / r2);
      x *= k, y *= k, r2 = 0.998f;
    }
    Vec3 n = {x, y, sqrtf(1 - r2)};
    // The view ray is reflected about n: the centre reflects to (0, 0, 1), and the rim to almost
    // (0, 0, -1).
    return environment(vec(2 * n.z * n.x, 2 * n.z * n.y, 2 * n.z * n.z - 1));
  });
  return p;
}

namespace {

// A channel as a byte, dithered by less than half a step with a fixed
// pattern of the pixel's place, so that slow gradients do not band.
uint8_t geoByte(float v, int x, int y, int channel) {
  // Odd multipliers, xor-shifts and a multiply scramble the position, so neighbouring pixels and
  // channels get unrelated values.
  uint32_t h = uint32_t(x) * 0x9E3779B1u ^ uint32_t(y) * 0x85EBCA77u ^ uint32_t(channel) * 0xC2B2AE3Du;
  h ^= h >> 15;
  h *= 0x2C1B3C6Du;
  h ^= h >> 12;
  // The offset is kept under 0.45 of a step: v = 0.5 gives 127.5 plus that offset, which rounds to
  // 127 or 128.
  float dither = float(h & 0xFFFF) / 65536.0f - 0.5f;
  return uint8_t(std::clamp(lroundf(clamp01(v) * 255.0f + dither * 0.9f), 0L, 255L));
}

bool geoFail(std::string* error, const std::string& path, const char* what) {
  *error = path + ": " + what + (errno ? std::string(": ") + strerror(errno) : std::string());
  return false;
}

}  // namespace

bool writeTga(const Picture& p, const std::string& path, std::string* error) {
  std::vector<uint8_t> file(18, 0);
  file[2] = 2;  // uncompressed true colour
  file[12] = uint8_t(p.width), file[13] = uint8_t(p.width >> 8);
  file[14] = uint8_t(p.height), file[15] = uint8_t(p.height >> 8);
  file[16] = 32;
  // The descriptor gives 8 alpha bits and a bottom-left origin, so rows are written from the
  // picture's bottom row up.
  file[17] = 8;  // eight alpha bits, rows bottom up
  for (int y = p.height - 1; y >= 0; y--)
    for (int x = 0; x < p.width; x++) {
      const Colour& c = p.at(x, y);
      // TGA stores B, G, R, A; the channel indices match writeJpeg's, so both files dither alike.
      file.insert(file.end(), {geoByte(c.b, x, y, 2), geoByte(c.g, x, y, 1), geoByte(c.r, x, y, 0), geoByte(c.a, x, y, 3)});
    }
  errno = 0;
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return geoFail(error, path, "cannot create");
  bool ok = fwrite(file.data(), 1, file.size(), f) == file.size();
  // fclose runs even after a short write, and a failed flush also counts as a failure.
  ok = fclose(f) == 0 && ok;
  return ok || geoFail(error, path, "cannot write");
}

bool writeJpeg(const Picture& p, const std::string& path, int quality, bool greyscale, std::string* error) {
  errno = 0;
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return geoFail(error, path, "cannot create");
  jpeg_compress_struct cinfo;
  jpeg_error_mgr jerr;
  cinfo.err = jpeg_std_error(&jerr);
  jpeg_create_compress(&cinfo);
  jpeg_stdio_dest(&cinfo, f);
  cinfo.image_width = JDIMENSION(p.width);
  cinfo.image_height = JDIMENSION(p.height);
  // The colour space must be set before jpeg_set_defaults, which reads it.
  cinfo.input_components = greyscale ? 1 : 3;
  cinfo.in_color_space = greyscale ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, quality, TRUE);
  cinfo.optimize_coding = TRUE;
  jpeg_start_compress(&cinfo, TRUE);
  std::vector<uint8_t> row(size_t(p.width) * 3);
  // JPEG scanlines run top first, matching the picture's rows, so no flip is needed here.
  for (int y = 0; y < p.height; y++) {
    for (int x = 0; x < p.width; x++) {
      const Colour& c = p.at(x, y);
      if (greyscale) {
        // Greyscale keeps red alone, and only the row's first width bytes are used.
        row[size_t(x)] = geoByte(c.r, x, y, 0);
      } else {
        row[3 * size_t(x)] = geoByte(c.r, x, y, 0);
        row[3 * size_t(x) + 1] = geoByte(c.g, x, y, 1);
        row[3 * size_t(x) + 2] = geoByte(c.b, x, y, 2);
      }
    }
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&cinfo, rows, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  errno = 0;
  bool ok = !ferror(f);
  ok = fclose(f) == 0 && ok;
  return ok || geoFail(error, path, "cannot write");
}

}  // namespace geo
