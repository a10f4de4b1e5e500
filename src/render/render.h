// The renderer back ends. The display window picks one by code and binds it;
// everyone else draws through interfaces.renderer.
#pragma once
#include "core/interfaces.h"
#include "render/render_types.h"

// The OpenGL back end (renderer code 32).
const renderer_Interface* getOpenGLInterface(void);
extern const char openGLBanner[];

// The loading screen advances by one frame before every texture the OpenGL
// back end creates. The demo registers its loading-frame step here; until it
// does, texture creation calls nothing. Null removes the hook.
typedef void (*loadingFrameHook)(void);
void setLoadingFrameHook(loadingFrameHook hook);
