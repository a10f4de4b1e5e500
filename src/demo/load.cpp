// Loading: the loading screen's set-up, then every part's members in load
// order, each prepared at once and given its settings.
#include <string.h>

#include "core/errors.h"
#include "demo/demo_state.h"
#include "platform/platform.h"
#include "render/render.h"
#include "scene3d/q9x.h"

namespace {

// The parts call these operations; an engine built without one of them would
// jump through a null pointer, so it is refused before anything loads.
void demoRequireServices(void) {
  if (!interfaces.anim2d || !interfaces.anim2d->load || !interfaces.anim2d->prepare || !interfaces.anim2d->draw)
    fatalError("(int)interfaces.anim2d (file load(%d)) returned 0x%x\n", __LINE__, 0);
  if (!interfaces.loader || !interfaces.loader->loadScene || !interfaces.loader->prepareScene ||
      !interfaces.loader->drawScene)
    fatalError("(int)interfaces.loader->drawScene (file load(%d)) returned 0x%x\n", __LINE__, 0);
  if (!interfaces.engine || !interfaces.engine->identityMatrix)
    fatalError("(int)interfaces.engine (file load(%d)) returned 0x%x\n", __LINE__, 0);
  if (!interfaces.renderer) fatalError("(int)interfaces.renderer (file load(%d)) returned 0x%x\n", __LINE__, 0);
}

// The eight characters of the name in a block of the static heap of its own
// (one 16-byte granule). The terminator is written rather than left to the
// heap's zero fill, which a block reused after a release does not have.
char* demoCopyCameraName(const char* name) {
  char* copy = static_cast<char*>(interfaces.mem->malloc(9));
  memcpy(copy, name, 8);
  copy[8] = 0;
  return copy;
}

// The shared camera name: a scene's 32-bit name field can only point into
// the system region, so the program's constant text lives there once, made
// on first use and shared by every scene that does not get its own copy.
char* demoSharedCameraName(const char* name) {
  if (!demo.cameraName || strcmp(demo.cameraName, name) != 0) demo.cameraName = demoCopyCameraName(name);
  return demo.cameraName;
}

void demoLoadScene(const demoLoadt* load) {
  scenet* scene = interfaces.loader->loadScene(load->member);
  interfaces.loader->prepareScene(scene);
  *load->scene = scene;
  if (!scene) return;
  if (load->camera)
    scene->camera = load->copyCamera ? demoCopyCameraName(load->camera) : demoSharedCameraName(load->camera);
  scene->speed = load->speed;
  scene->frameOffset = 0;
}

void demoLoadAnimation(const demoLoadt* load) {
  designt* design = interfaces.anim2d->load(load->member);
  interfaces.anim2d->prepare(design);
  *load->design = design;
}

// The loading screen becomes ready: from here on every texture the OpenGL
// renderer creates draws one frame of "load.dzn".
void demoLoadScreen(void) {
  setLoadingFrameHook(loadingFrame);
  demo.loadScreenOff = 1;  // the loading animation's own textures draw nothing
  demo.loading = interfaces.anim2d->load("load.dzn");
  interfaces.anim2d->prepare(demo.loading);
  demo.loadScreenOff = 0;
  interfaces.time = 0;
  demo.loadStartTick = platTicks();
}

}  // namespace

void demoLoadParts(void) {
  demoRequireServices();
  demoLoadScreen();
  for (const demoPartt& part : demoParts) {
    for (const demoLoadt* load = part.loads; load->kind != DEMO_LOAD_END; load++) {
      switch (load->kind) {
        case DEMO_LOAD_SCENE:
          demoLoadScene(load);
          break;
        case DEMO_LOAD_ANIMATION:
          demoLoadAnimation(load);
          break;
        case DEMO_LOAD_STAR_FIELD:
          demoMakeStarField();
          break;
        case DEMO_LOAD_END:
          break;
      }
    }
  }
  demo.loadScreenOff = 1;
}
