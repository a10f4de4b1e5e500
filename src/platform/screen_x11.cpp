// The screen behind the windows, and software pictures shown in a window.
// On X11 the screen is read from the root window and pictures are put into
// the window directly, converted to its visual; on other window systems
// pictures go through the window system's own window surface and the screen
// cannot be read.
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "platform/screen.h"
#include "platform/window.h"
#include "platform/window_sdl.h"

namespace {

// The X11 connection of the program's window, or null when the window system
// is not X11 or there is no window yet.
Display* screenDisplay() {
  SDL_Window* window = platSdlWindow();
  if (!window) return nullptr;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11) return info.info.x11.display;
  return nullptr;
}

// Protocol errors while reading the screen are answered here instead of by
// Xlib's default handler, which would end the process.
bool screenXError;
int screenOnXError(Display*, XErrorEvent*) {
  screenXError = true;
  return 0;
}

// Where one colour channel sits in a pixel value of the visual.
struct screenChannelt {
  int shift;  // of the channel's lowest bit
  int bits;
};
screenChannelt screenChannel(unsigned long mask) {
  screenChannelt c = {0, 0};
  if (!mask) return c;
  while (!(mask & 1)) {
    mask >>= 1;
    c.shift++;
  }
  while (mask & 1) {
    mask >>= 1;
    c.bits++;
  }
  return c;
}
uint32_t screenTo8(unsigned long v, screenChannelt c) {
  if (!c.bits) return 0;
  uint32_t x = uint32_t((v >> c.shift) & ((1ul << c.bits) - 1));
  return c.bits >= 8 ? x >> (c.bits - 8) : (x * 255 + ((1u << c.bits) - 1) / 2) / ((1u << c.bits) - 1);
}
unsigned long screenFrom8(uint32_t v, screenChannelt c) {
  if (!c.bits) return 0;
  unsigned long x = c.bits >= 8 ? (unsigned long)v << (c.bits - 8) : (v * ((1u << c.bits) - 1) + 127) / 255;
  return x << c.shift;
}

// The common true-colour layout: 32-bit pixels holding 0xXXRRGGBB, least
// significant byte first, which is already B, G, R, X in memory.
bool screenIsBgrx(const XImage* im) {
  return im->bits_per_pixel == 32 && im->byte_order == LSBFirst && im->red_mask == 0xFF0000 &&
         im->green_mask == 0xFF00 && im->blue_mask == 0xFF;
}

// Xwayland shows only X11 windows through the root window, never the rest
// of the desktop.
bool screenIsXwayland(Display* d) {
  int opcode, event, error;
  return XQueryExtension(d, "XWAYLAND", &opcode, &event, &error);
}

void screenSayNoCapture(const char* why) {
  static bool said;
  if (said) return;
  said = true;
  fprintf(stderr, "the desktop cannot be copied (%s): a dark backdrop is shown instead\n", why);
}

}  // namespace

bool platScreenAvailable(void) {
  if (!SDL_WasInit(SDL_INIT_VIDEO)) return false;
  const char* driver = SDL_GetCurrentVideoDriver();
  return driver && strcmp(driver, "dummy") != 0 && strcmp(driver, "offscreen") != 0;
}

void platScreenSize(int* width, int* height) {
  int w = 0, h = 0;
  if (Display* d = screenDisplay()) {
    w = DisplayWidth(d, DefaultScreen(d));
    h = DisplayHeight(d, DefaultScreen(d));
  } else if (platScreenAvailable()) {
    SDL_Rect r;
    if (SDL_GetDisplayBounds(0, &r) == 0) {
      w = r.x + r.w;
      h = r.y + r.h;
    }
  }
  if (width) *width = w;
  if (height) *height = h;
}

void platScreenPrimary(int* x, int* y, int* width, int* height) {
  SDL_Rect r = {0, 0, 0, 0};
  if (platScreenAvailable() && SDL_GetDisplayBounds(0, &r) != 0) r = SDL_Rect{0, 0, 0, 0};
  if (x) *x = r.x;
  if (y) *y = r.y;
  if (width) *width = r.w;
  if (height) *height = r.h;
}

void platCursorPosition(int* x, int* y) {
  int cx = 0, cy = 0;
  if (Display* d = screenDisplay()) {
    // Asked of the X server each time: the window system's own copy is only
    // as fresh as the last event it pumped.
    Window root, child;
    int wx, wy;
    unsigned int mask;
    XQueryPointer(d, DefaultRootWindow(d), &root, &child, &cx, &cy, &wx, &wy, &mask);
  } else if (platScreenAvailable()) {
    SDL_GetGlobalMouseState(&cx, &cy);
  }
  if (x) *x = cx;
  if (y) *y = cy;
}

bool platScreenCapture(uint32_t* pixels, int width, int height) {
  Display* d = screenDisplay();
  if (!d) {
    screenSayNoCapture(platScreenAvailable() ? "the display server is not X11" : "no display");
    return false;
  }
  if (screenIsXwayland(d)) {
    screenSayNoCapture("Wayland does not let programs read the screen");
    return false;
  }
  int sw = DisplayWidth(d, DefaultScreen(d)), sh = DisplayHeight(d, DefaultScreen(d));
  int w = width < sw ? width : sw, h = height < sh ? height : sh;
  if (w <= 0 || h <= 0) return false;

  XSync(d, False);
  screenXError = false;
  int (*previous)(Display*, XErrorEvent*) = XSetErrorHandler(screenOnXError);
  XImage* im = XGetImage(d, DefaultRootWindow(d), 0, 0, unsigned(w), unsigned(h), AllPlanes, ZPixmap);
  XSync(d, False);
  XSetErrorHandler(previous);
  if (!im || screenXError) {
    if (im) XDestroyImage(im);
    screenSayNoCapture("the X server refused to read the screen");
    return false;
  }

  if (screenIsBgrx(im)) {
    for (int y = 0; y < h; y++) {
      const uint32_t* in = reinterpret_cast<const uint32_t*>(im->data + size_t(y) * im->bytes_per_line);
      uint32_t* out = pixels + size_t(y) * width;
      for (int x = 0; x < w; x++) out[x] = in[x] | 0xFF000000u;  // X is 0xFF, as from every other layout
    }
  } else {
    screenChannelt r = screenChannel(im->red_mask), g = screenChannel(im->green_mask),
                   b = screenChannel(im->blue_mask);
    for (int y = 0; y < h; y++)
      for (int x = 0; x < w; x++) {
        unsigned long v = XGetPixel(im, x, y);
        pixels[size_t(y) * width + x] =
            screenTo8(v, b) | screenTo8(v, g) << 8 | screenTo8(v, r) << 16 | 0xFF000000u;
      }
  }
  XDestroyImage(im);
  return true;
}

namespace {

// The picture put into an X11 window: an image in the window's visual and a
// graphics context, made once and kept while the size stays.
struct screenPutt {
  Window window;
  GC gc;
  XImage* image;
};
screenPutt put;

bool screenShowX11(Display* d, Window window, const uint32_t* pixels, int width, int height) {
  if (put.image && (put.window != window || put.image->width != width || put.image->height != height)) {
    XDestroyImage(put.image);  // frees the pixel buffer too
    put.image = nullptr;
  }
  if (put.gc && put.window != window) {
    XFreeGC(d, put.gc);
    put.gc = nullptr;
  }
  put.window = window;
  if (!put.image) {
    XWindowAttributes attributes;
    // Direct colour visuals get a linear colour map from the window system,
    // so their pixels are laid out as true colour ones.
    if (!XGetWindowAttributes(d, window, &attributes) ||
        (attributes.visual->c_class != TrueColor && attributes.visual->c_class != DirectColor))
      return false;
    XImage* im = XCreateImage(d, attributes.visual, unsigned(attributes.depth), ZPixmap, 0, nullptr, unsigned(width),
                              unsigned(height), 32, 0);
    if (!im) return false;
    im->data = static_cast<char*>(calloc(size_t(im->bytes_per_line), size_t(height)));
    if (!im->data) {
      XDestroyImage(im);
      return false;
    }
    put.image = im;
  }
  if (!put.gc) put.gc = XCreateGC(d, window, 0, nullptr);
  if (!put.gc) return false;

  XImage* im = put.image;
  bool bgrx = screenIsBgrx(im);
  screenChannelt r = screenChannel(im->red_mask), g = screenChannel(im->green_mask), b = screenChannel(im->blue_mask);
  for (int y = 0; y < height; y++) {
    const uint32_t* row = pixels + size_t(height - 1 - y) * width;  // bottom-up in, top-down out
    if (bgrx) {
      uint32_t* out = reinterpret_cast<uint32_t*>(im->data + size_t(y) * im->bytes_per_line);
      for (int x = 0; x < width; x++) out[x] = row[x] | 0xFF000000u;  // opaque, for visuals with alpha
    } else {
      for (int x = 0; x < width; x++) {
        uint32_t p = row[x];
        XPutPixel(im, x, y, screenFrom8(p & 0xFF, b) | screenFrom8((p >> 8) & 0xFF, g) | screenFrom8((p >> 16) & 0xFF, r));
      }
    }
  }
  XPutImage(d, window, put.gc, im, 0, 0, 0, 0, unsigned(width), unsigned(height));
  XFlush(d);
  return true;
}

// Other window systems: the window's own software surface.
bool screenShowSurface(SDL_Window* window, const uint32_t* pixels, int width, int height) {
  SDL_Surface* surface = SDL_GetWindowSurface(window);
  if (!surface) return false;
  SDL_Surface* picture = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_XRGB8888);
  if (!picture) return false;
  for (int y = 0; y < height; y++)
    memcpy(static_cast<uint8_t*>(picture->pixels) + size_t(y) * picture->pitch,
           pixels + size_t(height - 1 - y) * width, size_t(width) * 4);
  bool ok = SDL_BlitSurface(picture, nullptr, surface, nullptr) == 0 && SDL_UpdateWindowSurface(window) == 0;
  SDL_FreeSurface(picture);
  return ok;
}

}  // namespace

bool platWindowShowPixels(platWindow* w, const uint32_t* pixels, int width, int height) {
  if (!w || !w->sdl || !pixels || width <= 0 || height <= 0) return false;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(w->sdl, &info) && info.subsystem == SDL_SYSWM_X11)
    return screenShowX11(info.info.x11.display, info.info.x11.window, pixels, width, height);
  return screenShowSurface(w->sdl, pixels, width, height);
}
