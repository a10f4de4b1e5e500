// Things to draw, shared by the screenshot and comparison programs: a
// textured cube, a checker picture, soft glows, and saving a frame read back
// with readPixels (B, G, R, A rows from the bottom) as a PNG picture.
#pragma once
#include <math.h>
#include <png.h>
#include <stdio.h>

#include <vector>

#include "render_fixture.h"

namespace rt {


// A cube of half-side 1 with four corners per face, so that each face has
// its own texture coordinates and normals.
inline meshScene cube(float angleZ, float angleX) {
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

inline imaget* checker() {
  std::vector<uint32_t> px(64 * 64);
  for (int y = 0; y < 64; y++)
    for (int x = 0; x < 64; x++)
      px[y * 64 + x] = ((x / 16 + y / 16) & 1) ? rgba(255, 150, 30) : rgba(40, 90, 230);
  return image(64, 64, px.data());
}

// A soft round glow: white with alpha falling off from the centre.
inline imaget* glow(uint8_t r, uint8_t g, uint8_t b, bool ring) {
  std::vector<uint32_t> px(128 * 128);
  for (int y = 0; y < 128; y++)
    for (int x = 0; x < 128; x++) {
      float d = sqrtf(float((x - 63.5) * (x - 63.5) + (y - 63.5) * (y - 63.5))) / 64;
      float a = ring ? fmaxf(0, 1 - fabsf(d - 0.7f) * 6) : fmaxf(0, 1 - d);
      px[y * 128 + x] = rgba(r, g, b, uint8_t(a * 255));
    }
  return image(128, 128, px.data());
}

inline bool savePng(const char* path, const std::vector<uint8_t>& bgra, int w, int h) {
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


}  // namespace rt
