// Textures of the Direct3D 8 back end: A8R8G8B8 in the managed pool, every
// level filled by hand by point sampling, red and blue exchanged on the way.
// A texture handle is the number of its entry in the back end's table.
#include <string.h>

#include "core/errors.h"
#include "render/q9x_state.h"

IDirect3DTexture8* d3dTextureOf(uint32_t handle) {
  return handle >= 1 && handle <= D3D_MAX_TEXTURES ? d3d.textures[handle - 1] : nullptr;
}

namespace {

int d3dFreeEntry(void) {
  for (int i = 0; i < D3D_MAX_TEXTURES; i++)
    if (!d3d.textures[i]) return i;
  return -1;
}

// Level by level: pixel (k, j) of a level is pixel (k * s, j * s) of the
// picture, with w and h halving and s doubling from level to level; a side
// that reaches 0 stays 1 while the other still halves. Pixels R, G, B, A
// become B, G, R, A unless the record already holds them so.
void d3dFillLevels(IDirect3DTexture8* texture, const imaget* image) {
  const int width = image->width, height = image->height;
  const uint8_t* raw = image->raw.get();
  // Only pixels that really lie in the record's block are read.
  if (!raw || width <= 0 || height <= 0 || !platInRegion(raw, size_t(width) * size_t(height) * 4)) return;
  const bool bgra = (image->flags & IMAGE_BGRA) != 0;
  const DWORD levels = texture->lpVtbl->GetLevelCount(texture);
  int w = width, h = height, s = 1;
  for (DWORD level = 0; level < levels; level++) {
    D3DLOCKED_RECT locked;
    if (SUCCEEDED(texture->lpVtbl->LockRect(texture, level, &locked, nullptr, D3DLOCK_NOSYSLOCK))) {
      for (int j = 0; j < h; j++) {
        uint8_t* out = static_cast<uint8_t*>(locked.pBits) + int64_t(j) * locked.Pitch;
        const uint8_t* in = raw + (size_t(j) * s * width) * 4;
        for (int k = 0; k < w; k++, out += 4) {
          uint32_t p;
          memcpy(&p, in + size_t(k) * s * 4, 4);
          if (!bgra) p = (p & 0xFF00FF00u) | (p >> 16 & 0xFFu) | (p & 0xFFu) << 16;
          memcpy(out, &p, 4);
        }
      }
      texture->lpVtbl->UnlockRect(texture, level);
    }
    w /= 2;
    h /= 2;
    s *= 2;
    if (w == 0 && h == 0) break;
    if (w == 0) w = 1;
    if (h == 0) h = 1;
  }
}

}  // namespace

void d3dCreateTexture(imaget* image, int mip) {
  IDirect3DDevice8* D3D_Device = d3d.D3D_Device;
  if (!image || !D3D_Device) return;
  const imaget before = *image;
  if (interfaces.image && interfaces.image->resizeTo2n) interfaces.image->resizeTo2n(image);

  // A full table is reported as the device reports running out of memory.
  const int entry = d3dFreeEntry();
  IDirect3DTexture8* texture = nullptr;
  HRESULT hr = entry < 0 ? E_OUTOFMEMORY
                         : D3D_Device->lpVtbl->CreateTexture(D3D_Device, UINT(image->width), UINT(image->height),
                                                             mip ? 0 : 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED,
                                                             &texture);
  if (FAILED(hr)) {
    unexpectedError(
        "Error 0x%x in D3D_Device->lpVtbl->CreateTexture(D3D_Device,image->width,image->height, "
        "mip^1,0,D3DFMT_A8R8G8B8,D3DPOOL_MANAGED, (IDirect3DTexture8**)&image->texture) (file q9x_textures(%d))\n",
        hr, __LINE__);
    image->texture = 0;
  } else {
    d3dFillLevels(texture, image);
    d3d.textures[entry] = texture;
    image->texture = uint32_t(entry + 1);
  }
  image->width = before.width;
  image->height = before.height;
}

// The record keeps its handle; the entry is free for the next texture.
void d3dDeleteTexture(imaget* image) {
  if (!image) return;
  IDirect3DTexture8* texture = d3dTextureOf(image->texture);
  if (!texture) return;
  texture->lpVtbl->Release(texture);
  d3d.textures[image->texture - 1] = nullptr;
}
