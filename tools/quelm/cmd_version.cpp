#include <stdio.h>
#include <string.h>

#include "cli.h"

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

// The tool's own version; the engine's libraries carry their banners.
static const char QUELM_TOOL_VERSION[] = "quelm tool 1.0";

int cmdVersion(int argc, char** argv) {
  if (argc >= 2 && (!strcmp(argv[1], "--help") || !strcmp(argv[1], "-h"))) {
    printf("usage: quelm version (or quelm --version)\n\nprints the tool's version and the banner of every engine library\n");
    return 0;
  }
  if (argc >= 2) return cliUsageError("version", "takes nothing: %s", argv[1]);
  printf("%s, on the Quelm demo system v0.98\n", QUELM_TOOL_VERSION);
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
      direct3DBanner,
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
