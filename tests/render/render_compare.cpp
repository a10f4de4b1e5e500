// Draws the same renderer-level frames through one renderer code and saves
// each as OUTDIR/NAME.png and as OUTDIR/NAME.bgra (800 x 600 x 4 bytes, as
// readPixels gives them), so that the two back ends can be compared.
//   render_compare CODE OUTDIR [NAME...]
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "compare_scene.h"
#include "core/core.h"
#include "media/media.h"
#include "render_scenes.h"
#include "scene3d/scene3d.h"
#include "served_members.h"

using namespace rt;

namespace {

const renderer_Interface* r;

struct texturest {
  imaget* checker;
  imaget* glow;
  imaget* ring;
  imaget* white;
  imaget* glass;  // half-transparent stripes
  imaget* sky;    // evening gradient, dark at the top
};
texturest tex;

void compareTextures() {
  tex.checker = checker();
  r->createTexture(tex.checker, 1);
  tex.glow = glow(255, 240, 200, false);
  r->createTexture(tex.glow, 0);
  tex.ring = glow(255, 255, 255, true);
  r->createTexture(tex.ring, 0);
  tex.white = image(4, 4, nullptr, rgba(255, 255, 255));
  r->createTexture(tex.white, 0);
  std::vector<uint32_t> px(64 * 64);
  for (int y = 0; y < 64; y++)
    for (int x = 0; x < 64; x++) px[y * 64 + x] = (x / 8) % 2 ? rgba(60, 220, 255, 160) : rgba(255, 60, 120, 90);
  tex.glass = image(64, 64, px.data());
  r->createTexture(tex.glass, 1);
  std::vector<uint32_t> sky(64 * 64);
  for (int y = 0; y < 64; y++)
    for (int x = 0; x < 64; x++) {
      const float f = float(y) / 63;
      sky[y * 64 + x] = rgba(uint8_t(30 + 210 * f), uint8_t(20 + 110 * f * f), uint8_t(70 + 40 * (1 - f)));
    }
  tex.sky = image(64, 64, sky.data());
  r->createTexture(tex.sky, 0);
}

camerat* compareCamera() {
  camerat* cam = alloc<camerat>();
  cam->eye[0] = 1.5f;
  cam->eye[1] = -6;
  cam->eye[2] = 1.5f;
  cam->fov = static_cast<float>(50.0 / 43.60936687437331);
  return cam;
}

void frameStart() {
  r->clearColorBuffer();
  r->clearDepthBuffer();
}

// Textured with that image and prepared for drawing, as a scene's meshes
// are after loading.
void textured(meshScene& s, imaget* im) {
  s.layer->texHandle = im->texture;
  s.material->numLayers = 1;
  r->prepareObject(s.node);
}

// ---- The frames ------------------------------------------------------------

// An unlit cube with a mipmapped checker texture inside 0 .. 1.
void drawTexturedCube() {
  frameStart();
  r->setCamera(compareCamera());
  meshScene box = cube(0.6f, 0.45f);
  textured(box, tex.checker);
  r->drawObject(box.node, box.scene);
  r->setLight(nullptr, -1);
}

// A square whose texture coordinates run from -1 to 2: repeated in OpenGL,
// clamped to the edge texels in Direct3D.
void drawRepeating() {
  frameStart();
  r->setCamera(camera(10));
  meshScene s = square(9);
  float* uv = s.mesh->uvs.get();
  for (int i = 0; i < 8; i++) uv[i] = uv[i] * 3 - 1;
  textured(s, tex.checker);
  r->drawObject(s.node, s.scene);
}

// The cube lit by three lights: placement and colour differ.
void drawLitCube() {
  frameStart();
  r->setCamera(compareCamera());
  const float places[3][3] = {{4, -6, 5}, {-5, -4, 2}, {0, -8, -1}};
  for (int i = 0; i < 3; i++) {
    lightt* l = alloc<lightt>();
    for (int k = 0; k < 3; k++) l->position[k] = places[i][k];
    r->setLight(l, i);
  }
  meshScene box = cube(0.6f, 0.45f);
  textured(box, tex.checker);
  r->drawObject(box.node, box.scene);
  r->setLight(nullptr, -1);
}

quadt quadAt(float x, float y, float w, float h, uint32_t texture, float red, float green, float blue, float alpha) {
  quadt q = {};
  const float corners[4][2] = {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}};
  const float uvs[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  for (int k = 0; k < 4; k++) {
    q.corners[k][0] = corners[k][0];
    q.corners[k][1] = corners[k][1];
    q.uv[k][0] = uvs[k][0];
    q.uv[k][1] = uvs[k][1];
  }
  q.texture = texture;
  q.colour[0] = red;
  q.colour[1] = green;
  q.colour[2] = blue;
  q.colour[3] = alpha;
  return q;
}

// Quads in virtual screen units: 800 x 600 in OpenGL, 640 x 480 in
// Direct3D, and only OpenGL tints them with their colour.
void drawQuads() {
  frameStart();
  quadt q[] = {
      quadAt(0, 0, 320, 240, tex.checker->texture, 1, 1, 1, -1),     // opaque, untinted
      quadAt(330, 20, 280, 200, tex.white->texture, 1, 0.3f, 0.1f, -1),  // opaque, tinted orange
      quadAt(40, 260, 260, 260, tex.glow->texture, 1, 1, 1, 1),       // premultiplied
      quadAt(200, 300, 300, 220, tex.ring->texture, 0.3f, 0.6f, 1, 0.8f),  // additive, tinted
  };
  for (quadt& one : q) r->drawQuad(&one);
}

// A frame of a 2D animation as the player draws one, in quads on the 800 x
// 600 stage: a backdrop (premultiplied), a picture sliding in, a glow
// fading (additive) and a tinted bar. Direct3D puts the stage on its 640 x
// 480 screen and draws the bar untinted.
void drawAnimation() {
  frameStart();
  const float t = 0.6f;  // of the way through the movement
  quadt q[] = {
      quadAt(0, 0, 800, 600, tex.sky->texture, 0.8f, 0.85f, 1, 1),
      quadAt(430, 250, 320, 320, tex.glow->texture, 1, 0.7f, 0.4f, 0.9f * t),
      quadAt(-300 + 500 * t, 140, 300, 240, tex.checker->texture, 1, 0.9f, 0.8f, 1),
      quadAt(0, 520, 800, 36, tex.white->texture, 0.95f, 0.35f, 0.2f, 1),
  };
  for (quadt& one : q) r->drawQuad(&one);
}

// Sprites are placed in client pixels by both back ends.
void drawSprites() {
  frameStart();
  r->drawSprite(0, 0, 800, 600, -1, tex.checker, 1);
  r->drawSprite(60, 60, 300, 300, 0.9f, tex.glow, 1);
  r->drawSprite(420, 200, 320, 320, 0.6f, tex.ring, 1);
}

// A see-through square over an opaque cube.
void drawBlendedMesh() {
  frameStart();
  r->setCamera(compareCamera());
  meshScene box = cube(0.3f, 0.2f);
  textured(box, tex.checker);
  r->drawObject(box.node, box.scene);
  meshScene glass = square(3.5f, -2.5f);
  textured(glass, tex.glass);
  glass.node->flags = BLEND_ALPHA;
  r->drawObject(glass.node, glass.scene);
}

// The cube in a viewport of 400 x 300 units at (200, 100): OpenGL anchors
// it at the lower left corner in pixels, Direct3D places it from the top
// left in 640 x 480 units.
void drawViewport() {
  frameStart();
  r->drawSprite(0, 0, 800, 600, -1, tex.white, 1);
  r->setViewport(200, 100, 400, 300);
  r->clearDepthBuffer();
  r->setCamera(compareCamera());
  meshScene box = cube(0.6f, 0.45f);
  textured(box, tex.checker);
  r->drawObject(box.node, box.scene);
  r->resetViewport();
}

// The hall of compare_scene.h through the scene engine, as the demo draws
// a scene: loaded, prepared, viewed through "Camera01", drawn at a time.
scenet* loadHall(bool lit) {
  const std::string member = lit ? "hall_lit.q9x" : "hall.q9x";
  std::string error;
  serveMember(member, q9x::write(cs::hall(lit), &error));
  scenet* scene = interfaces.loader->loadScene(member.c_str());
  interfaces.loader->prepareScene(scene);
  char* name = static_cast<char*>(interfaces.mem->malloc(9));
  strcpy(name, "Camera01");
  scene->camera = name;
  scene->startTime = 0;
  return scene;
}

void drawHall(bool lit) {
  static scenet* scenes[2];
  if (!scenes[lit]) scenes[lit] = loadHall(lit);
  frameStart();
  interfaces.time = 0.75f;
  interfaces.loader->drawScene(scenes[lit]);
}

void drawSceneUnlit() { drawHall(false); }
void drawSceneLit() { drawHall(true); }

struct framet {
  const char* name;
  void (*draw)();
};
const framet frames[] = {
    {"textured_cube", drawTexturedCube}, {"repeating", drawRepeating},        {"lit_cube", drawLitCube},
    {"quads", drawQuads},                {"sprites", drawSprites},            {"blended_mesh", drawBlendedMesh},
    {"viewport", drawViewport},          {"scene_unlit", drawSceneUnlit},     {"scene_lit", drawSceneLit},
    {"animation", drawAnimation},
};

bool save(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: render_compare CODE OUTDIR [NAME...]\n");
    return 2;
  }
  const int code = atoi(argv[1]);
  const std::string dir = argv[2];
  r = openDisplay(code);
  if (!r) {
    fprintf(stderr, "render_compare: no display\n");
    return 1;
  }
  interfaces.tmem = getTmemInterface();
  interfaces.tmem->init(16 << 20);
  interfaces.loader = getLoaderInterface();
  interfaces.dv = getDvInterface();
  serveMembers(
      {{"floor.tga", cs::floorPicture()}, {"crate.tga", cs::cratePicture()}, {"glass.tga", cs::glassPicture()}});
  compareTextures();
  for (const framet& f : frames) {
    bool wanted = argc == 3;
    for (int i = 3; i < argc; i++) wanted = wanted || strcmp(argv[i], f.name) == 0;
    if (!wanted) continue;
    f.draw();
    std::vector<uint8_t> frame(800 * 600 * 4);
    r->readPixels(0, 0, 800, 600, frame.data());
    interfaces.video->update();
    const std::string base = dir + "/" + f.name;
    if (!save(base + ".bgra", frame) || !savePng((base + ".png").c_str(), frame, 800, 600)) {
      fprintf(stderr, "render_compare: cannot write into %s\n", dir.c_str());
      return 1;
    }
  }
  interfaces.video->close();
  return 0;
}
