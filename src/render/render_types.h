// Records that cross the renderer table: the image record, points and
// screen quads. Matrices are 16 floats, element 4*column + row, translation
// in elements 12 to 14.
#pragma once
#include <stdint.h>

#include "platform/sysptr.h"

// Image and texture record, 28 bytes. raw holds width * height 32-bit
// pixels, row after row; the first row in memory becomes texture row 0.
struct imaget {
  int32_t id;
  uint32_t flags;  // 0x2000: pixels are B, G, R, A; 0x100: set after loading
  int32_t width;
  int32_t height;
  uint32_t texture;  // renderer texture handle
  int32_t size;      // byte count of an encoded source
  sysptr<uint8_t> raw;
};
static_assert(sizeof(imaget) == 28, "imaget is 28 bytes");

enum { IMAGE_BGRA = 0x2000, IMAGE_LOADED = 0x100 };

struct pointt {
  float x, y, z;
};
static_assert(sizeof(pointt) == 12, "pointt is 12 bytes");

// A quad on the virtual screen (pixels, origin top left, y down).
struct quadt {
  float corners[4][3];
  float uv[4][2];
  uint32_t texture;
  float colour[4];
};
static_assert(sizeof(quadt) == 100, "quadt is 100 bytes");

// Drawing flags of a scene node.
enum {
  BLEND_ALPHA = 0x001,
  WIREFRAME = 0x002,
  NO_DEPTH_WRITE = 0x008,
  NO_MATERIAL = 0x010,
  FLAT = 0x040,
  ENVMAP = 0x080,
  NO_DEPTH_TEST = 0x100,
  BLEND_ADD = 0x200,
  BILLBOARD = 0x400,
};
