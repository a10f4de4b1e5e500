// Keyframe tracks.
#include "keys.h"

#include <math.h>

#include "scene3d/q9x.h"

namespace geo {

int32_t frameAt(double seconds) { return int32_t(lround(seconds * SCENE_FPS)); }

int32_t sceneLength(double seconds) { return int32_t(lround(seconds * SCENE_FPS * LENGTH_UNITS_PER_FRAME)); }

q9x::Key at(double seconds, Vec3 value) {
  q9x::Key k;
  k.frame = frameAt(seconds);
  k.value[1] = value.x, k.value[2] = value.y, k.value[3] = value.z;
  return k;
}

q9x::Key scalarAt(double seconds, float value) {
  q9x::Key k;
  k.frame = frameAt(seconds);
  k.value[0] = value;
  return k;
}

namespace {

// The quaternion w, x, y, z of a turn about a unit axis. The engine builds a
// node's matrix from the conjugate of what it reads, so the stored axis
// points the other way.
void geoTurnQuaternion(Vec3 axis, float angle, float q[4]) {
  Vec3 a = normalized(axis);
  float s = sinf(angle / 2);
  q[0] = cosf(angle / 2);
  q[1] = -a.x * s, q[2] = -a.y * s, q[3] = -a.z * s;
}

}  // namespace

q9x::Key turnAt(double seconds, Vec3 axis, float angle) {
  q9x::Key k;
  k.frame = frameAt(seconds);
  geoTurnQuaternion(axis, angle, k.value);
  return k;
}

q9x::Key turnsAt(double seconds, Vec3 axis1, float angle1, Vec3 axis2, float angle2) {
  // Stored quaternions are conjugates, and conj(b·a) = conj(a)·conj(b):
  // the product of the stored ones in the order first, then.
  float a[4], b[4];
  geoTurnQuaternion(axis1, angle1, a);
  geoTurnQuaternion(axis2, angle2, b);
  q9x::Key k;
  k.frame = frameAt(seconds);
  k.value[0] = a[0] * b[0] - a[1] * b[1] - a[2] * b[2] - a[3] * b[3];
  k.value[1] = a[1] * b[0] + a[0] * b[1] + a[2] * b[3] - a[3] * b[2];
  k.value[2] = a[2] * b[0] + a[0] * b[2] + a[3] * b[1] - a[1] * b[3];
  k.value[3] = a[3] * b[0] + a[0] * b[3] + a[1] * b[2] - a[2] * b[1];
  return k;
}

void setRestTurn(q9x::Node* node, Vec3 axis, float angle) { geoTurnQuaternion(axis, angle, node->rotation); }

q9x::Track spline(const std::vector<q9x::Key>& keys) {
  q9x::Track t;
  t.type = TRACK_SPLINE;
  t.keys = keys;
  return t;
}

q9x::Track linear(const std::vector<q9x::Key>& keys) {
  q9x::Track t;
  t.type = TRACK_LINEAR;
  t.keys = keys;
  return t;
}

void easeInOut(q9x::Track* track, float fraction) {
  if (track->keys.size() < 2) return;
  track->keys.front().easeStart = fraction;
  track->keys[track->keys.size() - 2].easeEnd = fraction;
}

std::vector<q9x::Track> nodeTracks() { return std::vector<q9x::Track>(3); }
std::vector<q9x::Track> cameraTracks() { return std::vector<q9x::Track>(4); }

}  // namespace geo
