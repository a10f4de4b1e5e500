/*
 * Prints the tool's version line, then one indented line per engine library banner in this array's
 * order, and always returns 0.
 */
#include <stdio.h>

#include "anim2d/anim2d.h"
#include "commands.h"
#include "core/core.h"
#include "core/video.h"
#include "crash/crash.h"
#include "effects/effects.h"
#include "media/media.h"
#include "menu/menu.h"
#include "pack/pack.h"
#include "render/render.h"
#include "sound/sound.h"

int cmdVersion(int, char**) {
  printf("Quelm demo system v0.98\n");
  // The banners print in exactly this order; a library not in this list does not appear in the
  // output.
  const char* banners[] = {
      memBanner,
      tmemBanner,
      mallocEmuBanner,
      logBanner,
      fileBanner,
      imageBanner,
      dvBanner,
      videoBanner,
      openGLBanner,
      anim2dBanner,
      crashBanner,
      vorbisBanner,
      soundBanner,
      effectsBanner,
      menuBanner,
  };
  for (const char* b : banners) printf("  %s\n", b);
  return 0;
}
