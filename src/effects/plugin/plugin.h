// The effects plug-in's own shared declarations. The plug-in is a separate
// library: it includes the engine's public headers for the record layouts
// and reaches the engine only through the interfaces record it is handed.
#pragma once
#include <stdint.h>

#include "core/interfaces.h"
#include "effects/effects.h"
#include "render/render_types.h"

// The virtual screen quads are placed on: fixed by the system at 800 x 600.
constexpr int PLUGIN_VIRTUAL_WIDTH = 800, PLUGIN_VIRTUAL_HEIGHT = 600;

struct pluginColourt {
  float r, g, b;
};

// A colour ramp from the darkest to the brightest tone of an effect.
struct pluginPalettet {
  pluginColourt background;  // the effect's ground colour
  pluginColourt stops[5];    // tones at 0, 0.25, 0.5, 0.75 and 1
  pluginColourt glow;        // tint of additive light
  pluginColourt accent;      // tint of the second kind of light
};

enum pluginKindt {
  PLUGIN_CPU,       // pixels computed here, uploaded with createTexture
  PLUGIN_RENDERED,  // drawn with the renderer, taken with copyToTexture
};

struct pluginEffectt;
// Makes once, at the first setup with a display, what the effect needs
// (pixel buffers, textures).
typedef void (*pluginPrepareFunc)(pluginEffectt* e);
// Makes the picture of time t: a CPU effect writes its pixels, a rendered
// effect draws quads over the whole picture (pluginQuad).
typedef void (*pluginDrawFunc)(pluginEffectt* e, float t);

struct pluginEffectt {
  effectt record;  // first, so the list can point at it; all the program reads
  pluginKindt kind;
  pluginPrepareFunc prepare;
  pluginDrawFunc draw;
  const pluginPalettet* palette;
  int side;  // the picture is side x side pixels (the most a rendered one takes)

  // Run-time state, zero until the first setup.
  uint32_t* pixels = nullptr;    // CPU effects: side x (side + 1) words in system memory
  uint32_t* lut = nullptr;       // CPU effects: 1024 colours of the palette
  uint32_t backdrop = 0;         // rendered effects: the ground with a glow in its middle
  uint32_t previousTexture = 0;  // the texture before the current one, deleted at the next refresh
  uint32_t shownFrame = 0;       // the frame in which a quad last showed the picture
  uint32_t refreshedFrame = 0;   // the frame of the last refresh
  float pictureTime = 0;         // the time the current picture shows
  bool hasPicture = false;       // a picture of some time has been made
};

// The state the whole plug-in shares.
struct pluginStatet {
  interfacest* in;                  // from queryEffects; valid for the whole run
  const renderer_Interface* below;  // the renderer table the hook forwards to
  renderer_Interface hook;          // the table put into interfaces.renderer
  uint32_t frame;                   // counts colour buffer clears: one per frame
  bool refreshing;                  // a refresh is running: the hook only forwards
  float scale;                      // frame pixels per virtual unit; 0 until measured
  uint32_t scaleFrame;              // the frame of that measurement
  uint32_t white;                   // a small white texture
};

extern pluginStatet plugin;

// plugin.cpp
pluginEffectt* pluginEffectByTexture(uint32_t texture);  // null when none shows it
int pluginEffectCount(void);
pluginEffectt* pluginEffectAt(int i);

// picture.cpp
pluginColourt pluginRamp(const pluginPalettet* p, float x);  // x in 0 ... 1
uint8_t pluginByte(float v);                                 // 0 ... 1 to 0 ... 255
uint32_t pluginPack(pluginColourt c);                        // R, G, B, 255 bytes
uint32_t pluginPackLight(float light);                       // white, the light as alpha
float pluginSmooth(float x);  // 0 below 0, 1 above 1, smooth between
// Pixels in the engine's memory (the renderer reads them through a 32-bit
// system address), with one spare row; null on failure.
uint32_t* pluginAllocPixels(int width, int height);
uint32_t pluginTextureFromPixels(const uint32_t* pixels, int width, int height);  // 0 on failure
uint32_t pluginMakeWhite(void);
// Quads in picture coordinates for rendered effects: (0, 0) is the bottom
// left and (1, 1) the top right corner of the effect's picture. The colour's
// alpha chooses the blending as drawQuad does: -1 opaque, other values below
// 1 additive.
void pluginQuad(const float corners[4][2], const float uv[4][2], uint32_t texture, pluginColourt c, float alpha);
// A square sprite of the given radius around (x, y), turned by angle radians.
void pluginSprite(float x, float y, float radius, float angle, uint32_t texture, pluginColourt c, float alpha);

// hook.cpp
void pluginHookInstall(void);
void pluginRefresh(pluginEffectt* e);

// The effects.
void plasmaPrepare(pluginEffectt* e);
void plasmaDraw(pluginEffectt* e, float t);
void tunnelPrepare(pluginEffectt* e);
void tunnelDraw(pluginEffectt* e, float t);
