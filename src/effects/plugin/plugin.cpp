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
// Files: plugin.cpp the records, setup and the export; hook.cpp keeping the
// pictures current; picture.cpp colours, pixels, textures and quads;
// plasma.cpp and tunnel.cpp the effects.
//
// Effects here, each in two colourings: "plasma" and "plasma_green", an
// interference of circular waves computed on the CPU (plasma.cpp);
// "tunnel" and "tunnel_green", a flight through rings of light drawn with
// the renderer and taken from the frame with copyToTexture (tunnel.cpp).
// Pictures are square; an animation shows all or a window of them, as it
// would a bitmap of that size.
#include "effects/plugin/plugin.h"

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

// ---- The effect records ----------------------------------------------------------
// Picture sides. The plasma's pixels are computed every frame on the CPU and
// its lines stay smooth at 256; the tunnel's thin rings need 512, which
// costs a software renderer about one and a half full-screen layers a frame
// (bench_effects).
enum { PLASMA_SIDE = 256, TUNNEL_SIDE = 512 };

static void pluginSetupPlasma(void);
static void pluginSetupPlasmaGreen(void);
static void pluginSetupTunnel(void);
static void pluginSetupTunnelGreen(void);

static pluginEffectt plasma = {
    {"plasma", pluginSetupPlasma, 0, 0, 0}, PLUGIN_CPU, plasmaPrepare, plasmaDraw, &pluginIce, PLASMA_SIDE};
static pluginEffectt plasmaGreen = {
    {"plasma_green", pluginSetupPlasmaGreen, 0, 0, 0}, PLUGIN_CPU, plasmaPrepare, plasmaDraw, &pluginGreen, PLASMA_SIDE};
static pluginEffectt tunnel = {
    {"tunnel", pluginSetupTunnel, 0, 0, 0}, PLUGIN_RENDERED, tunnelPrepare, tunnelDraw, &pluginIce, TUNNEL_SIDE};
static pluginEffectt tunnelGreen = {{"tunnel_green", pluginSetupTunnelGreen, 0, 0, 0},
                                    PLUGIN_RENDERED, tunnelPrepare, tunnelDraw, &pluginGreen, TUNNEL_SIDE};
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
  e->prepare(e);
  if (e->record.texture) return;
  if (e->kind == PLUGIN_CPU) {
    // The first picture, of the time the animation loads at; the hook keeps
    // it current from the first frame that shows it.
    pluginRefresh(e);
  } else {
    // A rendered picture needs a frame to draw in, which loading has not got
    // to spare: until the first frame that shows it, the effect is its
    // ground colour.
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
