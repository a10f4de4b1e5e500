// Scene loading, evaluation and drawing: the relocation pass over a scene of
// many nodes and meshes (copy plus relocation, as loadScene does after the
// unpack), the key interpolations a frame runs for every node, one frame of
// a scene of 1,000 animated nodes evaluated by drawScene with a renderer
// that draws nothing, and frames of a 100,000-triangle scene drawn by the
// OpenGL renderer (software OpenGL under Xvfb: run with xvfb-run).
#include <benchmark/benchmark.h>
#include <math.h>
#include <stdio.h>
#include <string.h>

#include <string>

#include "core/core.h"
#include "core/video.h"
#include "media/media.h"
#include "platform/platform.h"
#include "q9xwrite/q9xwrite.h"
#include "render/render.h"
#include "scene3d/loadq9x.h"
#include "scene3d/q9x.h"
#include "scene3d/scene3d.h"

// nodes groups, each with a mesh child of 100 triangles and three tracks.
static std::vector<uint8_t> bigScene(int nodes) {
  q9x::Scene s;
  s.add(q9x::Node::group("root"), -1);
  s.materials.resize(1);
  q9x::Mesh mesh;
  // 102 vertices in two columns (x alternating 0 and 1, y rising every second vertex) make a
  // strip: face i uses vertices i, i+1 and i+2, so face 99 ends at vertex 101.
  for (int i = 0; i < 102; i++) {
    float x = float(i % 2), y = float(i / 2);
    mesh.verts.insert(mesh.verts.end(), {x, y, 0});
  }
  for (int i = 0; i < 100; i++) mesh.faces.insert(mesh.faces.end(), {i, i + 1, i + 2});
  // 300 face-normal floats, three for each of the 100 faces.
  mesh.fnormals.assign(300, 0.5f);
  for (int n = 0; n < nodes; n++) {
    // Each node gets its own copy of the mesh, so mesh index n in the meshNode below names the
    // copy pushed here.
    s.meshes.push_back(mesh);
    q9x::Node g = q9x::Node::group("group" + std::to_string(n));
    g.tracks.resize(3);
    for (auto& t : g.tracks) {
      t.type = TRACK_SPLINE;
      for (int k = 0; k < 8; k++) {
        q9x::Key key;
        key.frame = k * 10;
        t.keys.push_back(key);
      }
    }
    // add returns the new node's index; the group hangs from the root at index 0, and its mesh
    // node hangs from the group.
    int at = s.add(g, 0);
    s.add(q9x::Node::meshNode("mesh" + std::to_string(n), n), at);
  }
  std::string error;
  // write leaves error set and returns an empty vector when the scene cannot be written.
  std::vector<uint8_t> file = q9x::write(s, &error);
  if (file.empty()) fprintf(stderr, "bench_scene: %s\n", error.c_str());
  return file;
}

static void BM_RelocateScene(benchmark::State& state) {
  std::vector<uint8_t> file = bigScene(int(state.range(0)));
  uint8_t* raw = static_cast<uint8_t*>(platBlockAlloc(file.size()));
  char problem[160];
  for (auto _ : state) {
    // The copy sits inside the timed loop, so every pass relocates unrelocated bytes fresh from
    // the written file, and the copy's cost is part of the measured time.
    memcpy(raw, file.data(), file.size());
    if (!relocateScene(raw, uint32_t(file.size()), problem, sizeof problem)) state.SkipWithError(problem);
  }
  state.SetBytesProcessed(state.iterations() * int64_t(file.size()));
  // The file size is recorded, since it grows with the node count (10 or 500).
  state.counters["bytes"] = double(file.size());
  platBlockFree(raw);
}
BENCHMARK(BM_RelocateScene)->Arg(10)->Arg(500);

static void BM_InterpolateSpline(benchmark::State& state) {
  const engine_Interface* e = getEngineInterface();
  tcbkeyt keys[32] = {};
  for (int k = 0; k < 32; k++) {
    // Keys lie at frames 0, 10, …, 310; a value is (7k + 3c) mod 11, so key 1, channel 2 holds (7
    // + 6) mod 11 = 2.
    keys[k].frame = 10 * k;
    for (int c = 0; c < 4; c++) keys[k].value[c] = float((k * 7 + c * 3) % 11);
  }
  // The same keys are prepared for both interpolators before any interpolation is timed.
  e->prepareSplineKeys(keys, 32);
  e->prepareRotationKeys(keys, 32);
  float out[4], t = 0;
  for (auto _ : state) {
    // Three channels are asked for as a spline, while the rotation call fills all four of out.
    e->interpolateSpline(keys, 32, t, out, 3);
    e->interpolateRotation(keys, 32, t, out);
    benchmark::DoNotOptimize(out);
    // t steps by 0.7 and returns to 0 once it passes 310, the last key's frame, so the samples
    // sweep the whole key range.
    t = t > 310 ? 0 : t + 0.7f;
  }
  state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_InterpolateSpline);

// ---- Whole frames ---------------------------------------------------------------

// A scene file relocated in a block of its own and prepared, as loadScene
// and prepareScene leave it, with its camera named "Camera01".
static scenet* preparedScene(const q9x::Scene& s) {
  std::string error;
  std::vector<uint8_t> file = q9x::write(s, &error);
  if (file.empty()) {
    fprintf(stderr, "bench_scene: %s\n", error.c_str());
    return nullptr;
  }
  // Sixteen bytes beyond the file are reserved, and the scene record is read from 8 bytes into the
  // block.
  uint8_t* raw = static_cast<uint8_t*>(platBlockAlloc(file.size() + 16));
  memcpy(raw, file.data(), file.size());
  char problem[160];
  // On failure nullptr is returned and problem's message is dropped.
  if (!relocateScene(raw, uint32_t(file.size()), problem, sizeof problem)) return nullptr;
  scenet* scene = reinterpret_cast<scenet*>(raw + 8);
  // prepareScene is reached through interfaces.loader, so startServices must have run first.
  interfaces.loader->prepareScene(scene);
  static char name[] = "Camera01";
  // The camera name is copied into memory from interfaces.mem.
  char* text = static_cast<char*>(interfaces.mem->malloc(sizeof name));
  memcpy(text, name, sizeof name);
  scene->camera = text;
  scene->startTime = 0;
  return scene;
}

static void startServices() {
  // The static flag makes the set-up run once per process, however many benchmarks call it; the
  // pools are 64 MiB for mem and 16 MiB for tmem.
  static bool started;
  if (started) return;
  started = true;
  interfaces.log = getLogInterface();
  interfaces.mem = getMemInterface();
  interfaces.tmem = getTmemInterface();
  interfaces.engine = getEngineInterface();
  interfaces.loader = getLoaderInterface();
  interfaces.image = getImageInterface();
  interfaces.mem->init(64 << 20);
  interfaces.tmem->init(16 << 20);
}

static void nullDraw(nodet*, scenet*) {}
static void nullNode(nodet*) {}
static void nullCamera(camerat*) {}
// The only stub with an effect: it writes an identity matrix into m, so a caller that reads the
// modelview never gets uninitialised values.
static void nullMatrix(float* m) { getEngineInterface()->identityMatrix(m); }
static void nullLight(lightt*, int) {}

// 1,000 nodes, each with a spline position track, a rotation spline and a
// linear scale track of 8 keys; half of them carry a small mesh.
static q9x::Scene animatedScene() {
  q9x::Scene s;
  s.add(q9x::Node::group("root"), -1);
  s.materials.resize(1);
  q9x::Mesh tri;
  tri.verts = {0, 0, 0, 1, 0, 0, 0, 0, 1};
  tri.faces = {0, 1, 2};
  tri.vnormals = {0, -1, 0, 0, -1, 0, 0, -1, 0};
  s.meshes.push_back(tri);
  int parent = 0;
  for (int n = 0; n < 1000; n++) {
    // Odd n makes a mesh node using mesh 0, and even n a plain group.
    q9x::Node node =
        n % 2 ? q9x::Node::meshNode("n" + std::to_string(n), 0) : q9x::Node::group("n" + std::to_string(n));
    node.tracks.resize(3);
    node.tracks[0].type = TRACK_SPLINE;
    node.tracks[1].type = TRACK_SPLINE;
    node.tracks[2].type = TRACK_LINEAR;
    for (int k = 0; k < 8; k++) {
      q9x::Key p, r, sc;
      // The eight keys fall on frames 0, 20, …, 140.
      p.frame = r.frame = sc.frame = 20 * k;
      p.value[1] = float(k % 3);
      p.value[2] = float(n % 5);
      p.value[3] = float(k * n % 7);
      // Rotation keys set only components 0 and 3, from the angle a = 0.3 (k + n).
      float a = 0.3f * float(k + n);
      r.value[0] = cosf(a);
      r.value[3] = sinf(a);
      sc.value[1] = sc.value[2] = sc.value[3] = 1 + 0.1f * float(k);
      node.tracks[0].keys.push_back(p);
      node.tracks[1].keys.push_back(r);
      node.tracks[2].keys.push_back(sc);
    }
    // Chains of ten below the root, so that parents carry children.
    int at = s.add(node, n % 10 ? parent : 0);
    parent = at;
  }
  const float eye[3] = {0, -30, 5}, target[3] = {0, 0, 0};
  s.add(q9x::Node::camera("Camera01", eye, target, 0.8f), 0);
  s.length = 160 * 160;
  return s;
}

static void BM_EvaluateAnimatedScene(benchmark::State& state) {
  startServices();
  // The value-initialised renderer leaves every member it does not set as null.
  renderer_Interface nothing{};
  nothing.drawObject = nullDraw;
  nothing.prepareObject = nullNode;
  nothing.setCamera = nullCamera;
  nothing.getModelview = nullMatrix;
  nothing.setLight = nullLight;
  // The global points at a local, so it is set back to nullptr before the function returns.
  interfaces.renderer = &nothing;
  scenet* scene = preparedScene(animatedScene());
  if (!scene) return state.SkipWithError("the scene does not load");
  float t = 0;
  for (auto _ : state) {
    // Each iteration advances the scene clock by 1/60.
    interfaces.time = t;
    interfaces.loader->drawScene(scene);
    t += 1.0f / 60;
  }
  state.counters["nodes"] = 1000;
  // kIsRate divides the iteration count by the elapsed time, which yields frames per second.
  state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
  interfaces.renderer = nullptr;
}
BENCHMARK(BM_EvaluateAnimatedScene)->Unit(benchmark::kMicrosecond);

// A lit, turning grid of 224 x 224 quads: 100,352 triangles in view.
static q9x::Scene heavyScene() {
  // With side 224 the grid has 225 × 225 = 50,625 vertices and 224 × 224 × 2 = 100,352 triangles.
  const int side = 224;
  q9x::Scene s;
  s.add(q9x::Node::group("root"), -1);
  q9x::Material m;
  m.ambient[0] = m.diffuse[0] = 0.9f;
  m.ambient[1] = m.diffuse[1] = 0.7f;
  m.ambient[2] = m.diffuse[2] = 0.4f;
  s.materials.push_back(m);
  q9x::Mesh g;
  for (int y = 0; y <= side; y++)
    for (int x = 0; x <= side; x++) {
      float u = float(x) / side - 0.5f, v = float(y) / side - 0.5f;
      // The height ripple is at most 0.05, so the grid stays almost flat.
      float h = 0.05f * sinf(20 * u) * cosf(20 * v);
      g.verts.insert(g.verts.end(), {8 * u, h, 8 * v});
      g.vnormals.insert(g.vnormals.end(), {0, -1, 0});
    }
  for (int y = 0; y < side; y++)
    for (int x = 0; x < side; x++) {
      // For a quad, a is the corner, b the next vertex in its row and c the vertex below a, and d
      // is diagonal from a; the quad is split as a-b-d and a-d-c.
      int a = y * (side + 1) + x, b = a + 1, c = a + side + 1, d = c + 1;
      g.faces.insert(g.faces.end(), {a, b, d, a, d, c});
    }
  s.meshes.push_back(g);
  q9x::Node n = q9x::Node::meshNode("grid", 0);
  n.tracks.resize(3);
  // Only the rotation track receives keys; tracks 0 and 2 stay empty.
  n.tracks[1].type = TRACK_SPLINE;
  // Three keys at frames 0, 60 and 120 use angles 0, 0.5 and 1.0 in the cos/sin pair.
  for (int k = 0; k < 3; k++) {
    q9x::Key r;
    r.frame = 60 * k;
    r.value[0] = cosf(0.5f * float(k));
    r.value[3] = sinf(0.5f * float(k));
    n.tracks[1].keys.push_back(r);
  }
  s.add(n, 0);
  const float eye[3] = {0, -9, 2}, target[3] = {0, 0, 0}, lamp[3] = {0, -9, 4};
  s.add(q9x::Node::camera("Camera01", eye, target, 0.8f), 0);
  s.add(q9x::Node::light("lamp", lamp), 0);
  s.length = 120 * 160;
  return s;
}

static void BM_DrawHeavyScene(benchmark::State& state) {
  startServices();
  // The window is opened once per process; when opening fails, open stays false and the next run
  // tries again.
  static bool open;
  if (!open) {
    interfaces.video = getVideoInterface();
    if (interfaces.video->createWindow() != 0 || interfaces.video->open(800, 600, 32, 0, RENDERER_OPENGL) != 0)
      return state.SkipWithError("no display: run under xvfb-run");
    for (int i = 0; i < 10; i++) interfaces.video->update();
    open = true;
  }
  scenet* scene = preparedScene(heavyScene());
  if (!scene) return state.SkipWithError("the scene does not load");
  const renderer_Interface* r = interfaces.renderer;
  float t = 0;
  for (auto _ : state) {
    interfaces.time = t;
    r->clearColorBuffer();
    r->clearDepthBuffer();
    interfaces.loader->drawScene(scene);
    uint8_t px[4];
    r->readPixels(400, 300, 1, 1, px);  // waits for the frame to be drawn
    benchmark::DoNotOptimize(px);
    t += 1.0f / 30;
  }
  state.counters["triangles"] = 100352;
  state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
// UseRealTime reports wall-clock time, which includes the wait in readPixels for the drawing to
// finish.
BENCHMARK(BM_DrawHeavyScene)->Unit(benchmark::kMillisecond)->MinTime(3)->UseRealTime();
