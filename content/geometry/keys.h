// Keyframe tracks for scene nodes and cameras, in seconds and angles rather
// than in the file's frames and quaternions.
//
//   node.tracks = geo::nodeTracks();
//   node.tracks[geo::POSITION] = geo::spline({geo::at(0.0, a), geo::at(4.0, b)});
//   geo::easeInOut(&node.tracks[geo::POSITION], 0.5f);
//
// Scenes run at 30 frames a second; a key's time is rounded to a frame.
#pragma once
#include <stdint.h>

#include <vector>

#include "geometry.h"
#include "q9xwrite.h"

namespace geo {

constexpr int SCENE_FPS = 30;
constexpr int LENGTH_UNITS_PER_FRAME = 160;  // a scene's length counts 1/160 frames

// Track slots of a node and of a camera.
enum { POSITION = 0, ROTATION = 1, SCALE = 2 };
enum { EYE = 0, TARGET = 1, FOV = 2, ROLL = 3 };

int32_t frameAt(double seconds);
// A scene's length field for a clock that wraps after that many seconds.
int32_t sceneLength(double seconds);

// Keys: a vector, a scalar, or a turn of `angle` radians about `axis`
// (right-handed: a positive angle turns counter-clockwise seen from the
// axis's tip), stored the way the engine's rotation matrix reads it.
q9x::Key at(double seconds, Vec3 value);
q9x::Key scalarAt(double seconds, float value);
q9x::Key turnAt(double seconds, Vec3 axis, float angle);
// The same turn as a rest rotation for a node.
void setRestTurn(q9x::Node* node, Vec3 axis, float angle);
// Two turns in one key: the first, then the second.
q9x::Key turnsAt(double seconds, Vec3 axis1, float angle1, Vec3 axis2, float angle2);

q9x::Track spline(const std::vector<q9x::Key>& keys);
q9x::Track linear(const std::vector<q9x::Key>& keys);

// Motion that starts from rest and comes to rest: the first segment speeds
// up over `fraction` of it, the last slows down over `fraction` of it.
void easeInOut(q9x::Track* track, float fraction);

// Empty tracks of a node (3) or a camera (4), to be filled by slot.
std::vector<q9x::Track> nodeTracks();
std::vector<q9x::Track> cameraTracks();

}  // namespace geo
