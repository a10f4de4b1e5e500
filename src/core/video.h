// The display window service: the program's one window, the display mode,
// the renderer choice and the message pump.
#pragma once
#include "core/interfaces.h"

const video_Interface* getVideoInterface(void);
extern const char videoBanner[];

// Renderer codes given to open.
enum { RENDERER_D3D8 = 16, RENDERER_OPENGL = 32 };
