// Frames: scenes, clears and presenting the back buffer in the window.
#include "platform/d3d8/d3d8_internal.h"

HRESULT d3d8BeginScene(IDirect3DDevice8* This) {
  if (!This) return D3DERR_INVALIDCALL;
  d3d8Device* d = d3d8DeviceOf(This);
  if (d->inScene) return D3DERR_INVALIDCALL;
  d->inScene = true;
  return D3D_OK;
}

HRESULT d3d8EndScene(IDirect3DDevice8* This) {
  if (!This) return D3DERR_INVALIDCALL;
  d3d8Device* d = d3d8DeviceOf(This);
  if (!d->inScene) return D3DERR_INVALIDCALL;
  d->inScene = false;
  return D3D_OK;
}

namespace {

// A rectangle of the back buffer (top-down) as the drawing side's scissor.
void d3d8Scissor(const d3d8Device* d, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  const int32_t height = int32_t(d->parameters.BackBufferHeight);
  glScissor(x1, height - y2, x2 - x1, y2 - y1);
}

}  // namespace

// The viewport is cleared, or the parts of the given rectangles inside it.
// Render states do not limit a clear: every colour channel and the whole
// depth and stencil values are written.
HRESULT d3d8Clear(IDirect3DDevice8* This, DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR colour, float z,
                  DWORD stencil) {
  if (!This) return D3DERR_INVALIDCALL;
  d3d8Device* d = d3d8DeviceOf(This);
  if (flags == 0 || (flags & ~DWORD(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL))) return D3DERR_INVALIDCALL;
  if ((flags & D3DCLEAR_ZBUFFER) && !d->hasDepth) return D3DERR_INVALIDCALL;
  if ((flags & D3DCLEAR_STENCIL) && !d->hasStencil) return D3DERR_INVALIDCALL;
  if (count && !rects) return D3DERR_INVALIDCALL;
  if (!(z >= 0 && z <= 1)) return D3DERR_INVALIDCALL;
  if (!d3d8Enter(d)) return D3DERR_DEVICELOST;

  GLbitfield bits = 0;
  if (flags & D3DCLEAR_TARGET) {
    // X8R8G8B8 has no alpha: it reads as opaque whatever the colour says.
    const bool alpha = d->parameters.BackBufferFormat == D3DFMT_A8R8G8B8;
    glClearColor(float((colour >> 16) & 255) / 255.0f, float((colour >> 8) & 255) / 255.0f,
                 float(colour & 255) / 255.0f, alpha ? float(colour >> 24) / 255.0f : 1.0f);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    bits |= GL_COLOR_BUFFER_BIT;
  }
  if (flags & D3DCLEAR_ZBUFFER) {
    glClearDepth(z);
    glDepthMask(GL_TRUE);
    bits |= GL_DEPTH_BUFFER_BIT;
  }
  if (flags & D3DCLEAR_STENCIL) {
    glClearStencil(GLint(stencil & 0xFF));
    glStencilMask(0xFF);
    bits |= GL_STENCIL_BUFFER_BIT;
  }
  const D3DVIEWPORT8& v = d->viewport;
  const int32_t vx1 = int32_t(v.X), vy1 = int32_t(v.Y), vx2 = int32_t(v.X + v.Width), vy2 = int32_t(v.Y + v.Height);
  glEnable(GL_SCISSOR_TEST);
  if (count == 0) {
    d3d8Scissor(d, vx1, vy1, vx2, vy2);
    glClear(bits);
  }
  for (DWORD i = 0; i < count; i++) {
    const int32_t x1 = rects[i].x1 > vx1 ? rects[i].x1 : vx1, y1 = rects[i].y1 > vy1 ? rects[i].y1 : vy1;
    const int32_t x2 = rects[i].x2 < vx2 ? rects[i].x2 : vx2, y2 = rects[i].y2 < vy2 ? rects[i].y2 : vy2;
    if (x1 >= x2 || y1 >= y2) continue;
    d3d8Scissor(d, x1, y1, x2, y2);
    glClear(bits);
  }
  glDisable(GL_SCISSOR_TEST);
  return D3D_OK;
}

// The back buffer is shown scaled to the largest box of its own shape that
// fits the client area, centred, with black bars beside or above it; at the
// back buffer's own size it is copied pixel for pixel.
HRESULT d3d8Present(IDirect3DDevice8* This, const RECT* source, const RECT* destination, HWND window,
                    const void* dirtyRegion) {
  if (!This) return D3DERR_INVALIDCALL;
  if (source || destination || window || dirtyRegion) return D3DERR_INVALIDCALL;
  d3d8Device* d = d3d8DeviceOf(This);
  if (!d3d8Enter(d)) return D3DERR_DEVICELOST;
  int cw = 0, ch = 0;
  platWindowClientSize(d->window, &cw, &ch);
  if (cw <= 0 || ch <= 0) return D3D_OK;  // minimised: nothing to show it in

  const int64_t bw = d->parameters.BackBufferWidth, bh = d->parameters.BackBufferHeight;
  int64_t w = cw, h = ch;
  if (int64_t(cw) * bh > int64_t(ch) * bw)
    w = (int64_t(ch) * bw + bh / 2) / bh;
  else
    h = (int64_t(cw) * bh + bw / 2) / bw;
  const int64_t x = (cw - w) / 2, y = (ch - h) / 2;

  glDisable(GL_SCISSOR_TEST);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  glDrawBuffer(GL_BACK);
  glViewport(0, 0, cw, ch);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, d->framebuffer);
  glReadBuffer(GL_COLOR_ATTACHMENT0);
  const GLenum filter = (w == bw && h == bh) ? GL_NEAREST : GL_LINEAR;
  glBlitFramebuffer(0, 0, GLint(bw), GLint(bh), GLint(x), GLint(y), GLint(x + w), GLint(y + h), GL_COLOR_BUFFER_BIT,
                    filter);
  const bool shown = platGLSwap(d->window);
  glBindFramebuffer(GL_FRAMEBUFFER, d->framebuffer);
  return shown ? D3D_OK : D3DERR_DEVICELOST;
}
