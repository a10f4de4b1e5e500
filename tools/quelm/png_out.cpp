/*
 * Writes a picture of 4-byte pixels to a PNG through libpng's simplified API. RGBA is passed
 * through as is; BGRX is first repacked into a packed RGB copy.
 */
#include "png_out.h"

#include <png.h>
#include <string.h>

#include <vector>

bool writePng(const char* path, int width, int height, const uint8_t* pixels, pngordert order) {
  if (width <= 0 || height <= 0 || !pixels) return false;
  png_image png;
  memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  png.width = png_uint_32(width);
  png.height = png_uint_32(height);
  if (order == PNG_PIXELS_RGBA) {
    png.format = PNG_FORMAT_RGBA;
    return png_image_write_to_file(&png, path, 0, pixels, 0, nullptr) != 0;
  }
  size_t count = size_t(width) * size_t(height);
  std::vector<uint8_t> rgb(count * 3);
  for (size_t i = 0; i < count; i++) {
    // Byte 2 of each source pixel is red and byte 0 is blue. The fourth byte is dropped.
    rgb[i * 3] = pixels[i * 4 + 2];
    rgb[i * 3 + 1] = pixels[i * 4 + 1];
    rgb[i * 3 + 2] = pixels[i * 4];
  }
  png.format = PNG_FORMAT_RGB;
  return png_image_write_to_file(&png, path, 0, rgb.data(), 0, nullptr) != 0;
}
