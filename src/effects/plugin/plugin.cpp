// The effects plug-in: the library the effects manager loads as effects.so.
// It is the worked example of the plug-in contract:
//
//   - It exports one function, queryEffects, under its plain C name. The
//     manager calls it once at start-up with the address of its list
//     variable and the address of the interfaces record; the plug-in stores
//     the address of its list and keeps the record, which stays valid for
//     the whole run. It must not call anything yet: start-up is not over.
//   - The list is an array of effect record pointers ending at a record
//     whose name is null. Records and list live as long as the library.
//   - The program calls only `setup`, once per animation that places the
//     effect, and then draws the record's texture like a bitmap, reading
//     width, height and texture at every draw. Everything else (keeping the
//     picture current with interfaces.time) is the plug-in's affair; see
//     hook.cpp for how this one does it.
//   - It reaches the engine only through the interfaces record: it links no
//     engine library and calls no engine function by name.
//
// Effects here, each in two colourings: "plasma" and "plasma_green", an
// interference of circular waves computed on the CPU (plasma.cpp);
// "tunnel" and "tunnel_green", a flight through rings of light drawn with
// the renderer and taken from the frame with copyToTexture (tunnel.cpp).
// Pictures are square; an animation shows all or a window of them, as it
// would a bitmap of that size.
#include "effects/plugin/plugin.h"

#include <math.h>
#include <string.h>

pluginStatet plugin;

// ---- Palettes ------------------------------------------------------------------
// The show's cold palette: deep blue #050a1e, cyan #38e1ff, ice blue #9fd8ff
// and white; and the green of the digital-rain part, #1dff6a on black.
static constexpr pluginColourt pluginHex(uint32_t rgb) {
  return {float((rgb >> 16) & 255) / 255.0f, float((rgb >> 8) & 255) / 255.0f, float(rgb & 255) / 255.0f};
}

static constexpr pluginPalettet pluginIce = {
    .background = pluginHex(0x050a1e),
    .stops = {pluginHex(0x050a1e), pluginHex(0x0c2a5c), pluginHex(0x1f7fc4), pluginHex(0x38e1ff), pluginHex(0xeaf8ff)},
    .glow = pluginHex(0x38e1ff),
    .accent = pluginHex(0x9fd8ff),
};

static constexpr pluginPalettet pluginGreen = {
    .background = pluginHex(0x000000),
    .stops = {pluginHex(0x000000), pluginHex(0x03240f), pluginHex(0x0b8a37), pluginHex(0x1dff6a), pluginHex(0xe4ffec)},
    .glow = pluginHex(0x1dff6a),
    .accent = pluginHex(0x9dffbf),
};

pluginColourt pluginRamp(const pluginPalettet* p, float x) {
  if (!(x > 0)) return p->stops[0];
  if (x >= 1) return p->stops[4];
  float f = x * 4;
  int i = int(f);
  f -= float(i);
  const pluginColourt a = p->stops[i], b = p->stops[i + 1];
  return {a.r + (b.r - a.r) * f, a.g + (b.g - a.g) * f, a.b + (b.b - a.b) * f};
}

static uint8_t pluginByte(float v) {
  if (!(v > 0)) return 0;
  if (v >= 1) return 255;
  return uint8_t(v * 255.0f + 0.5f);
}

uint32_t pluginPack(pluginColourt c) {
  return uint32_t(pluginByte(c.r)) | uint32_t(pluginByte(c.g)) << 8 | uint32_t(pluginByte(c.b)) << 16 | 0xFF000000u;
}

// ---- Pictures in system memory -------------------------------------------------
// The renderer reads an image record's pixels through a 32-bit system
// address, so they must come from the engine's heaps; the static heap's
// blocks live until shutdown, which is what pictures remade every frame need.
uint32_t* pluginAllocPixels(int width, int height) {
  mem_Interface* mem = plugin.in ? plugin.in->mem : nullptr;
  if (!mem || !mem->malloc || !mem->regionBase) return nullptr;
  // One spare row, as every picture buffer of the engine has.
  return static_cast<uint32_t*>(mem->malloc(width * (height + 1) * 4));
}

uint32_t pluginTextureFromPixels(const uint32_t* pixels, int width, int height) {
  const renderer_Interface* r = plugin.below;
  if (!pixels || !r || !r->createTexture) return 0;
  imaget image;
  memset(&image, 0, sizeof image);
  image.width = width;
  image.height = height;
  image.raw.addr = uint32_t(reinterpret_cast<const uint8_t*>(pixels) - plugin.in->mem->regionBase);
  r->createTexture(&image, 0);
  return image.texture;
}

// The shared textures of the rendered effects, made once. The ring is a thin
// circle of light with a soft halo and twelve brighter lamps along it; the
// glow a soft round spot. White colour, the light in the alpha channel, so
// that a quad's colour tints them and additive drawing adds them up.
static uint32_t pluginMakeWhite(void) {
  uint32_t* px = pluginAllocPixels(4, 4);
  if (!px) return 0;
  for (int i = 0; i < 16; i++) px[i] = 0xFFFFFFFFu;
  return pluginTextureFromPixels(px, 4, 4);
}

float pluginSmooth(float x) {
  if (x <= 0) return 0;
  if (x >= 1) return 1;
  return x * x * (3 - 2 * x);
}

static uint32_t pluginMakeRing(void) {
  const int SIDE = 256, LAMPS = 12;
  const float ringRadius = 0.86f, lineHalfWidth = 0.012f, haloWidth = 0.09f, lampRadius = 0.035f;
  uint32_t* px = pluginAllocPixels(SIDE, SIDE);
  if (!px) return 0;
  for (int y = 0; y < SIDE; y++) {
    for (int x = 0; x < SIDE; x++) {
      float u = (x + 0.5f) / SIDE * 2 - 1, v = (y + 0.5f) / SIDE * 2 - 1;
      float d = sqrtf(u * u + v * v);
      float off = fabsf(d - ringRadius);
      float line = 1 - pluginSmooth((off - lineHalfWidth) / 0.01f);
      float halo = 0.35f * (1 - pluginSmooth(off / haloWidth));
      halo *= halo * 2.5f;
      // The lamp nearest to this pixel's angle.
      float a = atan2f(v, u) / (2 * 3.14159265f) * LAMPS;
      float nearest = floorf(a + 0.5f);
      float angle = nearest / LAMPS * 2 * 3.14159265f;
      float lx = cosf(angle) * ringRadius - u, ly = sinf(angle) * ringRadius - v;
      float ld = sqrtf(lx * lx + ly * ly);
      float lamp = 1 - pluginSmooth(ld / lampRadius);
      float lampHalo = 0.5f * (1 - pluginSmooth(ld / (lampRadius * 3)));
      float light = line * 0.8f + halo + lamp + lampHalo * lampHalo;
      px[y * SIDE + x] = 0x00FFFFFFu | uint32_t(pluginByte(light)) << 24;
    }
  }
  return pluginTextureFromPixels(px, SIDE, SIDE);
}

static uint32_t pluginMakeGlow(void) {
  const int SIDE = 128;
  uint32_t* px = pluginAllocPixels(SIDE, SIDE);
  if (!px) return 0;
  for (int y = 0; y < SIDE; y++) {
    for (int x = 0; x < SIDE; x++) {
      float u = (x + 0.5f) / SIDE * 2 - 1, v = (y + 0.5f) / SIDE * 2 - 1;
      float d2 = u * u + v * v;
      float light = d2 >= 1 ? 0 : (1 - d2) * (1 - d2) * (1 - d2);
      px[y * SIDE + x] = 0x00FFFFFFu | uint32_t(pluginByte(light)) << 24;
    }
  }
  return pluginTextureFromPixels(px, SIDE, SIDE);
}

// ---- The effect records ----------------------------------------------------------
enum { PLASMA_SIDE = 256, TUNNEL_SIDE = 512 };

static void pluginSetupPlasma(void);
static void pluginSetupPlasmaGreen(void);
static void pluginSetupTunnel(void);
static void pluginSetupTunnelGreen(void);

static pluginEffectt plasma = {
    {"plasma", pluginSetupPlasma, 0, 0, 0}, PLUGIN_CPU, plasmaDraw, &pluginIce, PLASMA_SIDE};
static pluginEffectt plasmaGreen = {
    {"plasma_green", pluginSetupPlasmaGreen, 0, 0, 0}, PLUGIN_CPU, plasmaDraw, &pluginGreen, PLASMA_SIDE};
static pluginEffectt tunnel = {
    {"tunnel", pluginSetupTunnel, 0, 0, 0}, PLUGIN_RENDERED, tunnelDraw, &pluginIce, TUNNEL_SIDE};
static pluginEffectt tunnelGreen = {
    {"tunnel_green", pluginSetupTunnelGreen, 0, 0, 0}, PLUGIN_RENDERED, tunnelDraw, &pluginGreen, TUNNEL_SIDE};
static effectt pluginEnd = {nullptr, nullptr, 0, 0, 0};

static pluginEffectt* const pluginEffects[] = {&plasma, &plasmaGreen, &tunnel, &tunnelGreen};
static effectt* pluginList[] = {&plasma.record, &plasmaGreen.record, &tunnel.record, &tunnelGreen.record,
                                &pluginEnd};

int pluginEffectCount(void) { return int(sizeof pluginEffects / sizeof pluginEffects[0]); }
pluginEffectt* pluginEffectAt(int i) { return pluginEffects[i]; }

pluginEffectt* pluginEffectByTexture(uint32_t texture) {
  if (!texture) return nullptr;
  for (pluginEffectt* e : pluginEffects)
    if (e->record.texture == texture || e->previousTexture == texture) return e;
  return nullptr;
}

// ---- setup -------------------------------------------------------------------------
// Called by the program once for every animation load that places the
// effect, so it runs any number of times: everything it makes it makes once.
// It needs the display: with no renderer yet it only gives the record its
// size, and the effect shows nothing until a later setup finds one.
static void pluginSetupPictures(pluginEffectt* e);

static void pluginSetup(pluginEffectt* e) {
  interfacest* in = plugin.in;
  if (!in) return;
  e->record.width = e->side;
  e->record.height = e->side;
  if (!in->renderer) return;
  pluginHookInstall();
  // Textures made here may run a loading-screen frame, whose clear reaches
  // the hook: it must only forward meanwhile.
  bool wasRefreshing = plugin.refreshing;
  plugin.refreshing = true;
  pluginSetupPictures(e);
  plugin.refreshing = wasRefreshing;
}

static void pluginSetupPictures(pluginEffectt* e) {
  if (!plugin.white) plugin.white = pluginMakeWhite();
  if (!plugin.ring) plugin.ring = pluginMakeRing();
  if (!plugin.glow) plugin.glow = pluginMakeGlow();
  if (e->record.texture) return;

  if (e->kind == PLUGIN_CPU) {
    // The first picture, of the time the animation loads at; the hook keeps
    // it current from the first frame that shows it.
    if (!e->pixels) e->pixels = pluginAllocPixels(e->side, e->side);
    if (!e->lut) {
      e->lut = pluginAllocPixels(1024, 1);
      if (e->lut) memset(e->lut, 0, 1024 * 4);  // the effect fills it at its first picture
    }
    if (!e->pixels || !e->lut) return;
    pluginRefresh(e);
  } else {
    // A rendered picture needs a frame to draw in, which loading has not got
    // to spare: until the first frame that shows it, the effect is its
    // ground colour.
    if (!e->backdrop) e->backdrop = tunnelMakeBackdrop(e->palette);
    uint32_t* px = pluginAllocPixels(4, 4);
    if (!px) return;
    for (int i = 0; i < 16; i++) px[i] = pluginPack(e->palette->background);
    e->record.texture = pluginTextureFromPixels(px, 4, 4);
  }
}

static void pluginSetupPlasma(void) { pluginSetup(&plasma); }
static void pluginSetupPlasmaGreen(void) { pluginSetup(&plasmaGreen); }
static void pluginSetupTunnel(void) { pluginSetup(&tunnel); }
static void pluginSetupTunnelGreen(void) { pluginSetup(&tunnelGreen); }

// ---- The export --------------------------------------------------------------------
extern "C" __attribute__((visibility("default"))) void queryEffects(effectt*** list, interfacest* in) {
  plugin.in = in;
  if (list) *list = pluginList;
}
