// Pictures for the effects: colours, pixels in the engine's memory, textures
// made from them, and quads placed in picture coordinates.
#include <math.h>
#include <string.h>

#include "effects/plugin/plugin.h"

// ---- Colours ---------------------------------------------------------------------

pluginColourt pluginRamp(const pluginPalettet* p, float x) {
  if (!(x > 0)) return p->stops[0];
  if (x >= 1) return p->stops[4];
  float f = x * 4;
  int i = int(f);
  f -= float(i);
  const pluginColourt a = p->stops[i], b = p->stops[i + 1];
  return {a.r + (b.r - a.r) * f, a.g + (b.g - a.g) * f, a.b + (b.b - a.b) * f};
}

uint8_t pluginByte(float v) {
  if (!(v > 0)) return 0;
  if (v >= 1) return 255;
  return uint8_t(v * 255.0f + 0.5f);
}

uint32_t pluginPack(pluginColourt c) {
  return uint32_t(pluginByte(c.r)) | uint32_t(pluginByte(c.g)) << 8 | uint32_t(pluginByte(c.b)) << 16 | 0xFF000000u;
}

uint32_t pluginPackLight(float light) { return 0x00FFFFFFu | uint32_t(pluginByte(light)) << 24; }

// ---- Pixels and textures -------------------------------------------------
// The renderer reads an image record's pixels through a 32-bit system
// address, so they must come from the engine's heaps; the static heap's
// blocks live until shutdown, which is what pictures remade every frame need.
uint32_t* pluginAllocPixels(int width, int height) {
  mem_Interface* mem = plugin.in ? plugin.in->mem : nullptr;
  if (!mem || !mem->malloc || !mem->regionBase) return nullptr;
  // One spare row, as every picture buffer of the engine has.
  return static_cast<uint32_t*>(mem->malloc(width * (height + 1) * 4));
}

uint32_t pluginTextureFromPixels(const uint32_t* pixels, int width, int height) {
  const renderer_Interface* r = plugin.below;
  if (!pixels || !r || !r->createTexture) return 0;
  imaget image;
  memset(&image, 0, sizeof image);
  image.width = width;
  image.height = height;
  image.raw.addr = uint32_t(reinterpret_cast<const uint8_t*>(pixels) - plugin.in->mem->regionBase);
  r->createTexture(&image, 0);
  return image.texture;
}

// A small white texture: flat-coloured quads take their colour from the quad.
uint32_t pluginMakeWhite(void) {
  uint32_t* px = pluginAllocPixels(4, 4);
  if (!px) return 0;
  for (int i = 0; i < 16; i++) px[i] = 0xFFFFFFFFu;
  return pluginTextureFromPixels(px, 4, 4);
}

float pluginSmooth(float x) {
  if (x <= 0) return 0;
  if (x >= 1) return 1;
  return x * x * (3 - 2 * x);
}

// ---- Quads in picture coordinates ----------------------------------------------

void pluginQuad(const float corners[4][2], const float uv[4][2], uint32_t texture, pluginColourt c, float alpha) {
  quadt q;
  for (int k = 0; k < 4; k++) {
    q.corners[k][0] = corners[k][0] * PLUGIN_VIRTUAL_WIDTH;
    q.corners[k][1] = (1 - corners[k][1]) * PLUGIN_VIRTUAL_HEIGHT;
    q.corners[k][2] = 0;
    q.uv[k][0] = uv[k][0];
    q.uv[k][1] = uv[k][1];
  }
  q.texture = texture;
  q.colour[0] = c.r;
  q.colour[1] = c.g;
  q.colour[2] = c.b;
  q.colour[3] = alpha;
  plugin.below->drawQuad(&q);
}

void pluginSprite(float x, float y, float radius, float angle, uint32_t texture, pluginColourt c, float alpha) {
  static const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  const float cs = cosf(angle) * radius, sn = sinf(angle) * radius;
  // Corners (-1, -1), (1, -1), (1, 1), (-1, 1) turned by the angle.
  const float corners[4][2] = {
      {x - cs + sn, y - sn - cs}, {x + cs + sn, y + sn - cs}, {x + cs - sn, y + sn + cs}, {x - cs - sn, y - sn + cs}};
  pluginQuad(corners, uv, texture, c, alpha);
}

