// Draws part 1's star field as the demo does after the cut, from the
// generated members, and saves the frame as a PNG picture to look at:
// "s1_camera.q9x" sets the camera, then the first node of "s1_star.q9x" is
// drawn at each of the 500 stars, which fly along +y at 2000 units a second
// and start again at -100 once past 1000. The backdrop is the deep blue that
// the part's 2D animation lays behind the stars.
//   starfield_shot CONTENT_DIR OUT.png SECONDS_AFTER_THE_CUT
#include <GL/gl.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "artdirection.h"
#include "pack/pack.h"
#include "render/render_scenes.h"
#include "served_members.h"

namespace {

const int STARS = 500;
const float STAR_SPEED = 2000, STAR_WRAP = 1000, STAR_RESTART = -100;
const float CUT = 10.4f, FRAME = 1.0f / 30;

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    fprintf(stderr, "usage: starfield_shot CONTENT_DIR OUT.png SECONDS_AFTER_THE_CUT\n");
    return 2;
  }
  const std::string dir = argv[1];
  const float after = strtof(argv[3], nullptr);
  std::vector<std::pair<std::string, std::vector<uint8_t>>> members;
  for (const char* name : {"s1_camera.q9x", "s1_star.q9x", "star.tga"}) {
    members.push_back({name, readFileBytes(dir + "/" + name)});
    if (members.back().second.empty()) return fprintf(stderr, "starfield_shot: cannot read %s/%s\n", dir.c_str(), name), 1;
  }
  const renderer_Interface* r = rt::openDisplay();
  if (!r) return fprintf(stderr, "starfield_shot: no display (run under xvfb-run)\n"), 1;
  interfaces.tmem = getTmemInterface();
  interfaces.tmem->init(16 << 20);
  interfaces.loader = getLoaderInterface();
  serveMembers(members);

  scenet* camera = interfaces.loader->loadScene("s1_camera.q9x");
  interfaces.loader->prepareScene(camera);
  static char cameraName[] = "Camera01";
  char* name = static_cast<char*>(interfaces.mem->malloc(sizeof cameraName));
  memcpy(name, cameraName, sizeof cameraName);
  camera->camera = name;
  scenet* star = interfaces.loader->loadScene("s1_star.q9x");
  interfaces.loader->prepareScene(star);
  nodet* starNode = star->contents.get()->nodes.get()[0].get();

  float field[STARS][3];
  seedRandom(1);
  for (auto& s : field) {
    float r1 = float(nextRandom()), r2 = float(nextRandom()), r3 = float(nextRandom());
    s[0] = 250 - r1 / 32768 * 500;
    s[1] = 500 - r2 / 32768 * 1000;
    s[2] = 250 - r3 / 32768 * 500;
  }
  // The frames before the one shown move the stars; the camera's clock
  // starts at its first draw, at the cut.
  float time = CUT + FRAME;
  interfaces.time = time;
  interfaces.loader->drawScene(camera);
  for (; time + FRAME <= CUT + after; time += FRAME)
    for (auto& s : field) {
      s[1] += FRAME * STAR_SPEED;
      if (s[1] > STAR_WRAP) s[1] = STAR_RESTART;
    }

  glClearColor(art::red(art::DEEP_BLUE), art::green(art::DEEP_BLUE), art::blue(art::DEEP_BLUE), 1);
  glClear(GL_COLOR_BUFFER_BIT);
  r->clearDepthBuffer();
  interfaces.time = time;
  interfaces.loader->drawScene(camera);
  for (auto& s : field) {
    interfaces.engine->identityMatrix(starNode->matrix);
    starNode->matrix[12] = s[0];
    starNode->matrix[13] = s[1];
    starNode->matrix[14] = s[2];
    r->drawObject(starNode, star);
  }
  glFinish();
  std::vector<uint8_t> px(800 * 600 * 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, 800, 600, GL_BGRA, GL_UNSIGNED_BYTE, px.data());
  if (!rt::savePng(argv[2], px, 800, 600)) return fprintf(stderr, "starfield_shot: cannot write %s\n", argv[2]), 1;
  printf("%s: %.2f s after the cut\n", argv[2], double(time - CUT));
  return 0;
}
