// Playback: draw shows a prepared design at a frame position.
//
// Each timeline keeps a display list of MAX_LAYERS layers. Every draw runs
// two passes over the main timeline and, through layers that show sprites,
// over every visible sprite: the following-frame pass writes the state the
// next frame will give each layer, the current-frame pass applies the
// current frame's commands, blends each layer from its state toward the
// next one by the fraction of the frame, and draws. Both passes read the
// frame of the previous draw's position and the current-frame pass moves
// each timeline's time on to this position. A jump of more than one frame
// first replays the skipped frames without drawing, so that no display-list
// change is lost.
//
// Stage units map to the renderer's virtual screen at 1.6 virtual pixels per
// unit (a 500 x 375 stage fills 800 x 600).
#include <math.h>
#include <string.h>

#include "anim2d/anim2d.h"
#include "anim2d/anim2d_internal.h"
#include "core/core.h"
#include "media/dv.h"

namespace {

const float STAGE_SCALE = 1.6f;
const mat2t IDENTITY = {{1, 0, 0, 1, 0, 0}};
// Positions are clamped to 0 ... 2^24 frames, where a float still counts
// single frames, and a jump replays at most this many frames.
const float MAX_POSITION = 16777216.0f;
const int32_t MAX_REPLAY = 1 << 16;

// All six fields with the bit pattern 0 (-0.0 is not zero).
bool anim2dIsZero(const mat2t& m) {
  for (float v : m.m) {
    uint32_t bits;
    memcpy(&bits, &v, 4);
    if (bits) return false;
  }
  return true;
}

bool anim2dIsIdentity(const mat2t& m) {
  return m.m[0] == 1 && m.m[1] == 0 && m.m[2] == 0 && m.m[3] == 1 && m.m[4] == 0 && m.m[5] == 0;
}

// P . C: C first, then P.
mat2t anim2dMultiply(const mat2t& p, const mat2t& c) {
  const float* P = p.m;
  const float* C = c.m;
  return {{P[0] * C[0] + P[1] * C[2], P[0] * C[1] + P[1] * C[3], P[2] * C[0] + P[3] * C[2], P[2] * C[1] + P[3] * C[3],
           P[0] * C[4] + P[1] * C[5] + P[4], P[2] * C[4] + P[3] * C[5] + P[5]}};
}

// The inverse; a transform without one (determinant 0 or not finite) maps
// everything to the origin.
mat2t anim2dInverse(const mat2t& t) {
  const float* T = t.m;
  const float d = T[3] * T[0] - T[1] * T[2];
  if (d == 0 || !isfinite(d)) return {{0, 0, 0, 0, 0, 0}};
  mat2t r;
  float* R = r.m;
  R[0] = T[3] / d;
  R[1] = -T[1] / d;
  R[2] = -T[2] / d;
  R[3] = T[0] / d;
  R[4] = -(R[0] * T[4] + R[1] * T[5]);
  R[5] = -(R[2] * T[4] + R[3] * T[5]);
  return r;
}

void anim2dApply(const mat2t& t, float x, float y, float* ox, float* oy) {
  *ox = t.m[0] * x + t.m[1] * y + t.m[4];
  *oy = t.m[2] * x + t.m[3] * y + t.m[5];
}

float anim2dClamp01(float v) {
  if (v > 1) return 1;
  if (!(v >= 0)) return 0;  // below 0, or not a number
  return v;
}

// A colour transform as a drawing colour r, g, b, a.
void anim2dColourOf(const cxformt& c, float* out) {
  out[0] = anim2dClamp01(c.mulR + float(c.addR) / 255);
  out[1] = anim2dClamp01(c.mulG + float(c.addG) / 255);
  out[2] = anim2dClamp01(c.mulB + float(c.addB) / 255);
  out[3] = anim2dClamp01(c.mulA + float(c.addA) / 255);
}

// A placement's transform and colour into one of the layer's two states:
// its own matrix after the parent's, else the parent's when that is neither
// zero nor the identity, else the state keeps what it had.
void anim2dPlace(layert& l, const sysptr<mat2t>& matrix, const sysptr<cxformt>& cxform, const mat2t& pm,
                 const float* pc, mat2t& state, float* colour) {
  if (matrix)
    state = anim2dMultiply(pm, *matrix);
  else if (!anim2dIsZero(pm) && !anim2dIsIdentity(pm))
    state = pm;
  if (cxform) {
    anim2dColourOf(*cxform, colour);
    l.flags |= LAYER_COLOUR;
  }
  if (pc) {
    memcpy(colour, pc, 4 * sizeof(float));
    l.flags |= LAYER_COLOUR;
  }
}

// A sprite placement's object: its timeline, or with id -1 the timeline the
// layer shows already. A layer that shows a shape or nothing has no
// timeline to keep and shows none.
void anim2dPlaceSprite(layert& l, const sprt& s) {
  l.kind = LAYER_SPRITE;
  if (s.movieId != -1) {
    l.object = s.sMovie.addr;
    l.objectKind = LAYER_SPRITE;
  } else if (l.objectKind != LAYER_SPRITE) {
    l.object = 0;
    l.objectKind = LAYER_EMPTY;
  }
  l.flags = 0;
}

moviet* anim2dSprite(const layert& l) {
  return l.kind == LAYER_SPRITE && l.objectKind == LAYER_SPRITE ? static_cast<moviet*>(platFromSys(l.object)) : nullptr;
}

int32_t anim2dFloor(float t) { return int32_t(t - fmodf(t, 1.0f)); }

void anim2dFollowing(moviet* m, const mat2t& pm, const float* pc) {
  if (!m || !m->layers) return;
  const int32_t n = m->numFrames;
  int32_t k = anim2dFloor(m->time) + anim2d.lookahead;
  if (k > n) return;
  if (k == n) k = n - 1;
  if (n == 1 || k < 0) k = 0;
  layert* layers = m->layers;
  for (const commandt* c = m->frames[k].first; c; c = c->next) {
    if (c->type == COMMAND_PLACE_SHAPE) {
      const placet* p = static_cast<const placet*>(platFromSys(c->data));
      layert& l = layers[p->layer];
      l.kind = LAYER_SHAPE;
      l.flags = 0;
      anim2dPlace(l, p->matrix, p->cxform, pm, pc, l.nextMatrix, l.nextColour);
    } else if (c->type == COMMAND_PLACE_SPRITE) {
      const sprt* s = static_cast<const sprt*>(platFromSys(c->data));
      layert& l = layers[s->layer];
      anim2dPlaceSprite(l, *s);
      anim2dPlace(l, s->matrix, s->cxform, pm, pc, l.nextMatrix, l.nextColour);
    }
  }
  for (int i = 0; i < MAX_LAYERS; i++) {
    layert& l = layers[i];
    if (moviet* sprite = anim2dSprite(l)) anim2dFollowing(sprite, l.nextMatrix, l.flags & LAYER_COLOUR ? l.nextColour : nullptr);
  }
}

// Moves the layer's state toward its next state by the fraction phi: the
// transform only while interpolation is on and both transforms are set.
void anim2dBlend(layert& l, float phi) {
  if (anim2dInterpolation && phi != 0 && !anim2dIsZero(l.matrix) && !anim2dIsZero(l.nextMatrix))
    for (int i = 0; i < 6; i++) l.matrix.m[i] = l.matrix.m[i] + phi * (l.nextMatrix.m[i] - l.matrix.m[i]);
  for (int i = 0; i < 4; i++) l.colour[i] = l.colour[i] + phi * (l.nextColour[i] - l.colour[i]);
}

// A video surface's clock starts at its first draw; frames are decoded
// forward up to (not including) the frame the clock has reached.
void anim2dAdvanceClip(clipt* clip) {
  const float now = interfaces.time;
  if (clip->startTime == 0) {
    clip->startTime = now;
    if (clip->speed == 0) clip->speed = 1;
  }
  if (clip->numFrames < 1 || !interfaces.dv) return;
  const float frames = (now - clip->startTime) * clip->speed * 30;
  if (!isfinite(frames)) return;
  // The remainder keeps the sign of the dividend, as an integer one would.
  const int32_t target = int32_t(fmod(trunc(double(frames)), double(clip->numFrames)));
  while (clip->current < target) {
    interfaces.dv->decodeFrame(clip, clip->current, &clip->frameImage);
    clip->current++;
  }
}

void anim2dDrawViewport(const shapet& s, const mat2t& m) {
  scenet* scene = static_cast<scenet*>(platFromSys(s.bitmap));
  if (!scene) return;
  // Only the corner follows the layer's transform; the size is the shape's.
  float x, y;
  anim2dApply(m, s.xMin, s.yMin, &x, &y);
  const float w = s.xMax - s.xMin, h = s.yMax - s.yMin;
  const renderer_Interface* r = interfaces.renderer;
  r->clearDepthBuffer();
  r->setViewport(STAGE_SCALE * x, STAGE_SCALE * y, STAGE_SCALE * w, STAGE_SCALE * h);
  if (interfaces.loader && interfaces.loader->drawScene) interfaces.loader->drawScene(scene);
  r->resetViewport();
}

void anim2dDrawShape(const layert& l) {
  if (l.objectKind != LAYER_SHAPE || !interfaces.renderer) return;  // the kind changed ahead of the object
  const shapet* s = static_cast<const shapet*>(platFromSys(l.object));
  if (!s) return;
  const mat2t& m = l.matrix;
  float colour[4] = {1, 1, 1, 1};
  if (l.flags & LAYER_COLOUR) memcpy(colour, l.colour, sizeof colour);

  int32_t width, height;
  uint32_t texture;
  imaget* uploaded = nullptr;  // a video frame, uploaded for this one draw
  const renderer_Interface* r = interfaces.renderer;
  switch (s->kind) {
    case SHAPE_VIDEO: {
      clipt* clip = static_cast<clipt*>(platFromSys(s->bitmap));
      if (!clip) return;
      anim2dAdvanceClip(clip);
      if (s->numPoints != 5) return;
      colour[3] = -1;  // opaque, no blending
      uploaded = &clip->frameImage;
      r->createTexture(uploaded, 0);
      width = uploaded->width, height = uploaded->height, texture = uploaded->texture;
      break;
    }
    case SHAPE_SCENE:
      anim2dDrawViewport(*s, m);
      return;
    case SHAPE_EFFECT: {
      const effectSurfacet* surface = static_cast<const effectSurfacet*>(platFromSys(s->bitmap));
      if (!surface || !surface->effect) return;
      width = surface->effect->width, height = surface->effect->height, texture = surface->effect->texture;
      break;
    }
    default: {
      const imaget* picture = static_cast<const imaget*>(platFromSys(s->bitmap));
      if (!picture) return;
      width = picture->width, height = picture->height, texture = picture->texture;
      break;
    }
  }
  if (s->numPoints == 5 && width > 0 && height > 0) {
    // Screen points map back through the fill to bitmap space, where 32
    // units span the picture's width and height.
    const mat2t inverse = anim2dInverse(anim2dMultiply(m, s->fill));
    quadt quad{};
    const float* points = s->points;
    for (int j = 0; j < 4; j++) {
      float x, y, u, v;
      anim2dApply(m, points[2 * j], points[2 * j + 1], &x, &y);
      anim2dApply(inverse, x, y, &u, &v);
      quad.uv[j][0] = u * 32 / float(width);
      quad.uv[j][1] = v * 32 / float(height);
      quad.corners[j][0] = STAGE_SCALE * x;
      quad.corners[j][1] = STAGE_SCALE * y;
    }
    quad.texture = texture;
    memcpy(quad.colour, colour, sizeof colour);
    r->drawQuad(&quad);
  }
  if (uploaded) r->deleteTexture(uploaded);
}

void anim2dCurrent(moviet* m, const mat2t& pm, const float* pc) {
  if (!m || !m->layers) return;
  const int32_t n = m->numFrames;
  int32_t k = 0;
  float phi = 0;
  if (n != 1) {
    k = anim2dFloor(m->time);
    phi = fmodf(m->time, 1.0f);
  }
  if (k < 0 || k >= n) k = 0, phi = 0;
  layert* layers = m->layers;
  for (const commandt* c = m->frames[k].first; c; c = c->next) {
    if (c->type == COMMAND_REMOVE) {
      layers[c->data].kind = LAYER_EMPTY;
    } else if (c->type == COMMAND_PLACE_SHAPE) {
      const placet* p = static_cast<const placet*>(platFromSys(c->data));
      layert& l = layers[p->layer];
      l.kind = LAYER_SHAPE;
      l.object = p->shape.addr;
      l.objectKind = LAYER_SHAPE;
      l.flags = 0;
      anim2dPlace(l, p->matrix, p->cxform, pm, pc, l.matrix, l.colour);
    } else if (c->type == COMMAND_PLACE_SPRITE) {
      const sprt* s = static_cast<const sprt*>(platFromSys(c->data));
      layert& l = layers[s->layer];
      anim2dPlaceSprite(l, *s);
      anim2dPlace(l, s->matrix, s->cxform, pm, pc, l.matrix, l.colour);
    }
  }
  for (int i = 0; i < MAX_LAYERS; i++) {
    layert& l = layers[i];
    if (l.kind == LAYER_SHAPE) {
      if (anim2d.drawing) {
        anim2dBlend(l, phi);
        anim2dDrawShape(l);
      }
    } else if (l.kind == LAYER_SPRITE) {
      if (anim2d.drawing) anim2dBlend(l, phi);
      if (moviet* sprite = anim2dSprite(l)) anim2dCurrent(sprite, l.matrix, l.flags & LAYER_COLOUR ? l.colour : nullptr);
    }
  }
  m->time = fmodf(anim2d.position, float(n));
}

// Replays the frames a jump of d >= 1 frames skipped, without drawing.
void anim2dCatchUp(moviet* m, float d) {
  anim2d.position = float(anim2dFloor(m->time + 1));
  if (float(m->numFrames) < anim2d.position) return;
  int32_t n = anim2dFloor(d);
  if (n > MAX_REPLAY) {
    anim2d.position += float(n - MAX_REPLAY);
    n = MAX_REPLAY;
  }
  anim2d.drawing = 0;
  for (int32_t i = 0; i <= n; i++) {
    anim2d.lookahead = 1;
    anim2dFollowing(m, IDENTITY, nullptr);
    anim2dCurrent(m, IDENTITY, nullptr);
    anim2d.position += 1;
  }
  anim2d.drawing = 1;
}

}  // namespace

int anim2dDraw(designt* design, float f) {
  if (!design) return 0;
  moviet* main = design->movies[0];
  if (!(f >= 0)) f = 0;  // below 0, or not a number
  if (f > MAX_POSITION) f = MAX_POSITION;
  if (main->layers) {  // a design that was never prepared has nothing to show
    anim2d.position = f;
    if (f == 0) {
      anim2d.lookahead = 0;
      anim2dFollowing(main, IDENTITY, nullptr);
    }
    anim2d.lookahead = 1;
    anim2dFollowing(main, IDENTITY, nullptr);
    if (f - main->time > 1) anim2dCatchUp(main, f - main->time);
    anim2d.position = f;
    anim2d.drawing = 1;
    anim2dCurrent(main, IDENTITY, nullptr);
  }
  return float(main->numFrames) < f ? 1 : 0;
}
