// Start-up and shutdown: fills interfaces from every library's table and
// opens and closes the services in their fixed order.
#include "anim2d/anim2d.h"
#include "core/core.h"
#include "core/errors.h"
#include "core/video.h"
#include "crash/crash.h"
#include "effects/effects.h"
#include "media/media.h"
#include "pack/pack.h"
#include "scene3d/scene3d.h"
#include "sound/sound.h"

interfacest* systemInit(const systemConfigt* config) {
  // 1. The crash reporter: its symbols, the filter that catches every
  // unhandled fault, then the main thread by name.
  initDebugInfo();
  installCrashFilter();
  registerThread("Main thread");

  // 2. Every table; the renderer stays null until the display opens.
  interfaces.mem = getMemInterface();
  interfaces.file = getFileInterface();
  interfaces.image = getImageInterface();
  interfaces.dv = getDvInterface();
  interfaces.video = getVideoInterface();
  interfaces.mallocEmu = getMallocEmuInterface();
  interfaces.anim2d = getAnim2dInterface();
  interfaces.log = getLogInterface();
  interfaces.sound = getSoundInterface();
  interfaces.vorbis = getVorbisInterface();
  interfaces.engine = getEngineInterface();
  interfaces.tmem = getTmemInterface();
  interfaces.loader = getLoaderInterface();
  interfaces.effects = getEffectsInterface();
  interfaces.renderer = nullptr;
  interfaces.time = 0;
  setFatalShutdown(systemShutdown);

  // 3 - 6. Log, static heap, temporary heap, malloc emulation.
  interfaces.log->open("demosystem.log");
  interfaces.mem->init(config->staticHeapBytes);
  interfaces.tmem->init(config->tempHeapBytes);
  interfaces.mallocEmu->init(16777216);

  // 7. The data pack: the executable's own, unless a tool or test chose one.
  interfaces.file->init(config->fileParam);

  // 8. The window, created hidden; the demo opens the display later.
  interfaces.video->createWindow();

  // 9. The audio library.
  interfaces.sound->init();

  // 10. The effects plug-in, if there is one beside the program.
  interfaces.effects->open();
  return &interfaces;
}

void systemShutdown(void) {
  // 1. The audio library.
  interfaces.sound->terminate();
  // 2. The renderer and the display mode.
  interfaces.video->close();
  // 3, 4. The malloc emulation, then the static heap with its usage line.
  interfaces.mallocEmu->close();
  interfaces.mem->close();
  // 5. The crash filter, then the main thread's registration.
  removeCrashFilter();
  unregisterThread();
}
