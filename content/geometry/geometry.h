// Shapes for the demo's 3D scenes, built as q9x::Mesh records: spheres,
// tubes along a path (torus knots, rods), heightfields, billboard quads and
// text extruded from glyph outlines.
//
//   geo::MeshBuilder ball = geo::sphere(0.5f, 16, 10);
//   scene.meshes.push_back(ball.mesh(MATERIAL_GLOSS));
//
// World axes are the engine's: z points up, cameras look across the x-y
// plane. Triangles wind counter-clockwise seen from outside, which is the
// side the renderer keeps when it culls.
#pragma once
#include <math.h>
#include <stdint.h>

#include <vector>

#include "q9xwrite.h"

namespace geo {

constexpr float PI = 3.14159265358979f;

struct Vec3 {
  float x = 0, y = 0, z = 0;
};
inline Vec3 vec(float x, float y, float z) { return Vec3{x, y, z}; }
inline Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec3 operator*(Vec3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
inline Vec3 operator*(float s, Vec3 a) { return a * s; }
inline float dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vec3 cross(Vec3 a, Vec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
inline float length(Vec3 a) { return sqrtf(dot(a, a)); }
inline Vec3 normalized(Vec3 a) {
  float l = length(a);
  return l > 0 ? a * (1 / l) : a;
}
inline Vec3 lerp(Vec3 a, Vec3 b, float t) { return a + (b - a) * t; }

// A mesh under construction: vertices with a normal and texture coordinate
// each, and triangles. Face normals come from the triangles themselves.
struct MeshBuilder {
  std::vector<Vec3> positions;
  std::vector<Vec3> normals;
  std::vector<float> uvs;  // u, v per vertex
  std::vector<int32_t> faces;

  int32_t vertex(Vec3 p, Vec3 n, float u = 0, float v = 0);
  void triangle(int32_t a, int32_t b, int32_t c);
  // Adds another builder's vertices and triangles, moved by offset.
  void append(const MeshBuilder& other, Vec3 offset = Vec3{});
  int32_t vertexCount() const { return int32_t(positions.size()); }
  int32_t faceCount() const { return int32_t(faces.size() / 3); }

  // The q9x mesh, for smooth shading (vertex normals) or for flat shading
  // (face normals from the triangles; the engine derives vertex normals
  // itself). Texture coordinates when textured; environment-mapped meshes
  // need them too, the engine writes its reflection coordinates there.
  q9x::Mesh mesh(int32_t material, bool smooth, bool textured) const;
};

// A sphere around the origin: slices around z, stacks from pole to pole.
MeshBuilder sphere(float radius, int slices, int stacks);

// A round tube of `sides` facets along a path, with frames carried along the
// path so that it never twists. A closed path joins its end to its start;
// an open one gets flat caps. u runs around the tube, v along it (0 to
// vRepeat over the whole path).
MeshBuilder tube(const std::vector<Vec3>& path, float radius, int sides, bool closed, float vRepeat = 1);

// The (p, q) torus knot: it winds p times around the torus's axis (z) and q
// times through its hole. R is the torus's radius, r the winding's.
std::vector<Vec3> torusKnot(int p, int q, float R, float r, int samples);

// A grid of cellsX x cellsY cells over [x0, x0 + width] x [y0, y0 + depth],
// heights from height(x, y). The columns are evenly spaced; row j lies at
// y0 + depth * (j / cellsY)^depthPower, so a power above 1 makes the rows
// near y0 fine and the far ones coarse. Meant for flat shading: each cell is
// split along the diagonal that follows the ground best. uv spans 0 to 1
// over the whole grid.
struct HeightfieldGrid {
  float x0 = 0, y0 = 0, width = 1, depth = 1;
  int cellsX = 1, cellsY = 1;
  float depthPower = 1;
};
MeshBuilder heightfield(const HeightfieldGrid& grid, float (*height)(float x, float y));

// A width x height rectangle centred on the origin in the x-y plane, facing
// +z, uv 0 to 1: what a billboard node shows (the renderer turns that plane
// towards the viewer).
MeshBuilder quad(float width, float height);

// A 2D outline for extrusion: closed contours, first point not repeated,
// y up, outer contours and holes winding in opposite directions.
struct Point2 {
  float x, y;
};
typedef std::vector<Point2> Contour2;

// Extrudes outlines into a solid: the outline's x becomes world x, its y
// world z, and the solid spans y from -depth/2 (the front, facing -y) to
// +depth/2. Both faces are inset by `bevel` and joined to the full outline
// by a 45-degree chamfer. Faces are tessellated with GLU. Edges turning by
// less than smoothDegrees are shaded smooth, sharper ones stay crisp.
// False when the tessellator fails.
bool extrude(const std::vector<Contour2>& contours, float depth, float bevel, float smoothDegrees, MeshBuilder* out);

}  // namespace geo
