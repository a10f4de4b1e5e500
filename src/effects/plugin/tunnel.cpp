// "tunnel": a flight down a winding tunnel of rings of light. Each ring is
// one quad with the ring texture, placed in perspective: a ring at depth d
// ahead of the camera shows with radius focal / d around where the tunnel's
// winding path puts it. The camera rides the path and looks a little ahead
// along it, so the far end swings across the picture. Drawn with the
// renderer, additively, far rings first, over the ground colour and a glow
// at the tunnel's end.
#include <math.h>

#include "effects/plugin/plugin.h"

static const float tunnelSpeed = 7.0f;     // world units per second
static const float tunnelSpacing = 0.9f;   // between two rings
static const int tunnelRings = 32;         // rings ahead of the camera
static const float tunnelFocal = 0.42f;    // picture units per world unit at depth 1
static const float tunnelNear = 0.35f;     // nearer rings are not drawn
static const float tunnelFog = 7.0f;      // depth at which a ring's light has dropped to 1/e
static const float tunnelLook = 0.5f;      // the camera looks along the path: its aim, a little ahead
static const float tunnelSpin = 0.35f;     // ring turns per second
static const float tunnelTwist = 0.35f;    // radians between neighbouring rings
static const float tunnelBeat = 0.48f;     // seconds: one beat of the soundtrack
static const float tunnelRingScale = 1.0f / 0.86f;  // quad half-size per ring radius (the ring texture's ring)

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

static float tunnelClamp01(float v) { return v < 0 ? 0 : v > 1 ? 1 : v; }

void tunnelDraw(pluginEffectt* e, float t) {
  const pluginPalettet* p = e->palette;
  static const float whole[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  pluginQuad(whole, whole, plugin.white, p->background, -1);

  const float zc = t * tunnelSpeed;
  // A short swell of light on every beat.
  const float sinceBeat = fmodf(t, tunnelBeat);
  const float swell = 0.5f * expf(-(sinceBeat < 0 ? sinceBeat + tunnelBeat : sinceBeat) * 6.0f);

  // The glow at the far end, where the last ring is.
  float ex, ey, ed;
  tunnelProject(zc + tunnelRings * tunnelSpacing, zc, &ex, &ey, &ed);
  pluginSprite(ex, ey, 0.45f, 0, plugin.glow, p->glow, 0.35f);
  pluginSprite(ex, ey, 0.12f, 0, plugin.glow, p->stops[4], 0.6f);

  const int first = int(floorf((zc + tunnelNear) / tunnelSpacing)) + 1;
  for (int k = first + tunnelRings - 1; k >= first; k--) {
    float x, y, d;
    tunnelProject(k * tunnelSpacing, zc, &x, &y, &d);
    if (d < tunnelNear) continue;
    const float fadeIn = tunnelClamp01((tunnelRings * tunnelSpacing - d) / (4 * tunnelSpacing));
    const float fadeOut = tunnelClamp01((d - tunnelNear) / (3.0f * tunnelNear));
    float light = expf(-d / tunnelFog) * (1 + swell) * fadeIn * fadeOut;
    if (light <= 0.004f) continue;
    const pluginColourt c = (k & 3) == 0 ? p->stops[4] : (k & 1) ? p->glow : p->accent;
    const float radius = tunnelFocal / d * tunnelRingScale;
    pluginSprite(x, y, radius, k * tunnelTwist + t * tunnelSpin * 6.2831853f, plugin.ring, c,
                 light > 0.99f ? 0.99f : light);
  }
}
