#include "tga.h"

#include <string.h>

std::vector<uint8_t> tgaEncode(int width, int height, const std::vector<uint8_t>& bgraBottomUp) {
  std::vector<uint8_t> file(TGA_HEADER_BYTES + bgraBottomUp.size() + TGA_FOOTER_BYTES, 0);
  file[2] = 2;  // uncompressed true-colour
  file[12] = uint8_t(width & 0xFF);
  file[13] = uint8_t(width >> 8);
  file[14] = uint8_t(height & 0xFF);
  file[15] = uint8_t(height >> 8);
  file[16] = 32;    // bits per pixel
  file[17] = 0x08;  // 8 alpha bits, origin at the bottom left
  if (!bgraBottomUp.empty()) memcpy(&file[TGA_HEADER_BYTES], bgraBottomUp.data(), bgraBottomUp.size());
  // Footer: no extension area, no developer directory (two zero offsets),
  // then the signature with its NUL.
  static const char signature[] = "TRUEVISION-XFILE.";
  memcpy(&file[file.size() - sizeof signature], signature, sizeof signature);
  return file;
}
