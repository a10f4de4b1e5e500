// What the 2D animation tests and the part pictures share: the generated
// animations and how the demo plays them, and the engine's services started
// with the demo's heap sizes over the members of the content folder.
#pragma once
#include <dirent.h>

#include <algorithm>
#include <string>
#include <vector>

#include "anim2d/anim2d.h"
#include "core/core.h"
#include "core/video.h"
#include "effects/effects.h"
#include "media/dv.h"
#include "media/media.h"
#include "scene3d/q9x.h"
#include "scene3d/scene3d.h"
#include "served_members.h"
#include "test_support.h"

namespace content2d {

inline std::string contentDir() {
  const char* build = getenv("QUELM_BUILD_DIR");
  return std::string(build ? build : QUELM_BUILD_DIR) + "/content";
}

// An animation member and how the demo plays it.
struct animationUse {
  const char* member;
  int leadingFrames;  // frames of the timeline for the part it leads; 0 when it leads none
  bool stepped;       // drawn with the 2D interpolation off (parts 2 and 3)
  float framesPerSecond;
  float shownFrom, shownTo;  // frames of its clock during which the demo draws it
};
inline const std::vector<animationUse>& animations() {
  static const std::vector<animationUse> list = {
      {"load.dzn", 0, false, 20 / 0.7f, 0, 200},
      {"license.dzn", 372, false, 25, 0, 372},
      {"intro.dzn", 756, false, 25, 0, 756},
      {"stars.dzn", 0, false, 25, 260, 756},
      {"sun.dzn", 0, true, 25, 0, 768},
      {"snowboard.dzn", 768, true, 25, 0, 768},
      {"papa.dzn", 576, true, 25, 0, 576},
      {"matrixbg.dzn", 0, false, 25, 0, 768},
      {"matrix.dzn", 768, false, 25, 0, 768},
      {"end.dzn", 576, false, 25, 0, 576},
  };
  return list;
}

// The demo's static and temporary heap sizes.
const int32_t STATIC_HEAP = 20000000, TEMP_HEAP = 60000000;

// Every file in the content folder, served as pack members.
inline void serveContentFolder(const std::string& dir) {
  std::vector<std::pair<std::string, std::vector<uint8_t>>> members;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      const std::string n = e->d_name;
      if (n.find('.') == std::string::npos || n[0] == '.') continue;
      std::vector<uint8_t> bytes = readFileBytes(dir + "/" + n);
      if (!bytes.empty()) members.push_back({n, bytes});
    }
    closedir(d);
  }
  std::sort(members.begin(), members.end());
  serveMembers(members);
}

// The services a part loads with, the demo's heaps, the members of the
// folder, the effects plug-in beside the program.
inline void startServices(const std::string& dir) {
  interfaces.log = getLogInterface();
  interfaces.mem = getMemInterface();
  interfaces.mem->init(STATIC_HEAP);
  interfaces.tmem = getTmemInterface();
  interfaces.tmem->init(TEMP_HEAP);
  interfaces.engine = getEngineInterface();
  interfaces.image = getImageInterface();
  interfaces.video = getVideoInterface();
  interfaces.dv = getDvInterface();
  interfaces.loader = getLoaderInterface();
  interfaces.anim2d = getAnim2dInterface();
  interfaces.effects = getEffectsInterface();
  serveContentFolder(dir);
  interfaces.effects->open();
}

// A windowed 800 x 600 OpenGL display; false without one.
inline bool openDisplay() {
  if (interfaces.video->createWindow() != 0) return false;
  if (interfaces.video->open(800, 600, 32, 0, RENDERER_OPENGL) != 0) return false;
  for (int i = 0; i < 20; i++) interfaces.video->update();
  return true;
}

}  // namespace content2d
