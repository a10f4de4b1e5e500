// The library's export and the Direct3D object: checking the presentation
// parameters and creating devices.
#include <stdlib.h>

#include "platform/d3d8/d3d8_internal.h"

namespace {

ULONG d3d8ObjectAddRef(IDirect3D8* This) {
  if (!This) return 0;
  return ++reinterpret_cast<d3d8Object*>(This)->refs;
}

ULONG d3d8ObjectRelease(IDirect3D8* This) {
  if (!This) return 0;
  d3d8Object* object = reinterpret_cast<d3d8Object*>(This);
  ULONG left = --object->refs;
  if (left == 0) free(object);
  return left;
}

bool d3d8BackBufferFormatOk(DWORD format) { return format == D3DFMT_X8R8G8B8 || format == D3DFMT_A8R8G8B8; }

bool d3d8DepthFormatOk(DWORD format) {
  return format == D3DFMT_D24S8 || format == D3DFMT_D24X8 || format == D3DFMT_D16 || format == D3DFMT_D32;
}

// The parameters as a device will use them: a window's back buffer takes the
// client size and, without a format, the desktop's (X8R8G8B8).
HRESULT d3d8CheckParameters(HWND window, D3DPRESENT_PARAMETERS* p) {
  // Only windowed parameters get defaults. A zero width or height takes the window's client size,
  // so an 800 x 600 client gives an 800 x 600 back buffer. A client side that is not positive
  // stays 0, and the check below then rejects it.
  if (p->Windowed) {
    if (p->BackBufferWidth == 0 || p->BackBufferHeight == 0) {
      int w = 0, h = 0;
      platWindowClientSize(static_cast<platWindow*>(window), &w, &h);
      if (p->BackBufferWidth == 0) p->BackBufferWidth = w > 0 ? UINT(w) : 0;
      if (p->BackBufferHeight == 0) p->BackBufferHeight = h > 0 ? UINT(h) : 0;
    }
    if (p->BackBufferFormat == D3DFMT_UNKNOWN) p->BackBufferFormat = D3DFMT_X8R8G8B8;
  }
  // Full-screen parameters must give both sizes themselves. Sides above 4096 are refused as not
  // available rather than invalid.
  if (p->BackBufferWidth == 0 || p->BackBufferHeight == 0) return D3DERR_INVALIDCALL;
  if (p->BackBufferWidth > D3D8_MAX_TEXTURE_SIDE || p->BackBufferHeight > D3D8_MAX_TEXTURE_SIDE)
    return D3DERR_NOTAVAILABLE;
  if (!d3d8BackBufferFormatOk(p->BackBufferFormat)) return D3DERR_INVALIDCALL;
  if (p->BackBufferCount > 3) return D3DERR_INVALIDCALL;
  // A back-buffer count of 0 counts as 1, and is written back to the caller that way.
  if (p->BackBufferCount == 0) p->BackBufferCount = 1;
  // Accepts the swap effects from DISCARD through COPY_VSYNC inclusive, going by their numeric
  // order.
  if (p->SwapEffect < D3DSWAPEFFECT_DISCARD || p->SwapEffect > D3DSWAPEFFECT_COPY_VSYNC) return D3DERR_INVALIDCALL;
  if (p->MultiSampleType != 0) return D3DERR_NOTAVAILABLE;
  if (p->EnableAutoDepthStencil && !d3d8DepthFormatOk(p->AutoDepthStencilFormat)) return D3DERR_INVALIDCALL;
  return D3D_OK;
}

HRESULT d3d8CreateDevice(IDirect3D8* This, UINT adapter, DWORD deviceType, HWND focusWindow, DWORD behaviour,
                         D3DPRESENT_PARAMETERS* parameters, IDirect3DDevice8** device) {
  // The out pointer is cleared before any other check, so every later failure leaves it null.
  if (!This || !device) return D3DERR_INVALIDCALL;
  *device = nullptr;
  if (!parameters || !focusWindow || adapter != D3DADAPTER_DEFAULT) return D3DERR_INVALIDCALL;
  if (deviceType != D3DDEVTYPE_HAL && deviceType != D3DDEVTYPE_REF) return D3DERR_NOTAVAILABLE;
  // Exactly one vertex-processing flag must be set. No flag, or software and hardware together,
  // gives a mask equal to none of the three and fails.
  const DWORD processing =
      behaviour & (D3DCREATE_SOFTWARE_VERTEXPROCESSING | D3DCREATE_HARDWARE_VERTEXPROCESSING |
                   D3DCREATE_MIXED_VERTEXPROCESSING);
  if (processing != D3DCREATE_SOFTWARE_VERTEXPROCESSING && processing != D3DCREATE_HARDWARE_VERTEXPROCESSING &&
      processing != D3DCREATE_MIXED_VERTEXPROCESSING)
    return D3DERR_INVALIDCALL;

  // Works on a copy, so the caller's parameters change only when a device is made; they are then
  // written back with the defaults filled in.
  D3DPRESENT_PARAMETERS p = *parameters;
  if (!p.hDeviceWindow) p.hDeviceWindow = focusWindow;
  HRESULT hr = d3d8CheckParameters(p.hDeviceWindow, &p);
  if (FAILED(hr)) return hr;

  // calloc leaves every state, pointer and GL name zero before d3d8DeviceStart fills them.
  d3d8Device* d = static_cast<d3d8Device*>(calloc(1, sizeof(d3d8Device)));
  if (!d) return E_OUTOFMEMORY;
  d->iface.lpVtbl = &d3d8DeviceTable;
  d->refs = 1;
  d->window = static_cast<platWindow*>(p.hDeviceWindow);
  d->parameters = p;
  d->behaviour = behaviour;
  hr = d3d8DeviceStart(d);
  // d3d8DeviceStart leaves nothing behind when it fails, so freeing the record is all that remains
  // to do.
  if (FAILED(hr)) {
    free(d);
    return hr;
  }
  // The object's reference is taken only once the device exists, so a failed creation leaves the
  // object's count untouched; d3d8ObjectLetGo gives the reference back.
  d->d3d = reinterpret_cast<d3d8Object*>(This);
  d3d8ObjectAddRef(This);
  *parameters = p;
  *device = &d->iface;
  return D3D_OK;
}

const IDirect3D8Vtbl d3d8ObjectTable = {
    .AddRef = d3d8ObjectAddRef,
    .Release = d3d8ObjectRelease,
    .CreateDevice = d3d8CreateDevice,
};

}  // namespace

// Released by d3d8DeviceRelease when a device ends.
void d3d8ObjectLetGo(d3d8Object* object) {
  if (object) d3d8ObjectRelease(&object->iface);
}

// Null when the SDK version differs or allocation fails; otherwise the object starts with one
// reference, which the caller owns.
extern "C" __attribute__((visibility("default"))) IDirect3D8* Direct3DCreate8(UINT sdkVersion) {
  if (sdkVersion != D3D_SDK_VERSION) return nullptr;
  d3d8Object* object = static_cast<d3d8Object*>(calloc(1, sizeof(d3d8Object)));
  if (!object) return nullptr;
  object->iface.lpVtbl = &d3d8ObjectTable;
  object->refs = 1;
  return &object->iface;
}
