// The tunnel's volume texture, made procedurally: every depth slice holds a
// glowing ring of ice-blue light whose centre, radius and ribs drift with
// depth, so that the stacked slices form a winding tube. Every function of
// depth repeats with period 1, because the slices' depth coordinate wraps.
#include <math.h>

#include "demo/tunnel_volume.h"

namespace {

const double TWO_PI = 6.283185307179586;

// The palette, from the glow's faint edge to its core: deep blue, ice blue,
// cyan, white.
const float PALETTE[4][3] = {
    {0.02f, 0.04f, 0.12f},
    {0.62f, 0.85f, 1.00f},
    {0.22f, 0.88f, 1.00f},
    {1.00f, 1.00f, 1.00f},
};

// The tube's shape along depth r (0 <= r < 1).
const double SWAY = 0.10;          // how far the centre wanders from the middle
const double RADIUS = 0.30;        // the wall's mean radius ...
const double RADIUS_SWELL = 0.04;  // ... and how much it swells and narrows
const double WALL = 0.030;         // half width of the glowing wall
const int HOOPS = 6;               // bright hoops around the tube per depth period
const double HOOP_WIDTH = 0.10;    // a hoop's half width, as a share of the gap between hoops
const int RIBS = 12;               // bright ribs along the tube
const double RIB_TWIST = 1.0;      // turns of the ribs over one depth period
const double RIB_SHARPNESS = 24;   // higher: thinner ribs
const double WALL_BASE = 0.12;     // the wall's own faint glow between hoops and ribs
const double OPACITY = 0.45;       // opacity of the brightest texel; 150 slices add up
const double SPARKS = 0.0015;      // share of texels that carry a spark inside the tube

// A repeatable hash of a texel's coordinates, 0 <= h < 1.
double demoTunnelHash(int x, int y, int z) {
  uint32_t h = uint32_t(x) * 73856093u ^ uint32_t(y) * 19349663u ^ uint32_t(z) * 83492791u;
  h ^= h >> 13;
  h *= 0x5bd1e995u;
  h ^= h >> 15;
  return (h & 0xFFFFFF) / double(0x1000000);
}

// Colour of the palette at glow level g (0 .. 1).
void demoTunnelPalette(double g, float rgb[3]) {
  const double x = (g < 0 ? 0 : g > 1 ? 1 : g) * 3.0;
  const int i = x >= 3 ? 2 : int(x);
  const double f = x - i;
  for (int k = 0; k < 3; k++) rgb[k] = float(PALETTE[i][k] + (PALETTE[i + 1][k] - PALETTE[i][k]) * f);
}

uint8_t demoTunnelByte(double v) {
  v = v < 0 ? 0 : v > 1 ? 1 : v;
  return uint8_t(v * 255.0 + 0.5);
}

}  // namespace

void demoTunnelVolumeSlice(int side, int depth, int z, uint8_t* out) {
  const double r = double(z) / depth;
  const double cx = 0.5 + SWAY * sin(TWO_PI * r * 2);
  const double cy = 0.5 + SWAY * cos(TWO_PI * r * 3);
  const double radius = RADIUS + RADIUS_SWELL * sin(TWO_PI * r * 4 + 1.0);
  for (int y = 0; y < side; y++) {
    for (int x = 0; x < side; x++) {
      const double s = (x + 0.5) / side - cx, t = (y + 0.5) / side - cy;
      const double d = sqrt(s * s + t * t);
      const double angle = atan2(t, s);
      // The wall: a soft ring, lit by hoops across the tube and ribs along it.
      const double across = (d - radius) / WALL;
      const double wall = exp(-across * across);
      const double hoopAt = r * HOOPS - floor(r * HOOPS) - 0.5;
      const double hoop = exp(-hoopAt * hoopAt / (HOOP_WIDTH * HOOP_WIDTH));
      const double rib = pow(0.5 + 0.5 * cos(angle * RIBS + TWO_PI * r * RIB_TWIST), RIB_SHARPNESS);
      double glow = wall * (WALL_BASE + (1 - WALL_BASE) * (hoop > rib ? hoop : rib));
      // Sparks drifting inside the tube.
      const double h = demoTunnelHash(x, y, z);
      if (d < radius - 2 * WALL && h < SPARKS) glow += 0.8 * (1.0 - h / SPARKS);
      if (glow > 1) glow = 1;
      float rgb[3];
      demoTunnelPalette(glow, rgb);
      uint8_t* p = out + (size_t(y) * side + x) * 4;
      p[0] = demoTunnelByte(rgb[0]);
      p[1] = demoTunnelByte(rgb[1]);
      p[2] = demoTunnelByte(rgb[2]);
      // Empty space stays fully transparent, so the alpha test drops it.
      p[3] = glow < 0.01 ? 0 : demoTunnelByte(glow * OPACITY);
    }
  }
}
