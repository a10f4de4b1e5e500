// The 2D animation service: loading a DZN member, preparing a design (its
// bitmaps, command resolution, embedded media, textures) and the operation
// table. Playback is player.cpp.
#include <string.h>

#include "anim2d/anim2d.h"
#include "anim2d/anim2d_internal.h"
#include "core/core.h"
#include "core/errors.h"
#include "core/format.h"

const char anim2dBanner[] = "vantle library v0.2";

int32_t anim2dInterpolation = 1;
anim2dStatet anim2d;

void anim2dReset(void) {
  memset(&anim2d, 0, sizeof anim2d);
  anim2dInterpolation = 1;
}

static designt* anim2dLoad(const char* dznfile) {
  unsigned size;
  uint8_t* raw;
  if (!(size = interfaces.file->loadFileToTemp(dznfile)))
    fatalError("size = interfaces.file->loadFileToTemp(dznfile) (file vantle(%d)) returned 0x%x\n", __LINE__, size);
  // temparea never holds more; a larger size is a fault of the file service.
  if (size > TEMP_SIZE) fatalError("Vantle error: %s is damaged: its size %u exceeds the scratch area", dznfile, size);
  if (!(raw = static_cast<uint8_t*>(interfaces.mem->malloc(int(size)))))
    fatalError("(int)(raw = interfaces.mem->malloc(size)) (file vantle(%d)) returned 0x%x\n", __LINE__, 0);
  interfaces.mem->copyFromTemp(raw, size);
  if (size < 4 || memcmp(raw, "DZN!", 4) != 0) fatalError("Vantle error: %s not a DZN file!", dznfile);

  // The member has been copied out, so temparea is free to hold the check's
  // bookkeeping.
  char problem[160];
  if (!anim2dRelocate(raw, size, static_cast<uint8_t*>(interfaces.mem->temparea), TEMP_SIZE, problem, sizeof problem))
    fatalError("Vantle error: %s is damaged: %s", dznfile, problem);

  char text[320];
  formatText(text, sizeof text, "vantle loading DZN: %s\n", dznfile);
  interfaces.log->write(text);
  return reinterpret_cast<designt*>(raw + DZN_HEADER_BYTES);
}

// ---- Look-ups ---------------------------------------------------------------------

// A shape placement finds only shapes and a sprite placement only sprites:
// a shape record read as a timeline (or back) would be followed through
// fields that mean something else. Identifiers are unique in a design, so
// this finds what a search over both lists would find.
shapet* anim2dFindShape(const designt* design, int32_t id) {
  for (int32_t i = 0; i < design->numShapes; i++)
    if (design->shapes[i]->id == id) return design->shapes[i];
  return nullptr;
}

// The main timeline is never found; -1 names no timeline.
moviet* anim2dFindMovie(const designt* design, int32_t id) {
  if (id == -1) return nullptr;
  for (int32_t i = 1; i < design->numMovies; i++)
    if (design->movies[i]->id == id) return design->movies[i];
  return nullptr;
}

static imaget* anim2dFindBitmap(const designt* design, int32_t id) {
  for (int32_t i = 0; i < design->numBitmaps; i++)
    if (design->bitmaps[i]->id == id) return design->bitmaps[i];
  return nullptr;
}

// ---- prepare ----------------------------------------------------------------------

static layert* anim2dNewLayers(const char* expression, int line) {
  layert* layers;
  if (!(layers = static_cast<layert*>(interfaces.mem->malloc(MAX_LAYERS * sizeof(layert)))))
    unexpectedError(expression, line, 0);
  else
    memset(layers, 0, MAX_LAYERS * sizeof(layert));
  return layers;
}

static void anim2dResolve(designt* design, commandt* command) {
  if (command->type == COMMAND_PLACE_SHAPE) {
    placet* place = static_cast<placet*>(platFromSys(command->data));
    if (place->shape) return;  // resolved already, by an embedded command
    place->shape = anim2dFindShape(design, place->shapeId);
    // Shapes start as bitmap rectangles (load cleared their kinds); a media
    // surface keeps its kind.
    return;
  }
  if (command->type != COMMAND_PLACE_SPRITE) return;
  sprt* spr = static_cast<sprt*>(platFromSys(command->data));
  spr->sMovie = anim2dFindMovie(design, spr->movieId);
  if (spr->name) anim2dRunEmbedded(design, spr);
  if (spr->sMovie) {
    // One shared instance per timeline: a new, empty display list at each
    // of its placements; the last one stays.
    spr->sMovie->time = 0;
    spr->sMovie->layers = anim2dNewLayers(
        "(int)(spr->sMovie->layers = (layert *)interfaces.mem->malloc(MAX_LAYERS*sizeof(layert))) (file vantle(%d)) "
        "returned 0x%x\n",
        __LINE__);
  }
}

static void anim2dLogBitmap(const imaget* bitmap) {
  char text[48];
  interfaces.log->write("vantle loading parsing bitmap:\n");
  formatText(text, sizeof text, "\tID: %d\n", bitmap->id);
  interfaces.log->write(text);
  formatText(text, sizeof text, "\twidth: %d\n", bitmap->width);
  interfaces.log->write(text);
  formatText(text, sizeof text, "\theight: %d\n", bitmap->height);
  interfaces.log->write(text);
}

static void anim2dPrepare(designt* design) {
  if (!design) return;

  // 1. Bitmaps, in list order.
  for (int32_t i = 0; i < design->numBitmaps; i++) {
    anim2dDecodeBitmap(design->bitmaps[i]);
    anim2dLogBitmap(design->bitmaps[i]);
  }

  // 2. Commands of every timeline, frame and list, in order.
  for (int32_t m = 0; m < design->numMovies; m++) {
    moviet* movie = design->movies[m];
    for (int32_t f = 0; f < movie->numFrames; f++)
      for (commandt* c = movie->frames[f].first; c; c = c->next) anim2dResolve(design, c);
  }

  // 3. The main timeline.
  moviet* main = design->movies[0];
  main->time = 0;
  main->layers = anim2dNewLayers(
      "(int)(design->movies[0]->layers = (layert *)interfaces.mem->malloc(MAX_LAYERS*sizeof(layert))) (file "
      "vantle(%d)) returned 0x%x\n",
      __LINE__);

  // 4. Bitmap rectangles find their bitmap by id; an id that names no bitmap
  // leaves the shape without one. Media surfaces keep their media record.
  for (int32_t i = 0; i < design->numShapes; i++) {
    shapet* shape = design->shapes[i];
    if (shape->kind != SHAPE_BITMAP) continue;
    shape->bitmap = platToSys(anim2dFindBitmap(design, int32_t(shape->bitmap)));
  }

  // 5. Textures, clamped and single level.
  if (interfaces.renderer)
    for (int32_t i = 0; i < design->numBitmaps; i++) interfaces.renderer->createTexture(design->bitmaps[i], 0);
}

static const anim2d_Interface anim2dTable = {
    .draw = anim2dDraw,
    .prepare = anim2dPrepare,
    .load = anim2dLoad,
};

const anim2d_Interface* getAnim2dInterface(void) { return &anim2dTable; }
