// Surfaces: the back buffer (drawn into, never locked) and image surfaces in
// system memory, and copies from either into an image surface.
#include <stdlib.h>
#include <string.h>

#include "platform/d3d8/d3d8_internal.h"

namespace {

// Treats the interface pointer as the surface record itself.
d3d8Surface* d3d8SurfaceOf(IDirect3DSurface8* i) { return reinterpret_cast<d3d8Surface*>(i); }

// The back buffer lives as long as its device, which it keeps alive.
ULONG d3d8SurfaceAddRef(IDirect3DSurface8* This) {
  // The back buffer keeps no count of its own; its references are the device's.
  if (!This) return 0;
  d3d8Surface* s = d3d8SurfaceOf(This);
  if (s->backBuffer) return d3d8DeviceAddRef(&s->device->iface);
  return ++s->refs;
}

ULONG d3d8SurfaceRelease(IDirect3DSurface8* This) {
  if (!This) return 0;
  d3d8Surface* s = d3d8SurfaceOf(This);
  if (s->backBuffer) return d3d8DeviceRelease(&s->device->iface);
  // Image surfaces count their own references. At zero, the pixels and the record are freed and
  // the device reference taken at creation is given back.
  ULONG left = --s->refs;
  if (left) return left;
  // The device pointer is read out before s is freed, since s cannot be used afterwards.
  d3d8Device* d = s->device;
  free(s->bits);
  free(s);
  d3d8DeviceRelease(&d->iface);
  return 0;
}

HRESULT d3d8SurfaceGetDesc(IDirect3DSurface8* This, D3DSURFACE_DESC* desc) {
  if (!This || !desc) return D3DERR_INVALIDCALL;
  // Pixels are four bytes each, so Size is width * height * 4. The back buffer reports a render
  // target in the default pool; image surfaces report the system-memory pool.
  d3d8Surface* s = d3d8SurfaceOf(This);
  *desc = {s->format,
           D3DRTYPE_SURFACE,
           s->backBuffer ? DWORD(D3DUSAGE_RENDERTARGET) : DWORD(0),
           s->backBuffer ? DWORD(D3DPOOL_DEFAULT) : DWORD(D3DPOOL_SYSTEMMEM),
           s->width * s->height * 4,
           0,
           s->width,
           s->height};
  return D3D_OK;
}

HRESULT d3d8SurfaceLockRect(IDirect3DSurface8* This, D3DLOCKED_RECT* locked, const RECT* rect, DWORD) {
  if (!This || !locked) return D3DERR_INVALIDCALL;
  d3d8Surface* s = d3d8SurfaceOf(This);
  // The back buffer can never be locked, and an image surface takes one lock at a time until
  // d3d8SurfaceUnlockRect.
  if (s->backBuffer || s->locked) return D3DERR_INVALIDCALL;
  size_t offset = 0;
  if (rect) {
    // The rectangle must be non-empty and lie inside the surface.
    if (rect->left < 0 || rect->top < 0 || rect->left >= rect->right || rect->top >= rect->bottom ||
        UINT(rect->right) > s->width || UINT(rect->bottom) > s->height)
      return D3DERR_INVALIDCALL;
    // This is the byte offset of the rectangle's top-left pixel: for top 2, left 3 on a surface 10
    // wide, (2 * 10 + 3) * 4 = 92.
    offset = (size_t(rect->top) * s->width + size_t(rect->left)) * 4;
  }
  s->locked = true;
  // The pitch is always the full row, whatever the rectangle.
  locked->Pitch = int32_t(s->width * 4);
  locked->pBits = s->bits + offset;
  return D3D_OK;
}

HRESULT d3d8SurfaceUnlockRect(IDirect3DSurface8* This) {
  if (!This) return D3DERR_INVALIDCALL;
  d3d8Surface* s = d3d8SurfaceOf(This);
  if (!s->locked) return D3DERR_INVALIDCALL;
  s->locked = false;
  return D3D_OK;
}

const IDirect3DSurface8Vtbl d3d8SurfaceTable = {
    .AddRef = d3d8SurfaceAddRef,
    .Release = d3d8SurfaceRelease,
    .GetDesc = d3d8SurfaceGetDesc,
    .LockRect = d3d8SurfaceLockRect,
    .UnlockRect = d3d8SurfaceUnlockRect,
};

// Requires a non-empty rectangle within width by height; right and bottom are exclusive.
bool d3d8RectInside(const RECT& r, UINT width, UINT height) {
  return r.left >= 0 && r.top >= 0 && r.left < r.right && r.top < r.bottom && UINT(r.right) <= width &&
         UINT(r.bottom) <= height;
}

// One rectangle of the back buffer into an image surface at (x, y). The back
// buffer's rows run upwards in the drawing side's memory.
void d3d8ReadBackBuffer(d3d8Device* d, const RECT& r, d3d8Surface* to, int32_t x, int32_t y) {
  const int32_t w = r.right - r.left, h = r.bottom - r.top;
  const UINT bbHeight = d->parameters.BackBufferHeight;
  glBindFramebuffer(GL_READ_FRAMEBUFFER, d->framebuffer);
  glReadBuffer(GL_COLOR_ATTACHMENT0);
  for (int32_t row = 0; row < h; row++) {
    uint8_t* line = to->bits + (size_t(y + row) * to->width + size_t(x)) * 4;
    // Each row is read alone into its destination line, with the row order flipped: on a 480-high
    // back buffer, rectangle row 0 at top 0 comes from GL row 479.
    glReadPixels(r.left, GLint(bbHeight) - 1 - (r.top + row), w, 1, GL_BGRA, GL_UNSIGNED_BYTE, line);
    // A surface without alpha answers opaque.
    if (to->format == D3DFMT_X8R8G8B8)
      for (int32_t k = 0; k < w; k++) line[4 * k + 3] = 0xFF;
  }
}

void d3d8CopyImage(const d3d8Surface* from, const RECT& r, d3d8Surface* to, int32_t x, int32_t y) {
  // Four bytes per pixel, so a row of the rectangle is width * 4 bytes.
  const size_t bytes = size_t(r.right - r.left) * 4;
  for (int32_t row = 0; row < r.bottom - r.top; row++)
    memmove(to->bits + (size_t(y + row) * to->width + size_t(x)) * 4,
            from->bits + (size_t(r.top + row) * from->width + size_t(r.left)) * 4, bytes);
}

}  // namespace

void d3d8BackBufferInit(d3d8Device* d) {
  d3d8Surface& s = d->backBuffer;
  // The back buffer is part of the device record and gets no pixel storage; its contents are only
  // read through d3d8ReadBackBuffer.
  s.iface.lpVtbl = &d3d8SurfaceTable;
  s.device = d;
  s.backBuffer = true;
  s.format = d->parameters.BackBufferFormat;
  s.width = d->parameters.BackBufferWidth;
  s.height = d->parameters.BackBufferHeight;
}

HRESULT d3d8GetBackBuffer(IDirect3DDevice8* This, UINT index, DWORD type, IDirect3DSurface8** surface) {
  if (!This || !surface) return D3DERR_INVALIDCALL;
  *surface = nullptr;
  // *surface is cleared first, so every failure leaves the caller holding nullptr.
  if (index != 0 || type != D3DBACKBUFFER_TYPE_MONO) return D3DERR_INVALIDCALL;
  d3d8Device* d = d3d8DeviceOf(This);
  // The reference taken here is the device's, which matches d3d8SurfaceRelease forwarding
  // back-buffer releases to the device.
  d3d8DeviceAddRef(This);
  *surface = &d->backBuffer.iface;
  return D3D_OK;
}

HRESULT d3d8CreateImageSurface(IDirect3DDevice8* This, UINT width, UINT height, DWORD format,
                               IDirect3DSurface8** surface) {
  if (!This || !surface) return D3DERR_INVALIDCALL;
  *surface = nullptr;
  if (width == 0 || height == 0 || width > D3D8_MAX_TEXTURE_SIDE || height > D3D8_MAX_TEXTURE_SIDE)
    return D3DERR_INVALIDCALL;
  // Only the two 32-bit formats are accepted, matching the four bytes per pixel used throughout.
  if (format != D3DFMT_A8R8G8B8 && format != D3DFMT_X8R8G8B8) return D3DERR_INVALIDCALL;
  d3d8Surface* s = static_cast<d3d8Surface*>(calloc(1, sizeof(d3d8Surface)));
  // calloc zeroes the pixels and does the size multiply itself. If either allocation fails, both
  // are freed and nothing is handed out.
  uint8_t* bits = static_cast<uint8_t*>(calloc(size_t(width) * height, 4));
  if (!s || !bits) {
    free(s);
    free(bits);
    return E_OUTOFMEMORY;
  }
  s->iface.lpVtbl = &d3d8SurfaceTable;
  s->refs = 1;
  s->device = d3d8DeviceOf(This);
  s->format = format;
  s->width = width;
  s->height = height;
  s->bits = bits;
  // Each image surface holds a device reference until its last release.
  d3d8DeviceAddRef(This);
  *surface = &s->iface;
  return D3D_OK;
}

HRESULT d3d8CopyRects(IDirect3DDevice8* This, IDirect3DSurface8* source, const RECT* rects, UINT count,
                      IDirect3DSurface8* destination, const POINT* points) {
  if (!This || !source || !destination) return D3DERR_INVALIDCALL;
  d3d8Device* d = d3d8DeviceOf(This);
  d3d8Surface* from = d3d8SurfaceOf(source);
  d3d8Surface* to = d3d8SurfaceOf(destination);
  // Both surfaces must belong to this device, the destination must be an image surface, and a
  // surface cannot be copied onto itself.
  if (from->device != d || to->device != d || to->backBuffer || from == to) return D3DERR_INVALIDCALL;
  if (from->format != to->format || from->locked || to->locked) return D3DERR_INVALIDCALL;
  const RECT whole = {0, 0, int32_t(from->width), int32_t(from->height)};
  // With no rectangles, the whole source is one copy; points, if given, then supplies only its
  // first entry.
  if (!rects) count = 1;
  // Everything is checked before anything is copied.
  for (UINT i = 0; i < count; i++) {
    const RECT& r = rects ? rects[i] : whole;
    // Without points, each rectangle lands at the same position in the destination.
    const POINT p = points ? points[i] : POINT{r.left, r.top};
    const RECT target = {p.x, p.y, p.x + (r.right - r.left), p.y + (r.bottom - r.top)};
    if (!d3d8RectInside(r, from->width, from->height) || !d3d8RectInside(target, to->width, to->height))
      return D3DERR_INVALIDCALL;
  }
  // Reading the back buffer needs d3d8Enter to succeed. Otherwise D3DERR_DEVICELOST is returned
  // and nothing is copied.
  if (from->backBuffer && !d3d8Enter(d)) return D3DERR_DEVICELOST;
  for (UINT i = 0; i < count; i++) {
    const RECT& r = rects ? rects[i] : whole;
    const POINT p = points ? points[i] : POINT{r.left, r.top};
    if (from->backBuffer)
      d3d8ReadBackBuffer(d, r, to, p.x, p.y);
    else
      d3d8CopyImage(from, r, to, p.x, p.y);
  }
  return D3D_OK;
}
