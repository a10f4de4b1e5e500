// Draws one moment of a part of the demo from the generated members, with
// every layer the part draws (3D scenes under and between the 2D
// animations, the star field of part 1), and saves the frame as a PNG
// picture to look at:
//   part_shot CONTENT_DIR PART SECONDS OUT.png
// PART is loading, opening, 1, 2, 3, 4 or 5; SECONDS is the part's clock
// (for the loading screen, seconds since it began). Every frame from the
// part's start is drawn at 25 frames a second up to the moment, as the
// demo's play loop would, so clips, scenes and animations are where they
// would be; parts 2 and 3 switch the 2D interpolation off as the demo does.
#include <GL/gl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "anim2d/anim2d.h"
#include "content2d_support.h"
#include "render/render_scenes.h"

namespace {

const int STARS = 500;
const float STAR_SPEED = 2000, STAR_WRAP = 1000, STAR_RESTART = -100;
const float CUT = 10.4f, STEP = 1.0f / 25;

scenet* partShotScene(const char* member, float speed) {
  scenet* scene = interfaces.loader->loadScene(member);
  interfaces.loader->prepareScene(scene);
  static const char name[] = "Camera01";
  char* text = static_cast<char*>(interfaces.mem->malloc(sizeof name));
  memcpy(text, name, sizeof name);
  scene->camera = text;
  scene->speed = speed;
  return scene;
}

designt* partShotDesign(const char* member) {
  designt* d = interfaces.anim2d->load(member);
  interfaces.anim2d->prepare(d);
  return d;
}

// Part 1 after the cut: the backdrop, the star camera, 500 rising stars.
struct partShotStarst {
  scenet* camera = nullptr;
  scenet* star = nullptr;
  designt* backdrop = nullptr;
  float field[STARS][3];
  float previous = 0;

  void load() {
    backdrop = partShotDesign("stars.dzn");
    camera = partShotScene("s1_camera.q9x", 1);
    star = partShotScene("s1_star.q9x", 1);
    seedRandom(1);
    for (auto& s : field) {
      const float r1 = float(nextRandom()), r2 = float(nextRandom()), r3 = float(nextRandom());
      s[0] = 250 - r1 / 32768 * 500, s[1] = 500 - r2 / 32768 * 1000, s[2] = 250 - r3 / 32768 * 500;
    }
  }
  void draw(float time) {
    interfaces.anim2d->draw(backdrop, time * 25);
    interfaces.loader->drawScene(camera);
    nodet* node = star->contents.get()->nodes.get()[0].get();
    for (auto& s : field) {
      interfaces.engine->identityMatrix(node->matrix);
      node->matrix[12] = s[0], node->matrix[13] = s[1], node->matrix[14] = s[2];
      s[1] += (time - previous) * STAR_SPEED;
      if (s[1] > STAR_WRAP) s[1] = STAR_RESTART;
      interfaces.renderer->drawObject(node, star);
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    fprintf(stderr, "usage: part_shot CONTENT_DIR loading|opening|1|2|3|4|5 SECONDS OUT.png\n");
    return 2;
  }
  const std::string part = argv[2];
  const float seconds = strtof(argv[3], nullptr);
  content2d::startServices(argv[1]);
  if (!content2d::openDisplay()) return fprintf(stderr, "part_shot: no display (run under xvfb-run)\n"), 1;
  const renderer_Interface* r = interfaces.renderer;

  std::vector<designt*> d;
  std::vector<scenet*> sc;
  partShotStarst stars;
  if (part == "loading") d = {partShotDesign("load.dzn")};
  else if (part == "opening") d = {partShotDesign("license.dzn")};
  else if (part == "1") {
    d = {partShotDesign("intro.dzn")};
    sc = {partShotScene("s1_dna.q9x", 1)};
    stars.load();
  } else if (part == "2") {
    sc = {partShotScene("s3_snow.q9x", 1)};
    d = {partShotDesign("snowboard.dzn"), partShotDesign("sun.dzn")};
  } else if (part == "3") {
    sc = {partShotScene("vrek.q9x", 1)};
    d = {partShotDesign("papa.dzn")};
  } else if (part == "4") {
    sc = {partShotScene("s4_torus.q9x", 1.5f)};
    d = {partShotDesign("matrix.dzn"), partShotDesign("matrixbg.dzn")};
  } else if (part == "5") {
    d = {partShotDesign("end.dzn")};
  } else {
    return fprintf(stderr, "part_shot: no part %s\n", argv[2]), 2;
  }
  anim2dInterpolation = part == "2" || part == "3" ? 0 : 1;

  for (float t = 0;; t = t + STEP < seconds ? t + STEP : seconds) {
    interfaces.time = t;
    r->clearColorBuffer();
    r->clearDepthBuffer();
    if (part == "loading") {
      interfaces.anim2d->draw(d[0], t / 0.7f * 20);
    } else if (part == "opening") {
      if (t > 0) interfaces.anim2d->draw(d[0], t * 25);
    } else if (part == "1") {
      if (t > CUT) stars.draw(t);
      if (t > 0) {
        if (t < CUT) interfaces.loader->drawScene(sc[0]);
        interfaces.anim2d->draw(d[0], t * 25);
      }
      stars.previous = t;
    } else if (part == "2") {
      interfaces.anim2d->draw(d[1], t * 25);
      interfaces.loader->drawScene(sc[0]);
      interfaces.anim2d->draw(d[0], t * 25);
    } else if (part == "3") {
      interfaces.loader->drawScene(sc[0]);
      interfaces.anim2d->draw(d[0], t * 25);
    } else if (part == "4") {
      interfaces.anim2d->draw(d[1], t * 25);
      interfaces.loader->drawScene(sc[0]);
      interfaces.anim2d->draw(d[0], t * 25);
    } else {
      interfaces.anim2d->draw(d[0], t * 25);
    }
    if (t == seconds) break;
    interfaces.video->update();
  }
  glFinish();
  std::vector<uint8_t> px(800 * 600 * 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, 800, 600, GL_BGRA, GL_UNSIGNED_BYTE, px.data());
  if (!rt::savePng(argv[4], px, 800, 600)) return fprintf(stderr, "part_shot: cannot write %s\n", argv[4]), 1;
  printf("%s: part %s at %.2f s\n", argv[4], argv[2], double(seconds));
  return 0;
}
