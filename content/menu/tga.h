// Writing uncompressed 32-bit true-colour TGA files: type 2, 8 alpha bits,
// rows bottom-up, followed by the TGA 2.0 footer (no extension area, no
// developer directory).
#pragma once
#include <stdint.h>

#include <vector>

enum { TGA_HEADER_BYTES = 18, TGA_FOOTER_BYTES = 26 };

// The whole file for width x height pixels given as B, G, R, A bytes, rows
// bottom-up (as they are stored).
std::vector<uint8_t> tgaEncode(int width, int height, const std::vector<uint8_t>& bgraBottomUp);
