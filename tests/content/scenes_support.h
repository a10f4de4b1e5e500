// What the 3D content tests share: where the build wrote the members, which
// scenes there are and how the demo plays them, and serving the members to
// the engine's own file service.
#pragma once
#include <dirent.h>

#include <algorithm>
#include <string>
#include <vector>

#include "served_members.h"
#include "test_support.h"

namespace content3d {

inline std::string contentDir() {
  const char* build = getenv("QUELM_BUILD_DIR");
  return std::string(build ? build : QUELM_BUILD_DIR) + "/content";
}

// A scene member and how the demo draws it: its speed factor and how long
// its part shows it (seconds of the scene's own clock).
struct sceneUse {
  const char* member;
  float speed;
  float shownSeconds;
};
// The demo's six scene files, and the logo made for the 2D animations.
inline const std::vector<sceneUse>& scenes() {
  static const std::vector<sceneUse> list = {
      {"s1_dna.q9x", 1.0f, 10.4f},  {"s1_camera.q9x", 1.0f, 19.84f}, {"s1_star.q9x", 1.0f, 0},
      {"s3_snow.q9x", 1.0f, 30.72f}, {"vrek.q9x", 1.0f, 23.04f},      {"s4_torus.q9x", 1.5f, 30.72f},
      {"logo3d.q9x", 1.0f, 7.68f},
  };
  return list;
}

// Every file in the content folder whose name ends in one of the endings.
inline std::vector<std::string> membersEndingIn(const std::vector<std::string>& endings) {
  std::vector<std::string> names;
  if (DIR* d = opendir(contentDir().c_str())) {
    while (dirent* e = readdir(d)) {
      std::string n = e->d_name;
      for (const std::string& end : endings)
        if (n.size() > end.size() && n.compare(n.size() - end.size(), end.size(), end) == 0) names.push_back(n);
    }
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Serves every scene, picture and clip of the content folder as pack members.
inline void serveContent() {
  std::vector<std::pair<std::string, std::vector<uint8_t>>> members;
  for (const std::string& n : membersEndingIn({".q9x", ".jpg", ".tga", ".dv"}))
    members.push_back({n, readFileBytes(contentDir() + "/" + n)});
  serveMembers(members);
}

}  // namespace content3d
