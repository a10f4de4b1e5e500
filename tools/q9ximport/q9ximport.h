// Importing scenes made in 3D tools (glTF 2.0, OBJ, 3DS, Collada, FBX, as
// Assimp reads them) into a Q9X scene description for q9xwrite.
//
//   q9x::ImportOptions options;
//   q9x::ImportResult result;
//   if (!q9x::importScene("robot.gltf", options, &result, &error)) ...
//   q9x::writeFile(result.scene, "robot.q9x", &error);
//   ... write result.pictures beside robot.q9x ...
//
// What comes across: the node hierarchy with its names; meshes as
// triangles with vertex and face normals and texture coordinates; materials
// with their colours and a picture (and an opacity picture); cameras as
// eye, target, fov and roll; up to 8 lights as points; node and camera
// animation as keys at 30 frames per second. Scenes from Y-up sources are
// turned to Z up. Everything the engine cannot draw is listed in `dropped`.
//
// Hostile or huge files are refused with a message before their data are
// used: counts, nesting, animation length and picture sizes are bounded,
// and every number must be finite.
#pragma once
#include <stdint.h>

#include <string>
#include <vector>

#include "q9xwrite.h"

namespace q9x {

struct ImportOptions {
  std::string camera;      // the source camera to view through; empty: the first
  std::string cameraName;  // non-empty: that camera is written under this name
  std::string animation;   // non-empty: only the animation of this name (or index)
  // Diffuse and ambient colours of lit materials are multiplied by this.
  // The engine's lights are a dim grey (0.2 each), so a scene lit as in its
  // 3D tool wants its colours raised, as the demo's own scenes have them
  // (above 1). Blended materials, and every material of a scene without
  // lights, are drawn unlit and keep their colours.
  double brightness = 1;
};

// A picture the scene's materials name, to be written beside the scene file
// (member-style name: a plain file name the engine's image service reads).
struct Picture {
  std::string name;
  std::vector<uint8_t> bytes;
  std::string from;  // where it came from, for the report
};

struct ImportResult {
  Scene scene;
  std::vector<Picture> pictures;
  std::vector<std::string> converted;  // what came across, one line each
  std::vector<std::string> dropped;    // what the engine cannot express
};

// Reads the file at path and converts it. False with error set when the
// file cannot be read, is refused, or holds nothing to draw.
bool importScene(const char* path, const ImportOptions& options, ImportResult* result, std::string* error);

// Limits on what an import takes.
enum {
  IMPORT_MAX_FILE_BYTES = 256 << 20,
  IMPORT_MAX_NODES = 100000,
  IMPORT_MAX_DEPTH = 256,
  IMPORT_MAX_MESHES = 100000,
  IMPORT_MAX_VERTICES = 2000000,  // over all meshes (a scene file holds 16 MiB)
  IMPORT_MAX_KEYS = 1000000,      // per channel
  IMPORT_MAX_FRAMES = 30 * 3600,  // one hour of animation
  // Frames sampled where keys fall between frames, or whole transforms
  // must be followed frame by frame (cameras: times their nesting).
  IMPORT_MAX_SAMPLES = 20000000,
  IMPORT_MAX_PICTURE_BYTES = 64 << 20,
  IMPORT_MAX_PICTURE_SIDE = 16384,
};

}  // namespace q9x
