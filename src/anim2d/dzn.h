// The DZN records. A DZN file is a memory image of these records: "DZN!",
// the offset of the relocation table, then the data area, which starts with
// the design record. After loading the records are used in place; pointer
// fields are 32-bit system addresses, and the byte offsets within the
// records are part of the file format (docs/dzn-format.md).
#pragma once
#include <stddef.h>
#include <stdint.h>

#include "platform/sysptr.h"
#include "render/render_types.h"

enum {
  MAX_LAYERS = 100,      // layer numbers run from 0 to 99
  DZN_HEADER_BYTES = 8,  // "DZN!" and the relocation table's offset
};

// 2D affine transform: (x, y) maps to (m0 x + m1 y + m4, m2 x + m3 y + m5).
struct mat2t {
  float m[6];
};
static_assert(sizeof(mat2t) == 24, "mat2t is 6 floats");

// Colour transform: multipliers and offsets (offsets in 1/255) for alpha,
// red, green and blue, in that order.
struct cxformt {
  float mulA;
  int32_t addA;
  float mulR;
  int32_t addR;
  float mulG;
  int32_t addG;
  float mulB;
  int32_t addB;
};
static_assert(sizeof(cxformt) == 32, "cxformt is 8 fields");

struct commandt;
struct layert;
struct shapet;
struct moviet;

// Kinds of a shape, set by prepare.
enum {
  SHAPE_BITMAP = 0,       // a rectangle filled with a bitmap
  SHAPE_VIDEO = 0x1000,   // bitmap holds a video clip (clipt)
  SHAPE_SCENE = 0x2000,   // bitmap holds a scene record (scenet) drawn in a viewport
  SHAPE_EFFECT = 0x3000,  // bitmap holds an effect surface (effectSurfacet)
};

// A drawable rectangle, 60 bytes. In the file `bitmap` is the id of the
// bitmap that fills it (0 for none); prepare replaces it by the bitmap
// record's address, or by the media record of a media surface.
struct shapet {
  int32_t id;
  int32_t kind;  // runtime
  float xMin, yMin, xMax, yMax;
  sysptr<float> points;  // numPoints pairs x, y; only outlines of 5 points are drawn
  int32_t numPoints;
  uint32_t bitmap;
  mat2t fill;  // maps bitmap space to shape space
};
static_assert(sizeof(shapet) == 60, "shapet is 60 bytes");
static_assert(offsetof(shapet, bitmap) == 32 && offsetof(shapet, fill) == 36, "shapet field offsets");

// One frame of a timeline: its first command, or null.
struct framet {
  sysptr<commandt> first;
  uint32_t unused;
};
static_assert(sizeof(framet) == 8, "a frame entry is 8 bytes");

// A timeline, 20 bytes. movies[0] is the main timeline, the others are
// sprites, placed by their id.
struct moviet {
  int32_t id;
  sysptr<framet> frames;
  sysptr<layert> layers;  // runtime: MAX_LAYERS layer records, set by prepare
  int32_t numFrames;      // at least 1
  float time;             // runtime: position in frames, below numFrames
};
static_assert(sizeof(moviet) == 20, "moviet is 20 bytes");

// Command types; the commands of a frame form a list applied in order.
enum {
  COMMAND_REMOVE = 0,        // data: the layer number
  COMMAND_PLACE_SHAPE = 1,   // data: placet
  COMMAND_PLACE_SPRITE = 2,  // data: sprt
};

struct commandt {
  int32_t type;  // any other value is ignored
  uint32_t data;
  sysptr<commandt> next;
};
static_assert(sizeof(commandt) == 12, "commandt is 12 bytes");

// Places a shape, 28 bytes.
struct placet {
  int32_t shapeId;
  int32_t layer;
  int32_t aux;  // without effect on playback
  uint32_t unused12;
  sysptr<shapet> shape;  // runtime: resolved by prepare
  sysptr<mat2t> matrix;  // null: no own transform
  sysptr<cxformt> cxform;  // null: no own colour
};
static_assert(sizeof(placet) == 28, "placet is 28 bytes");

// Places a sprite, 32 bytes. A name that begins with "video(", "scene(" or
// "effect(" is an embedded command that puts media into the sprite.
struct sprt {
  uint32_t unused0;
  int32_t movieId;  // -1: the layer keeps the timeline it shows
  int32_t layer;
  int32_t aux;  // without effect on playback
  sysptr<char> name;
  sysptr<moviet> sMovie;  // runtime: resolved by prepare
  sysptr<mat2t> matrix;
  sysptr<cxformt> cxform;
};
static_assert(sizeof(sprt) == 32, "sprt is 32 bytes");

// The design, at the start of the data area; what load returns.
struct designt {
  sysptr<sysptr<imaget>> bitmaps;
  int32_t numBitmaps;
  sysptr<sysptr<shapet>> shapes;
  int32_t numShapes;
  sysptr<sysptr<moviet>> movies;
  int32_t numMovies;
};
static_assert(sizeof(designt) == 24, "designt is 24 bytes");

// Bitmap kinds (the bitmap record's flags in the file) and the formats of
// lossless data.
enum {
  BITMAP_JPEG = 2,             // a JPEG stream
  BITMAP_JPEG_ALPHA = 3,       // int32 J, J bytes of JPEG, a zlib alpha plane
  BITMAP_LOSSLESS = 4,         // lossless data, palette entries R, G, B
  BITMAP_LOSSLESS_ALPHA = 5,   // lossless data, palette entries A, R, G, B
  BITMAP_DECODED = 0x100,      // set once prepare has looked at the bitmap
};
enum { LOSSLESS_PALETTE = 3, LOSSLESS_RGB16 = 4, LOSSLESS_ARGB32 = 5 };

// ---- Playback records (not in the file) ---------------------------------------

enum { LAYER_EMPTY = 0, LAYER_SHAPE = 1, LAYER_SPRITE = 2 };
enum { LAYER_COLOUR = 2 };  // layer flags: the layer has a colour

// One display-list slot; each timeline owns MAX_LAYERS of them. flags, kind
// and object are shared by the current and the following frame; colour and
// transform exist for both. objectKind says what object holds (LAYER_SHAPE,
// LAYER_SPRITE, or LAYER_EMPTY for nothing), so that a layer whose kind a
// following frame has changed never reads a shape as a timeline or back.
struct layert {
  uint32_t flags;
  int32_t kind;
  uint32_t object;  // system address of a shapet or a moviet
  float colour[4];
  mat2t matrix;
  float nextColour[4];
  mat2t nextMatrix;
  int32_t objectKind;
};
static_assert(offsetof(layert, nextMatrix) == 68, "layert keeps the field order of the display list");

// What a shape of kind SHAPE_EFFECT points to: the effect record lives in the
// plug-in's memory, which a 32-bit field cannot reach, so the shape holds the
// address of this small record in the static heap instead.
struct effectt;
struct effectSurfacet {
  effectt* effect;
};
