// Shared by the drawing tests and the screenshot program: an open 800 x 600
// display with the OpenGL renderer, records built in system memory, and
// reading pixels back.
#pragma once
#include <GL/gl.h>
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "core/core.h"
#include "core/video.h"
#include "platform/platform.h"
#include "platform/window.h"
#include "media/media.h"
#include "render/render.h"
#include "scene3d/scene3d.h"
#include "scene3d/q9x.h"

namespace rt {

// Records for the renderer live where 32-bit fields can point to them.
inline uint8_t*& arenaTop() {
  static uint8_t* top;
  return top;
}
inline uint8_t*& arenaEnd() {
  static uint8_t* end;
  return end;
}
template <class T>
T* alloc(size_t count = 1) {
  size_t bytes = (sizeof(T) * count + 15) & ~size_t(15);
  if (!arenaTop() || arenaTop() + bytes > arenaEnd()) {
    size_t block = bytes > (16u << 20) ? bytes : (16u << 20);
    arenaTop() = static_cast<uint8_t*>(platBlockAlloc(block));
    arenaEnd() = arenaTop() + block;
  }
  T* p = reinterpret_cast<T*>(arenaTop());
  memset(p, 0, bytes);
  arenaTop() += bytes;
  return p;
}

// Opens the display once per process: static heap, the math and image
// services, hidden window, then a windowed 800 x 600 display with the
// renderer of that code (OpenGL unless told), messages drained.
inline const renderer_Interface* openDisplay(int code = RENDERER_OPENGL) {
  static const renderer_Interface* r;
  if (r) return r;
  interfaces.log = getLogInterface();
  interfaces.mem = getMemInterface();
  interfaces.mem->init(8 << 20);
  interfaces.engine = getEngineInterface();
  interfaces.image = getImageInterface();
  interfaces.video = getVideoInterface();
  if (interfaces.video->createWindow() != 0) return nullptr;
  if (interfaces.video->open(800, 600, 32, 0, code) != 0) return nullptr;
  for (int i = 0; i < 20; i++) interfaces.video->update();
  r = interfaces.renderer;
  return r;
}

inline uint32_t rgba(uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) {
  return uint32_t(r) | uint32_t(g) << 8 | uint32_t(b) << 16 | uint32_t(a) << 24;
}

// An image record with its pixels (R, G, B, A bytes) in system memory.
inline imaget* image(int w, int h, const uint32_t* pixels = nullptr, uint32_t fill = 0) {
  imaget* im = alloc<imaget>();
  im->width = w;
  im->height = h;
  uint32_t* raw = alloc<uint32_t>(size_t(w) * h);
  for (int i = 0; i < w * h; i++) raw[i] = pixels ? pixels[i] : fill;
  im->raw = reinterpret_cast<uint8_t*>(raw);
  return im;
}

struct colour {
  int r, g, b;
};

// The colour of pixel (x, y), y from the top, of a whole 800 x 600 frame
// read with the renderer's own readPixels (B, G, R, A rows from the bottom).
inline colour at(const uint8_t* frame, int x, int y) {
  const uint8_t* p = frame + (size_t(599 - y) * 800 + size_t(x)) * 4;
  return {p[2], p[1], p[0]};
}

// The colour of virtual screen pixel (x, y), y counted from the top, in the
// back buffer of an 800 x 600 client area.
inline colour pixel(int x, int y) {
  uint8_t p[4];
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(x, 599 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
  return {p[0], p[1], p[2]};
}

// What the X screen shows at (x, y), as ImageMagick reads it; the program's
// window sits at the screen's top left corner.
inline colour shown(int x, int y) {
  char command[160];
  snprintf(command, sizeof command, "import -window root -crop 1x1+%d+%d -depth 8 txt:- 2>/dev/null | tail -1", x, y);
  colour c = {-1, -1, -1};
  if (FILE* f = popen(command, "r")) {
    char line[256] = "";
    if (fgets(line, sizeof line, f)) sscanf(line, "0,0: (%d,%d,%d", &c.r, &c.g, &c.b);
    pclose(f);
  }
  return c;
}

inline bool near(colour c, int r, int g, int b, int tolerance = 3) {
  return abs(c.r - r) <= tolerance && abs(c.g - g) <= tolerance && abs(c.b - b) <= tolerance;
}

// A one-mesh scene: the mesh is a square of side `side` in the x-z plane
// centred on the origin, facing -y (towards a camera on the -y axis), with
// uvs, face and vertex normals, and material 0 of the scene.
struct meshScene {
  scenet* scene;
  nodet* node;
  objt* mesh;
  materialt* material;
  texturet* layer;
};

inline meshScene square(float side, float y = 0) {
  meshScene s;
  s.scene = alloc<scenet>();
  s.node = alloc<nodet>();
  s.mesh = alloc<objt>();
  s.material = alloc<materialt>();
  s.layer = alloc<texturet>();
  float h = side / 2;
  pointt* verts = alloc<pointt>(4);
  verts[0] = {-h, y, -h};
  verts[1] = {h, y, -h};
  verts[2] = {h, y, h};
  verts[3] = {-h, y, h};
  int32_t* faces = alloc<int32_t>(6);
  const int32_t f[6] = {0, 1, 2, 0, 2, 3};  // counter-clockwise seen from -y
  memcpy(faces, f, sizeof f);
  float* uvs = alloc<float>(8);
  const float uv[8] = {0, 0, 1, 0, 1, 1, 0, 1};
  memcpy(uvs, uv, sizeof uv);
  pointt* fn = alloc<pointt>(2);
  fn[0] = fn[1] = {0, -1, 0};
  pointt* vn = alloc<pointt>(4);
  for (int i = 0; i < 4; i++) vn[i] = {0, -1, 0};
  s.mesh->faces = faces;
  s.mesh->verts = verts;
  s.mesh->uvs = uvs;
  s.mesh->fnormals = fn;
  s.mesh->vnormals = vn;
  s.mesh->numFaces = 2;
  s.mesh->numVerts = 4;
  s.mesh->material = 0;
  for (int i = 0; i < 4; i++) s.material->ambient[i] = s.material->diffuse[i] = 1;
  sysptr<materialt>* mats = alloc<sysptr<materialt>>(1);
  mats[0] = s.material;
  s.scene->materials = mats;
  s.scene->numMaterials = 1;
  sysptr<texturet>* layers = alloc<sysptr<texturet>>(1);
  layers[0] = s.layer;
  s.material->layers = layers;
  s.material->numLayers = 0;  // untextured until a test gives it a texture
  s.node->visible = 1;
  s.node->type = NODE_MESH;
  s.node->data = platToSys(s.mesh);
  for (int i = 0; i < 16; i++) s.node->matrix[i] = (i % 5 == 0) ? 1.0f : 0.0f;
  return s;
}

// A camera on the -y axis at distance d looking at the origin, z up, with a
// 90 degree vertical field of view.
inline camerat* camera(float d = 10) {
  camerat* c = alloc<camerat>();
  c->eye[1] = -d;
  c->fov = static_cast<float>(90.0 / 43.60936687437331);
  return c;
}

}  // namespace rt
