// The keyframe tween: a few keys of position, scale, rotation and alpha,
// expanded into one placement per frame along eased curves.
#include <math.h>

#include "dznwrite.h"

namespace dzn {

// Inputs at or below 0 give 0 and at or above 1 give 1, so every curve starts and ends on its
// keys. In and Out are cubics, and InOut joins two of them at the middle: u = 0.25 gives 4 *
// 0.015625 = 0.0625, and u = 0.75 gives v = 0.5 and 1 - 0.125 / 2 = 0.9375. Hold gives 0 inside
// the span, so the earlier key's values stay until the next key's frame.
float ease(Ease e, float u) {
  if (u <= 0) return 0;
  if (u >= 1) return 1;
  switch (e) {
    case Ease::Linear:
      return u;
    case Ease::In:
      return u * u * u;
    case Ease::Out: {
      float v = 1 - u;
      return 1 - v * v * v;
    }
    case Ease::InOut:
      if (u < 0.5f) return 4 * u * u * u;
      else {
        float v = -2 * u + 2;
        return 1 - v * v * v / 2;
      }
    case Ease::Hold:
      return 0;
  }
  return u;
}

// The factors apply right to left: the anchor moves to the origin, then the shape is scaled, then
// rotated, then moved to (x, y), so the anchor point lands on the key's position.
Matrix keyMatrix(const Key& k, float anchorX, float anchorY) {
  return Matrix::translate(k.x, k.y) * Matrix::rotate(k.rotation) * Matrix::scale(k.scaleX, k.scaleY) *
         Matrix::translate(-anchorX, -anchorY);
}

namespace {

float mix(float a, float b, float t) { return a + (b - a) * t; }

// The object's state at frame f, between the keys around it.
Key stateAt(const std::vector<Key>& keys, int32_t f) {
  // Takes the last key whose frame is at or before f, reading the keys as sorted by frame; for f
  // before every key, i stays 0.
  size_t i = 0;
  while (i + 1 < keys.size() && keys[i + 1].frame <= f) i++;
  // After the last key, or with two keys on one frame, the key is returned as it is, which keeps
  // the division below away from zero.
  if (i + 1 >= keys.size() || keys[i + 1].frame == keys[i].frame) return keys[i];
  const Key& a = keys[i];
  const Key& b = keys[i + 1];
  // With keys at frames 0 and 10 and a Linear ease on the first, frame 4 gives t = 0.4, so an x
  // going from 0 to 100 becomes 40.
  const float t = ease(a.ease, float(f - a.frame) / float(b.frame - a.frame));
  // Fields that are not mixed, the ease among them, come from the earlier key.
  Key k = a;
  k.frame = f;
  k.x = mix(a.x, b.x, t);
  k.y = mix(a.y, b.y, t);
  k.scaleX = mix(a.scaleX, b.scaleX, t);
  k.scaleY = mix(a.scaleY, b.scaleY, t);
  k.rotation = mix(a.rotation, b.rotation, t);
  k.alpha = mix(a.alpha, b.alpha, t);
  return k;
}

}  // namespace

void tween(Movie& movie, const Tween& t) {
  if (t.keys.empty()) return;
  bool faded = false;
  // If no key fades, no colour transform is written at all; if any does, every frame gets one,
  // including frames at alpha 1.
  for (const Key& k : t.keys) faded |= k.alpha != 1;
  const int32_t first = t.keys.front().frame, last = t.keys.back().frame;
  for (int32_t f = first; f <= last; f++) {
    const Key k = stateAt(t.keys, f);
    const Matrix m = keyMatrix(k, t.anchorX, t.anchorY);
    std::optional<ColourTransform> cx;
    if (faded) cx = ColourTransform::alpha(k.alpha);
    // A shape is placed again on every frame. A sprite is placed only on the first frame, with its
    // name if there is one, and later frames use moveSprite, which writes id -1 on the same layer.
    if (t.shape)
      movie.add(f, Command::placeShape(t.layer, t.shape, m, cx));
    else if (f == first)
      movie.add(f, Command::placeSprite(t.layer, t.sprite, m, cx,
                                        t.name.empty() ? std::optional<std::string>() : std::optional<std::string>(t.name)));
    else
      movie.add(f, Command::moveSprite(t.layer, m, cx));
  }
  // The layer is cleared on the frame after the last key.
  if (t.removeAfter) movie.add(last + 1, Command::remove(t.layer));
}

}  // namespace dzn
