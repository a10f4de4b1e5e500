// "plasma": circular waves from three drifting sources and one slow plane
// wave, added up; where crests meet the sum shines, where they cancel it
// falls back to the ground colour. Computed on the CPU, 256 x 256 pixels,
// with two tables made once: the distance of every offset from a source,
// and one period of the sine.
#include <math.h>
#include <string.h>

#include "effects/plugin/plugin.h"

constexpr int PLASMA_TABLE = 512;          // offsets -256 ... 255 in both directions
constexpr int PLASMA_SINE_STEPS = 4096;    // steps of one sine period
constexpr int PLASMA_DISTANCE_UNIT = 64;   // the distance table counts 1/64 pixels
constexpr int PLASMA_SOURCES = 3;

static uint16_t plasmaDistance[PLASMA_TABLE * PLASMA_TABLE];
static float plasmaSine[PLASMA_SINE_STEPS];
static bool plasmaTablesReady;

static void plasmaMakeTables(void) {
  for (int y = 0; y < PLASMA_TABLE; y++) {
    for (int x = 0; x < PLASMA_TABLE; x++) {
      float dx = float(x - PLASMA_TABLE / 2), dy = float(y - PLASMA_TABLE / 2);
      plasmaDistance[y * PLASMA_TABLE + x] = uint16_t(sqrtf(dx * dx + dy * dy) * PLASMA_DISTANCE_UNIT);
    }
  }
  for (int i = 0; i < PLASMA_SINE_STEPS; i++) plasmaSine[i] = sinf(float(i) * 6.2831853f / PLASMA_SINE_STEPS);
  plasmaTablesReady = true;
}

// One wave source: where it drifts, its wavelength in pixels, how fast its
// rings travel outwards (periods per second) and its weight in the sum.
struct plasmaSourcet {
  float driftX, driftY;    // drift frequencies, radians per second
  float phaseX, phaseY;    // drift phases
  float reachX, reachY;    // drift amplitudes in pixels around the centre
  float wavelength;
  float speed;
  float weight;
};

static const plasmaSourcet plasmaSources[PLASMA_SOURCES] = {
    {0.31f, 0.23f, 0.0f, 1.3f, 92, 80, 70, 0.22f, 1.0f},
    {0.19f, 0.37f, 2.1f, 0.4f, 84, 96, 58, 0.18f, 0.9f},
    {0.27f, 0.17f, 4.2f, 3.0f, 100, 70, 90, 0.12f, 0.8f},
};
static const float plasmaPlaneWavelength = 150, plasmaPlaneSpeed = 0.12f, plasmaPlaneWeight = 0.6f;
// The colour of a field value f in 0 ... 1: a dark ground that brightens
// with f, and thin glowing contour lines at plasmaContours steps of f,
// brighter where f is high. Depending on f alone, it is one table.
static const int plasmaContours = 7;
static const float plasmaContourWidth = 0.09f;  // half-width, in steps between contours

static void plasmaMakeLut(pluginEffectt* e) {
  for (int i = 0; i < 1024; i++) {
    const float f = i / 1023.0f;
    const pluginColourt ground = pluginRamp(e->palette, powf(f, 1.6f) * 0.6f);
    const float q = fabsf(f * plasmaContours - floorf(f * plasmaContours) - 0.5f);
    const float line = expf(-(q / plasmaContourWidth) * (q / plasmaContourWidth)) * (0.35f + 0.65f * f);
    const pluginColourt light = pluginRamp(e->palette, 0.6f + 0.4f * f);
    e->lut[i] = pluginPack({ground.r + line * light.r, ground.g + line * light.g, ground.b + line * light.b});
  }
}

// The picture's pixels and its colour table, in the engine's memory.
void plasmaPrepare(pluginEffectt* e) {
  if (!e->pixels) e->pixels = pluginAllocPixels(e->side, e->side);
  if (!e->lut) {
    e->lut = pluginAllocPixels(1024, 1);
    if (e->lut) memset(e->lut, 0, 1024 * 4);  // filled at the first picture
  }
}

void plasmaDraw(pluginEffectt* e, float t) {
  if (!plasmaTablesReady) plasmaMakeTables();
  if (!e->lut[1023]) plasmaMakeLut(e);
  const int side = e->side;  // at most PLASMA_TABLE / 2 so every offset is in the table
  const float centre = side * 0.5f;

  // Per source: the table row and column of pixel (0, 0), the sine steps
  // per distance unit in 16.16 fixed point, and the phase in sine steps.
  int originX[PLASMA_SOURCES], originY[PLASMA_SOURCES];
  int64_t stepsPerUnit[PLASMA_SOURCES];
  int phase[PLASMA_SOURCES];
  float weight[PLASMA_SOURCES], total = plasmaPlaneWeight;
  for (int i = 0; i < PLASMA_SOURCES; i++) {
    const plasmaSourcet& s = plasmaSources[i];
    float sx = centre + s.reachX * sinf(t * s.driftX + s.phaseX);
    float sy = centre + s.reachY * cosf(t * s.driftY + s.phaseY);
    originX[i] = PLASMA_TABLE / 2 - int(sx);
    originY[i] = PLASMA_TABLE / 2 - int(sy);
    stepsPerUnit[i] = int64_t(65536.0f * PLASMA_SINE_STEPS / (s.wavelength * PLASMA_DISTANCE_UNIT));
    phase[i] = int(fmodf(t * s.speed, 1.0f) * PLASMA_SINE_STEPS);
    weight[i] = s.weight;
    total += s.weight;
  }
  // The plane wave turns slowly.
  const float angle = t * 0.05f;
  const float kx = cosf(angle) / plasmaPlaneWavelength, ky = sinf(angle) / plasmaPlaneWavelength;
  const float planePhase = t * plasmaPlaneSpeed;

  for (int y = 0; y < side; y++) {
    uint32_t* row = e->pixels + y * side;
    const uint16_t* dist[PLASMA_SOURCES];
    for (int i = 0; i < PLASMA_SOURCES; i++) dist[i] = plasmaDistance + (originY[i] + y) * PLASMA_TABLE + originX[i];
    for (int x = 0; x < side; x++) {
      float v = 0;
      for (int i = 0; i < PLASMA_SOURCES; i++) {
        int step = int((int64_t(dist[i][x]) * stepsPerUnit[i]) >> 16) - phase[i];
        v += weight[i] * plasmaSine[step & (PLASMA_SINE_STEPS - 1)];
      }
      float p = (x * kx + y * ky) - planePhase;
      v += plasmaPlaneWeight * plasmaSine[int((p - floorf(p)) * PLASMA_SINE_STEPS) & (PLASMA_SINE_STEPS - 1)];
      int index = int(((v / total) * 0.5f + 0.5f) * 1023.0f);
      row[x] = e->lut[index < 0 ? 0 : index > 1023 ? 1023 : index];
    }
  }
}
