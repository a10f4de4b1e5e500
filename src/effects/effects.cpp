// The effects manager: loads the effects plug-in library, keeps the list of
// effects it hands back and finds effects in it by name.
#include "effects/effects.h"

#include <stdio.h>
#include <string.h>

#include "core/errors.h"
#include "platform/platform.h"

const char effectsBanner[] = "effects manager library v0.2";

static const char effectsDefaultLibrary[] = "effects.so";

struct effectsStatet {
  void* library;            // the loaded plug-in; null when loading failed
  effectt** list;           // filled in by the plug-in's queryEffects; null until then
  const char* libraryName;  // what open loads; null means effectsDefaultLibrary
  char problem[640];        // why there are no effects, for tools
};

static effectsStatet effects;

void effectsSetLibraryName(const char* fileName) { effects.libraryName = fileName; }

const char* effectsProblem(void) { return effects.problem; }

effectt* const* effectsListed(void) { return effects.list; }

static const char* effectsLibraryName(void) {
  return effects.libraryName ? effects.libraryName : effectsDefaultLibrary;
}

// Walks the list the way find will, before anyone relies on it: a null entry
// or a record without setup would crash the program at its first use, and a
// list without its end marker would send every lookup past its end. Returns
// false with the reason in `why`.
static bool effectsCheckList(effectt** list, char* why, size_t size) {
  for (int i = 0; i < MAX_EFFECTS; i++) {
    const effectt* e = list[i];
    if (!e) {
      snprintf(why, size, "entry %d of its effect list is a null pointer, not a record with a null name", i);
      return false;
    }
    if (!e->name) return true;
    if (!e->setup) {
      snprintf(why, size, "effect \"%.200s\" has no setup function", e->name);
      return false;
    }
  }
  snprintf(why, size, "its effect list has no end (a record with a null name) within %d records", MAX_EFFECTS);
  return false;
}

static void effectsOpen(void) {
  if (effects.library) return;  // opened already: the list stays as it is
  effects.list = nullptr;
  effects.problem[0] = 0;
  const char* name = effectsLibraryName();

  // 1, 2. No library or no export: the system simply has no effects.
  effects.library = platLibraryOpen(name);
  if (!effects.library) {
    snprintf(effects.problem, sizeof effects.problem, "%s: %s", name, platLibraryError());
    return;
  }
  queryEffectsFunc query = reinterpret_cast<queryEffectsFunc>(platLibrarySymbol(effects.library, "queryEffects"));
  if (!query) {
    snprintf(effects.problem, sizeof effects.problem, "%s: no export named queryEffects", name);
    return;
  }

  // 3. The plug-in stores the address of its list and keeps the interfaces.
  effectt** list = nullptr;
  query(&list, &interfaces);
  if (!list) {
    snprintf(effects.problem, sizeof effects.problem, "%s: queryEffects handed back no effect list", name);
    return;
  }
  char why[400];
  if (!effectsCheckList(list, why, sizeof why)) {
    snprintf(effects.problem, sizeof effects.problem, "%s: %s", name, why);
    unexpectedError("effects plug-in %s refused: %s\n", name, why);
    return;
  }
  effects.list = list;
}

static void effectsClose(void) {
  if (effects.library) platLibraryClose(effects.library);
  effects.library = nullptr;
  effects.list = nullptr;
}

// Case-sensitive, whole names; the first of several equal names wins.
static effectt* effectsFind(const char* name) {
  if (effects.list && name) {
    for (effectt** e = effects.list; (*e)->name; e++)
      if (strcmp((*e)->name, name) == 0) return *e;
  }
  unexpectedError("effect \"%s\" not found!", name);
  return nullptr;
}

static const effects_Interface effectsTable = {
    .open = effectsOpen,
    .close = effectsClose,
    .find = effectsFind,
};

const effects_Interface* getEffectsInterface(void) { return &effectsTable; }
