// The renderer back ends. The display window picks one by code and binds it;
// everyone else draws through interfaces.renderer.
#pragma once
#include "core/interfaces.h"
#include "render/render_types.h"

// The OpenGL back end (renderer code 32).
const renderer_Interface* getOpenGLInterface(void);
extern const char openGLBanner[];

// The Direct3D 8 back end (renderer code 16). Its initSystem loads the device
// layer, d3d8.so, from the program's folder first; without it, or without its
// export, the program ends in a fatal box. Its table has no copyToTexture
// (slot 19 is null).
const renderer_Interface* getDirect3DInterface(void);
extern const char direct3DBanner[];

// The loading screen advances by one frame before every texture the OpenGL
// back end creates. The demo registers its loading-frame step here; until it
// does, texture creation calls nothing. Null removes the hook.
typedef void (*loadingFrameHook)(void);
void setLoadingFrameHook(loadingFrameHook hook);
