// The importer's shared state and the helpers its files give one another.
#pragma once
#include <assimp/scene.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "import_math.h"
#include "q9ximport.h"

namespace q9x {

// Keys of one animated value, frames at 30 per second of the source's time.
struct VecKey {
  double frame;
  Vec3 v;
};
struct QuatKey {
  double frame;
  Quat q;
};

// A node's animation in the source's own axes; an empty list keeps the
// node's rest value for that part.
struct Channel {
  std::vector<VecKey> position, scale;
  std::vector<QuatKey> rotation;
};

// A converted material and what the meshes drawn with it must do.
struct MaterialUse {
  int index = -1;          // in Scene::materials; -1: not converted yet
  unsigned uvChannel = 0;  // the texture coordinates its picture uses
  bool twoSided = false;   // faces are seen from both sides
  uint32_t flags = 0;      // drawing flags of the nodes that use it
};

struct importStatet {
  const aiScene* ai = nullptr;
  const ImportOptions* options = nullptr;
  ImportResult* result = nullptr;
  std::string path, folder, stem;  // the source file, its folder, its name without folder and extension
  std::string format;              // Assimp's name for the source format
  bool gltf = false;
  bool lit = false;  // the scene has lights: the engine lights what is not blended
  Mat3 axes;       // the source's axes to Z up
  Mat3 frame;      // the axes of the converted nodes and meshes below the root
  double scale = 1;  // the scene's size (radius of its rest bounding box, at least 1)
  Vec3 centre;       // the middle of that box, in Z-up axes
  double lengthFrames = 0;
  std::map<std::string, const aiCamera*> cameraByName;
  std::map<std::string, const aiLight*> lightByName;
  std::map<const aiNode*, Channel> channels;
  std::map<std::string, const aiNode*> nodeByName;  // the first node of each name
  std::vector<MaterialUse> materials;               // per source material
  std::map<std::string, int> meshVariants;          // converted meshes by source mesh and baking
  std::map<std::string, std::string> pictureNames;  // picture names by source
  std::set<std::string> pictureTaken;               // names given to pictures, lower case
  std::set<std::string> said;                       // dropped lines already given
};

// A line for the report of what the engine cannot express, once.
void importDrop(importStatet& st, const std::string& line);
std::string importSay(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string importName(const aiString& s);

// ---- Source animation (import_keys.cpp) ----
Vec3 importEvalVec(const std::vector<VecKey>& keys, double frame, const Vec3& rest);
Quat importEvalQuat(const std::vector<QuatKey>& keys, double frame, const Quat& rest);
// The node's local transform at a frame: its channel's values, or its rest
// transform when it has none.
Affine importLocalAt(const importStatet& st, const aiNode* node, double frame);
// The node's world transform in the source's axes (the root's included).
Affine importWorldAt(const importStatet& st, const aiNode* node, double frame);
void importRestTRS(const aiNode* node, Vec3* t, Quat* r, Vec3* s);

// ---- Engine tracks (import_keys.cpp) ----
// Linear keys for a vector track, spline keys for rotation and scalar
// tracks, written so that the engine moves straight (and turns along the
// shortest arc) from key to key. Quaternions are the usual rotations; the
// track stores what the engine expects.
Track importVectorTrack(const std::vector<int>& frames, const std::vector<Vec3>& values);
Track importRotationTrack(const std::vector<int>& frames, const std::vector<Quat>& values);
Track importScalarTrack(const std::vector<int>& frames, const std::vector<double>& values);
// The samples a track needs: indices of those that straight interpolation
// between the kept ones does not reproduce within tolerance.
std::vector<size_t> importReduceVec(const std::vector<int>& frames, const std::vector<Vec3>& values, double tolerance);
std::vector<size_t> importReduceQuat(const std::vector<int>& frames, const std::vector<Quat>& values, double tolerance);
std::vector<size_t> importReduceScalar(const std::vector<int>& frames, const std::vector<double>& values,
                                       double tolerance);
// Key frames of a channel part that fall on whole frames, or an empty list
// when one does not (or two fall on the same frame).
std::vector<int> importWholeFrames(const std::vector<double>& frames);

// ---- The hierarchy, cameras and lights (import_nodes.cpp) ----
// Converts the node tree below the source's root into st.result->scene;
// false with error set when the source holds something it refuses.
bool importNodes(importStatet& st, std::string* error);

// ---- Meshes and materials (import_mesh.cpp, import_material.cpp) ----
// The converted mesh of a source mesh with its vertices in the scene's
// frame, then baked through `bake`, and its faces turned when `flip`; -1
// when it has no triangles. *flags gets the drawing flags its material needs.
int importMesh(importStatet& st, unsigned mesh, const Mat3& bake, bool flip, uint32_t* flags, std::string* error);
// The converted material of a source material.
const MaterialUse& importMaterial(importStatet& st, unsigned material);

// ---- Pictures (import_picture.cpp) ----
struct Pixels {
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;  // rows from the top
};
// Decodes PNG, JPEG or TGA bytes; false with a reason otherwise.
bool importDecodePicture(const std::vector<uint8_t>& bytes, Pixels* out, std::string* reason);
// An uncompressed TGA of 24 bits (32 when alpha is used), bottom row first.
std::vector<uint8_t> importEncodeTga(const Pixels& p);
// Halves the picture until both sides are at most `side`.
void importShrink(Pixels* p, int side);
// Width and height of a JPEG from its frame header; false when not a JPEG.
bool importJpegSize(const std::vector<uint8_t>& bytes, int* width, int* height);

}  // namespace q9x
