// Pictures several animations share: soft glows, drifting specks of light,
// hairlines, night skies.
#pragma once
#include <stdint.h>

#include "dznwrite.h"
#include "paint.h"

namespace kit {

// A round glow of colour, full in the middle and gone at the rim
// (premultiplied, for adding light). `falloff` sharpens it.
dzn::Pixels glowPicture(int side, uint32_t colour, float falloff = 5);

// A scatter of soft points of light on a clear picture, from a seed.
dzn::Pixels specksPicture(int width, int height, int count, uint64_t seed, uint32_t colour, float minRadius,
                          float maxRadius);

// A horizontal hairline whose ends fade out; opacity in the middle.
dzn::Pixels hairlinePicture(int width, uint32_t colour, float opacity);

// An opaque night sky: a vertical gradient from `top` to `bottom` with a
// wide glow of `glow` around (cx, cy) (fractions of the picture), dithered.
dzn::Pixels skyPicture(int width, int height, uint32_t top, uint32_t bottom, uint32_t glow, float cx, float cy,
                       float glowRadius, float glowStrength);

}  // namespace kit

namespace kit {

// Smooth value noise summed over octaves, about 0 ... 1, from a seed;
// x and y in cells of the first octave. Tiles with a period of `period`
// cells when period > 0.
float fractalNoise(float x, float y, uint32_t seed, int octaves, int period = 0);

}  // namespace kit
