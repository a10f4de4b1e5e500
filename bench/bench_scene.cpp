// Scene loading and track evaluation: the relocation pass over a scene of
// many nodes and meshes (copy plus relocation, as loadScene does after the
// unpack), and the key interpolations a frame runs for every node.
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <string.h>

#include <string>

#include "platform/platform.h"
#include "q9xwrite/q9xwrite.h"
#include "scene3d/loadq9x.h"
#include "scene3d/q9x.h"
#include "scene3d/scene3d.h"

// nodes groups, each with a mesh child of 100 triangles and three tracks.
static std::vector<uint8_t> bigScene(int nodes) {
  q9x::Scene s;
  s.add(q9x::Node::group("root"), -1);
  s.materials.resize(1);
  q9x::Mesh mesh;
  for (int i = 0; i < 102; i++) {
    float x = float(i % 2), y = float(i / 2);
    mesh.verts.insert(mesh.verts.end(), {x, y, 0});
  }
  for (int i = 0; i < 100; i++) mesh.faces.insert(mesh.faces.end(), {i, i + 1, i + 2});
  mesh.fnormals.assign(300, 0.5f);
  for (int n = 0; n < nodes; n++) {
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
    int at = s.add(g, 0);
    s.add(q9x::Node::meshNode("mesh" + std::to_string(n), n), at);
  }
  std::string error;
  std::vector<uint8_t> file = q9x::write(s, &error);
  if (file.empty()) fprintf(stderr, "bench_scene: %s\n", error.c_str());
  return file;
}

static void BM_RelocateScene(benchmark::State& state) {
  std::vector<uint8_t> file = bigScene(int(state.range(0)));
  uint8_t* raw = static_cast<uint8_t*>(platBlockAlloc(file.size()));
  char problem[160];
  for (auto _ : state) {
    memcpy(raw, file.data(), file.size());
    if (!relocateScene(raw, uint32_t(file.size()), problem, sizeof problem)) state.SkipWithError(problem);
  }
  state.SetBytesProcessed(state.iterations() * int64_t(file.size()));
  state.counters["bytes"] = double(file.size());
  platBlockFree(raw);
}
BENCHMARK(BM_RelocateScene)->Arg(10)->Arg(500);

static void BM_InterpolateSpline(benchmark::State& state) {
  const engine_Interface* e = getEngineInterface();
  tcbkeyt keys[32] = {};
  for (int k = 0; k < 32; k++) {
    keys[k].frame = 10 * k;
    for (int c = 0; c < 4; c++) keys[k].value[c] = float((k * 7 + c * 3) % 11);
  }
  e->prepareSplineKeys(keys, 32);
  e->prepareRotationKeys(keys, 32);
  float out[4], t = 0;
  for (auto _ : state) {
    e->interpolateSpline(keys, 32, t, out, 3);
    e->interpolateRotation(keys, 32, t, out);
    benchmark::DoNotOptimize(out);
    t = t > 310 ? 0 : t + 0.7f;
  }
  state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_InterpolateSpline);
