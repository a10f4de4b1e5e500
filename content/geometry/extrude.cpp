// Extruding outlines into bevelled solids. The two faces are filled with
// GLU's tessellator (odd winding rule, so holes stay open); the sides are
// three strips per outline edge: the front chamfer, the wall, the back
// chamfer.
#include <GL/glu.h>
#include <math.h>

#include <array>
#include <deque>

#include "geometry.h"

namespace geo {

namespace {

// ---- Filling a face with GLU ----------------------------------------------------

struct TessState {
  std::deque<std::array<GLdouble, 3>> points;  // stable addresses for GLU
  std::vector<int32_t> corners;                 // three per triangle, indices into points
  bool failed = false;
};

void GLAPIENTRY geoTessVertex(void* vertex, void* data) {
  TessState* s = static_cast<TessState*>(data);
  s->corners.push_back(int32_t(reinterpret_cast<intptr_t>(vertex)));
}
// Asking for edge flags makes GLU hand out separate triangles only.
void GLAPIENTRY geoTessEdgeFlag(GLboolean, void*) {}
void GLAPIENTRY geoTessCombine(GLdouble coords[3], void*[4], GLfloat[4], void** out, void* data) {
  TessState* s = static_cast<TessState*>(data);
  s->points.push_back({coords[0], coords[1], coords[2]});
  *out = reinterpret_cast<void*>(intptr_t(s->points.size() - 1));
}
void GLAPIENTRY geoTessError(GLenum, void* data) { static_cast<TessState*>(data)->failed = true; }

// Triangles filling the outlines, as 2D corner points, each counter-clockwise.
bool geoFill(const std::vector<Contour2>& contours, std::vector<Point2>* triangles) {
  TessState s;
  for (const Contour2& c : contours)
    for (Point2 p : c) s.points.push_back({p.x, p.y, 0});
  GLUtesselator* tess = gluNewTess();
  if (!tess) return false;
  gluTessCallback(tess, GLU_TESS_VERTEX_DATA, reinterpret_cast<_GLUfuncptr>(geoTessVertex));
  gluTessCallback(tess, GLU_TESS_EDGE_FLAG_DATA, reinterpret_cast<_GLUfuncptr>(geoTessEdgeFlag));
  gluTessCallback(tess, GLU_TESS_COMBINE_DATA, reinterpret_cast<_GLUfuncptr>(geoTessCombine));
  gluTessCallback(tess, GLU_TESS_ERROR_DATA, reinterpret_cast<_GLUfuncptr>(geoTessError));
  gluTessProperty(tess, GLU_TESS_WINDING_RULE, GLU_TESS_WINDING_ODD);
  gluTessNormal(tess, 0, 0, 1);
  gluTessBeginPolygon(tess, &s);
  size_t index = 0;
  for (const Contour2& c : contours) {
    gluTessBeginContour(tess);
    for (size_t k = 0; k < c.size(); k++, index++)
      gluTessVertex(tess, s.points[index].data(), reinterpret_cast<void*>(intptr_t(index)));
    gluTessEndContour(tess);
  }
  gluTessEndPolygon(tess);
  gluDeleteTess(tess);
  if (s.failed || s.corners.size() % 3) return false;
  for (size_t i = 0; i < s.corners.size(); i += 3) {
    Point2 t[3];
    for (int k = 0; k < 3; k++) {
      const auto& p = s.points[size_t(s.corners[i + k])];
      t[k] = {float(p[0]), float(p[1])};
    }
    float area = (t[1].x - t[0].x) * (t[2].y - t[0].y) - (t[2].x - t[0].x) * (t[1].y - t[0].y);
    if (area < 0) std::swap(t[1], t[2]);
    triangles->insert(triangles->end(), {t[0], t[1], t[2]});
  }
  return true;
}

// ---- Outlines ----------------------------------------------------------------

float geoSignedArea(const Contour2& c) {
  float a = 0;
  for (size_t i = 0; i < c.size(); i++) {
    Point2 p = c[i], q = c[(i + 1) % c.size()];
    a += p.x * q.y - q.x * p.y;
  }
  return a / 2;
}

// The unit normal of edge p -> q pointing away from the solid; the solid lies
// left of every edge when solidLeft.
Point2 geoOutward(Point2 p, Point2 q, bool solidLeft) {
  float dx = q.x - p.x, dy = q.y - p.y, l = sqrtf(dx * dx + dy * dy);
  if (l <= 0) return {0, 0};
  Point2 right = {dy / l, -dx / l};
  return solidLeft ? right : Point2{-right.x, -right.y};
}

// Each point moved `by` into the solid, along the mitre of its two edges
// (limited, so that sharp corners do not shoot out).
Contour2 geoInset(const Contour2& c, float by, bool solidLeft) {
  Contour2 out;
  const size_t n = c.size();
  for (size_t i = 0; i < n; i++) {
    Point2 prev = c[(i + n - 1) % n], p = c[i], next = c[(i + 1) % n];
    Point2 a = geoOutward(prev, p, solidLeft), b = geoOutward(p, next, solidLeft);
    Point2 m = {a.x + b.x, a.y + b.y};
    float l = sqrtf(m.x * m.x + m.y * m.y);
    if (l < 1e-6f) m = a, l = 1;
    m = {m.x / l, m.y / l};
    float reach = by / fmaxf(0.5f, m.x * a.x + m.y * a.y);
    out.push_back({p.x - m.x * reach, p.y - m.y * reach});
  }
  return out;
}

Vec3 geoWorld(Point2 p, float y) { return {p.x, y, p.y}; }

// Adds a triangle turned so that it faces along `facing`.
void geoTriangleFacing(MeshBuilder* b, int32_t i, int32_t j, int32_t k, Vec3 facing) {
  Vec3 n = cross(b->positions[j] - b->positions[i], b->positions[k] - b->positions[i]);
  if (dot(n, facing) < 0)
    b->triangle(i, k, j);
  else
    b->triangle(i, j, k);
}

// One face: the filled inset outline at y, facing -y (front) or +y (back).
void geoFace(const std::vector<Point2>& triangles, float y, bool front, MeshBuilder* b, float minX, float spanX,
             float minY, float spanY) {
  Vec3 facing = front ? vec(0, -1, 0) : vec(0, 1, 0);
  for (size_t i = 0; i < triangles.size(); i += 3) {
    int32_t v[3];
    for (int k = 0; k < 3; k++) {
      Point2 p = triangles[i + size_t(k)];
      v[k] = b->vertex(geoWorld(p, y), facing, (p.x - minX) / spanX, (p.y - minY) / spanY);
    }
    geoTriangleFacing(b, v[0], v[1], v[2], facing);
  }
}

}  // namespace

bool extrude(const std::vector<Contour2>& contours, float depth, float bevel, float smoothDegrees, MeshBuilder* out) {
  float area = 0;
  float minX = 1e30f, maxX = -1e30f, minY = 1e30f, maxY = -1e30f;
  for (const Contour2& c : contours) {
    area += geoSignedArea(c);
    for (Point2 p : c) {
      minX = fminf(minX, p.x), maxX = fmaxf(maxX, p.x);
      minY = fminf(minY, p.y), maxY = fmaxf(maxY, p.y);
    }
  }
  if (contours.empty() || area == 0) return false;
  const bool solidLeft = area > 0;
  const float spanX = fmaxf(maxX - minX, 1e-6f), spanY = fmaxf(maxY - minY, 1e-6f);
  const float front = -depth / 2, back = depth / 2;

  std::vector<Contour2> inset;
  for (const Contour2& c : contours) inset.push_back(geoInset(c, bevel, solidLeft));
  std::vector<Point2> fill;
  if (!geoFill(inset, &fill)) return false;
  geoFace(fill, front, true, out, minX, spanX, minY, spanY);
  geoFace(fill, back, false, out, minX, spanX, minY, spanY);

  // The sides. Along an edge the normal leans from the outline's outward
  // direction towards -y on the front chamfer and +y on the back one. At a
  // corner turning less than smoothDegrees both edges share the mean normal.
  const float smoothCos = cosf(smoothDegrees * PI / 180);
  for (size_t ci = 0; ci < contours.size(); ci++) {
    const Contour2& c = contours[ci];
    const Contour2& in = inset[ci];
    const size_t n = c.size();
    std::vector<Point2> edgeOut(n);
    for (size_t i = 0; i < n; i++) edgeOut[i] = geoOutward(c[i], c[(i + 1) % n], solidLeft);
    for (size_t i = 0; i < n; i++) {
      size_t j = (i + 1) % n;
      Point2 o = edgeOut[i];
      // The normal at each end of the edge: its own, or shared with the neighbour.
      Point2 ends[2];
      for (int e = 0; e < 2; e++) {
        Point2 other = e == 0 ? edgeOut[(i + n - 1) % n] : edgeOut[j];
        bool smooth = o.x * other.x + o.y * other.y >= smoothCos;
        Point2 m = smooth ? Point2{o.x + other.x, o.y + other.y} : o;
        float l = sqrtf(m.x * m.x + m.y * m.y);
        ends[e] = l > 1e-6f ? Point2{m.x / l, m.y / l} : o;
      }
      Vec3 facing = {o.x, 0, o.y};
      const float ys[4] = {front, front + bevel, back - bevel, back};
      const Point2 ringP[4] = {in[i], c[i], c[i], in[i]};
      const Point2 ringQ[4] = {in[j], c[j], c[j], in[j]};
      const float lean[3] = {-1, 0, 1};  // front chamfer, wall, back chamfer
      for (int strip = 0; strip < 3; strip++) {
        int32_t v[4];
        for (int e = 0; e < 2; e++) {
          Point2 m = ends[e];
          Vec3 nrm = normalized(vec(m.x, lean[strip], m.y));
          const Point2* ring = e == 0 ? ringP : ringQ;
          v[2 * e] = out->vertex(geoWorld(ring[strip], ys[strip]), nrm);
          v[2 * e + 1] = out->vertex(geoWorld(ring[strip + 1], ys[strip + 1]), nrm);
        }
        Vec3 stripFacing = normalized(facing + vec(0, lean[strip], 0));
        // v0, v1 at the edge's start (near, far), v2, v3 at its end.
        geoTriangleFacing(out, v[0], v[2], v[1], stripFacing);
        geoTriangleFacing(out, v[2], v[3], v[1], stripFacing);
      }
    }
  }
  return true;
}

}  // namespace geo
