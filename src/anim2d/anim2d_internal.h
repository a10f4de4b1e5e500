// What the 2D animation service's own files share, and what its tools, tests
// and fuzz target reach directly: the check pass, the bitmap decoder, the
// module state.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include "anim2d/dzn.h"
#include "effects/effects.h"  // the effect record, read like a bitmap's picture
#include "scene3d/q9x.h"

enum {
  MAX_SCENES = 20,   // entries of the scene-name table
  MAX_NESTING = 64,  // sprites inside sprites, deepest chain the check accepts
};

// ---- The check pass (check.cpp) ------------------------------------------------

// raw holds a whole DZN member of size bytes ("DZN!" already checked) inside
// the system region. Checks everything the player will follow and relocates
// the stored offsets into system addresses: the relocation table, every
// record reached from the design lies inside the data on a 4-byte boundary,
// every followed pointer is listed once in the table, counts and layer
// numbers are in range, bitmap data lies inside the data, records that
// prepare or draw write into overlap nothing else, and sprites nest without
// loops, at most MAX_NESTING deep. Fields the player owns at run time are
// cleared. scratch must hold anim2dScratchBytes(size) bytes. Returns true on
// success; otherwise false with the damage described in problem (cap bytes),
// and the copy is left half converted.
bool anim2dRelocate(uint8_t* raw, uint32_t size, uint8_t* scratch, uint32_t scratchBytes, char* problem, size_t cap);
uint32_t anim2dScratchBytes(uint32_t size);

// ---- Bitmaps (bitmap.cpp) -----------------------------------------------------

// Decodes one bitmap record by its kind, in place, and marks it decoded. A
// kind that is not decoded, or data that does not decode, leaves a harmless
// picture (a cleared one, or 1 x 1) that can still become a texture.
void anim2dDecodeBitmap(imaget* bitmap);

// ---- Embedded commands (embedded.cpp) ------------------------------------------

enum { EMBEDDED_NONE = 0, EMBEDDED_VIDEO, EMBEDDED_SCENE, EMBEDDED_EFFECT };
enum { EMBEDDED_NAME_BYTES = 256 };  // longest file, camera or effect name, NUL included

// An embedded command taken apart. kind is EMBEDDED_NONE for a plain name;
// wellFormed is false when a separator is missing, a number holds anything
// but digits, or a name is empty or too long.
struct embeddedt {
  int kind;
  bool wellFormed;
  char file[EMBEDDED_NAME_BYTES];    // video and scene: the member name; effect: the effect name
  char camera[EMBEDDED_NAME_BYTES];  // scene
  int32_t offset;                    // scene: frame offset
  float speed;                       // video and scene: digits / 128
};
void anim2dParseEmbedded(const char* name, embeddedt* out);

// Carries out the embedded command of a sprite placement whose sMovie is
// resolved: makes the shape of the sprite's first placement a media surface.
void anim2dRunEmbedded(designt* design, sprt* placement);

// ---- Look-ups and module state (vantle.cpp) -------------------------------------

shapet* anim2dFindShape(const designt* design, int32_t id);
moviet* anim2dFindMovie(const designt* design, int32_t id);

struct anim2dStatet {
  // Playback (player.cpp).
  float position;
  int32_t lookahead;
  int32_t drawing;
  // Scene files loaded for scene inserts, with a copy of each one's record.
  char* sceneNames[MAX_SCENES];
  scenet sceneRecords[MAX_SCENES];
  int32_t numScenes;
  // The palette of the palette bitmap being decoded: 256 entries of up to
  // four bytes.
  uint8_t palette[1024];
};
extern anim2dStatet anim2d;

// Back to the state of a fresh process: no scenes, interpolation on. For
// tests and the fuzz target, which load many designs in one process.
void anim2dReset(void);

// ---- Playback (player.cpp) ----------------------------------------------------

int anim2dDraw(designt* design, float position);
