// What the scene engine's files share: preparation and drawing (engine.cpp),
// the checks a scene passes once at preparation (scenecheck.cpp) and its
// texture layers (textures.cpp).
//
// A loaded scene is file data. prepareScene checks every record drawing will
// follow (nodes, tracks and their keys, meshes and their indices, materials,
// texture layers, cameras, lights, names) against the scene's own memory and
// clears what would lead outside it: a pointer that leaves the scene becomes
// null, a track whose keys do not fit becomes empty, a mesh with a bad index
// loses its triangles, a node reached a second time is cut from the second
// parent; a scene whose records overlap where drawing writes is not drawn at
// all. After that the per-frame code follows the records with no more than
// null checks, and a scene that was never prepared is not drawn.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include "scene3d/loadq9x.h"
#include "scene3d/q9x.h"

enum {
  MAX_DEFERRED = 5000,       // blended and wireframe nodes one draw collects
  MAX_NORMAL_VERTS = 50000,  // vertices whose normals one mesh may have computed
  MAX_SCENE_DEPTH = 256,     // levels of the node hierarchy below the root
  VIDEO_LAYER = 1,           // low byte of texturet.flags for a video clip layer
  TRACKS_PER_NODE = 3,       // position, rotation, scale
  TRACKS_PER_CAMERA = 4,     // eye, target, fov, roll
};

// The loader table's slots 1 and 2.
void prepareScene(scenet* scene);
void drawScene(scenet* scene);

// Checks the scene in mem and clears what is damaged (above); renames the
// texture layers authored as clips (NAME.avi becomes NAME.dv, in place) and
// marks them VIDEO_LAYER. Returns the number of problems; the first is
// described in problem (cap bytes). Uses temparea for its marks.
int sceneCheck(scenet* scene, const sceneMemoryt& mem, char* problem, size_t cap);

// Loads every texture layer of the scene's materials and merges two-layer
// picture materials into one texture.
void sceneLoadTextures(scenet* scene);

// Brings a material's video layers to the clip frame of time `now` and makes
// the texture the node is drawn with. Returns the image whose texture was
// made for this one draw (to be deleted after it), or null.
imaget* sceneVideoTexture(materialt* material, float now);
