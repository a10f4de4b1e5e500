// The 2D animation service, interfaces.anim2d: DZN designs (docs/dzn-format.md)
// loaded, prepared and drawn as textured quads.
//
// Call order: load (the member name) returns the design; prepare it once,
// which decodes its bitmaps, resolves its commands, loads the video clips,
// scenes and effects its sprites name, and creates its textures; then draw
// it every frame at a frame position (the demo passes time x 25). draw
// returns non-zero once the position has passed the main timeline's last
// frame. A design is never unloaded.
//
// Damaged data: load checks the whole design before it is used. Every
// pointer, count, layer number and bitmap size is bounded inside the file,
// records that the player writes into overlap nothing else, sprites nest
// without loops; a design that fails ends the program with
// "Vantle error: NAME is damaged: REASON". Bitmaps whose compressed data
// does not inflate become cleared pictures; embedded commands that name
// nothing loadable leave their surface without media.
#pragma once
#include <stdint.h>

#include "core/interfaces.h"

const anim2d_Interface* getAnim2dInterface(void);
extern const char anim2dBanner[];

// The 2D interpolation switch: 1 (the start value) blends each layer's
// transform between frames; 0 makes transforms step from frame to frame,
// like cel animation, while colours still blend. The demo's parts set it.
extern int32_t anim2dInterpolation;
