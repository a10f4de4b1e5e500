// The menu's two pictures, built into the program: uncompressed 32-bit TGA
// files (8 alpha bits, rows bottom-up, B, G, R, A bytes), each an 18-byte
// header, the pixels and the 26-byte TGA 2.0 footer. content/menu draws them;
// the build turns them into the source that defines these arrays.
#pragma once
#include <stdint.h>

enum {
  MENU_BACKGROUND_TGA_BYTES = 18 + 182 * 218 * 4 + 26,
  MENU_MARKER_TGA_BYTES = 18 + 20 * 22 * 4 + 26,
};

extern const uint8_t menuBackgroundTga[MENU_BACKGROUND_TGA_BYTES];
extern const uint8_t menuMarkerTga[MENU_MARKER_TGA_BYTES];
