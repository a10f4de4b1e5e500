// Draws one frame through the display window and the OpenGL renderer - a
// textured, lit, turning cube, a blended sprite and an additive quad - and
// saves it as a PNG picture for a person to look at.
//   render_shot [out.png]
#include <stdio.h>

#include <vector>

#include "render_scenes.h"

using namespace rt;

int main(int argc, char** argv) {
  const char* out = argc > 1 ? argv[1] : "render_screenshot.png";
  const renderer_Interface* r = openDisplay();
  if (!r) {
    fprintf(stderr, "render_shot: no display with OpenGL\n");
    return 1;
  }
  interfaces.video->setTitle("_vREEEK");

  meshScene box = cube(0.6f, 0.45f);
  imaget* tex = checker();
  r->createTexture(tex, 1);
  box.layer->texHandle = tex->texture;
  box.material->numLayers = 1;

  camerat* cam = alloc<camerat>();
  cam->eye[0] = 1.5f;
  cam->eye[1] = -6;
  cam->eye[2] = 1.5f;
  cam->fov = static_cast<float>(50.0 / 43.60936687437331);

  lightt* lights[3];
  const float places[3][3] = {{4, -6, 5}, {-5, -4, 2}, {0, -8, -1}};
  for (int i = 0; i < 3; i++) {
    lights[i] = alloc<lightt>();
    for (int k = 0; k < 3; k++) lights[i]->position[k] = places[i][k];
  }

  imaget* sprite = glow(255, 240, 200, false);
  imaget* ring = glow(255, 255, 255, true);
  r->createTexture(sprite, 0);
  r->createTexture(ring, 0);

  // One frame, in the order the demo draws: clears, the scene, then 2D.
  r->clearColorBuffer();
  r->clearDepthBuffer();
  r->setCamera(cam);
  for (int i = 0; i < 3; i++) r->setLight(lights[i], i);
  r->drawObject(box.node, box.scene);
  r->setLight(nullptr, -1);
  r->drawSprite(30, 30, 180, 180, 0.9f, sprite, 1);
  quadt q = {};
  const float cx = 650, cy = 470, rad = 110, turn = 0.4f;
  for (int k = 0; k < 4; k++) {
    float a = turn + float(M_PI) / 2 * k + float(M_PI) / 4;
    q.corners[k][0] = cx + rad * cosf(a);
    q.corners[k][1] = cy + rad * sinf(a);
    q.uv[k][0] = (k == 1 || k == 2) ? 1.0f : 0.0f;
    q.uv[k][1] = (k >= 2) ? 1.0f : 0.0f;
  }
  q.texture = ring->texture;
  q.colour[0] = 1;
  q.colour[1] = 0.55f;
  q.colour[2] = 0.2f;
  q.colour[3] = 0.9f;
  r->drawQuad(&q);

  std::vector<uint8_t> frame(800 * 600 * 4);
  r->readPixels(0, 0, 800, 600, frame.data());
  interfaces.video->update();

  // Something of each must be on the picture: the cube in the middle, the
  // glow at the top left, the ring at the bottom right.
  auto lit = [&](int x, int y) {
    const uint8_t* p = &frame[(size_t(599 - y) * 800 + x) * 4];
    return p[0] + p[1] + p[2] > 60;
  };
  bool ok = lit(400, 300) && lit(120, 120) && !lit(400, 20);
  bool ringSeen = false;
  for (int x = 540; x < 760 && !ringSeen; x++) ringSeen = lit(x, 470);
  ok = ok && ringSeen;
  if (!savePng(out, frame, 800, 600)) {
    fprintf(stderr, "render_shot: cannot write %s\n", out);
    return 1;
  }
  printf("%s\n", out);
  interfaces.video->close();
  return ok ? 0 : 2;
}
