// Test support for scene preparation and drawing: the engine's services
// around each test, scenes described with the Q9X writer and loaded through
// the file service, and a renderer table that draws nothing but writes down
// every call it receives.
#pragma once
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "core/core.h"
#include "media/media.h"
#include "q9xwrite.h"
#include "scene3d/engine.h"
#include "scene3d/q9x.h"
#include "scene3d/scene3d.h"
#include "served_members.h"
#include "test_support.h"

namespace st {

// One renderer call: what ("camera", "light", "lights off", "draw",
// "prepare", "texture", "delete"), the node's name for draw and prepare, a
// number (light index, texture mip) and the record passed.
struct callt {
  std::string what;
  std::string name;
  int number = 0;
  const void* record = nullptr;
  float matrix[16] = {};  // draw: the node's world matrix as drawn
};

inline std::vector<callt>& calls() {
  static std::vector<callt> list;
  return list;
}
inline float* recordedView() {
  static float view[16];
  return view;
}

inline std::string nameOf(const nodet* node) { return node && node->name ? node->name.get() : ""; }

inline void recDraw(nodet* node, scenet*) {
  callt c{"draw", nameOf(node), 0, node};
  memcpy(c.matrix, node->matrix, sizeof c.matrix);
  calls().push_back(c);
}
inline void recPrepare(nodet* node) { calls().push_back({"prepare", nameOf(node), 0, node}); }
inline void recCreateTexture(imaget* image, int mip) {
  static uint32_t next = 1;
  image->texture = next++;
  calls().push_back({"texture", "", mip, image});
}
inline void recDeleteTexture(imaget* image) { calls().push_back({"delete", "", 0, image}); }
inline void recSetCamera(camerat* camera) {
  getEngineInterface()->cameraMatrix(camera, recordedView());
  calls().push_back({"camera", "", 0, camera});
}
inline void recGetModelview(float* m) { memcpy(m, recordedView(), 16 * sizeof(float)); }
inline void recSetLight(lightt* light, int n) { calls().push_back({n == -1 ? "lights off" : "light", "", n, light}); }

inline const renderer_Interface* recordingRenderer() {
  static const renderer_Interface table = [] {
    renderer_Interface t{};
    t.drawObject = recDraw;
    t.prepareObject = recPrepare;
    t.createTexture = recCreateTexture;
    t.deleteTexture = recDeleteTexture;
    t.setCamera = recSetCamera;
    t.getModelview = recGetModelview;
    t.setLight = recSetLight;
    return t;
  }();
  return &table;
}

// The names of the nodes drawn, in order.
inline std::vector<std::string> drawn() {
  std::vector<std::string> names;
  for (const callt& c : calls())
    if (c.what == "draw") names.push_back(c.name);
  return names;
}
inline int count(const std::string& what) {
  int n = 0;
  for (const callt& c : calls()) n += c.what == what;
  return n;
}

// A camera node named name at eye looking at target (fov in radians).
inline q9x::Node camera(const std::string& name, float ex, float ey, float ez, float tx, float ty, float tz,
                        float fov = 0.8f) {
  const float eye[3] = {ex, ey, ez}, target[3] = {tx, ty, tz};
  return q9x::Node::camera(name, eye, target, fov);
}

// A unit square mesh in the x-z plane facing -y, with uvs and normals.
inline q9x::Mesh square(float side = 1) {
  q9x::Mesh m;
  float h = side / 2;
  m.verts = {-h, 0, -h, h, 0, -h, h, 0, h, -h, 0, h};
  m.faces = {0, 1, 2, 0, 2, 3};
  m.fnormals = {0, -1, 0, 0, -1, 0};
  m.vnormals = {0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0};
  m.uvs = {0, 0, 1, 0, 1, 1, 0, 1};
  return m;
}

// An uncompressed 32-bit TGA of w x h pixels given as R, G, B, A words
// (bottom row first, as the file stores it).
inline std::vector<uint8_t> tga(int w, int h, const std::vector<uint32_t>& rgba) {
  std::vector<uint8_t> f(18, 0);
  f[2] = 2;
  f[12] = uint8_t(w);
  f[13] = uint8_t(w >> 8);
  f[14] = uint8_t(h);
  f[15] = uint8_t(h >> 8);
  f[16] = 32;
  for (uint32_t p : rgba) {
    uint8_t r = p & 255, g = (p >> 8) & 255, b = (p >> 16) & 255, a = p >> 24;
    f.insert(f.end(), {b, g, r, a});
  }
  return f;
}

class SceneEngine : public ::testing::Test {
 protected:
  void SetUp() override {
    calls().clear();
    boxes().clear();
    platSetMessageHook(captureBox);
    interfaces.log = getLogInterface();
    interfaces.mem = getMemInterface();
    interfaces.tmem = getTmemInterface();
    interfaces.engine = getEngineInterface();
    interfaces.loader = getLoaderInterface();
    interfaces.image = getImageInterface();
    interfaces.dv = getDvInterface();
    interfaces.renderer = recordingRenderer();
    interfaces.mem->init(64 << 20);
    interfaces.tmem->init(16 << 20);
    serveMembers({});
    interfaces.time = 0;
  }
  void TearDown() override {
    interfaces.tmem->close();
    interfaces.mem->close();
    serveMembers({});
    platSetMessageHook(nullptr);
  }

  // Writes, loads and prepares the scene; the camera is named as the demo
  // names it after loading.
  scenet* load(const q9x::Scene& s, const char* cameraName = "Camera01", const std::string& member = "t.q9x") {
    std::string error;
    std::vector<uint8_t> bytes = q9x::write(s, &error);
    EXPECT_FALSE(bytes.empty()) << error;
    serveMember(member, bytes);
    scenet* scene = interfaces.loader->loadScene(member.c_str());
    interfaces.loader->prepareScene(scene);
    if (cameraName) scene->camera = const_cast<char*>(keep(cameraName));
    return scene;
  }
  // Loads the bytes as they are (a damaged member), then prepares.
  scenet* loadBytes(const std::vector<uint8_t>& bytes, const char* cameraName = "Camera01") {
    serveMember("d.q9x", bytes);
    scenet* scene = interfaces.loader->loadScene("d.q9x");
    interfaces.loader->prepareScene(scene);
    if (cameraName) scene->camera = const_cast<char*>(keep(cameraName));
    return scene;
  }
  void draw(scenet* scene, float time) {
    interfaces.time = time;
    interfaces.loader->drawScene(scene);
  }
  // A copy of a text in system memory, where a 32-bit field can point.
  static const char* keep(const char* text) {
    char* p = static_cast<char*>(interfaces.mem->malloc(int(strlen(text)) + 1));
    strcpy(p, text);
    return p;
  }
  // The node of the loaded scene with this name.
  static nodet* node(scenet* scene, const char* name) {
    const contentst* c = scene->contents.get();
    for (int i = 0; i < c->numNodes; i++) {
      nodet* n = c->nodes.get()[i].get();
      if (n->name && !strcmp(n->name.get(), name)) return n;
    }
    return nullptr;
  }
};

}  // namespace st
