// torus OUTDIR: part 4's torus knot, "s4_torus.q9x", with its pictures.
//
// A (2, 3) torus knot tumbles in the middle of the frame. Its surface
// mirrors the green glyph rain: its material's first layer is the rain clip
// (authored as rain.avi, played from rain.dv) and the node is environment
// mapped, so the glyphs slide over the tube as it turns. A second node draws
// the same mesh again, added on top, with a reflection that is dark where
// the tube faces the viewer and bright green at its edges, which outlines
// the knot against the rain behind it. Green sparks circle it and a soft
// glow sits behind it. "Camera01" circles slowly and leans in.
//
// The part plays the scene at 1.5 times its speed: the clock of 32 s runs
// frames 0 to 1440, and the keys cover all of them.
//
//   s4_torus.q9x  the scene
//   torusrim.jpg  the edge reflection (a sphere map)
//   spark.tga     a small green glow with alpha, for the sparks and the halo
#include <math.h>
#include <stdio.h>

#include "artdirection.h"
#include "generator.h"
#include "keys.h"
#include "render/render_types.h"

namespace {

const char* const PROGRAM = "torus";
const uint64_t SEED = 0x70805C07;

// ---- The knot --------------------------------------------------------------------------
const int KNOT_P = 2, KNOT_Q = 3;
const float KNOT_R = 5.2f, KNOT_r = 2.4f, TUBE_RADIUS = 1.15f;
const int KNOT_SAMPLES = 180, TUBE_SIDES = 12;
const char* const RAIN_CLIP = "rain.avi";  // the engine opens rain.dv

// ---- Time ------------------------------------------------------------------------------
// The part lasts 30.72 s and draws the scene at 1.5 times its speed.
const double CLOCK_SECONDS = 32.0;
const double PART_SPEED = 1.5;
const double KEYED_SECONDS = CLOCK_SECONDS * PART_SPEED;  // scene seconds the keys must cover
const double TUMBLE_STEP = 1.5;                           // scene seconds between rotation keys
const float TUMBLE_SPIN = 44 * geo::PI / 180;             // about z per step
const float TUMBLE_ROLL = 17 * geo::PI / 180;             // about x per step

// ---- Camera ------------------------------------------------------------------------------
const float CAMERA_FOV_DEGREES = 50;
const double CAMERA_STEP = 4.0;  // scene seconds between camera keys
const float CAMERA_FAR = 30, CAMERA_NEAR = 23;  // distance at the start and at the end
const float CAMERA_HEIGHT = 7;
const float CAMERA_ORBIT = 0.9f;  // radians over the whole clock

// ---- Sparks and halo -------------------------------------------------------------------
const int SPARKS = 48;
const float SPARK_QUAD = 2.0f;  // drawn at 0.3 of this as billboards
const float SPARK_RING = 10.5f, SPARK_SPREAD = 3.0f;
const float SPARK_TURN = -2 * geo::PI;  // the ring's turn over the keyed time
const float HALO_QUAD = 110;

const geo::Vec3 LIGHTS[] = {
    {-20, -24, 26}, {-20, -24, 26}, {22, -18, 18},  // key above left, fill right
    {0, 30, 10},    {0, 30, 10},                    // behind
    {0, -10, -30},                                  // below
};

enum { MATERIAL_RAIN, MATERIAL_RIM, MATERIAL_SPARK, MATERIAL_HALO };

// ---- Pictures --------------------------------------------------------------------------

geo::Picture torusRim() {
  const geo::Colour green = geo::hex(art::MATRIX_GREEN), white = geo::hex(art::WHITE);
  return geo::sphereMap(128, [&](geo::Vec3 d) {
    // How much the mirror ball's normal turns away from the viewer.
    float facing = sqrtf(fmaxf(0.0f, (d.z + 1) / 2));
    float edge = powf(1 - facing, 1.6f);
    return green * (1.3f * edge) + white * (0.5f * powf(edge, 5));
  });
}

geo::Picture torusSpark() {
  const geo::Colour green = geo::hex(art::MATRIX_GREEN), white = geo::hex(art::WHITE);
  geo::Picture p(32, 32);
  p.paint([&](float u, float v) {
    float x = 2 * u - 1, y = 2 * v - 1, r = sqrtf(x * x + y * y);
    geo::Colour c = geo::mix(green, white, expf(-r * r * 30));
    c.a = geo::clamp01((expf(-r * r * 9) + 0.5f * expf(-r * 3.5f)) * (1 - geo::smoothstep(0.7f, 1.0f, r)));
    return c;
  });
  return p;
}

// ---- The scene -------------------------------------------------------------------------

void torusAddKnot(q9x::Scene* s, int32_t parent) {
  geo::MeshBuilder tube =
      geo::tube(geo::torusKnot(KNOT_P, KNOT_Q, KNOT_R, KNOT_r, KNOT_SAMPLES), TUBE_RADIUS, TUBE_SIDES, true);
  int32_t mesh = geo::addMesh(s, tube.mesh(MATERIAL_RAIN, true, true));
  // The rim pass: the same surface, so it lies exactly on the first one.
  q9x::Mesh rimMesh = s->meshes[size_t(mesh)];
  rimMesh.material = MATERIAL_RIM;
  int32_t rimMeshIndex = geo::addMesh(s, rimMesh);

  std::vector<q9x::Key> tumble;
  const int steps = int(ceil(KEYED_SECONDS / TUMBLE_STEP));
  for (int i = 0; i <= steps; i++) {
    double t = i * TUMBLE_STEP;
    float wobble = sinf(float(i) * 0.7f);
    tumble.push_back(geo::turnsAt(t, geo::vec(1, 0, 0), TUMBLE_ROLL * float(i) * 0.35f + 0.5f * wobble,
                                  geo::vec(0, 0, 1), TUMBLE_SPIN * float(i)));
  }
  const char* names[2] = {"Knot", "KnotRim"};
  const int32_t meshes[2] = {mesh, rimMeshIndex};
  for (int pass = 0; pass < 2; pass++) {
    q9x::Node n = q9x::Node::meshNode(names[pass], meshes[pass]);
    n.flags = ENVMAP | (pass ? BLEND_ADD | NO_DEPTH_WRITE : 0);
    n.tracks = geo::nodeTracks();
    n.tracks[geo::ROTATION] = geo::spline(tumble);
    s->add(n, parent);
  }
}

void torusAddSparks(q9x::Scene* s, int32_t parent, geo::Random* random) {
  int32_t quad = geo::addMesh(s, geo::quad(SPARK_QUAD, SPARK_QUAD).mesh(MATERIAL_SPARK, true, true));
  // The ring of sparks turns about a tilted axis: the group carries the
  // tilt as its rest rotation, a child group the turn.
  q9x::Node tilt = q9x::Node::group("SparkTilt");
  geo::setRestTurn(&tilt, geo::normalized(geo::vec(1, 0.4f, 0)), 0.45f);
  int32_t tilted = s->add(tilt, parent);
  q9x::Node ring = q9x::Node::group("SparkRing");
  ring.tracks = geo::nodeTracks();
  std::vector<q9x::Key> turn;
  for (int i = 0; i <= 16; i++)
    turn.push_back(geo::turnAt(KEYED_SECONDS * i / 16, geo::vec(0, 0, 1), SPARK_TURN * float(i) / 16));
  ring.tracks[geo::ROTATION] = geo::spline(turn);
  int32_t r = s->add(ring, tilted);
  for (int i = 0; i < SPARKS; i++) {
    char name[32];
    snprintf(name, sizeof name, "Spark%02d", i);
    q9x::Node n = q9x::Node::meshNode(name, quad);
    n.flags = BILLBOARD | BLEND_ADD | NO_DEPTH_WRITE;
    float a = 2 * geo::PI * (float(i) + random->range(-0.3f, 0.3f)) / SPARKS;
    float radius = SPARK_RING + random->range(-SPARK_SPREAD, SPARK_SPREAD);
    n.position[0] = radius * cosf(a);
    n.position[1] = radius * sinf(a);
    n.position[2] = random->range(-1.5f, 1.5f);
    s->add(n, r);
  }
}

void torusAddCamera(q9x::Scene* s, int32_t parent) {
  std::vector<q9x::Key> eye, target;
  const int steps = int(ceil(KEYED_SECONDS / CAMERA_STEP));
  for (int i = 0; i <= steps; i++) {
    double t = i * CAMERA_STEP;
    float k = float(t / KEYED_SECONDS);
    float a = -geo::PI / 2 + CAMERA_ORBIT * k;
    float d = CAMERA_FAR + (CAMERA_NEAR - CAMERA_FAR) * k;
    float h = CAMERA_HEIGHT * cosf(2 * geo::PI * k * 1.5f);
    eye.push_back(geo::at(t, geo::vec(d * cosf(a), d * sinf(a), h)));
    target.push_back(geo::at(t, geo::vec(0, 0, 0)));
  }
  int32_t cam = geo::addCamera(s, parent, "Camera01", geo::vec(eye[0].value[1], eye[0].value[2], eye[0].value[3]),
                               geo::vec(0, 0, 0), CAMERA_FOV_DEGREES);
  s->nodes[cam].tracks = geo::cameraTracks();
  s->nodes[cam].tracks[geo::EYE] = geo::spline(eye);
  s->nodes[cam].tracks[geo::TARGET] = geo::spline(target);
}

q9x::Scene torusDescribe() {
  geo::Random random(SEED);
  q9x::Scene s;
  s.materials.push_back(geo::texturedMaterial(art::WHITE, 2.2f, 3.2f, RAIN_CLIP));
  s.materials.push_back(geo::texturedMaterial(art::WHITE, 1, 1, "torusrim.jpg"));
  s.materials.push_back(geo::texturedMaterial(art::WHITE, 1, 1, "spark.tga"));
  s.materials.push_back(geo::texturedMaterial(art::MATRIX_GREEN, 0.22f, 0.22f, "spark.tga"));
  s.root = s.add(q9x::Node::group("Scene Root"), -1);
  torusAddCamera(&s, s.root);
  for (size_t i = 0; i < sizeof LIGHTS / sizeof LIGHTS[0]; i++)
    geo::addLight(&s, s.root, "Light" + std::to_string(i), LIGHTS[i]);
  int32_t halo = geo::addMesh(&s, geo::quad(HALO_QUAD, HALO_QUAD).mesh(MATERIAL_HALO, true, true));
  q9x::Node h = q9x::Node::meshNode("Halo", halo);
  h.flags = BILLBOARD | BLEND_ADD | NO_DEPTH_WRITE;
  s.add(h, s.root);
  torusAddKnot(&s, s.root);
  torusAddSparks(&s, s.root, &random);
  s.length = geo::sceneLength(CLOCK_SECONDS);
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  geo::Output out;
  if (!geo::openOutput(argc, argv, PROGRAM, &out)) return 2;
  q9x::Scene scene = torusDescribe();
  geo::Picture edge = torusRim(), glow = torusSpark();
  // Every track must reach the last frame the part shows.
  const int32_t lastFrame = geo::frameAt(KEYED_SECONDS);
  for (const q9x::Node& n : scene.nodes)
    for (const q9x::Track& t : n.tracks)
      if (!t.keys.empty() && t.keys.back().frame < lastFrame)
        return out.fail("s4_torus.q9x", n.name + ": its keys end before frame " + std::to_string(lastFrame));
  if (!out.scene("s4_torus.q9x", scene) || !out.jpeg("torusrim.jpg", edge, 90) || !out.tga("spark.tga", glow))
    return 1;
  return 0;
}
