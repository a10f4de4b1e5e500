// The Direct3D 8 back end's screen operations: quads on the 640 x 480
// virtual screen, sprites in client pixels, and viewports given in virtual
// screen units.
#include <string.h>

#include "render/q9x_state.h"

namespace {

// A frustum from near 1 to far 100 whose plane at depth -1 spans
// (0, 0) .. (right, bottom), y downwards, at depth 0 of the device's range.
D3DMATRIX d3dScreenProjection(float right, float bottom) {
  D3DMATRIX m;
  memset(&m, 0, sizeof m);
  m.m[0] = 2 / right;
  m.m[5] = -2 / bottom;
  m.m[8] = 1;
  m.m[9] = -1;
  m.m[10] = m.m[14] = -101.0f / 99.0f;
  m.m[11] = -1;
  return m;
}

D3DMATRIX d3dIdentityMoved(float z) {
  D3DMATRIX m;
  memset(&m, 0, sizeof m);
  m.m[0] = m.m[5] = m.m[10] = m.m[15] = 1;
  m.m[14] = z;
  return m;
}

// The colour a byte of the texture factor gets: truncated, low 8 bits.
DWORD d3dFactorByte(float v) { return DWORD(d3dTruncate(double(v) * 255.0)) & 0xFF; }

// Unlit, without depth test or writes, from both sides; with alpha >= 0
// blended with the given factors, the texture's alpha times the alpha in the
// texture factor.
void d3dBegin2D(IDirect3DDevice8* D3D_Device, float alpha, DWORD factor, DWORD sourceBlend, DWORD destinationBlend) {
  D3D_Device->lpVtbl->SetRenderState(D3D_Device, D3DRS_LIGHTING, 0);
  D3D_Device->lpVtbl->SetRenderState(D3D_Device, D3DRS_ZWRITEENABLE, 0);
  D3D_Device->lpVtbl->SetRenderState(D3D_Device, D3DRS_ZENABLE, D3DZB_FALSE);
  D3D_Device->lpVtbl->SetRenderState(D3D_Device, D3DRS_CULLMODE, D3DCULL_NONE);
  if (alpha >= 0) {
    D3D_Device->lpVtbl->SetRenderState(D3D_Device, D3DRS_ALPHABLENDENABLE, 1);
    D3D_Device->lpVtbl->SetRenderState(D3D_Device, D3DRS_SRCBLEND, sourceBlend);
    D3D_Device->lpVtbl->SetRenderState(D3D_Device, D3DRS_DESTBLEND, destinationBlend);
    D3D_Device->lpVtbl->SetRenderState(D3D_Device, D3DRS_TEXTUREFACTOR, factor);
    D3D_Device->lpVtbl->SetTextureStageState(D3D_Device, 0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    D3D_Device->lpVtbl->SetTextureStageState(D3D_Device, 0, D3DTSS_ALPHAARG2, D3DTA_TFACTOR);
  }
  D3D_Device->lpVtbl->SetTextureStageState(D3D_Device, 0, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
  D3D_Device->lpVtbl->SetTextureStageState(D3D_Device, 0, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
  d3dSaveTransforms();
}

void d3dEnd2D(IDirect3DDevice8* D3D_Device, float alpha) {
  if (alpha >= 0) {
    D3D_Device->lpVtbl->SetTextureStageState(D3D_Device, 0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    D3D_Device->lpVtbl->SetTextureStageState(D3D_Device, 0, D3DTSS_ALPHAARG2, D3DTA_CURRENT);
    D3D_Device->lpVtbl->SetRenderState(D3D_Device, D3DRS_ALPHABLENDENABLE, 0);
  }
  D3D_Device->lpVtbl->SetRenderState(D3D_Device, D3DRS_ZENABLE, D3DZB_TRUE);
  D3D_Device->lpVtbl->SetRenderState(D3D_Device, D3DRS_ZWRITEENABLE, 1);
  d3dRestoreTransforms();
}

}  // namespace

// The quad's alpha (cut to 1) chooses the blending: below 0 none, exactly 1
// premultiplied, anything else additive with source alpha. Its red, green
// and blue do not tint the picture; a quad without a texture draws nothing.
void d3dDrawQuad(quadt* quad) {
  IDirect3DDevice8* D3D_Device = d3d.D3D_Device;
  if (!quad || !D3D_Device || !quad->texture) return;
  // A handle that names no texture of this back end draws nothing either.
  IDirect3DTexture8* texture = d3dTextureOf(quad->texture);
  if (!texture) return;
  float a = quad->colour[3];
  if (a > 1) a = 1;
  const DWORD factor = d3dFactorByte(a) << 24 | d3dFactorByte(quad->colour[0]) << 16 |
                       d3dFactorByte(quad->colour[1]) << 8 | d3dFactorByte(quad->colour[2]);
  d3dBegin2D(D3D_Device, a, factor, a == 1 ? D3DBLEND_ONE : D3DBLEND_SRCALPHA,
             a == 1 ? D3DBLEND_INVSRCALPHA : D3DBLEND_ONE);
  const D3DMATRIX projection = d3dScreenProjection(D3D_VIRTUAL_WIDTH, D3D_VIRTUAL_HEIGHT);
  const D3DMATRIX view = d3dIdentityMoved(0), world = d3dIdentityMoved(-1);
  D3D_Device->lpVtbl->SetTransform(D3D_Device, D3DTS_PROJECTION, &projection);
  D3D_Device->lpVtbl->SetTransform(D3D_Device, D3DTS_VIEW, &view);
  D3D_Device->lpVtbl->SetTransform(D3D_Device, D3DTS_WORLD, &world);
  D3D_Device->lpVtbl->SetTexture(D3D_Device, 0, texture);

  BYTE* data = nullptr;
  if (SUCCEEDED(d3d.quadBuffer->lpVtbl->Lock(d3d.quadBuffer, 0, 6 * sizeof(VERTEX_1TEXTUREt), &data,
                                             D3DLOCK_DISCARD | D3DLOCK_NOSYSLOCK))) {
    VERTEX_1TEXTUREt* v = reinterpret_cast<VERTEX_1TEXTUREt*>(data);
    static const int corners[6] = {0, 1, 2, 0, 2, 3};
    for (int i = 0; i < 6; i++) {
      const int k = corners[i];
      v[i] = {quad->corners[k][0], quad->corners[k][1], 0, quad->uv[k][0], quad->uv[k][1]};
    }
    d3d.quadBuffer->lpVtbl->Unlock(d3d.quadBuffer);
    D3D_Device->lpVtbl->SetStreamSource(D3D_Device, 0, d3d.quadBuffer, sizeof(VERTEX_1TEXTUREt));
    D3D_Device->lpVtbl->SetVertexShader(D3D_Device, D3DFVF_VERTEX_1TEXTURE);
    D3D_Device->lpVtbl->DrawPrimitive(D3D_Device, D3DPT_TRIANGLELIST, 0, 2);
  }
  d3dEnd2D(D3D_Device, a);
}

// The unit square scaled to (x, y) .. (x + width, y + height) in client
// pixels; with alpha >= 0 (cut to 1) blended over what is there by the
// texture's alpha times alpha. The blend argument is not read.
void d3dDrawSprite(float x, float y, float width, float height, float alpha, imaget* image, int) {
  IDirect3DDevice8* D3D_Device = d3d.D3D_Device;
  if (!image || !D3D_Device || d3d.clientWidth <= 0 || d3d.clientHeight <= 0) return;
  float a = alpha;
  if (a > 1) a = 1;
  const DWORD factor = d3dFactorByte(a) << 24 | 0xFFFFFF;
  d3dBegin2D(D3D_Device, a, factor, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
  const D3DMATRIX projection = d3dScreenProjection(1, 1);
  const D3DMATRIX view = d3dIdentityMoved(0);
  D3DMATRIX world = d3dIdentityMoved(-1);
  const float W = float(d3d.clientWidth), H = float(d3d.clientHeight);
  world.m[0] = width / W;
  world.m[5] = height / H;
  world.m[12] = x / W;
  world.m[13] = y / H;
  D3D_Device->lpVtbl->SetTransform(D3D_Device, D3DTS_PROJECTION, &projection);
  D3D_Device->lpVtbl->SetTransform(D3D_Device, D3DTS_VIEW, &view);
  D3D_Device->lpVtbl->SetTransform(D3D_Device, D3DTS_WORLD, &world);
  D3D_Device->lpVtbl->SetTexture(D3D_Device, 0, d3dTextureOf(image->texture));
  D3D_Device->lpVtbl->SetStreamSource(D3D_Device, 0, d3d.spriteBuffer, sizeof(VERTEX_1TEXTUREt));
  D3D_Device->lpVtbl->SetVertexShader(D3D_Device, D3DFVF_VERTEX_1TEXTURE);
  D3D_Device->lpVtbl->DrawPrimitive(D3D_Device, D3DPT_TRIANGLELIST, 0, 2);
  d3dEnd2D(D3D_Device, a);
}

// The rectangle in 640 x 480 units, scaled to the client area: the factors
// 640 / client width and 480 / client height are held in single precision,
// the quotients truncated. The depth range is kept. A rectangle outside the
// back buffer is refused by the device and the viewport stays as it was.
void d3dSetViewport(float x, float y, float width, float height) {
  IDirect3DDevice8* D3D_Device = d3d.D3D_Device;
  if (!D3D_Device || d3d.clientWidth <= 0 || d3d.clientHeight <= 0) return;
  D3DVIEWPORT8 viewport;
  if (FAILED(D3D_Device->lpVtbl->GetViewport(D3D_Device, &viewport))) return;
  const float fx = float(D3D_VIRTUAL_WIDTH) / float(d3d.clientWidth);
  const float fy = float(D3D_VIRTUAL_HEIGHT) / float(d3d.clientHeight);
  viewport.X = DWORD(d3dTruncate(double(x) / double(fx)));
  viewport.Y = DWORD(d3dTruncate(double(y) / double(fy)));
  viewport.Width = DWORD(d3dTruncate(double(width) / double(fx)));
  viewport.Height = DWORD(d3dTruncate(double(height) / double(fy)));
  D3D_Device->lpVtbl->SetViewport(D3D_Device, &viewport);
}

void d3dResetViewport(void) {
  IDirect3DDevice8* D3D_Device = d3d.D3D_Device;
  if (D3D_Device) D3D_Device->lpVtbl->SetViewport(D3D_Device, &d3d.initialViewport);
}
