// Stand-ins for the services the demo production drives, so the driver, the
// parts and the loading screen can be watched without a display or data:
// a scene loader, a 2D animation service, a renderer and a display window
// that record what they are asked, a scripted clock and a frame sink.
#pragma once
#include <gtest/gtest.h>
#include <string.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/core.h"
#include "demo/demo.h"
#include "demo/demo_state.h"
#include "pack/pack.h"
#include "platform/keys.h"
#include "platform/platform.h"
#include "platform/window.h"
#include "scene3d/q9x.h"
#include "scene3d/scene3d.h"

namespace fake {

// One call a fake was asked to make, in order: "draw license.dzn 12.5",
// "scene s1_dna.q9x", "clear", "present", ...
inline std::vector<std::string>& calls() {
  static std::vector<std::string> list;
  return list;
}
inline void note(const std::string& s) { calls().push_back(s); }
inline int count(const std::string& prefix) {
  int n = 0;
  for (const std::string& c : calls())
    if (c.compare(0, prefix.size(), prefix) == 0) n++;
  return n;
}

// ---- Records in the system region --------------------------------------------

template <class T>
T* alloc(size_t count = 1) {
  void* p = platBlockAlloc(sizeof(T) * count);
  memset(p, 0, sizeof(T) * count);
  return static_cast<T*>(p);
}

// A design laid out as the DZN format's first fields: the main timeline's
// frame count sits in movies[0]. Its member name rides behind the record.
struct designRecordt {
  uint32_t bitmaps;
  int32_t numBitmaps;
  uint32_t shapes;
  int32_t numShapes;
  sysptr<sysptr<int32_t>> movies;
  int32_t numMovies;
  char name[32];
  int32_t movie[5];  // id, frames, layers, numFrames, time
  sysptr<int32_t> movieList[1];
};

// Frames of each animation's main timeline; set before loading.
inline std::map<std::string, int>& animationFrames() {
  static std::map<std::string, int> frames;
  return frames;
}

inline designt* makeDesign(const char* name) {
  designRecordt* d = alloc<designRecordt>();
  strncpy(d->name, name, sizeof d->name - 1);
  auto it = animationFrames().find(name);
  d->movie[3] = it == animationFrames().end() ? 1000 : it->second;
  d->movieList[0] = &d->movie[0];
  d->movies = d->movieList;
  d->numMovies = 1;
  return reinterpret_cast<designt*>(d);
}
inline const char* designName(designt* d) { return d ? reinterpret_cast<designRecordt*>(d)->name : "(null)"; }

// A scene with one mesh node (the star node of s1_star.q9x) and its name.
struct sceneRecordt {
  scenet scene;
  contentst contents;
  nodet node;
  sysptr<nodet> nodeList[1];
  char name[32];
};
inline scenet* makeScene(const char* name) {
  sceneRecordt* s = alloc<sceneRecordt>();
  strncpy(s->name, name, sizeof s->name - 1);
  s->nodeList[0] = &s->node;
  s->contents.nodes = s->nodeList;
  s->contents.numNodes = 1;
  s->scene.contents = &s->contents;
  s->scene.startTime = -1;
  s->scene.speed = 7;          // the loader's own values; the parts replace them
  s->scene.frameOffset = 3;
  return &s->scene;
}
inline const char* sceneName(scenet* s) { return s ? reinterpret_cast<sceneRecordt*>(s)->name : "(null)"; }
inline nodet* starNode(scenet* s) { return &reinterpret_cast<sceneRecordt*>(s)->node; }

// ---- The services ---------------------------------------------------------------------

inline std::string number(double v) {
  char text[32];
  snprintf(text, sizeof text, "%g", v);
  return text;
}

inline designt* anim2dLoad(const char* name) {
  note(std::string("load ") + name);
  return makeDesign(name);
}
inline void anim2dPrepare(designt* d) { note(std::string("prepare ") + designName(d)); }
inline int anim2dDraw(designt* d, float frame) {
  note(std::string("draw ") + designName(d) + " " + number(frame));
  return reinterpret_cast<designRecordt*>(d)->movie[3] < frame;
}
inline const anim2d_Interface anim2d = {
    .draw = anim2dDraw,
    .prepare = anim2dPrepare,
    .load = anim2dLoad,
};

inline scenet* loaderLoad(const char* name) {
  note(std::string("load ") + name);
  return makeScene(name);
}
inline void loaderPrepare(scenet* s) { note(std::string("prepare ") + sceneName(s)); }
inline void loaderDraw(scenet* s) {
  if (s->startTime == -1.0f) s->startTime = interfaces.time;  // the scene's clock latches here
  note(std::string("scene ") + sceneName(s));
}
inline const loader_Interface loader = {
    .loadScene = loaderLoad,
    .prepareScene = loaderPrepare,
    .drawScene = loaderDraw,
};

// Star draws: where each was drawn, in order.
inline std::vector<pointt>& starDraws() {
  static std::vector<pointt> list;
  return list;
}
inline void rendererDrawObject(nodet* node, scenet* scene) {
  starDraws().push_back({node->matrix[12], node->matrix[13], node->matrix[14]});
  (void)scene;
}
inline void rendererClearColor(void) { note("clear"); }
inline void rendererClearDepth(void) {}
inline renderer_Interface makeRenderer() {
  renderer_Interface r = {};
  r.drawObject = rendererDrawObject;
  r.clearColorBuffer = rendererClearColor;
  r.clearDepthBuffer = rendererClearDepth;
  return r;
}
inline const renderer_Interface renderer = makeRenderer();

// The display window: quit flag, and what happens on every update.
inline int& quit() {
  static int q;
  return q;
}
inline std::function<void()>& onUpdate() {
  static std::function<void()> f;
  return f;
}
inline void videoUpdate(void) {
  note("present");
  if (onUpdate()) onUpdate()();
}
inline int videoQuit(void) { return quit(); }
inline video_Interface makeVideo() {
  video_Interface v = {};
  v.update = videoUpdate;
  v.quitRequested = videoQuit;
  return v;
}
inline const video_Interface video = makeVideo();

// ---- Clock and sink -------------------------------------------------------------------

// The clock reads `now`; every presented frame moves it on by `step`.
struct clockt {
  double now = 0;
  double step = 0.04;
  int started = 0, stopped = 0;
};
inline clockt& theClock() {
  static clockt c;
  return c;
}
inline void clockStart(void) {
  theClock().started++;
  note("music start");
}
inline double clockNow(void) { return theClock().now; }
inline void clockStop(void) {
  theClock().stopped++;
  note("music stop");
}
inline const demoClockt clock = {
    .start = clockStart,
    .now = clockNow,
    .stop = clockStop,
};

// After each frame: present it, then run the test's hook for that frame
// (part, frame number within the part), then move the clock on.
inline std::function<int(int, int, demoJumpt*)>& onFrame() {
  static std::function<int(int, int, demoJumpt*)> f;
  return f;
}
inline int& framesInPart() {
  static int n;
  return n;
}
inline int& lastPart() {
  static int p = -1;
  return p;
}
inline int sinkFrame(demoJumpt* jump) {
  const int part = demoPlayingPart();
  if (part != lastPart()) framesInPart() = 0;
  lastPart() = part;
  interfaces.video->update();
  int r = onFrame() ? onFrame()(part, framesInPart(), jump) : 0;
  framesInPart()++;
  theClock().now += theClock().step;
  return r;
}
inline const demoSinkt sink = {.frame = sinkFrame};

// ---- Setting it all up ------------------------------------------------------------------

// Every service the parts use, faked, with a real static heap and the shared
// random sequence seeded; the keyboard is the platform's own, with no key
// held.
inline void install() {
  calls().clear();
  starDraws().clear();
  animationFrames().clear();
  quit() = 0;
  onUpdate() = nullptr;
  onFrame() = nullptr;
  framesInPart() = 0;
  lastPart() = -1;
  theClock() = clockt{};
  demo = demoStatet{};
  interfaces.log = getLogInterface();
  interfaces.mem = getMemInterface();
  if (!interfaces.mem->temparea) interfaces.mem->init(1 << 20);
  interfaces.engine = getEngineInterface();
  interfaces.anim2d = &anim2d;
  interfaces.loader = &loader;
  interfaces.renderer = &renderer;
  interfaces.video = &video;
  interfaces.time = 0;
  platWindowSystemStart();
  // Let go of every key a previous test may have left down or pressed.
  for (int k = 0; k < PLAT_KEY_COUNT; k++) platKeySend(platKey(k), false);
  for (int k = 0; k < PLAT_KEY_COUNT; k++) platKeyState(platKey(k));
}

// The calls noted since `from` whose text starts with one of the prefixes.
inline std::vector<std::string> since(size_t from, const std::vector<std::string>& prefixes) {
  std::vector<std::string> out;
  for (size_t i = from; i < calls().size(); i++)
    for (const std::string& p : prefixes)
      if (calls()[i].compare(0, p.size(), p) == 0) {
        out.push_back(calls()[i]);
        break;
      }
  return out;
}

}  // namespace fake
