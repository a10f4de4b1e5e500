// Fuzz target for scene preparation and drawing. A byte string that the
// loader's relocation pass accepts is prepared and drawn at a few demo
// times through every camera it names, with a renderer that reads whatever
// the OpenGL renderer would read of each node it is given (every vertex,
// normal and texture coordinate its faces name, its material and first
// texture layer) but trusts nothing the engine hands it. The member lies at
// the very end of a system-region block with the bytes before it poisoned,
// so a read outside it faults under AddressSanitizer.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <initializer_list>

#include "core/core.h"
#include "media/media.h"
#include "platform/platform.h"
#include "scene3d/loadq9x.h"
#include "scene3d/q9x.h"
#include "scene3d/scene3d.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define POISON(p, n) ((void)(p), (void)(n))
#define UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace {

enum { BLOCK = 1 << 20 };

volatile float sink;
float lastView[16];

void touch(const float* p, int n) {
  float s = 0;
  for (int i = 0; i < n; i++) s += p[i];
  sink = sink + s;
}

// What the OpenGL back end reads of a mesh node, read without checks.
void fuzzDrawObject(nodet* node, scenet* scene) {
  const objt* mesh = static_cast<const objt*>(platFromSys(node->data));
  if (!mesh) return;
  touch(node->matrix, 16);
  if (mesh->material >= 0 && mesh->material < scene->numMaterials) {
    const materialt* m = scene->materials.get()[mesh->material].get();
    if (m) {
      touch(m->diffuse, 4);
      if (m->numLayers > 0 && m->layers.get()[0]) sink = sink + float(m->layers.get()[0]->texHandle);
    }
  }
  const int32_t* faces = mesh->faces.get();
  const int32_t* tfaces = mesh->tfaces.get();
  for (int64_t i = 0; i < int64_t(mesh->numFaces) * 3; i++) {
    const int32_t v = faces[i], t = tfaces ? tfaces[i] : v;
    touch(&mesh->verts.get()[v].x, 3);
    if (mesh->vnormals) touch(&mesh->vnormals.get()[v].x, 3);
    if (mesh->fnormals && i % 3 == 0) touch(&mesh->fnormals.get()[i / 3].x, 3);
    if (mesh->uvs) touch(mesh->uvs.get() + 2 * size_t(t), 2);
  }
}
void fuzzPrepareObject(nodet* node) { touch(node->matrix, 16); }
void fuzzCreateTexture(imaget* image, int) { image->texture = 1; }
void fuzzDeleteTexture(imaget*) {}
void fuzzSetCamera(camerat* camera) { getEngineInterface()->cameraMatrix(camera, lastView); }
void fuzzGetModelview(float* m) { memcpy(m, lastView, sizeof lastView); }
void fuzzSetLight(lightt* light, int n) {
  if (light && n >= 0) touch(light->position, 3);
}

// Nothing is served: every picture and clip a scene names is missing.
unsigned fuzzNoFile(const char*, void*) { return 0; }
unsigned fuzzNoFileToTemp(const char*) { return 0; }
void* fuzzFileInit(void*) { return nullptr; }
void fuzzFileClose(void) {}
const file_Interface noFiles = {fuzzFileInit, fuzzNoFile, fuzzNoFileToTemp, fuzzFileClose};

void quiet(const char*, const char*) {}

void start() {
  static renderer_Interface reader{};
  reader.drawObject = fuzzDrawObject;
  reader.prepareObject = fuzzPrepareObject;
  reader.createTexture = fuzzCreateTexture;
  reader.deleteTexture = fuzzDeleteTexture;
  reader.setCamera = fuzzSetCamera;
  reader.getModelview = fuzzGetModelview;
  reader.setLight = fuzzSetLight;
  platSetMessageHook(quiet);  // damaged scenes are reported; nobody reads it here
  interfaces.log = getLogInterface();
  interfaces.mem = getMemInterface();
  interfaces.tmem = getTmemInterface();
  interfaces.file = &noFiles;
  interfaces.image = getImageInterface();
  interfaces.dv = getDvInterface();
  interfaces.engine = getEngineInterface();
  interfaces.loader = getLoaderInterface();
  interfaces.renderer = &reader;
  interfaces.mem->init(32 << 20);
  interfaces.tmem->init(1 << 20);
}

// A copy of the member at the very end of a block, the bytes before it
// poisoned.
uint8_t* place(uint8_t* block, const uint8_t* data, size_t size) {
  size_t room = (size + 3) & ~size_t(3);
  uint8_t* raw = block + BLOCK - room;
  UNPOISON(block, BLOCK);
  POISON(block, BLOCK - room);
  memcpy(raw, data, size);
  return raw;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool started = (start(), true);
  static uint8_t* block = static_cast<uint8_t*>(platBlockAlloc(BLOCK));
  (void)started;
  if (size < 4 || size > BLOCK - 16 || memcmp(data, "Q9X!", 4) != 0) return 0;
  uint8_t* raw = place(block, data, size);
  char problem[160];
  if (!relocateScene(raw, uint32_t(size), problem, sizeof problem)) return 0;
  scenet* scene = reinterpret_cast<scenet*>(raw + 8);

  interfaces.mem->mark();
  interfaces.tmem->mark();
  interfaces.loader->prepareScene(scene);
  // Through the scene's own camera name, then through each camera's.
  const contentst* lists = scene->contents.get();
  const int32_t cameras = lists ? lists->numCameras : 0;
  for (int32_t c = -1; c < cameras && c < 4; c++) {
    if (c >= 0) {
      const nodet* camera = lists->cameras.get()[c].get();  // cleared when a cut landed on the list
      scene->camera = camera ? camera->name.get() : nullptr;
    }
    scene->startTime = -1;
    for (float t : {0.0f, 0.7f, 3.25f, 1e7f}) {
      interfaces.time = t;
      interfaces.loader->drawScene(scene);
    }
  }
  interfaces.tmem->release();
  interfaces.mem->release();
  return 0;
}
