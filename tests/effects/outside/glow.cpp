// "glow": a warm orb on a violet night that breathes once every two seconds
// of demo time. The smallest whole effects plug-in: one effect, a CPU
// picture kept current from interfaces.time, and nothing of the engine
// reached except through the interfaces record.
#include <math.h>
#include <stdint.h>

#include "core/interfaces.h"
#include "effects/effects.h"
#include "render/render_types.h"

namespace {

const int SIDE = 64;  // the picture is SIDE x SIDE pixels

struct colourt {
  float r, g, b;
};
const colourt NIGHT = {12, 6, 24};    // the ground around the orb
const colourt EMBER = {255, 190, 90};  // the orb's heart at full breath

interfacest* in;                  // handed over by queryEffects; valid for the whole run
const renderer_Interface* found;  // the renderer the hook forwards to
renderer_Interface hook;          // a copy of it whose clearColorBuffer refreshes first
bool painting;                    // a picture is being made: the hook only forwards
imaget picture;                   // the pixels, and the texture made from them
bool hasPicture;
float pictureTime;  // the time the current picture shows

void glowSetup(void);
effectt glow = {"glow", glowSetup, 0, 0, 0};
effectt listEnd = {nullptr, nullptr, 0, 0, 0};
effectt* list[] = {&glow, &listEnd};

// 0 ... 1 brightness of the breath at time t: dimmest at t = 1.5, 3.5, ...,
// brightest at t = 0.5, 2.5, ...
float glowBreath(float t) { return 0.35f + 0.65f * (0.5f + 0.5f * sinf(3.14159265f * t)); }

uint32_t glowPack(float r, float g, float b) {
  return uint32_t(r + 0.5f) | uint32_t(g + 0.5f) << 8 | uint32_t(b + 0.5f) << 16 | 0xFFu << 24;  // R, G, B, A
}

void glowPaint(float t) {
  // raw holds a system address: the block's offset from regionBase.
  uint32_t* px = reinterpret_cast<uint32_t*>(in->mem->regionBase + picture.raw.addr);
  const float breath = glowBreath(t);
  for (int y = 0; y < SIDE; y++)
    for (int x = 0; x < SIDE; x++) {
      float dx = (x + 0.5f - SIDE / 2.0f) / (SIDE / 2.0f), dy = (y + 0.5f - SIDE / 2.0f) / (SIDE / 2.0f);
      float d = sqrtf(dx * dx + dy * dy);
      float light = d < 1 ? 1 - d : 0;
      light = light * light * (3 - 2 * light) * breath;  // a soft edge
      px[y * SIDE + x] = glowPack(NIGHT.r + (EMBER.r - NIGHT.r) * light, NIGHT.g + (EMBER.g - NIGHT.g) * light,
                                  NIGHT.b + (EMBER.b - NIGHT.b) * light);
    }
}

// A new picture when the time has moved: paint, upload, then delete the
// texture it replaces.
void glowRefresh(void) {
  if (hasPicture && in->time == pictureTime) return;
  painting = true;  // an upload during loading runs a loading-screen frame, which clears
  glowPaint(in->time);
  const uint32_t old = glow.texture;
  found->createTexture(&picture, 0);
  glow.texture = picture.texture;
  if (old) {
    imaget gone = picture;
    gone.texture = old;
    found->deleteTexture(&gone);
  }
  pictureTime = in->time;
  hasPicture = true;
  painting = false;
}

// Every frame starts with a clear: the moment to bring the picture up to
// the frame's time.
void glowClearColorBuffer(void) {
  found->clearColorBuffer();
  if (!painting) glowRefresh();
}

void glowSetup(void) {
  glow.width = SIDE;
  glow.height = SIDE;
  if (!in->renderer) return;  // no display yet: a later setup makes the picture
  if (in->renderer != &hook) {
    // Put a forwarding copy of the renderer in its place (again, if the
    // display was opened anew).
    found = in->renderer;
    hook = *found;
    hook.clearColorBuffer = glowClearColorBuffer;
    in->renderer = &hook;
  }
  if (!picture.raw.addr) {
    // The renderer reads pixels through a system address, so they live in
    // the engine's static heap: SIDE rows and the spare row it may read.
    uint8_t* block = static_cast<uint8_t*>(in->mem->malloc(SIDE * (SIDE + 1) * 4));
    picture.raw.addr = uint32_t(block - in->mem->regionBase);
    picture.width = SIDE;
    picture.height = SIDE;
  }
  glowRefresh();
}

// Unloaded: the renderer the hook replaced goes back in its place.
__attribute__((destructor)) void glowUnload(void) {
  if (in && in->renderer == &hook) in->renderer = found;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) void queryEffects(effectt*** effects, interfacest* interfaces) {
  in = interfaces;
  *effects = list;
}
