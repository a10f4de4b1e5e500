// The Direct3D 8 back end: loading the device layer, binding the device to
// the window, clears, present, read-back and the operation table.
#include <string.h>

#include "core/errors.h"
#include "render/q9x_state.h"

const char direct3DBanner[] = "Q9X Direct3D Renderer v0.08.";

d3dStatet d3d;

int d3dTruncate(double v) {
  if (!(v == v)) return 0;  // NaN
  if (v >= 2147483647.0) return 2147483647;
  if (v <= -2147483648.0) return -2147483647 - 1;
  return static_cast<int>(v);
}

void d3dSaveTransforms(void) {
  IDirect3DDevice8* D3D_Device = d3d.D3D_Device;
  D3D_Device->lpVtbl->GetTransform(D3D_Device, D3DTS_WORLD, &d3d.savedWorld);
  D3D_Device->lpVtbl->GetTransform(D3D_Device, D3DTS_VIEW, &d3d.savedView);
  D3D_Device->lpVtbl->GetTransform(D3D_Device, D3DTS_PROJECTION, &d3d.savedProjection);
}

void d3dRestoreTransforms(void) {
  IDirect3DDevice8* D3D_Device = d3d.D3D_Device;
  D3D_Device->lpVtbl->SetTransform(D3D_Device, D3DTS_WORLD, &d3d.savedWorld);
  D3D_Device->lpVtbl->SetTransform(D3D_Device, D3DTS_VIEW, &d3d.savedView);
  D3D_Device->lpVtbl->SetTransform(D3D_Device, D3DTS_PROJECTION, &d3d.savedProjection);
}

namespace {

const D3DMATRIX identity = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};

// The sprite buffer's fixed unit square, as (x, y | u, v) with z = 0.
const VERTEX_1TEXTUREt unitSquare[6] = {
    {0, 0, 0, 0, 0}, {1, 0, 0, 1, 0}, {0, 1, 0, 0, 1}, {1, 0, 0, 1, 0}, {1, 1, 0, 1, 1}, {0, 1, 0, 0, 1},
};

bool d3dMakeBuffers(IDirect3DDevice8* D3D_Device) {
  if (FAILED(D3D_Device->lpVtbl->CreateVertexBuffer(D3D_Device, sizeof unitSquare, D3DUSAGE_WRITEONLY,
                                                    D3DFVF_VERTEX_1TEXTURE, D3DPOOL_DEFAULT, &d3d.spriteBuffer)))
    return false;
  BYTE* data = nullptr;
  if (FAILED(d3d.spriteBuffer->lpVtbl->Lock(d3d.spriteBuffer, 0, sizeof unitSquare, &data, D3DLOCK_NOSYSLOCK)))
    return false;
  memcpy(data, unitSquare, sizeof unitSquare);
  d3d.spriteBuffer->lpVtbl->Unlock(d3d.spriteBuffer);
  return SUCCEEDED(D3D_Device->lpVtbl->CreateVertexBuffer(D3D_Device, 6 * sizeof(VERTEX_1TEXTUREt),
                                                          D3DUSAGE_WRITEONLY | D3DUSAGE_DYNAMIC,
                                                          D3DFVF_VERTEX_1TEXTURE, D3DPOOL_DEFAULT, &d3d.quadBuffer));
}

void d3dLetGo(void) {
  if (d3d.spriteBuffer) d3d.spriteBuffer->lpVtbl->Release(d3d.spriteBuffer);
  if (d3d.grabSurface) d3d.grabSurface->lpVtbl->Release(d3d.grabSurface);
  if (d3d.D3D_Device) d3d.D3D_Device->lpVtbl->Release(d3d.D3D_Device);
  if (d3d.D3D) d3d.D3D->lpVtbl->Release(d3d.D3D);
  d3d.spriteBuffer = nullptr;
  d3d.grabSurface = nullptr;
  d3d.D3D_Device = nullptr;
  d3d.D3D = nullptr;
  d3d.window = nullptr;
}

// The client size is the back buffer's: the window's client area when the
// device was made in a window, the display mode's size in full screen.
bool d3dReadScreen(IDirect3DDevice8* D3D_Device) {
  IDirect3DSurface8* back = nullptr;
  if (FAILED(D3D_Device->lpVtbl->GetBackBuffer(D3D_Device, 0, D3DBACKBUFFER_TYPE_MONO, &back))) return false;
  D3DSURFACE_DESC desc;
  HRESULT hr = back->lpVtbl->GetDesc(back, &desc);
  back->lpVtbl->Release(back);
  if (FAILED(hr)) return false;
  d3d.clientWidth = int(desc.Width);
  d3d.clientHeight = int(desc.Height);
  if (FAILED(D3D_Device->lpVtbl->GetViewport(D3D_Device, &d3d.initialViewport))) return false;
  return SUCCEEDED(D3D_Device->lpVtbl->CreateImageSurface(D3D_Device, desc.Width, desc.Height, desc.Format,
                                                           &d3d.grabSurface));
}

void* d3dInitSystem(void* hWnd, int width, int height, int, int flag) {
  // Binding again to the same window keeps the device and all it holds.
  if (d3d.D3D_Device && hWnd == d3d.window) return hWnd;
  if (d3d.D3D_Device) d3dLetGo();

  if (!d3d.HLIB) {
    d3d.HLIB = platLibraryOpen(D3D8_LIBRARY_NAME);
    if (!d3d.HLIB)
      fatalError("(int)(HLIB = LoadLibrary(\"d3d8.dll\")) (file q9x_init(%d)) returned 0x%x\n", __LINE__, 0);
  }
  Direct3DCreate8Proc Direct3DCreate8t =
      reinterpret_cast<Direct3DCreate8Proc>(platLibrarySymbol(d3d.HLIB, "Direct3DCreate8"));
  if (!Direct3DCreate8t)
    fatalError(
        "(int)(Direct3DCreate8t = (IDirect3D8 *)GetProcAddress(HLIB,\"Direct3DCreate8\")) (file q9x_init(%d)) "
        "returned 0x%x\n",
        __LINE__, 0);
  d3d.D3D = Direct3DCreate8t(D3D_SDK_VERSION);
  if (!d3d.D3D)
    fatalError(
        "(int)(D3D = (*(IDirect3D8 *(__stdcall *)(int)) Direct3DCreate8t)(D3D_SDK_VERSION)) (file q9x_init(%d)) "
        "returned 0x%x\n",
        __LINE__, 0);

  D3DPRESENT_PARAMETERS& p = d3d.presentation;
  memset(&p, 0, sizeof p);
  if (flag & 1) {
    p.Windowed = 0;
    p.BackBufferWidth = UINT(width > 0 ? width : 0);
    p.BackBufferHeight = UINT(height > 0 ? height : 0);
  } else {
    p.Windowed = 1;
  }
  p.SwapEffect = D3DSWAPEFFECT_DISCARD;
  p.BackBufferFormat = D3DFMT_X8R8G8B8;
  p.EnableAutoDepthStencil = 1;
  p.AutoDepthStencilFormat = D3DFMT_D24S8;

  IDirect3D8* D3D = d3d.D3D;
  IDirect3DDevice8* D3D_Device = nullptr;
  HRESULT hr = D3D->lpVtbl->CreateDevice(D3D, D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, hWnd,
                                         D3DCREATE_HARDWARE_VERTEXPROCESSING, &p, &D3D_Device);
  if (FAILED(hr))
    hr = D3D->lpVtbl->CreateDevice(D3D, D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, hWnd,
                                   D3DCREATE_SOFTWARE_VERTEXPROCESSING, &p, &D3D_Device);
  if (FAILED(hr)) {
    d3dLetGo();
    return nullptr;
  }
  d3d.D3D_Device = D3D_Device;
  d3d.window = hWnd;
  // A device without its quad and sprite buffers or its read-back surface
  // could not draw what it is asked to; that is a failed binding.
  if (!d3dMakeBuffers(D3D_Device) || !d3dReadScreen(D3D_Device)) {
    d3dLetGo();
    return nullptr;
  }
  // Unlit until a scene sets its lights, as after every scene's switch-off;
  // textures clamped, as after every mesh, so that bitmaps drawn before the
  // first mesh do not wrap their edges either.
  D3D_Device->lpVtbl->SetRenderState(D3D_Device, D3DRS_LIGHTING, 0);
  D3D_Device->lpVtbl->SetTextureStageState(D3D_Device, 0, D3DTSS_ADDRESSU, D3DTADDRESS_CLAMP);
  D3D_Device->lpVtbl->SetTextureStageState(D3D_Device, 0, D3DTSS_ADDRESSV, D3DTADDRESS_CLAMP);
  d3d.view = d3d.projection = identity;
  return hWnd;
}

// The quad buffer, the mesh pool and the textures stay.
void d3dCloseSystem(void) { d3dLetGo(); }

// The back buffer keeps its size; the device shows it scaled in the window.
void d3dResize(int, int) {}

void d3dPresent(void) {
  IDirect3DDevice8* D3D_Device = d3d.D3D_Device;
  if (!D3D_Device) return;
  D3D_Device->lpVtbl->EndScene(D3D_Device);
  D3D_Device->lpVtbl->Present(D3D_Device, nullptr, nullptr, nullptr, nullptr);
}

void d3dClearColorBuffer(void) {
  IDirect3DDevice8* D3D_Device = d3d.D3D_Device;
  if (!D3D_Device) return;
  D3D_Device->lpVtbl->Clear(D3D_Device, 0, nullptr, D3DCLEAR_TARGET, 0x00000000, 1.0f, 0);
  D3D_Device->lpVtbl->BeginScene(D3D_Device);
}

void d3dClearDepthBuffer(void) {
  IDirect3DDevice8* D3D_Device = d3d.D3D_Device;
  if (!D3D_Device) return;
  D3D_Device->lpVtbl->Clear(D3D_Device, 0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
  D3D_Device->lpVtbl->BeginScene(D3D_Device);
}

// The block (x, y, width, height), counted from the frame's lower left
// corner, as B, G, R, A rows from the bottom up. The back buffer goes to the
// image surface; its rows run downwards. Parts of the block outside the frame
// are left as they are in the destination.
void d3dReadPixels(int x, int y, int width, int height, void* destination) {
  IDirect3DDevice8* D3D_Device = d3d.D3D_Device;
  if (!D3D_Device || !d3d.grabSurface || !destination || width <= 0 || height <= 0) return;
  const int64_t W = d3d.clientWidth, H = d3d.clientHeight;
  const int64_t x0 = x > 0 ? x : 0, y0 = y > 0 ? y : 0;
  const int64_t x1 = int64_t(x) + width < W ? int64_t(x) + width : W;
  const int64_t y1 = int64_t(y) + height < H ? int64_t(y) + height : H;
  if (x0 >= x1 || y0 >= y1) return;
  const RECT block = {int32_t(x0), int32_t(H - y1), int32_t(x1), int32_t(H - y0)};
  IDirect3DSurface8* back = nullptr;
  if (FAILED(D3D_Device->lpVtbl->GetBackBuffer(D3D_Device, 0, D3DBACKBUFFER_TYPE_MONO, &back))) return;
  HRESULT hr = D3D_Device->lpVtbl->CopyRects(D3D_Device, back, &block, 1, d3d.grabSurface, nullptr);
  back->lpVtbl->Release(back);
  D3DLOCKED_RECT locked;
  if (FAILED(hr) || FAILED(d3d.grabSurface->lpVtbl->LockRect(d3d.grabSurface, &locked, &block, D3DLOCK_READONLY)))
    return;
  uint8_t* out = static_cast<uint8_t*>(destination);
  for (int64_t row = y0; row < y1; row++) {
    const uint8_t* line = static_cast<const uint8_t*>(locked.pBits) + (y1 - 1 - row) * locked.Pitch;
    memcpy(out + ((row - y) * width + (x0 - x)) * 4, line, size_t(x1 - x0) * 4);
  }
  d3d.grabSurface->lpVtbl->UnlockRect(d3d.grabSurface);
}

const char* d3dGetName(void) { return direct3DBanner; }

// The first nineteen slots; there is no copyToTexture.
const renderer_Interface direct3DTable = {
    .initSystem = d3dInitSystem,
    .closeSystem = d3dCloseSystem,
    .resize = d3dResize,
    .drawObject = d3dDrawObject,
    .prepareObject = d3dPrepareObject,
    .createTexture = d3dCreateTexture,
    .deleteTexture = d3dDeleteTexture,
    .setCamera = d3dSetCamera,
    .getModelview = d3dGetModelview,
    .readPixels = d3dReadPixels,
    .present = d3dPresent,
    .clearColorBuffer = d3dClearColorBuffer,
    .clearDepthBuffer = d3dClearDepthBuffer,
    .drawSprite = d3dDrawSprite,
    .setLight = d3dSetLight,
    .drawQuad = d3dDrawQuad,
    .setViewport = d3dSetViewport,
    .resetViewport = d3dResetViewport,
    .getName = d3dGetName,
    .copyToTexture = nullptr,
};

}  // namespace

const renderer_Interface* getDirect3DInterface(void) { return &direct3DTable; }
