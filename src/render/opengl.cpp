// The OpenGL back end: binding, the frame box, clears, present, read-back,
// textures, sprites, quads and viewports. Scene drawing (camera, lights,
// mesh nodes) is in opengl_scene.cpp.
#include <stdlib.h>
#include <string.h>

#include "platform/window.h"
#include "render/opengl_state.h"

const char openGLBanner[] = "Q9X OpenGL Renderer v0.02.";

oglStatet ogl;

static loadingFrameHook loadingFrame;

void setLoadingFrameHook(loadingFrameHook hook) { loadingFrame = hook; }

int oglTruncate(double v) {
  if (!(v == v)) return 0;  // NaN
  if (v >= 2147483647.0) return 2147483647;
  if (v <= -2147483648.0) return -2147483647 - 1;
  return static_cast<int>(v);
}

// The virtual screen keeps its shape in a client area of any size: it is the
// largest box of the virtual aspect that fits, centred, with black bars on
// the remaining sides (nothing is ever drawn there, and the clears cover the
// whole client area).
static void placeBox(int width, int height) {
  ogl.box = {0, 0, width > 0 ? width : 0, height > 0 ? height : 0};
  if (width <= 0 || height <= 0 || ogl.virtualWidth <= 0 || ogl.virtualHeight <= 0) return;
  const int64_t vw = ogl.virtualWidth, vh = ogl.virtualHeight;
  if (int64_t(width) * vh > int64_t(height) * vw) {
    ogl.box.width = static_cast<int>((int64_t(height) * vw + vh / 2) / vh);
    ogl.box.x = (width - ogl.box.width) / 2;
  } else if (int64_t(width) * vh < int64_t(height) * vw) {
    ogl.box.height = static_cast<int>((int64_t(width) * vh + vw / 2) / vw);
    ogl.box.y = (height - ogl.box.height) / 2;
  }
}

static void* initSystem(void* hWnd, int width, int height, int, int) {
  platWindow* window = static_cast<platWindow*>(hWnd);
  // A renderer without a drawing context would draw nothing at all; that is
  // reported as a failed binding rather than carried on with.
  if (!window || width <= 0 || height <= 0) return nullptr;
  // Binding again (a second open of the display) keeps the context and the
  // textures that live in it.
  if (!ogl.context || ogl.window != window) {
    platGLDeleteContext(ogl.context);
    ogl.context = platGLCreateContext(window);
  }
  if (!ogl.context) return nullptr;
  ogl.window = window;
  ogl.virtualWidth = width;
  ogl.virtualHeight = height;
  memset(ogl.savedView, 0, sizeof ogl.savedView);
  // Start with the real client size; later size changes come through resize.
  int cw = 0, ch = 0;
  platWindowClientSize(window, &cw, &ch);
  getOpenGLInterface()->resize(cw, ch);
  return window;
}

static void closeSystem(void) {
  platGLDeleteContext(ogl.context);
  ogl.context = nullptr;
  platBlockFree(ogl.resizeBuffer);
  ogl.resizeBuffer = nullptr;
}

static void resize(int width, int height) {
  ogl.viewportWidth = width;
  ogl.viewportHeight = height;
  placeBox(width, height);
  if (!ogl.context) return;
  glDepthFunc(GL_LEQUAL);
  // Scene nodes carry their scale in the model-view matrix, which scales the
  // normals too; renormalising keeps the lighting independent of the scale.
  glEnable(GL_NORMALIZE);
  glViewport(ogl.box.x, ogl.box.y, ogl.box.width, ogl.box.height);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  // The picture keeps the virtual aspect whatever the client size, so a
  // minimised (zero-height) window needs no division by its height.
  gluPerspective(45.0, double(ogl.virtualWidth) / double(ogl.virtualHeight), double(0.1f), 10000.0);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
}

// The largest picture a texture is made from (1024 x 1024) with the spare
// row the resampler reads below it.
enum { RESIZE_BUFFER_BYTES = 1024 * 1025 * 4 };

static bool oglPowerOfTwo(int n) { return n >= 1 && n <= 1024 && (n & (n - 1)) == 0; }

// The record a texture is made from. The image service resamples in place,
// so a picture whose sides are not powers of two is copied into the
// renderer's own buffer and resampled there: the caller's record keeps its
// pixels, and uploading the same picture again (a video frame shown twice,
// a picture that got new alpha) makes the same texture. A picture the
// service cannot resample is reported by it as before, and emptied in the
// copy only.
static imaget* oglTextureSource(imaget* image) {
  const int w = image->width, h = image->height;
  if (oglPowerOfTwo(w) && oglPowerOfTwo(h)) return image;
  imaget& copy = ogl.resizeCopy;
  copy = *image;
  const uint8_t* raw = image->raw.get();
  const bool pixels =
      raw && w > 0 && h > 0 && int64_t(w) * h <= PLAT_REGION_BYTES / 4 && platInRegion(raw, size_t(w) * size_t(h) * 4);
  if (!ogl.resizeBuffer) ogl.resizeBuffer = static_cast<uint8_t*>(platBlockAlloc(RESIZE_BUFFER_BYTES));
  if (!pixels || !ogl.resizeBuffer) {
    copy.raw.addr = 0;
  } else {
    copy.raw = ogl.resizeBuffer;
    if (w <= 1024 && h <= 1024) {
      memcpy(ogl.resizeBuffer, raw, size_t(w) * size_t(h) * 4);
      memset(ogl.resizeBuffer + size_t(w) * size_t(h) * 4, 0, size_t(w) * 4);  // the spare row
    }
  }
  return &copy;
}

static void createTexture(imaget* image, int mip) {
  if (!image) return;
  const imaget before = *image;
  imaget* source = oglTextureSource(image);
  if (interfaces.image && interfaces.image->resizeTo2n) interfaces.image->resizeTo2n(source);
  if (loadingFrame) loadingFrame();

  GLuint name = 0;
  glGenTextures(1, &name);
  glBindTexture(GL_TEXTURE_2D, name);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);

  const int width = source->width, height = source->height;
  const uint8_t* raw = source->raw.get();
  const GLenum format = (source->flags & IMAGE_BGRA) ? GL_BGRA : GL_RGBA;
  // Only pixels that really lie in the record's block are uploaded.
  const bool pixels = raw && width > 0 && height > 0 && width <= 65536 && height <= 65536 &&
                      platInRegion(raw, size_t(width) * size_t(height) * 4);
  if (pixels) glTexImage2D(GL_TEXTURE_2D, 0, 4, width, height, 0, format, GL_UNSIGNED_BYTE, raw);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);

  if (!mip) {
    // Clamped to the edge texels: plain GL_CLAMP would blend in the black
    // border colour and darken every bitmap's outer half texel.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  } else {
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    // The mipmap chain by point sampling: each level keeps the top left
    // pixel of every s x s block of level 0. The scratch holds level 1 of a
    // 1024 x 1024 texture, or level 1 of a larger one if such ever arrives.
    size_t need = pixels ? size_t(width > 1 ? width / 2 : 1) * size_t(height > 1 ? height / 2 : 1) * 4 : 0;
    size_t scratchBytes = need > 1048576 ? need : 1048576;
    uint32_t* scratch = pixels && (width > 1 || height > 1) ? static_cast<uint32_t*>(malloc(scratchBytes)) : nullptr;
    if (scratch) {
      const uint32_t* level0 = reinterpret_cast<const uint32_t*>(raw);
      int w = width / 2 > 1 ? width / 2 : 1, h = height / 2 > 1 ? height / 2 : 1;
      for (int level = 1, s = 2;; level++, s *= 2) {
        for (int y = 0; y < h; y++)
          for (int x = 0; x < w; x++) scratch[y * w + x] = level0[size_t(y) * s * width + size_t(x) * s];
        glTexImage2D(GL_TEXTURE_2D, level, 4, w, h, 0, format, GL_UNSIGNED_BYTE, scratch);
        if (w == 1 && h == 1) break;
        w = w / 2 > 1 ? w / 2 : 1;
        h = h / 2 > 1 ? h / 2 : 1;
      }
      free(scratch);
    } else if (pixels && (width > 1 || height > 1)) {
      // No scratch: a texture without its chain would not draw at all.
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    }
  }
  image->texture = name;
  image->width = before.width;
  image->height = before.height;
}

static void deleteTexture(imaget* image) {
  if (!image) return;
  GLuint name = image->texture;
  glDeleteTextures(1, &name);
}

static void readPixels(int x, int y, int width, int height, void* destination) {
  if (!destination || width <= 0 || height <= 0 || !ogl.context) return;
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(ogl.box.x + x, ogl.box.y + y, width, height, GL_BGRA, GL_UNSIGNED_BYTE, destination);
}

static void present(void) {
  if (ogl.context) platGLSwap(ogl.window);
}

static void clearColorBuffer(void) {
  glClearColor(0, 0, 0, 0);
  glClear(GL_COLOR_BUFFER_BIT);
}

static void clearDepthBuffer(void) { glClear(GL_DEPTH_BUFFER_BIT); }

// Sprites and quads are placed in virtual screen pixels, y downwards: at
// depth -1 this frustum puts (x, y) on virtual pixel (x, y).
static void begin2D() {
  glDisable(GL_LIGHTING);
  glPushMatrix();
  glLoadIdentity();
  glTranslatef(0, 0, -1);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glFrustum(0, ogl.virtualWidth, ogl.virtualHeight, 0, 1, 100);
}

static void end2D() {
  glEnable(GL_DEPTH_TEST);
  glDepthMask(GL_TRUE);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
}

static void drawSprite(float x, float y, float width, float height, float alpha, imaget* image, int blend) {
  if (!image) return;
  begin2D();
  if (alpha >= 0) {
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, blend ? GL_ONE_MINUS_SRC_ALPHA : GL_ONE);
    glColor4f(1, 1, 1, alpha);
  } else {
    glColor4f(1, 1, 1, 1);
  }
  glDepthMask(GL_FALSE);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, image->texture);
  glBegin(GL_QUADS);
  glTexCoord2i(0, 0);
  glVertex2f(x, y);
  glTexCoord2i(1, 0);
  glVertex2f(x + width, y);
  glTexCoord2i(1, 1);
  glVertex2f(x + width, y + height);
  glTexCoord2i(0, 1);
  glVertex2f(x, y + height);
  glEnd();
  if (alpha >= 0) glDisable(GL_BLEND);
  end2D();
}

static void drawQuad(quadt* quad) {
  if (!quad) return;
  glMatrixMode(GL_MODELVIEW);
  begin2D();
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, quad->texture);
  const float alpha = quad->colour[3];
  if (alpha != -1.0f) glEnable(GL_BLEND);
  if (alpha == 1.0f)
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);  // premultiplied
  else
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);  // additive
  glColor4f(quad->colour[0], quad->colour[1], quad->colour[2], alpha);
  glDepthMask(GL_FALSE);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glBegin(GL_QUADS);
  for (int k = 0; k < 4; k++) {
    glTexCoord2fv(quad->uv[k]);
    glVertex2fv(quad->corners[k]);
  }
  glEnd();
  if (alpha != -1.0f) glDisable(GL_BLEND);
  end2D();
}

// A viewport in virtual screen units, anchored at the picture's lower left
// corner; at the virtual size the units are pixels, truncated toward zero.
static void setViewport(float, float, float width, float height) {
  int w, h;
  if (ogl.box.width == ogl.virtualWidth && ogl.box.height == ogl.virtualHeight) {
    w = oglTruncate(width);
    h = oglTruncate(height);
  } else {
    w = oglTruncate(double(width) * ogl.box.width / ogl.virtualWidth);
    h = oglTruncate(double(height) * ogl.box.height / ogl.virtualHeight);
  }
  glViewport(ogl.box.x, ogl.box.y, w, h);
}

static void resetViewport(void) { glViewport(ogl.box.x, ogl.box.y, ogl.box.width, ogl.box.height); }

static const char* getName(void) { return openGLBanner; }

static void copyToTexture(int x, int y, int width, int height, imaget* image) {
  if (!image) return;
  GLuint name = 0;
  glGenTextures(1, &name);
  glBindTexture(GL_TEXTURE_2D, name);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glCopyTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, ogl.box.x + x, ogl.box.y + y, width, height, 0);
  image->texture = name;
}

static const renderer_Interface openGLTable = {
    initSystem,   closeSystem,     resize,      oglDrawObject, oglPrepareObject, createTexture,    deleteTexture,
    oglSetCamera, oglGetModelview, readPixels,  present,       clearColorBuffer, clearDepthBuffer, drawSprite,
    oglSetLight,  drawQuad,        setViewport, resetViewport, getName,          copyToTexture,
};

const renderer_Interface* getOpenGLInterface(void) { return &openGLTable; }
