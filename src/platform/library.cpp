// Run-time libraries: the effects plug-in and any other library the engine
// loads by name, found beside the executable before anywhere else.
#include <dlfcn.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include "platform/platform.h"

static char libraryError[512];

static void platLibraryNoteError(const char* fallback) {
  const char* why = dlerror();
  snprintf(libraryError, sizeof libraryError, "%s", why ? why : fallback);
}

// The executable's folder and the name, or false when the two do not fit.
static bool platLibraryBesideExe(const char* fileName, char* path, size_t size) {
  const char* exe = platExePath();
  const char* slash = strrchr(exe, '/');
  if (!slash) return false;
  int n = snprintf(path, size, "%.*s/%s", int(slash - exe), exe, fileName);
  return n > 0 && size_t(n) < size;
}

void* platLibraryOpen(const char* fileName) {
  if (!fileName || !*fileName) {
    snprintf(libraryError, sizeof libraryError, "no library name");
    return nullptr;
  }
  // RTLD_LOCAL keeps a library's own symbols to itself; RTLD_NOW reports a
  // missing dependency here rather than as a crash at its first use.
  const int mode = RTLD_NOW | RTLD_LOCAL;
  if (strchr(fileName, '/')) {
    void* library = dlopen(fileName, mode);
    if (!library) platLibraryNoteError("cannot load the library");
    return library;
  }
  // A library that lies beside the executable is the one meant, even when
  // it fails to load: its own reason is the useful one.
  char path[4096];
  if (platLibraryBesideExe(fileName, path, sizeof path) && access(path, F_OK) == 0) {
    void* library = dlopen(path, mode);
    if (!library) platLibraryNoteError("cannot load the library");
    return library;
  }
  void* library = dlopen(fileName, mode);
  if (!library) platLibraryNoteError("cannot load the library");
  return library;
}

void* platLibrarySymbol(void* library, const char* name) {
  if (!library || !name) return nullptr;
  dlerror();
  void* symbol = dlsym(library, name);
  if (!symbol) platLibraryNoteError("no such export");
  return symbol;
}

bool platLibraryClose(void* library) {
  if (!library) return false;
  if (dlclose(library) == 0) return true;
  platLibraryNoteError("cannot unload the library");
  return false;
}

const char* platLibraryError(void) { return libraryError; }
