// Embedded commands: a sprite placement whose instance name begins with
// "video(", "scene(" or "effect(" puts a video clip, a 3D scene or a plug-in
// effect into the sprite it places. The sprite's first placement then names
// the media surface: a shape whose outline and fill map the clip or effect
// picture like a bitmap's, or whose bounds give the scene its viewport.
//
//   video(FILE,SPEED)                  SPEED / 128 is the clip's rate factor
//   scene(FILE,CAMERA,OFFSET,SPEED)    OFFSET frames added, SPEED / 128
//   effect(NAME)
//
// A text that is malformed (a separator missing, a number with anything but
// digits, an empty or overlong name) or names media that does not load
// leaves the surface without media: it draws nothing.
#include <string.h>

#include "anim2d/anim2d_internal.h"
#include "core/core.h"
#include "core/errors.h"
#include "media/dv.h"

namespace {

struct commandNamet {
  const char* prefix;
  int kind;
};
const commandNamet commandNames[] = {
    {"video(", EMBEDDED_VIDEO},
    {"scene(", EMBEDDED_SCENE},
    {"effect(", EMBEDDED_EFFECT},
};

// Copies the text up to the separator `stop` into out and moves p past the
// separator. False when the text ends first or the argument does not fit.
bool anim2dArgument(const char*& p, char stop, char* out, size_t cap) {
  size_t n = 0;
  for (; *p && *p != stop; p++) {
    if (n + 1 >= cap) return false;
    out[n++] = *p;
  }
  out[n] = 0;
  if (*p != stop) return false;
  p++;
  return true;
}

// Digits read one at a time, value = value x 10 + digit, in single
// precision, then divided by 128. False for anything but digits.
bool anim2dSpeed(const char* text, float* out) {
  float value = 0;
  for (const char* c = text; *c; c++) {
    if (*c < '0' || *c > '9') return false;
    value = value * 10 + float(*c - '0');
  }
  *out = value / 128;
  return true;
}

// A decimal integer in 32-bit arithmetic, with an optional minus sign.
bool anim2dOffset(const char* text, int32_t* out) {
  bool negative = *text == '-';
  if (negative) text++;
  if (!*text) return false;
  uint32_t value = 0;
  for (const char* c = text; *c; c++) {
    if (*c < '0' || *c > '9') return false;
    value = value * 10 + uint32_t(*c - '0');
  }
  *out = int32_t(negative ? 0u - value : value);
  return true;
}

char* anim2dCopyText(const char* text, const char* expression, int line) {
  size_t i = strlen(text) + 1;
  char* copy;
  if (!(copy = static_cast<char*>(interfaces.mem->malloc(int(i))))) {
    unexpectedError(expression, line, 0);
    return nullptr;
  }
  memcpy(copy, text, i);
  return copy;
}

clipt* anim2dLoadVideo(const embeddedt& e) {
  interfaces.log->write("vantle loading video: ");
  interfaces.log->write(e.file);
  interfaces.log->write("\n");
  if (!interfaces.dv) return nullptr;
  clipt* clip = interfaces.dv->loadClip(e.file);
  if (!clip) return nullptr;
  if (interfaces.dv->openClip(clip, &clip->frameImage) != 0) return nullptr;
  clip->speed = e.speed;
  return clip;
}

// Each scene file is loaded and prepared once; every insert gets its own
// scene record, so that each keeps its own camera, offset, speed and clock.
scenet* anim2dLoadScene(const embeddedt& e) {
  const loader_Interface* loader = interfaces.loader;
  if (!loader || !loader->loadScene) return nullptr;
  int32_t found = -1;
  for (int32_t i = 0; i < anim2d.numScenes; i++)
    if (!strcmp(anim2d.sceneNames[i], e.file)) found = i;
  scenet* scene;
  const bool fresh = found < 0;
  if (!fresh) {
    if (!(scene = static_cast<scenet*>(interfaces.mem->malloc(sizeof(scenet))))) {
      unexpectedError("(int)(scene = (scenet *)interfaces.mem->malloc(sizeof(scenet))) (file vantle(%d)) returned 0x%x\n",
                      __LINE__, 0);
      return nullptr;
    }
    *scene = anim2d.sceneRecords[found];
    interfaces.log->write("vantle scene: ");
  } else {
    interfaces.log->write("vantle loading scene: ");
    scene = loader->loadScene(e.file);
    if (!scene) return nullptr;
    if (loader->prepareScene) loader->prepareScene(scene);
    found = anim2d.numScenes;
    anim2d.sceneNames[found] = anim2dCopyText(
        e.file, "(int)(sceneNames[numScenes] = interfaces.mem->malloc(i)) (file vantle(%d)) returned 0x%x\n", __LINE__);
    if (++anim2d.numScenes == MAX_SCENES) fatalError("max scenes number reached!!\n");
  }
  interfaces.log->write(e.file);
  interfaces.log->write("\n");
  scene->camera = anim2dCopyText(
      e.camera, "(int)(scene->camera = interfaces.mem->malloc(i)) (file vantle(%d)) returned 0x%x\n", __LINE__);
  scene->frameOffset = float(e.offset);
  scene->speed = e.speed;
  scene->startTime = -1;
  if (fresh) anim2d.sceneRecords[found] = *scene;
  return scene;
}

effectSurfacet* anim2dLoadEffect(const embeddedt& e) {
  effectt* effect = nullptr;
  if (interfaces.effects && interfaces.effects->find)
    effect = interfaces.effects->find(e.file);  // the manager reports a name it does not know
  else
    unexpectedError("effect \"%s\" not found!", e.file);
  if (!effect) return nullptr;
  if (effect->setup) effect->setup();
  effectSurfacet* surface = static_cast<effectSurfacet*>(interfaces.mem->malloc(sizeof(effectSurfacet)));
  surface->effect = effect;
  return surface;
}

}  // namespace

void anim2dParseEmbedded(const char* name, embeddedt* out) {
  memset(out, 0, sizeof *out);
  if (!name) return;
  const char* p = nullptr;
  for (const commandNamet& c : commandNames)
    if (!strncmp(name, c.prefix, strlen(c.prefix))) {
      out->kind = c.kind;
      p = name + strlen(c.prefix);
    }
  if (!p) return;
  char number[32], speed[32];
  bool ok = false;
  switch (out->kind) {
    case EMBEDDED_VIDEO:
      ok = anim2dArgument(p, ',', out->file, sizeof out->file) && anim2dArgument(p, ')', speed, sizeof speed) &&
           anim2dSpeed(speed, &out->speed);
      break;
    case EMBEDDED_SCENE:
      ok = anim2dArgument(p, ',', out->file, sizeof out->file) &&
           anim2dArgument(p, ',', out->camera, sizeof out->camera) && anim2dArgument(p, ',', number, sizeof number) &&
           anim2dArgument(p, ')', speed, sizeof speed) && anim2dOffset(number, &out->offset) &&
           anim2dSpeed(speed, &out->speed) && out->camera[0];
      break;
    case EMBEDDED_EFFECT:
      ok = anim2dArgument(p, ')', out->file, sizeof out->file);
      break;
  }
  out->wellFormed = ok && out->file[0];
}

void anim2dRunEmbedded(designt* design, sprt* placement) {
  embeddedt e;
  anim2dParseEmbedded(placement->name, &e);
  if (e.kind == EMBEDDED_NONE) return;
  // The command acts on the sprite it places, through that sprite's first
  // placement. A sprite that does not exist, or has no command there, has
  // nothing to act on.
  moviet* target = placement->sMovie;
  if (!target || !target->frames[0].first) return;
  commandt* first = target->frames[0].first;
  if (first->type != COMMAND_PLACE_SHAPE) fatalError("fuck up!");
  placet* place = static_cast<placet*>(platFromSys(first->data));
  place->shape = anim2dFindShape(design, place->shapeId);
  shapet* shape = place->shape;
  if (!shape) return;

  // The surface's kind and its media record change together.
  void* media = nullptr;
  switch (e.kind) {
    case EMBEDDED_VIDEO:
      shape->kind = SHAPE_VIDEO;
      if (e.wellFormed) media = anim2dLoadVideo(e);
      break;
    case EMBEDDED_SCENE:
      shape->kind = SHAPE_SCENE;
      if (e.wellFormed) media = anim2dLoadScene(e);
      break;
    case EMBEDDED_EFFECT:
      shape->kind = SHAPE_EFFECT;
      if (e.wellFormed) media = anim2dLoadEffect(e);
      break;
  }
  if (!e.wellFormed) {
    interfaces.log->write("vantle: malformed command: ");
    interfaces.log->write(placement->name);
    interfaces.log->write("\n");
  }
  shape->bitmap = platToSys(media);
}
