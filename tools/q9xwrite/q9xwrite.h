// Building Q9X scene files: a scene is described with the records below (a
// node tree, meshes, materials with texture layers, cameras, lights and
// keyframe tracks), checked, and written as a relocatable memory image that
// the engine's loadScene takes as it is. The same description can be read
// back from a loaded scene, so that a file can be inspected, changed and
// written again.
#pragma once
#include <stdint.h>

#include <string>
#include <vector>

struct scenet;

namespace q9x {

// One key. Spline tracks (kind 1) use every field; linear tracks (kinds 2 and
// 4) only frame and value. Scalar tracks use value[0], vector tracks
// value[1..3], rotation tracks all four as a quaternion w, x, y, z.
struct Key {
  int32_t frame = 0;
  float value[4] = {0, 0, 0, 0};
  float tension = 0, continuity = 0, bias = 0;
  float easeStart = 0, easeEnd = 0;
};

struct Track {
  int32_t type = 0;  // 1 spline, 2 or 4 linear, anything else: empty
  std::vector<Key> keys;
};

struct Mesh {
  std::vector<int32_t> faces;     // 3 vertex indices per triangle
  std::vector<float> verts;       // x, y, z per vertex
  std::vector<float> fnormals;    // one normal per triangle, or empty
  std::vector<float> vnormals;    // one normal per vertex, or empty
  std::vector<int32_t> tfaces;    // 3 texture-coordinate indices per triangle, or empty
  std::vector<float> uvs;         // u, v pairs, or empty; as many as the faces use
  int32_t material = 0;           // index into Scene::materials
};

struct Material {
  bool missing = false;  // a null entry in the scene's material list
  float ambient[4] = {0.2f, 0.2f, 0.2f, 1};
  float diffuse[4] = {0.8f, 0.8f, 0.8f, 1};
  float specular[4] = {0, 0, 0, 1};
  std::vector<std::string> layers;  // picture or clip file names; layer 0 is drawn, layer 1 is its alpha
};

enum class Kind { Group, Mesh, Camera, Light, Other };

struct Node {
  Kind kind = Kind::Group;
  int32_t type = 0;  // the stored type: 0 group, 1 mesh, 2 camera, 3 light by the writer's choice
  std::string name;
  int32_t visible = 1;
  uint32_t flags = 0;  // drawing flags (BLEND_ALPHA ...)
  float rotation[4] = {1, 0, 0, 0};
  float scale[3] = {1, 1, 1};
  float position[3] = {0, 0, 0};
  float pivot[3] = {0, 0, 0};
  float matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  int32_t mesh = -1;    // Kind::Mesh: index into Scene::meshes, -1 for none
  bool hasData = true;  // cameras and lights: false stores a null data pointer
  float eye[3] = {0, 0, 0}, target[3] = {0, 0, 0}, roll = 0, fov = 0.785398f;  // Kind::Camera
  float lightPosition[3] = {0, 0, 0};                                           // Kind::Light
  // None, or 3 (position, rotation, scale), or for cameras 4 (eye, target, fov, roll).
  std::vector<Track> tracks;
  std::vector<int32_t> children;  // indices into Scene::nodes, in drawing order

  static Node group(const std::string& name);
  static Node meshNode(const std::string& name, int32_t mesh);
  static Node camera(const std::string& name, const float eye[3], const float target[3], float fov);
  static Node light(const std::string& name, const float position[3]);
};

struct Scene {
  std::vector<Node> nodes;  // every node; nodes[root] is the root, which is never drawn
  int32_t root = 0;
  std::vector<Mesh> meshes;
  std::vector<Material> materials;
  std::string camera;  // name of the camera to view through, or empty
  float speed = 1, startTime = -1, frameOffset = 0;
  int32_t length = 0;  // in 1/160 frame

  // Adds a node as the last child of parent (-1: no parent) and returns its index.
  int32_t add(const Node& node, int32_t parent);
};

// Checks the description; on failure error says what is wrong.
bool check(const Scene& scene, std::string* error);

// The file bytes, or an empty vector with error set when check fails.
std::vector<uint8_t> write(const Scene& scene, std::string* error);
bool writeFile(const Scene& scene, const char* path, std::string* error);

// Reads the description back from a scene that loadScene returned, whose
// member was dataBytes long less the 8-byte header. Everything followed is
// checked to lie inside those bytes; a damaged scene gives false and error.
bool read(const scenet* scene, uint32_t dataBytes, Scene* out, std::string* error);

bool operator==(const Key& a, const Key& b);
bool operator==(const Track& a, const Track& b);
bool operator==(const Mesh& a, const Mesh& b);
bool operator==(const Material& a, const Material& b);
bool operator==(const Node& a, const Node& b);
bool operator==(const Scene& a, const Scene& b);

}  // namespace q9x
