// What each generated scene's "Camera01" sees: the scenes are evaluated by
// the engine's own drawScene through a renderer that only writes down the
// camera and the nodes it is asked to draw; every vertex drawn is then
// projected the way OpenGL's gluLookAt and gluPerspective do (written out
// here, not taken from the engine) onto the demo's 4:3 screen.
#include <gtest/gtest.h>
#include <math.h>

#include <map>
#include <string>
#include <vector>

#include "core/core.h"
#include "scene3d/q9x.h"
#include "scene3d/scene3d.h"
#include "scenes_support.h"

namespace {

const double NEAR_PLANE = 0.1, FAR_PLANE = 10000, ASPECT = 4.0 / 3.0;
const double FOV_TO_DEGREES = 43.60936687437331;

struct drawnt {
  std::string name;
  uint32_t flags;
  float matrix[16];
  const objt* mesh;
};
struct recordt {
  camerat camera;
  bool cameraSet = false;
  std::vector<drawnt> drawn;
};
recordt& record() {
  static recordt r;
  return r;
}

void recDraw(nodet* node, scenet*) {
  drawnt d;
  d.name = node->name ? node->name.get() : "";
  d.flags = node->flags;
  memcpy(d.matrix, node->matrix, sizeof d.matrix);
  d.mesh = static_cast<const objt*>(platFromSys(node->data));
  record().drawn.push_back(d);
}
void recCamera(camerat* c) {
  record().camera = *c;
  record().cameraSet = true;
}
void recPrepare(nodet*) {}
void recModelview(float* m) { interfaces.engine->identityMatrix(m); }
void recLight(lightt*, int) {}

// A point in the camera's view: where it falls on the screen (-1 to 1 each
// way inside it) and how far in front of the eye it lies.
struct viewPoint {
  double x, y, depth;
};
viewPoint project(const camerat& c, double px, double py, double pz) {
  double f[3] = {c.target[0] - c.eye[0], c.target[1] - c.eye[1], c.target[2] - c.eye[2]};
  double fl = sqrt(f[0] * f[0] + f[1] * f[1] + f[2] * f[2]);
  for (double& v : f) v /= fl;
  const double up[3] = {sin(-double(c.roll)), 0, cos(-double(c.roll))};
  double s[3] = {f[1] * up[2] - f[2] * up[1], f[2] * up[0] - f[0] * up[2], f[0] * up[1] - f[1] * up[0]};
  double sl = sqrt(s[0] * s[0] + s[1] * s[1] + s[2] * s[2]);
  for (double& v : s) v /= sl;
  const double u[3] = {s[1] * f[2] - s[2] * f[1], s[2] * f[0] - s[0] * f[2], s[0] * f[1] - s[1] * f[0]};
  const double d[3] = {px - c.eye[0], py - c.eye[1], pz - c.eye[2]};
  const double depth = d[0] * f[0] + d[1] * f[1] + d[2] * f[2];
  const double t = tan(double(c.fov) * FOV_TO_DEGREES * M_PI / 360);
  const double vx = d[0] * s[0] + d[1] * s[1] + d[2] * s[2], vy = d[0] * u[0] + d[1] * u[1] + d[2] * u[2];
  return {vx / (depth * t * ASPECT), vy / (depth * t), depth};
}
bool onScreen(const viewPoint& p) {
  return p.depth > NEAR_PLANE && p.depth < FAR_PLANE && fabs(p.x) <= 1 && fabs(p.y) <= 1;
}

class ContentFraming : public ::testing::Test {
 protected:
  void SetUp() override {
    interfaces.log = getLogInterface();
    interfaces.mem = getMemInterface();
    interfaces.engine = getEngineInterface();
    interfaces.loader = getLoaderInterface();
    interfaces.mem->init(32 << 20);
    renderer = renderer_Interface{};
    renderer.drawObject = recDraw;
    renderer.prepareObject = recPrepare;
    renderer.setCamera = recCamera;
    renderer.getModelview = recModelview;
    renderer.setLight = recLight;
    interfaces.renderer = &renderer;
    content3d::serveContent();
  }
  void TearDown() override { interfaces.mem->close(); }

  scenet* open(const char* member, float speed) {
    scenet* scene = interfaces.loader->loadScene(member);
    EXPECT_TRUE(scenePrepareData(scene));
    static const char name[] = "Camera01";
    char* text = static_cast<char*>(interfaces.mem->malloc(sizeof name));
    memcpy(text, name, sizeof name);
    scene->camera = text;
    scene->speed = speed;
    scene->startTime = 0;
    return scene;
  }
  void drawAt(scenet* scene, float t) {
    record() = recordt{};
    interfaces.time = t;
    interfaces.loader->drawScene(scene);
  }

  renderer_Interface renderer;
};

// Share of the drawn vertices on screen; billboards count as their place.
// Nodes whose name starts with one of `backdrops` (glows that fill the sky)
// are left out. *tooNear counts vertices closer to the eye than a unit:
// geometry the near plane would cut or the camera would fly through.
double visibleShare(const std::vector<std::string>& backdrops, int* tooNear) {
  const recordt& r = record();
  size_t seen = 0, all = 0;
  *tooNear = 0;
  for (const drawnt& d : r.drawn) {
    bool backdrop = false;
    for (const std::string& b : backdrops) backdrop |= d.name.compare(0, b.size(), b) == 0;
    if (backdrop || !d.mesh) continue;
    auto count = [&](double x, double y, double z) {
      viewPoint p = project(r.camera, x, y, z);
      all++;
      seen += onScreen(p);
      const camerat& c = r.camera;
      double dx = x - c.eye[0], dy = y - c.eye[1], dz = z - c.eye[2];
      if (dx * dx + dy * dy + dz * dz < 1) ++*tooNear;
    };
    if (d.flags & BILLBOARD) {
      count(d.matrix[12], d.matrix[13], d.matrix[14]);
      continue;
    }
    const pointt* v = d.mesh->verts.get();
    for (int32_t i = 0; i < d.mesh->numVerts; i++) {
      const float* m = d.matrix;
      count(m[0] * v[i].x + m[4] * v[i].y + m[8] * v[i].z + m[12], m[1] * v[i].x + m[5] * v[i].y + m[9] * v[i].z + m[13],
            m[2] * v[i].x + m[6] * v[i].y + m[10] * v[i].z + m[14]);
    }
  }
  return all ? double(seen) / double(all) : 0;
}

// Each scene at times across the span its part shows it: the camera is
// set, most of what is drawn lies in view, nothing is cut by the near plane.
// Two subjects are larger than the view by design: the DNA helix, which the
// camera glides along close up, and the snow's land, which reaches far
// beyond the view on both sides; for them a smaller share is enough.
TEST_F(ContentFraming, Camera01SeesMostOfEachScene) {
  struct framingt {
    const char* member;
    double least;  // share of vertices on screen
    std::vector<std::string> backdrops;
  };
  const std::map<std::string, framingt> cases = {
      {"s1_dna.q9x", {"s1_dna.q9x", 0.35, {"Backdrop", "Mote"}}},
      {"s3_snow.q9x", {"s3_snow.q9x", 0.15, {"SkyGlow"}}},
      {"vrek.q9x", {"vrek.q9x", 0.9, {"Backdrop", "Flare"}}},
      {"s4_torus.q9x", {"s4_torus.q9x", 0.85, {"Halo"}}},
      {"logo3d.q9x", {"logo3d.q9x", 0.98, {}}},
  };
  for (const content3d::sceneUse& use : content3d::scenes()) {
    auto it = cases.find(use.member);
    if (it == cases.end()) continue;
    scenet* scene = open(use.member, use.speed);
    for (int k = 0; k <= 8; k++) {
      float t = use.shownSeconds * float(k) / 8 * 0.999f;
      SCOPED_TRACE(std::string(use.member) + " at " + std::to_string(t) + " s");
      drawAt(scene, t);
      ASSERT_TRUE(record().cameraSet);
      ASSERT_FALSE(record().drawn.empty());
      int tooNear = 0;
      EXPECT_GE(visibleShare(it->second.backdrops, &tooNear), it->second.least);
      EXPECT_EQ(0, tooNear);
    }
  }
}

// The star field's camera looks down the stars' course from beyond its
// near end: most places of the course are in view at every moment of the
// part, and no star can pass behind the eye or through the near plane.
TEST_F(ContentFraming, TheStarCameraLooksDownTheStarsCourse) {
  scenet* scene = open("s1_camera.q9x", 1);
  for (int k = 0; k <= 8; k++) {
    float t = 19.84f * float(k) / 8;
    SCOPED_TRACE("at " + std::to_string(t) + " s");
    drawAt(scene, t);
    ASSERT_TRUE(record().cameraSet);
    const camerat& c = record().camera;
    EXPECT_GT(c.eye[1], 1000 + 1.0f) << "beyond where the stars turn back";
    size_t seen = 0, all = 0;
    for (float x = -240; x <= 240; x += 40)
      for (float z = -240; z <= 240; z += 40)
        for (float y = -100; y <= 1000; y += 100) {
          viewPoint p = project(c, x, y, z);
          EXPECT_GT(p.depth, 1.0) << "a star at " << x << ", " << y << ", " << z;
          all++;
          seen += onScreen(p);
        }
    EXPECT_GE(double(seen) / double(all), 0.5);
  }
  EXPECT_EQ(0u, record().drawn.size()) << "the camera scene draws nothing of its own";
}

}  // namespace
