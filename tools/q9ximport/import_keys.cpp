// Animation on both sides: the source's keys evaluated as Assimp defines
// them (straight between keys, rotations along the shortest arc, the first
// and last key held outside), and the engine's tracks written so that they
// move the same way between their keys.
//
// The engine's rotation and scalar tracks take spline keys only (or, for
// rotations, linear keys mixed component by component, which leaves the
// unit sphere). A spline key with tension 0, continuity -1 and bias 0 makes
// both of its tangents point straight at its neighbours, so that a spline
// track of such keys runs straight from key to key at constant speed, and a
// rotation track runs along the great arc: exactly the source's motion.
#include <math.h>

#include <algorithm>

#include "import_internal.h"
#include "scene3d/q9x.h"

namespace q9x {

namespace {

// Index of the last key at or before frame, for a frame inside the keys.
template <class K>
size_t importSegment(const std::vector<K>& keys, double frame) {
  size_t lo = 0, hi = keys.size() - 1;
  while (hi - lo > 1) {
    size_t mid = (lo + hi) / 2;
    if (keys[mid].frame <= frame)
      lo = mid;
    else
      hi = mid;
  }
  return lo;
}

Affine importFromAi(const aiMatrix4x4& m) {
  Affine a;
  for (int r = 0; r < 3; r++)
    for (int c = 0; c < 3; c++) a.a.m[r][c] = m[r][c];
  a.t = {m.a4, m.b4, m.c4};
  return a;
}

Key importKeyAt(int frame) {
  Key k;
  k.frame = frame;
  return k;
}

// Greedy reduction: from each kept sample, the farthest sample still
// reached so that every sample between lies within tolerance of the
// straight path. A window bounds the work on long, even motion.
template <class V, class Interp, class Err>
std::vector<size_t> importReduce(const std::vector<int>& frames, const std::vector<V>& values, double tolerance,
                                 Interp interp, Err err) {
  const size_t n = values.size();
  std::vector<size_t> keep;
  if (n == 0) return keep;
  keep.push_back(0);
  size_t a = 0;
  while (a + 1 < n) {
    size_t best = a + 1;
    for (size_t b = a + 2; b < n && b - a <= 240; b++) {
      bool fits = true;
      const double span = double(frames[b] - frames[a]);
      for (size_t k = a + 1; k < b && fits; k++)
        fits = err(interp(values[a], values[b], (frames[k] - frames[a]) / span), values[k]) <= tolerance;
      if (!fits) break;
      best = b;
    }
    keep.push_back(best);
    a = best;
  }
  return keep;
}

}  // namespace

Vec3 importEvalVec(const std::vector<VecKey>& keys, double frame, const Vec3& rest) {
  if (keys.empty()) return rest;
  if (frame <= keys.front().frame) return keys.front().v;
  if (frame >= keys.back().frame) return keys.back().v;
  size_t i = importSegment(keys, frame);
  double span = keys[i + 1].frame - keys[i].frame;
  return span > 0 ? importLerp(keys[i].v, keys[i + 1].v, (frame - keys[i].frame) / span) : keys[i + 1].v;
}

Quat importEvalQuat(const std::vector<QuatKey>& keys, double frame, const Quat& rest) {
  if (keys.empty()) return rest;
  if (frame <= keys.front().frame) return keys.front().q;
  if (frame >= keys.back().frame) return keys.back().q;
  size_t i = importSegment(keys, frame);
  double span = keys[i + 1].frame - keys[i].frame;
  return span > 0 ? importSlerp(keys[i].q, keys[i + 1].q, (frame - keys[i].frame) / span) : keys[i + 1].q;
}

void importRestTRS(const aiNode* node, Vec3* t, Quat* r, Vec3* s) {
  aiVector3D scaling, position;
  aiQuaternion rotation;
  node->mTransformation.Decompose(scaling, rotation, position);
  *t = {position.x, position.y, position.z};
  *r = importQuatNormalized({rotation.w, rotation.x, rotation.y, rotation.z});
  *s = {scaling.x, scaling.y, scaling.z};
}

Affine importLocalAt(const importStatet& st, const aiNode* node, double frame) {
  auto c = st.channels.find(node);
  if (c == st.channels.end()) return importFromAi(node->mTransformation);
  Vec3 t, s;
  Quat r;
  importRestTRS(node, &t, &r, &s);
  const Channel& ch = c->second;
  return importTRS(importEvalVec(ch.position, frame, t), importEvalQuat(ch.rotation, frame, r),
                   importEvalVec(ch.scale, frame, s));
}

Affine importWorldAt(const importStatet& st, const aiNode* node, double frame) {
  Affine w = importLocalAt(st, node, frame);
  for (const aiNode* p = node->mParent; p; p = p->mParent) w = importMul(importLocalAt(st, p, frame), w);
  return w;
}

Track importVectorTrack(const std::vector<int>& frames, const std::vector<Vec3>& values) {
  Track t;
  if (frames.empty()) return t;
  t.type = TRACK_LINEAR;
  for (size_t i = 0; i < frames.size(); i++) {
    Key k = importKeyAt(frames[i]);
    k.value[1] = float(values[i].x);
    k.value[2] = float(values[i].y);
    k.value[3] = float(values[i].z);
    t.keys.push_back(k);
  }
  return t;
}

Track importRotationTrack(const std::vector<int>& frames, const std::vector<Quat>& values) {
  Track t;
  if (frames.empty()) return t;
  t.type = TRACK_SPLINE;
  Quat previous;
  for (size_t i = 0; i < frames.size(); i++) {
    // The engine turns by the conjugate of what it stores. Neighbours are
    // kept on one side of the sphere, so that every arc is the short one.
    Quat q = importConjugate(importQuatNormalized(values[i]));
    if (i > 0 && importQuatDot(q, previous) < 0) q = {-q.w, -q.x, -q.y, -q.z};
    previous = q;
    Key k = importKeyAt(frames[i]);
    k.value[0] = float(q.w);
    k.value[1] = float(q.x);
    k.value[2] = float(q.y);
    k.value[3] = float(q.z);
    k.continuity = -1;
    t.keys.push_back(k);
  }
  return t;
}

Track importScalarTrack(const std::vector<int>& frames, const std::vector<double>& values) {
  Track t;
  if (frames.empty()) return t;
  t.type = TRACK_SPLINE;
  for (size_t i = 0; i < frames.size(); i++) {
    Key k = importKeyAt(frames[i]);
    k.value[0] = float(values[i]);
    k.continuity = -1;
    t.keys.push_back(k);
  }
  return t;
}

std::vector<size_t> importReduceVec(const std::vector<int>& frames, const std::vector<Vec3>& values,
                                    double tolerance) {
  return importReduce(frames, values, tolerance, importLerp,
                      [](const Vec3& a, const Vec3& b) { return importLength(importSub(a, b)); });
}

std::vector<size_t> importReduceQuat(const std::vector<int>& frames, const std::vector<Quat>& values,
                                     double tolerance) {
  // Kept keys stay well under half a turn apart: near half a turn the
  // shorter arc is a matter of rounding, and the engine could turn the
  // other way. A segment that long does not fit.
  const double longest = 2.0;
  auto interp = [longest](const Quat& a, const Quat& b, double u) {
    return importQuatAngle(a, b) > longest ? Quat{NAN, NAN, NAN, NAN} : importSlerp(a, b, u);
  };
  auto err = [](const Quat& a, const Quat& b) { return isnan(a.w) ? INFINITY : importQuatAngle(a, b); };
  return importReduce(frames, values, tolerance, interp, err);
}

std::vector<size_t> importReduceScalar(const std::vector<int>& frames, const std::vector<double>& values,
                                       double tolerance) {
  return importReduce(
      frames, values, tolerance, [](double a, double b, double u) { return a + (b - a) * u; },
      [](double a, double b) { return fabs(a - b); });
}

std::vector<int> importWholeFrames(const std::vector<double>& frames) {
  std::vector<int> whole;
  for (double f : frames) {
    double r = nearbyint(f);
    if (fabs(f - r) > 1e-3 || (!whole.empty() && int(r) <= whole.back())) return {};
    whole.push_back(int(r));
  }
  return whole;
}

}  // namespace q9x
