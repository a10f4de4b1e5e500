// Draws one frame through the display window and the OpenGL renderer - a
// textured, lit, turning cube, a blended sprite and an additive quad - and
// saves it as a PNG picture for a person to look at.
//   render_shot [out.png]
#include <math.h>
#include <png.h>
#include <stdio.h>

#include <vector>

#include "render_fixture.h"

using namespace rt;

namespace {

// A cube of half-side 1 with four corners per face, so that each face has
// its own texture coordinates and normals.
meshScene cube(float angleZ, float angleX) {
  meshScene s = square(1);
  objt* m = s.mesh;
  pointt* verts = alloc<pointt>(24);
  pointt* vnormals = alloc<pointt>(24);
  pointt* fnormals = alloc<pointt>(12);
  float* uvs = alloc<float>(48);
  int32_t* faces = alloc<int32_t>(36);
  const float axes[6][3][3] = {
      {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},  {{-1, 0, 0}, {0, -1, 0}, {0, 0, 1}}, {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}},
      {{0, -1, 0}, {0, 0, -1}, {1, 0, 0}}, {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},  {{0, 0, -1}, {-1, 0, 0}, {0, 1, 0}},
  };
  const float corner[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
  for (int f = 0; f < 6; f++) {
    const float* n = axes[f][0];
    const float* u = axes[f][1];
    const float* v = axes[f][2];
    for (int k = 0; k < 4; k++) {
      int i = 4 * f + k;
      verts[i] = {n[0] + corner[k][0] * u[0] + corner[k][1] * v[0], n[1] + corner[k][0] * u[1] + corner[k][1] * v[1],
                  n[2] + corner[k][0] * u[2] + corner[k][1] * v[2]};
      vnormals[i] = {n[0], n[1], n[2]};
      uvs[2 * i] = (corner[k][0] + 1) / 2;
      uvs[2 * i + 1] = (corner[k][1] + 1) / 2;
    }
    const int32_t tri[6] = {0, 1, 2, 0, 2, 3};
    for (int k = 0; k < 6; k++) faces[6 * f + k] = 4 * f + tri[k];
    fnormals[2 * f] = fnormals[2 * f + 1] = {n[0], n[1], n[2]};
  }
  m->verts = verts;
  m->vnormals = vnormals;
  m->fnormals = fnormals;
  m->uvs = uvs;
  m->faces = faces;
  m->numFaces = 12;
  m->numVerts = 24;
  // World matrix: a turn about z, then a tilt about x.
  const float cz = cosf(angleZ), sz = sinf(angleZ), cx = cosf(angleX), sx = sinf(angleX);
  const float rz[16] = {cz, sz, 0, 0, -sz, cz, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  const float rx[16] = {1, 0, 0, 0, 0, cx, sx, 0, 0, -sx, cx, 0, 0, 0, 0, 1};
  interfaces.engine->multiplyMatrix(rx, rz, s.node->matrix);
  return s;
}

imaget* checker() {
  std::vector<uint32_t> px(64 * 64);
  for (int y = 0; y < 64; y++)
    for (int x = 0; x < 64; x++)
      px[y * 64 + x] = ((x / 16 + y / 16) & 1) ? rgba(255, 150, 30) : rgba(40, 90, 230);
  return image(64, 64, px.data());
}

// A soft round glow: white with alpha falling off from the centre.
imaget* glow(uint8_t r, uint8_t g, uint8_t b, bool ring) {
  std::vector<uint32_t> px(128 * 128);
  for (int y = 0; y < 128; y++)
    for (int x = 0; x < 128; x++) {
      float d = sqrtf(float((x - 63.5) * (x - 63.5) + (y - 63.5) * (y - 63.5))) / 64;
      float a = ring ? fmaxf(0, 1 - fabsf(d - 0.7f) * 6) : fmaxf(0, 1 - d);
      px[y * 128 + x] = rgba(r, g, b, uint8_t(a * 255));
    }
  return image(128, 128, px.data());
}

bool savePng(const char* path, const std::vector<uint8_t>& bgra, int w, int h) {
  FILE* f = fopen(path, "wb");
  if (!f) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!png || !info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    fclose(f);
    return false;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, w, h, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  std::vector<uint8_t> row(w * 3);
  for (int y = h - 1; y >= 0; y--) {  // read-back rows run bottom up
    for (int x = 0; x < w; x++) {
      const uint8_t* p = &bgra[(size_t(y) * w + x) * 4];
      row[3 * x] = p[2];
      row[3 * x + 1] = p[1];
      row[3 * x + 2] = p[0];
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return fclose(f) == 0;
}

}  // namespace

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
