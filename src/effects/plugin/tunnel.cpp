// "tunnel": a flight down a winding tunnel of rings of light. A ring at
// depth d ahead of the camera shows with radius focal / d around where the
// tunnel's winding path puts it. The camera rides the path and looks along
// it, so the far end swings across the picture. Drawn with the renderer:
// one opaque quad for the ground with a glow where the tunnel ends, then the
// rings additively, far ones first. A far ring is one quad with the ring
// texture; a near one, whose quad would cover the whole picture for a thin
// line, is a band of quads along the line only.
#include <math.h>

#include "effects/plugin/plugin.h"

static const float tunnelSpeed = 7.0f;     // world units per second
static const float tunnelSpacing = 0.9f;   // between two rings
static const int tunnelRings = 32;         // rings ahead of the camera
static const float tunnelFocal = 0.42f;    // picture units per world unit at depth 1
static const float tunnelNear = 0.35f;     // nearer rings are not drawn
static const float tunnelLeave = 0.45f;    // rings larger than this (picture units) fade as they leave the picture
static const float tunnelFog = 7.0f;       // depth at which a ring's light has dropped to 1/e
static const float tunnelLook = 0.5f;      // the camera looks along the path: its aim, a little ahead
static const float tunnelSpin = 0.35f;     // ring turns per second
static const float tunnelTwist = 0.35f;    // radians between neighbouring rings
static const float tunnelBeat = 0.48f;     // seconds: one beat of the soundtrack
static const float tunnelRingScale = 1.0f / 0.86f;  // quad half-size per ring radius (the ring texture's ring)
static const float tunnelBandInner = 0.72f;  // the ring texture's light lies between these radii
static const float tunnelBandRadius = 0.12f; // quad half-size above which a ring is drawn as a band
static const int tunnelBandQuads = 16;
static const float tunnelGlowRadius = 0.45f;  // the glow at the far end, picture units
static const float tunnelBackdropReach = 2.0f;  // the ground quad's half-size: covers the picture
static const float tunnelGlowLight = 0.35f;

// The tunnel's centre line at depth z, in units of the tunnel's radius.
static void tunnelPath(float z, float* x, float* y) {
  *x = 2.0f * sinf(z * 0.17f) + 1.2f * sinf(z * 0.071f + 1.7f);
  *y = 1.5f * sinf(z * 0.13f + 0.6f) + 1.0f * cosf(z * 0.05f);
}

// Where a point of the path at depth z lands in the picture, seen from the
// camera at depth zc, and its distance ahead.
static void tunnelProject(float z, float zc, float* px, float* py, float* depth) {
  float cx, cy, ax, ay, x, y;
  tunnelPath(zc, &cx, &cy);
  tunnelPath(zc + tunnelLook, &ax, &ay);
  tunnelPath(z, &x, &y);
  const float d = z - zc;
  // Offset from the line of sight, which runs from the camera to the aim.
  const float ox = (x - cx) - (ax - cx) * d / tunnelLook;
  const float oy = (y - cy) - (ay - cy) * d / tunnelLook;
  *px = 0.5f + tunnelFocal * ox / d;
  *py = 0.5f + tunnelFocal * oy / d;
  *depth = d;
}

// The tunnel's textures, shared by both colourings and made once. The ring
// is a thin circle of light with a soft halo and twelve brighter lamps
// along it; far rings, a few pixels across, take a softer ring without lamps
// instead, whose light the texture filter cannot break into dashes. The
// glow is a soft round spot. White colour, the light in the alpha channel,
// so that a quad's colour tints them and additive drawing adds them up.
static uint32_t tunnelRing, tunnelFarRing, tunnelGlow;
static const float tunnelFarHalf = 0.06f;  // quad half-size below which a ring takes the soft texture

static uint32_t tunnelMakeRing(float lineHalfWidth, float haloWidth, float lampLight) {
  const int SIDE = 256, LAMPS = 12;
  const float ringRadius = 0.86f, lampRadius = 0.035f;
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
      float a = atan2f(v, u) / 6.2831853f * LAMPS;
      float nearest = floorf(a + 0.5f);
      float angle = nearest / LAMPS * 6.2831853f;
      float lx = cosf(angle) * ringRadius - u, ly = sinf(angle) * ringRadius - v;
      float ld = sqrtf(lx * lx + ly * ly);
      float lamp = 1 - pluginSmooth(ld / lampRadius);
      float lampHalo = 0.5f * (1 - pluginSmooth(ld / (lampRadius * 3)));
      float light = line * 0.8f + halo + lampLight * (lamp + lampHalo * lampHalo);
      px[y * SIDE + x] = pluginPackLight(light);
    }
  }
  return pluginTextureFromPixels(px, SIDE, SIDE);
}

static uint32_t tunnelMakeGlow(void) {
  const int SIDE = 128;
  uint32_t* px = pluginAllocPixels(SIDE, SIDE);
  if (!px) return 0;
  for (int y = 0; y < SIDE; y++) {
    for (int x = 0; x < SIDE; x++) {
      float u = (x + 0.5f) / SIDE * 2 - 1, v = (y + 0.5f) / SIDE * 2 - 1;
      float d2 = u * u + v * v;
      float light = d2 >= 1 ? 0 : (1 - d2) * (1 - d2) * (1 - d2);
      px[y * SIDE + x] = pluginPackLight(light);
    }
  }
  return pluginTextureFromPixels(px, SIDE, SIDE);
}

// The ground colour with the far end's glow in its middle, for one quad
// tunnelBackdropReach times the picture's half-size around the glow.
static uint32_t tunnelMakeBackdrop(const pluginPalettet* p) {
  const int side = 256;
  uint32_t* px = pluginAllocPixels(side, side);
  if (!px) return 0;
  const float glowReach = tunnelGlowRadius / tunnelBackdropReach;
  for (int y = 0; y < side; y++) {
    for (int x = 0; x < side; x++) {
      float u = ((x + 0.5f) / side * 2 - 1) / glowReach, v = ((y + 0.5f) / side * 2 - 1) / glowReach;
      float d2 = u * u + v * v;
      float light = d2 >= 1 ? 0 : (1 - d2) * (1 - d2) * (1 - d2) * tunnelGlowLight;
      px[y * side + x] = pluginPack({p->background.r + light * p->glow.r, p->background.g + light * p->glow.g,
                                     p->background.b + light * p->glow.b});
    }
  }
  return pluginTextureFromPixels(px, side, side);
}

// A near ring: quads along the ring texture's band of light only.
static void tunnelBand(float x, float y, float half, float angle, pluginColourt c, float alpha) {
  for (int j = 0; j < tunnelBandQuads; j++) {
    const float a0 = 6.2831853f * j / tunnelBandQuads, a1 = 6.2831853f * (j + 1) / tunnelBandQuads;
    const float c0 = cosf(a0), s0 = sinf(a0), c1 = cosf(a1), s1 = sinf(a1);
    // The band's corners on the texture, then turned by the ring's angle.
    const float t[4][2] = {{tunnelBandInner * c0, tunnelBandInner * s0},
                           {c0, s0},
                           {c1, s1},
                           {tunnelBandInner * c1, tunnelBandInner * s1}};
    const float ca = cosf(angle), sa = sinf(angle);
    float corners[4][2], uv[4][2];
    for (int k = 0; k < 4; k++) {
      uv[k][0] = 0.5f + 0.5f * t[k][0];
      uv[k][1] = 0.5f + 0.5f * t[k][1];
      corners[k][0] = x + half * (t[k][0] * ca - t[k][1] * sa);
      corners[k][1] = y + half * (t[k][0] * sa + t[k][1] * ca);
    }
    pluginQuad(corners, uv, tunnelRing, c, alpha);
  }
}

void tunnelPrepare(pluginEffectt* e) {
  if (!tunnelRing) tunnelRing = tunnelMakeRing(0.012f, 0.09f, 1.0f);
  if (!tunnelFarRing) tunnelFarRing = tunnelMakeRing(0.04f, 0.16f, 0.0f);
  if (!tunnelGlow) tunnelGlow = tunnelMakeGlow();
  if (!e->backdrop) e->backdrop = tunnelMakeBackdrop(e->palette);
}

static float tunnelClamp01(float v) { return v < 0 ? 0 : v > 1 ? 1 : v; }

void tunnelDraw(pluginEffectt* e, float t) {
  const pluginPalettet* p = e->palette;
  const float zc = t * tunnelSpeed;

  // The ground, its glow where the last ring is, and a small bright core.
  float ex, ey, ed;
  tunnelProject(zc + tunnelRings * tunnelSpacing, zc, &ex, &ey, &ed);
  pluginSprite(ex, ey, tunnelBackdropReach, 0, e->backdrop ? e->backdrop : plugin.white, {1, 1, 1}, -1);
  pluginSprite(ex, ey, 0.12f, 0, tunnelGlow, p->stops[4], 0.6f);

  // A short swell of light on every beat.
  const float sinceBeat = fmodf(t, tunnelBeat);
  const float swell = 0.5f * expf(-(sinceBeat < 0 ? sinceBeat + tunnelBeat : sinceBeat) * 6.0f);

  const int first = int(floorf((zc + tunnelNear) / tunnelSpacing)) + 1;
  for (int k = first + tunnelRings - 1; k >= first; k--) {
    float x, y, d;
    tunnelProject(k * tunnelSpacing, zc, &x, &y, &d);
    if (d < tunnelNear) continue;
    const float fadeIn = tunnelClamp01((tunnelRings * tunnelSpacing - d) / (4 * tunnelSpacing));
    const float fadeOut = tunnelClamp01((tunnelLeave + 0.2f - tunnelFocal / d) / 0.2f);
    float light = expf(-d / tunnelFog) * (1 + swell) * fadeIn * fadeOut;
    if (light <= 0.004f) continue;
    if (light > 0.99f) light = 0.99f;
    const pluginColourt c = (k & 3) == 0 ? p->stops[4] : (k & 1) ? p->glow : p->accent;
    const float half = tunnelFocal / d * tunnelRingScale;
    const float angle = k * tunnelTwist + t * tunnelSpin * 6.2831853f;
    if (half > tunnelBandRadius)
      tunnelBand(x, y, half, angle, c, light);
    else
      pluginSprite(x, y, half, angle, half < tunnelFarHalf ? tunnelFarRing : tunnelRing, c, light);
  }
}
