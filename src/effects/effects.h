// The effects manager and the effect record: named picture sources that an
// optional plug-in library supplies, placed in 2D animations like bitmaps.
//
// Call order: systemInit calls `open` once, as its last service step; it
// loads "effects.so" (looked for beside the executable first), calls the
// library's export `queryEffects` and keeps the effect list that it hands
// back. The 2D animation loader then calls `find` for every item that names
// an effect and calls the record's `setup` once per animation load; the
// player draws the record's `texture` where a bitmap would go, reading
// `width`, `height` and `texture` at every draw. Nothing in the system calls
// `close`: the library stays loaded until the process ends.
//
// Without the library, or without its export, the system runs normally and
// has no effects; nothing is shown then. A name that is not listed shows
// "effect \"NAME\" not found!" and finds nothing. A library whose list the
// manager cannot walk safely (a null entry, a record without `setup`, no end
// marker within MAX_EFFECTS records) is refused in words, once, at `open`.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include "core/interfaces.h"

// One effect, owned by the plug-in. The program reads these five fields only;
// a plug-in may keep fields of its own behind them. The list a plug-in hands
// back is an array of record pointers whose end is a record with a null name.
struct effectt {
  const char* name;     // the effect's name; null marks the end of the list
  void (*setup)(void);  // called once each time an animation using it loads
  // After setup: the picture the renderer draws, read like imaget's fields.
  // The texture handle may change from frame to frame as the plug-in keeps
  // the picture current; read it at every draw.
  int32_t width;     // picture width in pixels
  int32_t height;    // picture height in pixels
  uint32_t texture;  // renderer texture handle, 0 until setup has made one
};

// Plug-in records hold native pointers, so the three picture fields follow
// the two pointers; their order and width are the plug-in contract.
static_assert(offsetof(effectt, name) == 0, "name comes first");
static_assert(offsetof(effectt, setup) == sizeof(void*), "setup follows name");
static_assert(offsetof(effectt, width) == 2 * sizeof(void*), "width follows setup");
static_assert(offsetof(effectt, height) == offsetof(effectt, width) + 4, "height follows width");
static_assert(offsetof(effectt, texture) == offsetof(effectt, height) + 4, "texture follows height");
static_assert(sizeof(effectt::width) == 4 && sizeof(effectt::height) == 4 && sizeof(effectt::texture) == 4,
              "width, height and texture are 32 bits wide, as in imaget");

// The plug-in's export: stores the address of its effect list in *list and
// keeps the interfaces record, which stays valid for the whole run.
typedef void (*queryEffectsFunc)(effectt*** list, interfacest* interfaces);

enum { MAX_EFFECTS = 256 };  // records a list may hold before its end marker

const effects_Interface* getEffectsInterface(void);
extern const char effectsBanner[];

// The library `open` loads: "effects.so" unless a test or a tool names
// another (a plain name is looked for beside the executable first, a name
// with a '/' is a path). Null restores "effects.so". Takes effect at the
// next `open`.
void effectsSetLibraryName(const char* fileName);
// Why the last `open` has no effects, in words (the library could not be
// loaded, it has no `queryEffects`, its list was refused); "" when it has a
// list. For tools: `open` itself shows nothing for a missing library.
const char* effectsProblem(void);
// The list the open library handed back, once checked; null when there is
// none. For tools that show what a plug-in offers.
effectt* const* effectsListed(void);
