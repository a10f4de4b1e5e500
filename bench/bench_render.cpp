// The renderer back ends on a real display: a frame of mesh nodes, texture
// uploads and screen quads. One display per process, so the back end comes
// from QUELM_BENCH_RENDERER (16 for Direct3D 8, 32 for OpenGL, the default):
//   xvfb-run -a bench_render; QUELM_BENCH_RENDERER=16 xvfb-run -a bench_render
// Every frame ends with a one-pixel read-back, so that the drawing is done
// when the clock stops.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include "render/render_scenes.h"

using namespace rt;

namespace {

const renderer_Interface* display() {
  static const renderer_Interface* r;
  if (!r) {
    const char* code = getenv("QUELM_BENCH_RENDERER");
    r = openDisplay(code ? atoi(code) : RENDERER_OPENGL);
  }
  return r;
}

void finish(const renderer_Interface* r) {
  uint8_t p[4];
  r->readPixels(400, 300, 1, 1, p);
  benchmark::DoNotOptimize(p);
}

// A grid of side x side quads (two triangles each) facing the camera.
meshScene grid(int side) {
  meshScene s = square(4);
  const int n = side + 1;
  pointt* verts = alloc<pointt>(size_t(n) * n);
  pointt* normals = alloc<pointt>(size_t(n) * n);
  float* uvs = alloc<float>(size_t(n) * n * 2);
  int32_t* faces = alloc<int32_t>(size_t(side) * side * 6);
  for (int j = 0; j < n; j++)
    for (int i = 0; i < n; i++) {
      const int k = j * n + i;
      verts[k] = {4.0f * i / side - 2, 0, 4.0f * j / side - 2};
      normals[k] = {0, -1, 0};
      uvs[2 * k] = float(i) / side;
      uvs[2 * k + 1] = float(j) / side;
    }
  int f = 0;
  for (int j = 0; j < side; j++)
    for (int i = 0; i < side; i++) {
      const int a = j * n + i;
      for (int v : {a, a + 1, a + n + 1, a, a + n + 1, a + n}) faces[f++] = v;
    }
  s.mesh->verts = verts;
  s.mesh->vnormals = normals;
  s.mesh->fnormals = nullptr;
  s.mesh->uvs = uvs;
  s.mesh->faces = faces;
  s.mesh->numVerts = n * n;
  s.mesh->numFaces = side * side * 2;
  return s;
}

// Nodes of 5000 triangles each, lit, textured, per frame.
void BM_MeshFrame(benchmark::State& state) {
  const renderer_Interface* r = display();
  const int nodes = int(state.range(0));
  meshScene s = grid(50);
  imaget* tex = checker();
  r->createTexture(tex, 1);
  s.layer->texHandle = tex->texture;
  s.material->numLayers = 1;
  r->prepareObject(s.node);
  lightt* light = alloc<lightt>();
  light->position[1] = -10;
  for (auto _ : state) {
    r->clearColorBuffer();
    r->clearDepthBuffer();
    r->setCamera(camera(10));
    r->setLight(light, 0);
    for (int i = 0; i < nodes; i++) r->drawObject(s.node, s.scene);
    r->setLight(nullptr, -1);
    finish(r);
  }
  state.SetItemsProcessed(state.iterations() * nodes * 5000);
}
BENCHMARK(BM_MeshFrame)->Arg(1)->Arg(20)->Unit(benchmark::kMillisecond);

// A 256 x 256 picture uploaded with its mipmap chain, then deleted.
void BM_CreateTexture(benchmark::State& state) {
  const renderer_Interface* r = display();
  imaget* im = checker();
  uint32_t* raw = alloc<uint32_t>(256 * 257);
  im->width = im->height = 256;
  im->raw = reinterpret_cast<uint8_t*>(raw);
  for (auto _ : state) {
    r->createTexture(im, int(state.range(0)));
    r->deleteTexture(im);
  }
}
BENCHMARK(BM_CreateTexture)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// A frame of 200 blended screen quads, as a busy 2D animation draws.
void BM_QuadFrame(benchmark::State& state) {
  const renderer_Interface* r = display();
  imaget* tex = glow(255, 200, 120, false);
  r->createTexture(tex, 0);
  quadt q = {};
  const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  for (int k = 0; k < 4; k++) {
    q.uv[k][0] = uv[k][0];
    q.uv[k][1] = uv[k][1];
  }
  q.texture = tex->texture;
  q.colour[0] = q.colour[1] = q.colour[2] = 1;
  q.colour[3] = 0.5f;
  for (auto _ : state) {
    r->clearColorBuffer();
    for (int i = 0; i < 200; i++) {
      const float x = float(i % 20) * 30, y = float(i / 20) * 40;
      const float corners[4][2] = {{x, y}, {x + 60, y}, {x + 60, y + 60}, {x, y + 60}};
      for (int k = 0; k < 4; k++) {
        q.corners[k][0] = corners[k][0];
        q.corners[k][1] = corners[k][1];
      }
      r->drawQuad(&q);
    }
    finish(r);
  }
}
BENCHMARK(BM_QuadFrame)->Unit(benchmark::kMillisecond);

}  // namespace
