// What every scene generator shares: its fixed random sequence, scene
// building shortcuts (materials, lights, cameras, billboards) and writing
// members into the output folder with errors reported as
// "generator: path: reason".
//
// A generator's main follows three steps:
//   describe  build q9x::Scene records and pictures in memory
//   check     refuse what the demo could not show well (camera framing,
//             sizes, names), with a reason
//   write     the members, into the folder given as the first argument
#pragma once
#include <stdint.h>

#include <string>

#include "geometry.h"
#include "picture.h"
#include "q9xwrite.h"

namespace geo {

// A small, fixed pseudo-random sequence (SplitMix64), the same on every
// machine, so that a generator's output depends only on its seed.
class Random {
 public:
  explicit Random(uint64_t seed) : state_(seed) {}
  uint32_t next();
  float uniform();                    // [0, 1)
  float range(float low, float high);  // [low, high)
  Vec3 inBox(Vec3 low, Vec3 high);

 private:
  uint64_t state_;
};

// A material of a palette colour. Lights in the renderer are a dim grey
// (0.2 each) over a global ambient of 0.2, so `diffuse` and `ambient` scale
// the colour to reach the brightness wanted with the scene's lights.
q9x::Material material(uint32_t rgb, float diffuse, float ambient);
// The same with texture layers (picture or clip names; layer 1 is alpha).
q9x::Material texturedMaterial(uint32_t rgb, float diffuse, float ambient, const std::string& layer0,
                               const std::string& layer1 = "");

// Adds a light at a position under parent and returns its index.
int32_t addLight(q9x::Scene* scene, int32_t parent, const std::string& name, Vec3 position);
// Adds a camera; fov is the vertical angle in degrees.
int32_t addCamera(q9x::Scene* scene, int32_t parent, const std::string& name, Vec3 eye, Vec3 target,
                  float verticalDegrees);
// The camera record's fov for a vertical angle in degrees, as the renderer
// converts it back.
float fovFor(float verticalDegrees);

// Adds a mesh and returns its index.
int32_t addMesh(q9x::Scene* scene, const q9x::Mesh& mesh);

// The output folder and the generator's name, for reporting.
struct Output {
  const char* program;
  std::string folder;

  std::string path(const std::string& member) const { return folder + "/" + member; }
  // Prints "program: path: reason" to stderr; returns 1 for main.
  int fail(const std::string& member, const std::string& reason) const;
  bool scene(const std::string& member, const q9x::Scene& scene) const;
  bool tga(const std::string& member, const Picture& picture) const;
  bool jpeg(const std::string& member, const Picture& picture, int quality, bool greyscale = false) const;
};

// Reads the folder from the command line; false after a usage message.
bool openOutput(int argc, char** argv, const char* program, Output* out);

}  // namespace geo
