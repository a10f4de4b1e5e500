// Test support for the 2D animation service: a fixture with the heaps, the
// image service and members served from memory; a renderer that records
// what it is asked to draw; stand-ins for the scene loader, the effects
// manager and the clip service that record their calls; designs written
// with dznwrite and loaded as the demo loads them.
#pragma once
#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <string>
#include <vector>

#include "anim2d/anim2d.h"
#include "anim2d/anim2d_internal.h"
#include "core/core.h"
#include "core/errors.h"
#include "dznwrite.h"
#include "media/dv.h"
#include "media/media.h"
#include "served_members.h"

namespace at {

// ---- The recording renderer --------------------------------------------------------

struct viewportt {
  float x, y, w, h;
};

struct recordt {
  std::vector<quadt> quads;
  std::vector<viewportt> viewports;
  std::vector<imaget*> created;   // createTexture calls, in order
  std::vector<uint32_t> deleted;  // texture handles given to deleteTexture
  int depthClears = 0, viewportResets = 0;
  uint32_t nextTexture = 1;
  bool resample = true;  // createTexture runs the image service's power-of-two resize first
};
inline recordt& rec() {
  static recordt r;
  return r;
}

inline void recCreateTexture(imaget* image, int) {
  if (rec().resample) {
    const imaget before = *image;
    interfaces.image->resizeTo2n(image);
    image->width = before.width;
    image->height = before.height;
  }
  image->texture = rec().nextTexture++;
  rec().created.push_back(image);
}
inline void recDeleteTexture(imaget* image) { rec().deleted.push_back(image->texture); }
inline void recClearDepth(void) { rec().depthClears++; }
inline void recDrawQuad(quadt* q) { rec().quads.push_back(*q); }
inline void recSetViewport(float x, float y, float w, float h) { rec().viewports.push_back({x, y, w, h}); }
inline void recResetViewport(void) { rec().viewportResets++; }

inline const renderer_Interface* recordingRenderer() {
  static renderer_Interface table{};
  table.createTexture = recCreateTexture;
  table.deleteTexture = recDeleteTexture;
  table.clearDepthBuffer = recClearDepth;
  table.drawQuad = recDrawQuad;
  table.setViewport = recSetViewport;
  table.resetViewport = recResetViewport;
  return &table;
}

// ---- The scene loader stand-in ------------------------------------------------------

struct sceneCallst {
  std::vector<std::string> loaded;     // loadScene names
  std::vector<scenet*> prepared;
  std::vector<scenet> drawn;           // a copy of each drawn record
  std::vector<std::string> drawnCameras;
  std::vector<scenet*> drawnAt;
};
inline sceneCallst& scenes() {
  static sceneCallst s;
  return s;
}
inline scenet* fakeLoadScene(const char* name) {
  scenes().loaded.push_back(name);
  scenet* s = static_cast<scenet*>(interfaces.mem->malloc(sizeof(scenet)));
  memset(s, 0, sizeof *s);
  s->length = 4800;
  return s;
}
inline void fakePrepareScene(scenet* s) { scenes().prepared.push_back(s); }
inline void fakeDrawScene(scenet* s) {
  scenes().drawn.push_back(*s);
  scenes().drawnAt.push_back(s);
  scenes().drawnCameras.push_back(s->camera ? s->camera.get() : "");
}
inline const loader_Interface* fakeLoader() {
  static const loader_Interface table = {fakeLoadScene, fakePrepareScene, fakeDrawScene};
  return &table;
}

// ---- The effects manager stand-in ---------------------------------------------------

inline int& setupCalls() {
  static int n;
  return n;
}
inline void plasmaSetup(void) { setupCalls()++; }
inline effectt* plasma() {
  static effectt e = {"plasma", plasmaSetup, 256, 128, 77};
  return &e;
}
// Finds "plasma" only; like the manager, reports any other name in a box.
inline effectt* fakeFind(const char* name) {
  if (!strcmp(name, "plasma")) return plasma();
  unexpectedError("effect \"%s\" not found!", name);
  return nullptr;
}
inline const effects_Interface* fakeEffects() {
  static const effects_Interface table = {nullptr, nullptr, fakeFind};
  return &table;
}

// ---- The clip service stand-in ------------------------------------------------------

struct clipCallst {
  std::vector<std::string> loaded;
  std::vector<clipt*> opened;
  std::vector<std::pair<clipt*, int>> decoded;  // clip and frame index, in order
};
inline clipCallst& clips() {
  static clipCallst c;
  return c;
}
// A 16 x 16 clip of 10 frames; "missing.dv" is not found.
inline clipt* fakeLoadClip(const char* name) {
  clips().loaded.push_back(name);
  if (!strcmp(name, "missing.dv")) return nullptr;
  clipt* c = static_cast<clipt*>(interfaces.mem->malloc(sizeof(clipt)));
  memset(c, 0, sizeof *c);
  c->width = c->height = 16;
  c->numFrames = 10;
  return c;
}
inline int fakeOpenClip(clipt* c, imaget* image) {
  clips().opened.push_back(c);
  image->width = c->width;
  image->height = c->height;
  image->flags = IMAGE_BGRA;
  image->raw = static_cast<uint8_t*>(interfaces.mem->malloc(c->width * c->height * 4));
  return 0;
}
inline int fakeDecodeFrame(clipt* clip, int frame, imaget*) {
  clips().decoded.push_back({clip, frame});
  return 0;
}
inline const dv_Interface* fakeClips() {
  static const dv_Interface table = {fakeOpenClip, nullptr, fakeDecodeFrame, fakeLoadClip, nullptr};
  return &table;
}

// ---- The fixture --------------------------------------------------------------------

class Anim2d : public ::testing::Test {
 protected:
  void SetUp() override {
    interfaces.log = getLogInterface();
    interfaces.mem = getMemInterface();
    interfaces.tmem = getTmemInterface();
    interfaces.image = getImageInterface();
    interfaces.renderer = recordingRenderer();
    interfaces.loader = fakeLoader();
    interfaces.effects = fakeEffects();
    interfaces.dv = fakeClips();
    interfaces.anim2d = getAnim2dInterface();
    interfaces.time = 0;
    interfaces.mem->init(24 << 20);
    interfaces.tmem->init(16 << 20);
    serveMembers({});
    anim2dReset();
    rec() = recordt();
    scenes() = sceneCallst();
    clips() = clipCallst();
    setupCalls() = 0;
    logLines().clear();
    boxes().clear();
    logSetCapture(captureLogButLoads);
    platSetMessageHook(captureBox);
  }
  void TearDown() override {
    logSetCapture(nullptr);
    platSetMessageHook(nullptr);
    interfaces.tmem->close();
    interfaces.mem->close();
  }

  // Writes the design, serves it as a member and loads it as the demo does.
  designt* load(const dzn::Design& d, const std::string& name = "t.dzn") {
    std::string error;
    std::vector<uint8_t> bytes = dzn::write(d, &error);
    EXPECT_FALSE(bytes.empty()) << error;
    serveMember(name, bytes);
    return interfaces.anim2d->load(name.c_str());
  }
  designt* loadAndPrepare(const dzn::Design& d) {
    designt* design = load(d);
    interfaces.anim2d->prepare(design);
    return design;
  }

  // Draws at f; the quads of this call only.
  std::vector<quadt> drawAt(designt* design, float f, int* ended = nullptr) {
    rec().quads.clear();
    rec().viewports.clear();
    int r = interfaces.anim2d->draw(design, f);
    if (ended) *ended = r;
    return rec().quads;
  }
};

// ---- Designs -------------------------------------------------------------------------

// A white 4 x 4 lossless bitmap (id 1) and shape 10, a 10 x 10 square at the
// origin filled with it.
inline dzn::Design squareDesign(int frames) {
  dzn::Design d;
  d.bitmaps.push_back(dzn::losslessBitmap(1, dzn::Pixels(4, 4, 0xFFFFFFFF)));
  d.shapes.push_back(dzn::Shape::rect(10, 0, 0, 10, 10, 1, 4, 4));
  d.main().frame(frames - 1);
  return d;
}

inline dzn::Matrix move(float x, float y) { return dzn::Matrix::translate(x, y); }

}  // namespace at
