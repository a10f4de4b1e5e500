// Writing pictures the engine holds as PNG files, for looking at them.
#pragma once
#include <stdint.h>

enum pngordert {
  PNG_PIXELS_RGBA,  // R, G, B, A: written with alpha
  PNG_PIXELS_BGRX,  // B, G, R and an unused byte (video frames): written as RGB
};

// Writes width x height 4-byte pixels, rows in memory order, to path.
// False when the file cannot be written.
bool writePng(const char* path, int width, int height, const uint8_t* pixels, pngordert order);
