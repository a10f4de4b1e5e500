// Texture layers of scene materials. A picture layer is loaded and uploaded
// once, at preparation; a two-layer picture material becomes one texture
// with layer 1 as its opacity. A video layer opens its clip at preparation
// and becomes a fresh texture at every draw of a node that uses it, made
// from the clip frame of the demo time and deleted right after that draw.
#include <string.h>

#include "core/core.h"
#include "core/errors.h"
#include "media/dv.h"
#include "scene3d/engine.h"

static bool sceneIsVideo(const texturet* layer) { return layer && (layer->flags & 0xFF) == VIDEO_LAYER && layer->clip; }

// Opens the layer's picture or clip. The member is the part of the file
// name after its last "\": names were written on the authoring machine.
static void sceneLoadLayer(texturet* layer) {
  if (!layer || !layer->fileName) return;
  char* name = layer->fileName.get();
  if (char* slash = strrchr(name, '\\')) name = slash + 1;
  imaget* image;
  if (!(image = static_cast<imaget*>(interfaces.mem->malloc(sizeof(imaget))))) {
    unexpectedError(
        "(int)(image = (imaget *)interfaces.mem->malloc(sizeof(imaget))) (file textures(%d)) returned 0x%x\n", 62, 0);
    return;
  }
  memset(image, 0, sizeof *image);

  // A clip layer (a file authored as NAME.avi, renamed NAME.dv by the
  // scene's checks) opens the clip; one that does not load or open leaves
  // the layer without a texture.
  if ((layer->flags & 0xFF) == VIDEO_LAYER) {
    clipt* clip = interfaces.dv ? interfaces.dv->loadClip(name) : nullptr;
    if (clip && interfaces.dv->openClip(clip, &clip->frameImage) == 0)
      layer->clip = clip;
    else
      layer->flags &= ~0xFFu;
    return;
  }
  interfaces.image->loadImage(name, image);
  interfaces.renderer->createTexture(image, 1);
  layer->image = image;
  layer->texHandle = image->texture;
}

void sceneLoadTextures(scenet* scene) {
  for (int32_t i = 0; i < scene->numMaterials; i++) {
    materialt* m = scene->materials.get()[i].get();
    if (!m) continue;
    sysptr<texturet>* layers = m->layers.get();
    for (int32_t k = 0; k < m->numLayers; k++) sceneLoadLayer(layers[k].get());
    if (m->numLayers < 2) continue;
    texturet* colour = layers[0].get();
    texturet* alpha = layers[1].get();
    if (!colour || !alpha || sceneIsVideo(colour) || sceneIsVideo(alpha) || !colour->image || !alpha->image) continue;
    interfaces.image->setAlphaFromImage(colour->image, alpha->image);
    interfaces.renderer->createTexture(colour->image, 1);
    colour->texHandle = colour->image->texture;
  }
}

// Truncates toward zero; NaN gives 0 and values beyond the range clamp.
static int64_t sceneTruncate(double v) {
  if (!(v == v)) return 0;
  if (v >= 9.2e18) return INT64_MAX;
  if (v <= -9.2e18) return INT64_MIN;
  return int64_t(v);
}

// Decodes the clip up to the frame of time `now` on its own clock, which
// starts at the first draw that shows it. Frames are decoded in order; when
// the clip's clock wraps, decoding starts again from frame 0, so the clip
// loops.
static void sceneAdvanceClip(clipt* clip, float now) {
  if (clip->startTime == 0.0f) {
    clip->startTime = now;
    if (clip->speed == 0.0f) clip->speed = 1.0f;
  }
  const int32_t count = clip->numFrames;
  if (count < 1) return;
  const int32_t target = int32_t(sceneTruncate((double(now) - clip->startTime) * clip->speed * 30.0) % count);
  if (clip->current < 0 || target < clip->current) clip->current = 0;
  while (clip->current < target) {
    interfaces.dv->decodeFrame(clip, clip->current, &clip->frameImage);
    clip->current++;
  }
  if (clip->current >= count) clip->current = 0;
}

imaget* sceneVideoTexture(materialt* m, float now) {
  if (!m || m->numLayers < 1) return nullptr;
  texturet* colour = m->layers.get()[0].get();
  if (!colour) return nullptr;
  texturet* alpha = m->numLayers > 1 ? m->layers.get()[1].get() : nullptr;
  imaget* image;
  if (sceneIsVideo(colour)) {
    clipt* clip = colour->clip.get();
    sceneAdvanceClip(clip, now);
    image = &clip->frameImage;
    colour->image = image;
    if (sceneIsVideo(alpha)) {
      sceneAdvanceClip(alpha->clip.get(), now);
      interfaces.image->setAlphaFromImage(image, &alpha->clip->frameImage);
    } else if (alpha && alpha->image) {
      interfaces.image->setAlphaFromImage(image, alpha->image);
    } else {
      interfaces.image->setAlpha(image, 255);  // decoded frames carry alpha 0
    }
  } else if (sceneIsVideo(alpha) && colour->image) {
    sceneAdvanceClip(alpha->clip.get(), now);
    image = colour->image.get();
    interfaces.image->setAlphaFromImage(image, &alpha->clip->frameImage);
  } else {
    return nullptr;  // static textures were made at preparation
  }
  interfaces.renderer->createTexture(image, 0);
  colour->texHandle = image->texture;
  return image;
}
