// Composing a frame of the menu in software: the desktop behind the window,
// then its pictures blended on top with a 6-bit alpha and the fade's weight.
#include <string.h>

#include "menu/menu_state.h"
#include "platform/screen.h"

int menuFadeWeight(float f) {
  if (!(f >= 0)) return 64;  // a negative fade (or none at all) draws at full weight
  float c = 64.0f * f;
  return c >= 64.0f ? 64 : static_cast<int>(c);  // cut towards zero
}

// One byte lane: ((S x G) >> 6) + ((D x (64 - G)) >> 6), saturated.
static inline uint32_t menuBlendLane(uint32_t s, uint32_t d, uint32_t g) {
  uint32_t v = ((s * g) >> 6) + ((d * (64 - g)) >> 6);
  return v > 255 ? 255 : v;
}

static inline uint32_t menuBlendPixel(uint32_t s, uint32_t d, int c) {
  uint32_t g = ((s >> 26) * static_cast<uint32_t>(c)) >> 6;  // the top 6 bits of S's alpha byte, weighted
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8)
    out |= menuBlendLane((s >> shift) & 0xFF, (d >> shift) & 0xFF, g) << shift;
  return out;
}

void menuBlend(uint32_t* bits, const imaget* image, int x, int y, int w, int h, float f) {
  if (w <= 0 || h <= 0 || image->width <= 0 || image->height <= 0) return;
  const uint32_t* src = reinterpret_cast<const uint32_t*>(image->raw.get());
  if (!src) return;
  // 16.16 steps through the picture, one per bitmap pixel.
  const int64_t stepX = (int64_t(image->width) << 16) / w;
  const int64_t stepY = (int64_t(image->height) << 16) / h;

  // Clip against the bitmap; a skipped column or row still advances the
  // source position, so the visible part shows the same pixels it would
  // unclipped.
  int64_t x0 = x, y0 = y, x1 = int64_t(x) + w, y1 = int64_t(y) + h;
  int64_t skipX = x0 < 0 ? -x0 : 0, skipY = y0 < 0 ? -y0 : 0;
  if (x0 < 0) x0 = 0;
  if (y0 < 0) y0 = 0;
  if (x1 > MENU_WIDTH) x1 = MENU_WIDTH;
  if (y1 > MENU_HEIGHT) y1 = MENU_HEIGHT;
  if (x0 >= x1 || y0 >= y1) return;

  const int c = menuFadeWeight(f);
  int64_t posY = skipY * stepY;
  for (int64_t row = y0; row < y1; row++, posY += stepY) {
    int64_t sy = posY >> 16;
    if (sy >= image->height) break;  // stepping never gets here; kept so a picture is never overrun
    const uint32_t* line = src + sy * image->width;
    uint32_t* dst = bits + row * MENU_WIDTH;
    int64_t posX = skipX * stepX;
    for (int64_t col = x0; col < x1; col++, posX += stepX) {
      int64_t sx = posX >> 16;
      if (sx >= image->width) break;
      dst[col] = menuBlendPixel(line[sx], dst[col], c);
    }
  }
}

bool menuOpaqueAt(const imaget* image, int x, int y) {
  if (x < 0 || y < 0 || x >= image->width || y >= image->height || !image->raw) return false;
  const uint8_t* p = image->raw.get() + (size_t(image->height - y - 1) * image->width + x) * 4;
  return p[3] != 0;
}

void menuCaptureDesktop(menuStatet* m, bool keepWindowBlock) {
  if (!m->background) return;
  uint32_t* kept = m->windowBlock;
  int x0 = m->menuX < 0 ? 0 : m->menuX, y0 = m->menuY < 0 ? 0 : m->menuY;
  int x1 = m->menuX + m->wWidth, y1 = m->menuY + m->wHeight;
  if (x1 > m->screenWidth) x1 = m->screenWidth;
  if (y1 > m->screenHeight) y1 = m->screenHeight;
  bool keep = keepWindowBlock && x0 < x1 && y0 < y1 && x1 - x0 <= MENU_WIDTH && y1 - y0 <= MENU_HEIGHT;
  if (keep)
    for (int y = y0; y < y1; y++)
      memcpy(kept + (y - y0) * MENU_WIDTH, m->background + size_t(y) * m->screenWidth + x0, size_t(x1 - x0) * 4);

  if (!platScreenCapture(m->background, m->screenWidth, m->screenHeight)) {
    size_t n = size_t(m->screenWidth) * m->screenHeight;
    for (size_t i = 0; i < n; i++) m->background[i] = MENU_BACKDROP;
    return;
  }
  if (keep)
    for (int y = y0; y < y1; y++)
      memcpy(m->background + size_t(y) * m->screenWidth + x0, kept + (y - y0) * MENU_WIDTH, size_t(x1 - x0) * 4);
}

bool menuCopyDesktopBlock(menuStatet* m) {
  if (!m->background) return false;
  for (int row = 0; row < m->wHeight && row < MENU_HEIGHT; row++) {
    // Bitmap row `row` (from the bottom) shows screen row menuY + wHeight - 1 - row.
    int64_t sy = int64_t(m->menuY) + m->wHeight - 1 - row;
    uint32_t* dst = m->menuBits + row * MENU_WIDTH;
    for (int col = 0; col < m->wWidth && col < MENU_WIDTH; col++) {
      int64_t sx = int64_t(m->menuX) + col;
      bool on = sx >= 0 && sy >= 0 && sx < m->screenWidth && sy < m->screenHeight;
      dst[col] = on ? m->background[sy * m->screenWidth + sx] : MENU_BACKDROP;
    }
  }
  return true;
}

bool menuCompose(menuStatet* m, float fade) {
  if (!menuCopyDesktopBlock(m)) return false;
  float f = fade >= 1.0f ? 1.0f : fade;
  menuBlend(m->menuBits, &m->backgroundImage, 0, 0, MENU_WIDTH, MENU_HEIGHT, f);
  if (m->markerRow != 0)
    menuBlend(m->menuBits, &m->markerImage, MARKER_X, m->wHeight - MARKER_HEIGHT - m->markerRow, MARKER_WIDTH,
              MARKER_HEIGHT, f);
  return true;
}
