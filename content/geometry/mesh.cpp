// Spheres, tubes, torus knots, heightfields and quads as mesh builders.
#include <math.h>

#include "geometry.h"

namespace geo {

int32_t MeshBuilder::vertex(Vec3 p, Vec3 n, float u, float v) {
  positions.push_back(p);
  normals.push_back(normalized(n));
  uvs.push_back(u);
  uvs.push_back(v);
  return int32_t(positions.size() - 1);
}

void MeshBuilder::triangle(int32_t a, int32_t b, int32_t c) { faces.insert(faces.end(), {a, b, c}); }

void MeshBuilder::append(const MeshBuilder& other, Vec3 offset) {
  const int32_t base = vertexCount();
  for (size_t i = 0; i < other.positions.size(); i++)
    vertex(other.positions[i] + offset, other.normals[i], other.uvs[2 * i], other.uvs[2 * i + 1]);
  for (int32_t f : other.faces) faces.push_back(base + f);
}

q9x::Mesh MeshBuilder::mesh(int32_t material, bool smooth, bool textured) const {
  q9x::Mesh m;
  m.material = material;
  m.faces = faces;
  for (Vec3 p : positions) m.verts.insert(m.verts.end(), {p.x, p.y, p.z});
  if (smooth) {
    for (Vec3 n : normals) m.vnormals.insert(m.vnormals.end(), {n.x, n.y, n.z});
  } else {
    for (size_t i = 0; i + 2 < faces.size(); i += 3) {
      Vec3 a = positions[faces[i]], b = positions[faces[i + 1]], c = positions[faces[i + 2]];
      Vec3 n = cross(b - a, c - a);
      // A sliver too thin to have a direction of its own takes its corners'.
      if (length(n) < 1e-12f) n = normals[faces[i]] + normals[faces[i + 1]] + normals[faces[i + 2]];
      n = normalized(n);
      m.fnormals.insert(m.fnormals.end(), {n.x, n.y, n.z});
    }
  }
  if (textured) m.uvs = uvs;
  return m;
}

MeshBuilder sphere(float radius, int slices, int stacks) {
  MeshBuilder b;
  for (int i = 0; i <= stacks; i++) {
    float theta = PI * float(i) / float(stacks);
    for (int j = 0; j <= slices; j++) {
      float phi = 2 * PI * float(j) / float(slices);
      Vec3 n = {sinf(theta) * cosf(phi), sinf(theta) * sinf(phi), cosf(theta)};
      b.vertex(n * radius, n, float(j) / float(slices), 1 - float(i) / float(stacks));
    }
  }
  // Going south (i + 1) then east (j + 1) turns counter-clockwise seen from
  // outside. The rings at the poles are points: their triangles are left out.
  const int row = slices + 1;
  for (int i = 0; i < stacks; i++)
    for (int j = 0; j < slices; j++) {
      int32_t a = i * row + j, s = a + row, se = s + 1, e = a + 1;
      if (i > 0) b.triangle(a, s, e);
      if (i < stacks - 1) b.triangle(e, s, se);
    }
  return b;
}

namespace {

// A unit vector perpendicular to t.
Vec3 geoPerpendicular(Vec3 t) {
  Vec3 helper = fabsf(t.z) < 0.9f ? vec(0, 0, 1) : vec(1, 0, 0);
  return normalized(cross(helper, t));
}

// Rotates v about the unit axis by angle (right hand).
Vec3 geoRotateAbout(Vec3 v, Vec3 axis, float angle) {
  float c = cosf(angle), s = sinf(angle);
  return v * c + cross(axis, v) * s + axis * (dot(axis, v) * (1 - c));
}

// Tangents and parallel-transported normals along a path. On a closed path
// the frame that comes back to the start is generally turned against the
// one that left; that turn is spread evenly along the path, so the tube
// closes without a twisted facet.
void geoPathFrames(const std::vector<Vec3>& path, bool closed, std::vector<Vec3>* tangents, std::vector<Vec3>* normals) {
  const size_t n = path.size();
  tangents->resize(n);
  normals->resize(n);
  for (size_t k = 0; k < n; k++) {
    size_t prev = k > 0 ? k - 1 : (closed ? n - 1 : 0);
    size_t next = k + 1 < n ? k + 1 : (closed ? 0 : n - 1);
    (*tangents)[k] = normalized(path[next] - path[prev]);
  }
  (*normals)[0] = geoPerpendicular((*tangents)[0]);
  for (size_t k = 1; k <= n; k++) {
    Vec3 t = (*tangents)[k % n];
    Vec3 carried = (*normals)[k - 1];
    carried = normalized(carried - t * dot(carried, t));
    if (k < n) {
      (*normals)[k] = carried;
    } else if (closed) {
      Vec3 start = (*normals)[0];
      float turn = atan2f(dot(cross(carried, start), t), dot(carried, start));
      for (size_t j = 1; j < n; j++)
        (*normals)[j] = geoRotateAbout((*normals)[j], (*tangents)[j], turn * float(j) / float(n));
    }
  }
}

}  // namespace

MeshBuilder tube(const std::vector<Vec3>& path, float radius, int sides, bool closed, float vRepeat) {
  MeshBuilder b;
  std::vector<Vec3> tangents, normals;
  geoPathFrames(path, closed, &tangents, &normals);
  const size_t n = path.size();
  const size_t rings = closed ? n + 1 : n;  // a closed tube repeats its first ring with v = vRepeat
  const int row = sides + 1;
  for (size_t k = 0; k < rings; k++) {
    size_t at = k % n;
    Vec3 t = tangents[at], nn = normals[at], bb = cross(t, nn);
    float v = vRepeat * float(k) / float(closed ? n : n - 1);
    for (int s = 0; s <= sides; s++) {
      float a = 2 * PI * float(s) / float(sides);
      Vec3 out = nn * cosf(a) + bb * sinf(a);
      b.vertex(path[at] + out * radius, out, float(s) / float(sides), v);
    }
  }
  // Around (s + 1) then along (k + 1) turns counter-clockwise seen from outside.
  for (size_t k = 0; k + 1 < rings; k++)
    for (int s = 0; s < sides; s++) {
      int32_t a = int32_t(k) * row + s, around = a + 1, along = a + row, both = along + 1;
      b.triangle(a, around, along);
      b.triangle(around, both, along);
    }
  if (!closed) {
    for (int end = 0; end < 2; end++) {
      size_t at = end ? n - 1 : 0;
      Vec3 facing = end ? tangents[at] : tangents[at] * -1.0f;
      int32_t centre = b.vertex(path[at], facing, 0.5f, 0.5f);
      int32_t first = b.vertexCount();
      Vec3 t = tangents[at], nn = normals[at], bb = cross(t, nn);
      for (int s = 0; s <= sides; s++) {
        float a = 2 * PI * float(s) / float(sides);
        b.vertex(path[at] + (nn * cosf(a) + bb * sinf(a)) * radius, facing, 0.5f + 0.5f * cosf(a),
                 0.5f + 0.5f * sinf(a));
      }
      for (int s = 0; s < sides; s++) {
        if (end)
          b.triangle(centre, first + s, first + s + 1);
        else
          b.triangle(centre, first + s + 1, first + s);
      }
    }
  }
  return b;
}

std::vector<Vec3> torusKnot(int p, int q, float R, float r, int samples) {
  std::vector<Vec3> path;
  for (int i = 0; i < samples; i++) {
    float phi = 2 * PI * float(i) / float(samples);
    float rho = R + r * cosf(float(q) * phi);
    path.push_back({rho * cosf(float(p) * phi), rho * sinf(float(p) * phi), -r * sinf(float(q) * phi)});
  }
  return path;
}

MeshBuilder heightfield(const HeightfieldGrid& grid, float (*height)(float x, float y)) {
  MeshBuilder b;
  const int row = grid.cellsX + 1;
  const float cellX = grid.width / float(grid.cellsX);
  auto rowY = [&](int j) { return grid.y0 + grid.depth * powf(float(j) / float(grid.cellsY), grid.depthPower); };
  for (int j = 0; j <= grid.cellsY; j++)
    for (int i = 0; i <= grid.cellsX; i++) {
      Vec3 p = {grid.x0 + cellX * float(i), rowY(j), 0};
      p.z = height(p.x, p.y);
      // Central differences give the smooth normal.
      float d = cellX * 0.5f;
      Vec3 n = {height(p.x - d, p.y) - height(p.x + d, p.y), height(p.x, p.y - d) - height(p.x, p.y + d), 2 * d};
      b.vertex(p, n, float(i) / float(grid.cellsX), float(j) / float(grid.cellsY));
    }
  for (int j = 0; j < grid.cellsY; j++)
    for (int i = 0; i < grid.cellsX; i++) {
      int32_t a = j * row + i, e = a + 1, ne = a + row + 1, n = a + row;
      // Fold along the diagonal whose midpoint lies nearer the ground there.
      Vec3 centre = lerp(b.positions[a], b.positions[ne], 0.5f);
      float ground = height(centre.x, centre.y);
      float viaANe = 0.5f * (b.positions[a].z + b.positions[ne].z);
      float viaEN = 0.5f * (b.positions[e].z + b.positions[n].z);
      if (fabsf(viaANe - ground) <= fabsf(viaEN - ground)) {
        b.triangle(a, e, ne);
        b.triangle(a, ne, n);
      } else {
        b.triangle(a, e, n);
        b.triangle(e, ne, n);
      }
    }
  return b;
}

MeshBuilder quad(float width, float height) {
  MeshBuilder b;
  float w = width / 2, h = height / 2;
  Vec3 n = {0, 0, 1};
  b.vertex({-w, -h, 0}, n, 0, 0);
  b.vertex({w, -h, 0}, n, 1, 0);
  b.vertex({w, h, 0}, n, 1, 1);
  b.vertex({-w, h, 0}, n, 0, 1);
  b.triangle(0, 1, 2);
  b.triangle(0, 2, 3);
  return b;
}

}  // namespace geo
