// dna OUTDIR: part 1's opening scene, "s1_dna.q9x", with its pictures.
//
// A DNA double helix lies along the x axis: two backbones of glossy pearls
// threaded on glassy strands, and between them the base pairs, each a rod of
// two coloured halves with a small gap where they bond. Every base pair is
// a group node turned to its place on the helix; the helix group turns
// slowly about its own axis. "Camera01" glides along the helix on spline
// keys, starting and stopping with ease, while soft motes of light drift at
// every depth around it.
//
//   s1_dna.q9x   the scene
//   dnaenv.jpg   the pearls' and strands' reflection: a dark studio with a
//                soft white light above and a cyan glow below
//   dnamote.tga  a soft round glow with alpha, for the motes
//   dnaback.jpg  the night glow behind the helix, and its opacity in
//   dnabacka.jpg a second picture (a two-layer material)
#include <math.h>
#include <stdio.h>

#include "artdirection.h"
#include "generator.h"
#include "keys.h"
#include "render/render_types.h"

namespace {

const char* const PROGRAM = "dna";
const uint64_t SEED = 0x5EED0D1A;

// ---- The helix ------------------------------------------------------------------------
const int BASE_PAIRS = 44;
const float RISE = 0.95f;                 // along x from one base pair to the next
const float TWIST = 36 * geo::PI / 180;   // turn from one base pair to the next
const float HELIX_RADIUS = 2.3f;          // backbones' distance from the axis
const float GROOVE = 150 * geo::PI / 180;  // angle between the two backbones at one base pair
const float PEARL_RADIUS = 0.42f;
const float STRAND_RADIUS = 0.13f;
const float ROD_RADIUS = 0.17f;
const float BOND_GAP = 0.14f;  // between the two halves of a base pair
const int STRAND_SAMPLES_PER_PAIR = 6;

// Base pair colours: each pair is one of four, its halves always the same
// two partners.
const uint32_t BASE_COLOURS[4] = {art::CYAN, art::WHITE, art::ICE_BLUE, art::GLACIER_BLUE};
const int PARTNER[4] = {1, 0, 3, 2};

// ---- Time ---------------------------------------------------------------------------
// Part 1 shows the scene for its first 10.4 s; the clock is a little longer
// so that it never wraps on screen.
const double CLOCK_SECONDS = 11.5;
const double GLIDE_SECONDS = 10.6;
const float HELIX_TURN = -100 * geo::PI / 180;  // over the glide

// ---- Camera --------------------------------------------------------------------------
const float CAMERA_FOV_DEGREES = 46;
// Eye and point looked at along the glide (seconds, eye, target).
struct CameraKey {
  double seconds;
  geo::Vec3 eye, target;
};
const CameraKey CAMERA_PATH[] = {
    {0.0, {-31.0f, -12.0f, 6.5f}, {-16.0f, 0.0f, 0.0f}},
    {3.5, {-17.5f, -11.0f, 3.0f}, {-6.0f, 0.0f, 0.5f}},
    {7.0, {-3.5f, -11.0f, -1.5f}, {5.0f, 0.0f, 0.0f}},
    {10.6, {13.0f, -16.0f, 3.0f}, {-2.0f, 0.0f, 1.2f}},
};
const float CAMERA_EASE = 0.45f;

// ---- Lights: the renderer's lights are all the same dim grey, so a key
// light is several lights in one place. ----------------------------------------------
const geo::Vec3 LIGHTS[] = {
    {-14, -18, 22}, {0, -18, 22}, {14, -18, 22},  // key: above, on the camera's side
    {-8, -25, -10}, {10, -25, -10},               // fill from below
    {-12, 28, 8},   {0, 30, 4},   {12, 28, 8},    // rim from behind
};

// ---- Motes ---------------------------------------------------------------------------
const int MOTES = 120;
const float MOTE_QUADS[2] = {1.8f, 3.2f};  // drawn at 0.3 of this as billboards
const float MOTE_DRIFT = 1.6f;

// ---- Backdrop: a wide glow of night blue that keeps behind what the camera
// looks at, far beyond the helix. -------------------------------------------------------
const float BACKDROP_QUAD = 420;   // drawn at 0.3 of this: about 126 units
const float BACKDROP_BEHIND = 75;  // beyond the point looked at

enum { MATERIAL_PEARL, MATERIAL_STRAND, MATERIAL_MOTE, MATERIAL_BACKDROP, MATERIAL_BASE };

// ---- Pictures ------------------------------------------------------------------------

geo::Picture dnaEnvironment() {
  const geo::Colour deep = geo::hex(art::DEEP_BLUE), ice = geo::hex(art::ICE_BLUE), cyan = geo::hex(art::CYAN),
                    white = geo::hex(art::WHITE);
  return geo::sphereMap(128, [&](geo::Vec3 d) {
    // A studio: dark blue walls, a wide soft light above and to the left, a
    // small bright one to the right, a cyan floor glow.
    geo::Colour c = geo::mix(deep * 4.0f, ice * 0.85f, geo::smoothstep(-0.5f, 0.8f, d.y));
    float key = geo::smoothstep(0.78f, 0.96f, dot(d, geo::normalized(geo::vec(-0.45f, 0.75f, 0.45f))));
    float spark = geo::smoothstep(0.93f, 0.99f, dot(d, geo::normalized(geo::vec(0.7f, 0.35f, 0.6f))));
    float floor = geo::smoothstep(-0.3f, -0.85f, d.y);
    float facing = geo::smoothstep(0.2f, 1.0f, d.z);  // what lies behind the viewer
    c = c + ice * (0.25f * facing);
    c = geo::mix(c, white, key);
    c = c + white * (0.8f * spark) + cyan * (0.7f * floor);
    return c;
  });
}

geo::Picture dnaMote() {
  const geo::Colour ice = geo::hex(art::ICE_BLUE), white = geo::hex(art::WHITE);
  geo::Picture p(32, 32);
  p.paint([&](float u, float v) {
    float x = 2 * u - 1, y = 2 * v - 1, r = sqrtf(x * x + y * y);
    geo::Colour c = geo::mix(ice, white, expf(-r * r * 12));
    c.a = geo::clamp01(expf(-r * r * 5) * (1 - geo::smoothstep(0.75f, 1.0f, r)));
    return c;
  });
  return p;
}

// The backdrop's colours and, separately, its opacity: a soft oval, brighter
// towards its top.
geo::Picture dnaBackdrop(bool opacity) {
  const geo::Colour deep = geo::hex(art::DEEP_BLUE), glacier = geo::hex(art::GLACIER_BLUE);
  geo::Picture p(64, 64);
  p.paint([&](float u, float v) {
    float x = 2 * u - 1, y = 2 * v - 1, r = sqrtf(x * x + y * y * 1.6f);
    if (opacity) {
      float a = geo::clamp01(expf(-r * r * 2.2f) * (1 - geo::smoothstep(0.8f, 1.0f, sqrtf(x * x + y * y))));
      return geo::Colour{a, a, a, 1};
    }
    return geo::mix(deep * 3.0f, glacier * 0.6f, geo::smoothstep(-0.6f, 0.9f, y));
  });
  return p;
}

// ---- The scene -----------------------------------------------------------------------

// Where a backbone passes at base pair i, in the helix group's frame.
geo::Vec3 dnaBackbone(float along, float angle) {
  return {along, HELIX_RADIUS * cosf(angle), HELIX_RADIUS * sinf(angle)};
}
float dnaPairAlong(int i) { return (float(i) - float(BASE_PAIRS - 1) / 2) * RISE; }

std::vector<geo::Vec3> dnaStrandPath(float angleOffset) {
  std::vector<geo::Vec3> path;
  const int samples = (BASE_PAIRS - 1) * STRAND_SAMPLES_PER_PAIR;
  for (int s = 0; s <= samples; s++) {
    float i = float(s) / STRAND_SAMPLES_PER_PAIR;
    path.push_back(dnaBackbone((i - float(BASE_PAIRS - 1) / 2) * RISE, TWIST * i + angleOffset));
  }
  return path;
}

void dnaAddHelix(q9x::Scene* s, int32_t parent, geo::Random* random) {
  int32_t helix = s->add(q9x::Node::group("Helix"), parent);
  q9x::Node& h = s->nodes[helix];
  h.tracks = geo::nodeTracks();
  const int turnKeys = 5;
  std::vector<q9x::Key> turn;
  for (int k = 0; k < turnKeys; k++) {
    double t = GLIDE_SECONDS * k / (turnKeys - 1);
    turn.push_back(geo::turnAt(t, geo::vec(1, 0, 0), HELIX_TURN * float(k) / (turnKeys - 1)));
  }
  h.tracks[geo::ROTATION] = geo::spline(turn);

  const uint32_t glossy = ENVMAP;
  int32_t pearl = geo::addMesh(s, geo::sphere(PEARL_RADIUS, 18, 12).mesh(MATERIAL_PEARL, true, true));
  // Backbone B is backbone A turned by the groove about the axis: one mesh.
  int32_t strandMesh =
      geo::addMesh(s, geo::tube(dnaStrandPath(0), STRAND_RADIUS, 8, false).mesh(MATERIAL_STRAND, true, true));
  for (int strand = 0; strand < 2; strand++) {
    q9x::Node n = q9x::Node::meshNode(strand ? "StrandB" : "StrandA", strandMesh);
    if (strand) geo::setRestTurn(&n, geo::vec(1, 0, 0), GROOVE);
    n.flags = glossy;
    s->add(n, helix);
  }
  // The two halves of a rod, one mesh per base colour and side, in the
  // frame of a base pair: backbone A at angle 0, B at GROOVE.
  geo::Vec3 a = dnaBackbone(0, 0), b = dnaBackbone(0, GROOVE);
  geo::Vec3 mid = geo::lerp(a, b, 0.5f), dir = geo::normalized(b - a);
  int32_t halves[2][4];
  for (int base = 0; base < 4; base++) {
    geo::MeshBuilder first = geo::tube({a, mid - dir * (BOND_GAP / 2)}, ROD_RADIUS, 10, false);
    geo::MeshBuilder second = geo::tube({b, mid + dir * (BOND_GAP / 2)}, ROD_RADIUS, 10, false);
    halves[0][base] = geo::addMesh(s, first.mesh(MATERIAL_BASE + base, true, false));
    halves[1][base] = geo::addMesh(s, second.mesh(MATERIAL_BASE + base, true, false));
  }
  for (int i = 0; i < BASE_PAIRS; i++) {
    char name[16];
    snprintf(name, sizeof name, "Pair%02d", i);
    q9x::Node pair = q9x::Node::group(name);
    pair.position[0] = dnaPairAlong(i);
    geo::setRestTurn(&pair, geo::vec(1, 0, 0), TWIST * float(i));
    int32_t p = s->add(pair, helix);
    int base = int(random->next() % 4);
    const int sides[2] = {base, PARTNER[base]};
    for (int side = 0; side < 2; side++) {
      q9x::Node ball = q9x::Node::meshNode(std::string(name) + (side ? "PearlB" : "PearlA"), pearl);
      geo::Vec3 at = side ? b : a;
      ball.position[0] = at.x, ball.position[1] = at.y, ball.position[2] = at.z;
      ball.flags = glossy;
      s->add(ball, p);
      s->add(q9x::Node::meshNode(std::string(name) + (side ? "BaseB" : "BaseA"), halves[side][sides[side]]), p);
    }
  }
}

// Motes of light at every depth along the camera's way, each drifting on a
// few linear keys.
void dnaAddMotes(q9x::Scene* s, int32_t parent, geo::Random* random) {
  int32_t quads[2];
  for (int i = 0; i < 2; i++)
    quads[i] = geo::addMesh(s, geo::quad(MOTE_QUADS[i], MOTE_QUADS[i]).mesh(MATERIAL_MOTE, true, true));
  int32_t group = s->add(q9x::Node::group("Motes"), parent);
  for (int i = 0; i < MOTES; i++) {
    char name[16];
    snprintf(name, sizeof name, "Mote%02d", i);
    q9x::Node m = q9x::Node::meshNode(name, quads[i % 4 == 0]);
    m.flags = BILLBOARD | BLEND_ADD | NO_DEPTH_WRITE;
    geo::Vec3 start = random->inBox(geo::vec(-34, -16, -10), geo::vec(24, 16, 10));
    geo::Vec3 drift = random->inBox(geo::vec(-1, -1, -1), geo::vec(1, 1, 1)) * MOTE_DRIFT;
    m.position[0] = start.x, m.position[1] = start.y, m.position[2] = start.z;
    m.tracks = geo::nodeTracks();
    m.tracks[geo::POSITION] = geo::linear({geo::at(0, start), geo::at(CLOCK_SECONDS, start + drift)});
    s->add(m, group);
  }
}

void dnaAddBackdrop(q9x::Scene* s, int32_t parent) {
  int32_t quad = geo::addMesh(s, geo::quad(BACKDROP_QUAD, BACKDROP_QUAD).mesh(MATERIAL_BACKDROP, true, true));
  q9x::Node b = q9x::Node::meshNode("Backdrop", quad);
  b.flags = BILLBOARD | BLEND_ADD | NO_DEPTH_WRITE;
  std::vector<q9x::Key> keys;
  for (const CameraKey& k : CAMERA_PATH)
    keys.push_back(geo::at(k.seconds, k.target + geo::normalized(k.target - k.eye) * BACKDROP_BEHIND));
  const float* first = keys.front().value;
  b.position[0] = first[1], b.position[1] = first[2], b.position[2] = first[3];
  b.tracks = geo::nodeTracks();
  b.tracks[geo::POSITION] = geo::spline(keys);
  geo::easeInOut(&b.tracks[geo::POSITION], CAMERA_EASE);
  s->add(b, parent);
}

q9x::Scene dnaDescribe() {
  geo::Random random(SEED);
  q9x::Scene s;
  s.materials.push_back(geo::texturedMaterial(art::WHITE, 1.6f, 3.0f, "dnaenv.jpg"));
  s.materials.push_back(geo::texturedMaterial(art::ICE_BLUE, 1.4f, 2.5f, "dnaenv.jpg"));
  s.materials.push_back(geo::texturedMaterial(art::ICE_BLUE, 0.55f, 0.55f, "dnamote.tga"));
  s.materials.push_back(geo::texturedMaterial(art::WHITE, 1, 1, "dnaback.jpg", "dnabacka.jpg"));
  for (uint32_t c : BASE_COLOURS) s.materials.push_back(geo::material(c, 1.9f, 1.4f));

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
  geo::easeInOut(&s.nodes[cam].tracks[geo::EYE], CAMERA_EASE);
  geo::easeInOut(&s.nodes[cam].tracks[geo::TARGET], CAMERA_EASE);
  for (size_t i = 0; i < sizeof LIGHTS / sizeof LIGHTS[0]; i++)
    geo::addLight(&s, s.root, "Light" + std::to_string(i), LIGHTS[i]);
  dnaAddBackdrop(&s, s.root);
  dnaAddHelix(&s, s.root, &random);
  dnaAddMotes(&s, s.root, &random);
  s.length = geo::sceneLength(CLOCK_SECONDS);
  return s;
}

// The camera keeps its distance from the helix: never inside the pearls'
// reach, never so far that the helix is small.
bool dnaCheck(std::string* why) {
  for (const CameraKey& k : CAMERA_PATH) {
    float fromAxis = sqrtf(k.eye.y * k.eye.y + k.eye.z * k.eye.z);
    if (fromAxis < HELIX_RADIUS + PEARL_RADIUS + 2 || fromAxis > 18) {
      *why = "Camera01 is " + std::to_string(fromAxis) + " units from the helix's axis at " +
             std::to_string(k.seconds) + " s";
      return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  geo::Output out;
  if (!geo::openOutput(argc, argv, PROGRAM, &out)) return 2;
  q9x::Scene scene = dnaDescribe();
  geo::Picture env = dnaEnvironment(), glow = dnaMote(), back = dnaBackdrop(false), backOpacity = dnaBackdrop(true);
  std::string why;
  if (!dnaCheck(&why)) return out.fail("s1_dna.q9x", why);
  if (!out.scene("s1_dna.q9x", scene) || !out.jpeg("dnaenv.jpg", env, 90) || !out.tga("dnamote.tga", glow) ||
      !out.jpeg("dnaback.jpg", back, 90) || !out.jpeg("dnabacka.jpg", backOpacity, 90, true))
    return 1;
  return 0;
}
