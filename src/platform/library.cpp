// Run-time libraries: found beside the executable first, then where the
// system looks.
#include <dlfcn.h>
#include <stdio.h>
#include <string.h>

#include "platform/platform.h"

void* platLoadLibraryBeside(const char* fileName) {
  if (!fileName || !*fileName) return nullptr;
  const char* exe = platExePath();
  const char* slash = strrchr(exe, '/');
  if (slash && !strchr(fileName, '/')) {
    char path[4096];
    int n = snprintf(path, sizeof path, "%.*s/%s", static_cast<int>(slash - exe), exe, fileName);
    if (n > 0 && n < static_cast<int>(sizeof path))
      if (void* library = dlopen(path, RTLD_NOW | RTLD_LOCAL)) return library;
  }
  return dlopen(fileName, RTLD_NOW | RTLD_LOCAL);
}

void* platLibraryFunction(void* library, const char* name) {
  if (!library || !name) return nullptr;
  return dlsym(library, name);
}

void platFreeLibrary(void* library) {
  if (library) dlclose(library);
}
