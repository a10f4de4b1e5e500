#include <stdio.h>

#include "commands.h"
#include "core/core.h"
#include "media/media.h"
#include "pack/pack.h"

int cmdVersion(int, char**) {
  printf("Quelm demo system v0.98\n");
  const char* banners[] = {
      memBanner,
      tmemBanner,
      mallocEmuBanner,
      logBanner,
      fileBanner,
      imageBanner,
      dvBanner,
  };
  for (const char* b : banners) printf("  %s\n", b);
  return 0;
}
