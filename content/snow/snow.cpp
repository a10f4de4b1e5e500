// snow OUTDIR: part 2's snowy landscape, "s3_snow.q9x", with its pictures.
//
// Low-poly hills of snow (a noise heightfield, flat shaded) roll away
// towards a line of mountains; behind them a pale glow of sky rises from the
// horizon, where the part's 2D animation sets its low sun. Snowflakes drift
// down through the air as blended billboards, each on linear keys that
// carry it from high above to the ground and back up out of sight; they
// hang in four groups that turn slowly about their own centres (a breath of
// wind). "Camera01" drifts over the hills from left to right.
//
//   s3_snow.q9x   the scene
//   snow.jpg      the snow's colour: white near, hazy blue far away
//   skyglow.jpg   the glow's colours, and its opacity in
//   skyglowa.jpg  a second picture (a two-layer material)
//   flake.tga     a soft snowflake with alpha
#include <math.h>
#include <stdio.h>

#include <algorithm>

#include "artdirection.h"
#include "generator.h"
#include "keys.h"
#include "render/render_types.h"

namespace {

const char* const PROGRAM = "snow";
const uint64_t SEED = 0x5A0F1A4E;

// ---- The land ----------------------------------------------------------------------------
// x runs left to right, y away from the camera towards the horizon, z up.
const float LAND_LEFT = -900, LAND_NEAR = -200, LAND_WIDTH = 1800, LAND_DEPTH = 1500;
const int CELLS_X = 44, CELLS_Y = 40;
const float DEPTH_POWER = 1.35f;  // rows grow deeper with distance: fine near, coarse far
const float HILLS = 62;           // height of the rolling hills
const float MOUNTAINS = 170;      // height of the far range
const float MOUNTAINS_FROM = 950;  // y where the range begins to rise
const uint32_t NOISE_SEED = 0x5F10E;

// ---- The sky glow: a wall of light beyond the mountains ----------------------------------
const float GLOW_Y = 1400, GLOW_WIDTH = 3600, GLOW_HEIGHT = 900, GLOW_FOOT = 40;

// ---- Snowflakes ----------------------------------------------------------------------------
const int FLAKE_GROUPS = 4, FLAKES_PER_GROUP = 80;
const float FLAKE_QUADS[2] = {3.0f, 5.0f};  // drawn at 0.3 of this as billboards
const float FLAKE_TOP = 110;                // height where a flake starts falling
const float FLAKE_SPEED_LOW = 7, FLAKE_SPEED_HIGH = 13;  // units a second
// Flakes gather along the camera's way: each is placed ahead of where the
// camera passes at some moment, between FLAKE_NEAR and FLAKE_FAR ahead and
// up to FLAKE_SIDE to either side.
const float FLAKE_SIDE = 110, FLAKE_NEAR = 8, FLAKE_FAR = 160;
// No flake falls closer than this to the camera's way: one passing the lens
// would fill the screen.
const float FLAKE_CLEARANCE = 12;
const float GROUP_TURN = 0.5f;  // radians each group turns over the clock

// ---- Time and camera ------------------------------------------------------------------------
const double CLOCK_SECONDS = 32.0;  // the part lasts 30.72 s
const float CAMERA_FOV_DEGREES = 50;
const float CAMERA_CLEARANCE = 14;  // least height over the snow below and around the eye
struct CameraKey {
  double seconds;
  geo::Vec3 eye, target;
};
const CameraKey CAMERA_PATH[] = {
    {0.0, {-170, -90, 52}, {-60, 900, 22}},
    {8.0, {-90, -50, 44}, {10, 900, 26}},
    {16.0, {0, -20, 50}, {70, 900, 24}},
    {24.0, {80, 10, 43}, {120, 900, 28}},
    {32.0, {165, 40, 48}, {190, 900, 24}},
};

const geo::Vec3 LIGHTS[] = {
    {3000, 800, 900}, {3000, 800, 900}, {3000, 800, 900},  // low sun light from the right
    {-600, 400, 3000}, {-600, 400, 3000},                     // the sky above
    {-1800, -1500, 600},                                      // a little fill from behind left
};

enum { MATERIAL_SNOW, MATERIAL_GLOW, MATERIAL_FLAKE };

// ---- Noise -------------------------------------------------------------------------------

float snowLattice(int x, int y) {
  uint32_t h = uint32_t(x) * 0x8DA6B343u ^ uint32_t(y) * 0xD8163841u ^ NOISE_SEED * 0xCB1AB31Fu;
  h ^= h >> 13;
  h *= 0x5BD1E995u;
  h ^= h >> 15;
  return float(h & 0xFFFF) / 65535.0f;
}

// Smooth value noise, 0 to 1, with features `scale` units apart.
float snowNoise(float x, float y, float scale) {
  x /= scale, y /= scale;
  int ix = int(floorf(x)), iy = int(floorf(y));
  float fx = x - float(ix), fy = y - float(iy);
  fx = fx * fx * (3 - 2 * fx), fy = fy * fy * (3 - 2 * fy);
  float a = snowLattice(ix, iy), b = snowLattice(ix + 1, iy), c = snowLattice(ix, iy + 1), d = snowLattice(ix + 1, iy + 1);
  return (a * (1 - fx) + b * fx) * (1 - fy) + (c * (1 - fx) + d * fx) * fy;
}

float snowHeight(float x, float y) {
  float hills = 0.5f * snowNoise(x, y, 240) + 0.32f * snowNoise(x + 91, y - 37, 110) +
                0.18f * snowNoise(x - 17, y + 53, 50);
  float h = HILLS * (hills - 0.45f) * 2;
  // The range: ridged noise rising beyond MOUNTAINS_FROM.
  float rise = geo::smoothstep(MOUNTAINS_FROM, LAND_NEAR + LAND_DEPTH - 150, y);
  float ridge = 1 - fabsf(2 * snowNoise(x + 400, y, 170) - 1);
  float peaks = 0.65f * ridge * ridge + 0.35f * snowNoise(x - 300, y + 120, 70);
  return h + MOUNTAINS * rise * peaks;
}

// ---- Pictures ------------------------------------------------------------------------------

// Along v, from the near edge (0) to the far one (1): white snow turning to
// hazy ice blue, the mountains a deeper blue against the glow.
geo::Picture snowColour() {
  const geo::Colour white = geo::hex(art::WHITE), ice = geo::hex(art::ICE_BLUE), glacier = geo::hex(art::GLACIER_BLUE);
  geo::Picture p(8, 128);
  p.paint([&](float, float v) {
    geo::Colour c = geo::mix(white, ice * 0.95f, geo::smoothstep(0.05f, 0.55f, v));
    return geo::mix(c, glacier * 0.45f + ice * 0.35f, geo::smoothstep(0.5f, 0.95f, v));
  });
  return p;
}

// The glow: brightest at the foot in the middle, where the sun sets; its
// colour white there, ice blue and cyan higher up and to the sides.
geo::Picture snowSkyGlow(bool opacity) {
  const geo::Colour white = geo::hex(art::WHITE), ice = geo::hex(art::ICE_BLUE), cyan = geo::hex(art::CYAN),
                    glacier = geo::hex(art::GLACIER_BLUE);
  geo::Picture p(128, 64);
  p.paint([&](float u, float v) {
    float x = 2 * u - 1, up = v;
    float centre = expf(-x * x * 5);
    if (opacity) {
      float a = (0.4f + 0.6f * centre) * expf(-up * 2.4f) * geo::smoothstep(1.0f, 0.75f, fabsf(x));
      return geo::Colour{a, a, a, 1};
    }
    geo::Colour c = geo::mix(ice, glacier * 0.7f + cyan * 0.3f, geo::smoothstep(0.0f, 0.6f, up));
    return geo::mix(c, white, centre * expf(-up * 6));
  });
  return p;
}

geo::Picture snowFlake() {
  const geo::Colour white = geo::hex(art::WHITE), ice = geo::hex(art::ICE_BLUE);
  geo::Picture p(32, 32);
  p.paint([&](float u, float v) {
    float x = 2 * u - 1, y = 2 * v - 1, r = sqrtf(x * x + y * y);
    geo::Colour c = geo::mix(ice, white, expf(-r * r * 6));
    c.a = geo::clamp01(expf(-r * r * 4.5f) * 1.1f * (1 - geo::smoothstep(0.7f, 1.0f, r)));
    return c;
  });
  return p;
}

// ---- The scene -------------------------------------------------------------------------------

geo::MeshBuilder snowLand() {
  geo::HeightfieldGrid grid;
  grid.x0 = LAND_LEFT, grid.y0 = LAND_NEAR, grid.width = LAND_WIDTH, grid.depth = LAND_DEPTH;
  grid.cellsX = CELLS_X, grid.cellsY = CELLS_Y;
  grid.depthPower = DEPTH_POWER;
  return geo::heightfield(grid, snowHeight);
}

// Where the camera's eye is at a time, between its keys in straight lines
// (near enough to place snowflakes by).
geo::Vec3 snowRoughEye(double seconds) {
  const size_t n = sizeof CAMERA_PATH / sizeof CAMERA_PATH[0];
  for (size_t i = 0; i + 1 < n; i++)
    if (seconds <= CAMERA_PATH[i + 1].seconds) {
      float u = float((seconds - CAMERA_PATH[i].seconds) / (CAMERA_PATH[i + 1].seconds - CAMERA_PATH[i].seconds));
      return geo::lerp(CAMERA_PATH[i].eye, CAMERA_PATH[i + 1].eye, u);
    }
  return CAMERA_PATH[n - 1].eye;
}

// How far (x, y) lies from the camera's way, seen from above.
float snowFromCameraWay(float x, float y) {
  const size_t n = sizeof CAMERA_PATH / sizeof CAMERA_PATH[0];
  float best = 1e30f;
  for (size_t i = 0; i + 1 < n; i++) {
    geo::Vec3 a = CAMERA_PATH[i].eye, b = CAMERA_PATH[i + 1].eye;
    geo::Vec3 ab = geo::vec(b.x - a.x, b.y - a.y, 0), ap = geo::vec(x - a.x, y - a.y, 0);
    float u = geo::clamp01(dot(ap, ab) / dot(ab, ab));
    best = fminf(best, geo::length(ap - ab * u));
  }
  return best;
}

void snowAddFlakes(q9x::Scene* s, int32_t parent, geo::Random* random) {
  int32_t quads[2];
  for (int i = 0; i < 2; i++)
    quads[i] = geo::addMesh(s, geo::quad(FLAKE_QUADS[i], FLAKE_QUADS[i]).mesh(MATERIAL_FLAKE, true, true));
  for (int g = 0; g < FLAKE_GROUPS; g++) {
    // Each group covers a quarter of the camera's way and turns about a
    // vertical axis through the middle of it.
    const double from = CLOCK_SECONDS * g / FLAKE_GROUPS, to = CLOCK_SECONDS * (g + 1) / FLAKE_GROUPS;
    geo::Vec3 centre = snowRoughEye((from + to) / 2) + geo::vec(0, (FLAKE_NEAR + FLAKE_FAR) / 2, 0);
    q9x::Node group = q9x::Node::group("Flakes" + std::to_string(g));
    group.pivot[0] = centre.x, group.pivot[1] = centre.y;
    group.position[0] = centre.x, group.position[1] = centre.y;
    group.tracks = geo::nodeTracks();
    float turn = (g % 2 ? 1 : -1) * GROUP_TURN;
    group.tracks[geo::ROTATION] = geo::spline({geo::turnAt(0, geo::vec(0, 0, 1), 0),
                                               geo::turnAt(CLOCK_SECONDS / 2, geo::vec(0, 0, 1), turn / 2),
                                               geo::turnAt(CLOCK_SECONDS, geo::vec(0, 0, 1), turn)});
    int32_t gi = s->add(group, parent);
    for (int f = 0; f < FLAKES_PER_GROUP; f++) {
      char name[32];
      snprintf(name, sizeof name, "Flake%d_%02d", g, f);
      q9x::Node n = q9x::Node::meshNode(name, quads[f % 3 == 0]);
      n.flags = BILLBOARD | BLEND_ALPHA | NO_DEPTH_WRITE;
      geo::Vec3 near = snowRoughEye(random->range(float(from), float(to)));
      // More of them close by, no wider than the view there, and clear of
      // the camera's way.
      float x, y;
      do {
        float ahead = FLAKE_NEAR + (FLAKE_FAR - FLAKE_NEAR) * powf(random->uniform(), 1.7f);
        x = near.x + random->range(-1, 1) * fminf(FLAKE_SIDE, 10 + 0.8f * ahead);
        y = near.y + ahead;
      } while (snowFromCameraWay(x, y) < FLAKE_CLEARANCE);
      float speed = random->range(FLAKE_SPEED_LOW, FLAKE_SPEED_HIGH);
      float drift = random->range(-1.5f, 1.5f);  // sideways, units a second
      float ground = snowHeight(x, y) - 2;
      float fall = (FLAKE_TOP - ground) / speed;  // seconds from the top to the ground
      // Fall after fall, the first already under way at the start; at the
      // ground the flake jumps back to the top within the same frame. The
      // group's frame is the world's at rest, so keys are world places.
      auto falling = [&](double since) {
        return geo::vec(x + drift * float(since), y, FLAKE_TOP - speed * float(since));
      };
      double started = -double(random->uniform() * fall);
      std::vector<q9x::Key> keys{geo::at(0, falling(-started))};
      while (started + fall < CLOCK_SECONDS) {
        started += fall;
        keys.push_back(geo::at(started, falling(fall)));
        keys.push_back(geo::at(started, falling(0)));
      }
      keys.push_back(geo::at(CLOCK_SECONDS, falling(CLOCK_SECONDS - started)));
      // Its rest place, where the renderer sorts it among the blended
      // nodes, is half way down.
      n.position[0] = x, n.position[1] = y, n.position[2] = (FLAKE_TOP + ground) / 2;
      n.tracks = geo::nodeTracks();
      n.tracks[geo::POSITION] = geo::linear(keys);
      s->add(n, gi);
    }
  }
}

q9x::Scene snowDescribe() {
  geo::Random random(SEED);
  q9x::Scene s;
  // White in the light, ice blue in the shade.
  q9x::Material snow = geo::texturedMaterial(art::WHITE, 1.05f, 0, "snow.jpg");
  q9x::Material shade = geo::material(art::ICE_BLUE, 0, 1.5f);
  for (int i = 0; i < 3; i++) snow.ambient[i] = shade.ambient[i];
  s.materials.push_back(snow);
  s.materials.push_back(geo::texturedMaterial(art::WHITE, 1, 1, "skyglow.jpg", "skyglowa.jpg"));
  s.materials.push_back(geo::texturedMaterial(art::WHITE, 1, 1, "flake.tga"));
  s.root = s.add(q9x::Node::group("Scene Root"), -1);

  int32_t cam = geo::addCamera(&s, s.root, "Camera01", CAMERA_PATH[0].eye, CAMERA_PATH[0].target, CAMERA_FOV_DEGREES);
  std::vector<q9x::Key> eye, target;
  for (const CameraKey& k : CAMERA_PATH) {
    eye.push_back(geo::at(k.seconds, k.eye));
    target.push_back(geo::at(k.seconds, k.target));
  }
  s.nodes[cam].tracks = geo::cameraTracks();
  s.nodes[cam].tracks[geo::EYE] = geo::spline(eye);
  s.nodes[cam].tracks[geo::TARGET] = geo::spline(target);
  geo::easeInOut(&s.nodes[cam].tracks[geo::EYE], 0.3f);
  geo::easeInOut(&s.nodes[cam].tracks[geo::TARGET], 0.3f);
  for (size_t i = 0; i < sizeof LIGHTS / sizeof LIGHTS[0]; i++)
    geo::addLight(&s, s.root, "Light" + std::to_string(i), LIGHTS[i]);

  q9x::Node ground = q9x::Node::meshNode("Land", geo::addMesh(&s, snowLand().mesh(MATERIAL_SNOW, false, true)));
  ground.flags = FLAT;
  s.add(ground, s.root);

  // The glow stands upright, facing the camera: a quad turned from the x-y
  // plane into the x-z plane.
  geo::MeshBuilder wall = geo::quad(GLOW_WIDTH, GLOW_HEIGHT);
  for (geo::Vec3& p : wall.positions) p = geo::vec(p.x, 0, p.y + GLOW_HEIGHT / 2);
  for (geo::Vec3& n : wall.normals) n = geo::vec(0, -1, 0);
  q9x::Node glow = q9x::Node::meshNode("SkyGlow", geo::addMesh(&s, wall.mesh(MATERIAL_GLOW, true, true)));
  glow.flags = BLEND_ADD | NO_DEPTH_WRITE;
  glow.position[1] = GLOW_Y, glow.position[2] = GLOW_FOOT;
  s.add(glow, s.root);

  snowAddFlakes(&s, s.root, &random);
  s.length = geo::sceneLength(CLOCK_SECONDS);
  return s;
}

// The camera keeps clear of the snow: at every key and half way between
// keys, the land within 30 units of the eye lies at least CAMERA_CLEARANCE
// below it.
bool snowCheck(std::string* why) {
  const size_t n = sizeof CAMERA_PATH / sizeof CAMERA_PATH[0];
  for (size_t i = 0; i + 1 < n; i++)
    for (float u : {0.0f, 0.5f, 1.0f}) {
      geo::Vec3 e = geo::lerp(CAMERA_PATH[i].eye, CAMERA_PATH[i + 1].eye, u);
      for (float dx = -30; dx <= 30; dx += 10)
        for (float dy = -30; dy <= 30; dy += 10)
          if (snowHeight(e.x + dx, e.y + dy) > e.z - CAMERA_CLEARANCE) {
            char text[128];
            snprintf(text, sizeof text, "Camera01 skims the snow near (%.0f, %.0f)", double(e.x), double(e.y));
            *why = text;
            return false;
          }
    }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  geo::Output out;
  if (!geo::openOutput(argc, argv, PROGRAM, &out)) return 2;
  q9x::Scene scene = snowDescribe();
  geo::Picture colour = snowColour(), glow = snowSkyGlow(false), glowOpacity = snowSkyGlow(true), flakePicture = snowFlake();
  std::string why;
  if (!snowCheck(&why)) return out.fail("s3_snow.q9x", why);
  if (!out.scene("s3_snow.q9x", scene) || !out.jpeg("snow.jpg", colour, 92) || !out.jpeg("skyglow.jpg", glow, 90) ||
      !out.jpeg("skyglowa.jpg", glowOpacity, 90, true) || !out.tga("flake.tga", flakePicture))
    return 1;
  return 0;
}
