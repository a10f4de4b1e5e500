// The Q9X scene records. A scene file is a memory image of these records;
// after loading they are used in place. Pointer fields are 32-bit system
// addresses; byte offsets within the records are part of the file format.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include "platform/sysptr.h"
#include "render/render_types.h"

struct nodet;
struct objt;
struct materialt;
struct texturet;
struct clipt;

struct contentst {
  sysptr<sysptr<objt>> meshes;
  sysptr<sysptr<nodet>> nodes;
  sysptr<sysptr<nodet>> cameras;
  sysptr<sysptr<nodet>> lights;
  int32_t numMeshes;
  int32_t numNodes;
  int32_t numCameras;
  int32_t numLights;
};
static_assert(sizeof(contentst) == 32, "contentst is 32 bytes");

struct scenet {
  sysptr<nodet> root;
  sysptr<sysptr<materialt>> materials;
  // 0 in the file. The loader stores the system address of the scene's
  // loaded data here (the record's own address, which copies of the record
  // keep), so that the drawing code knows the memory the scene lies in.
  uint32_t memory;
  int32_t numMaterials;
  sysptr<contentst> contents;
  sysptr<char> camera;  // name of the camera node to view through
  float speed;
  float startTime;  // -1: the next draw starts the clock
  float frameOffset;
  int32_t length;  // in 1/160 frame
};
static_assert(sizeof(scenet) == 40, "scenet is 40 bytes");

struct trackt {
  uint32_t unused0;
  int32_t prepared;
  int32_t type;  // 1 spline keys, 2 or 4 linear keys, else empty
  uint32_t keys; // system address of the first key (tcbkeyt or linkeyt)
  int32_t numKeys;
};
static_assert(sizeof(trackt) == 20, "trackt is 20 bytes");

// Node types the hierarchy walk knows; camera and light nodes carry other
// values (the scene writer uses NODE_CAMERA and NODE_LIGHT) and are told apart
// by the contents lists they are in.
enum { NODE_GROUP = 0, NODE_MESH = 1, NODE_CAMERA = 2, NODE_LIGHT = 3 };

// Key kinds of a track; any other kind is an empty track.
enum { TRACK_SPLINE = 1, TRACK_LINEAR = 2, TRACK_LINEAR4 = 4 };

struct nodet {
  int32_t visible;
  uint32_t flags;
  sysptr<char> name;
  int32_t type;
  uint32_t data;  // objt (mesh), camerat or lightt, by node kind
  sysptr<trackt> tracks;
  uint32_t renderData;
  float rotation[4];  // w, x, y, z
  float scale[3];
  float position[3];
  float pivot[3];
  uint8_t unused80[12];
  float matrix[16];
  int32_t numChildren;
  sysptr<sysptr<nodet>> children;
};
static_assert(sizeof(nodet) == 164, "nodet is 164 bytes");

struct objt {
  sysptr<int32_t> faces;  // numFaces * 3 vertex indices
  sysptr<pointt> verts;
  sysptr<pointt> fnormals;
  sysptr<pointt> vnormals;
  sysptr<int32_t> tfaces;
  uint8_t unused20[12];
  sysptr<float> uvs;  // u, v pairs
  uint8_t unused36[12];
  int32_t material;
  uint32_t unused52;
  int32_t numFaces;
  int32_t numVerts;
};
static_assert(sizeof(objt) == 64, "objt is 64 bytes");

struct materialt {
  uint8_t unused0[12];
  float ambient[4];
  float diffuse[4];
  float specular[4];
  uint32_t unused60;
  sysptr<sysptr<texturet>> layers;
  int32_t numLayers;
};
static_assert(sizeof(materialt) == 72, "materialt is 72 bytes");

struct texturet {
  uint32_t texHandle;
  uint32_t flags;  // low byte 1: the layer is a video clip
  sysptr<char> fileName;
  sysptr<imaget> image;
  sysptr<clipt> clip;
};
static_assert(sizeof(texturet) == 20, "texturet is 20 bytes");

struct camerat {
  uint32_t unused0;
  float eye[3];
  float target[3];
  float roll;  // radians
  float fov;   // radians
};
static_assert(sizeof(camerat) == 36, "camerat is 36 bytes");

struct lightt {
  uint8_t unused0[8];
  float position[3];
};
static_assert(sizeof(lightt) == 20, "lightt is 20 bytes");

struct tcbkeyt {
  float value[4];
  // Computed on first use: for scalar and vector tracks the in and out
  // tangents of component c at derived[2c] and derived[2c + 1]; for rotation
  // tracks the control quaternions in at derived[0..3], out at derived[4..7].
  float derived[8];
  float tension;
  float continuity;
  float bias;
  float easeEnd;
  float easeStart;
  int32_t frame;

  float& inTangent(int c) { return derived[2 * c]; }
  float& outTangent(int c) { return derived[2 * c + 1]; }
  float* inControl() { return derived; }
  float* outControl() { return derived + 4; }
};
static_assert(sizeof(tcbkeyt) == 72, "tcbkeyt is 72 bytes");

struct linkeyt {
  float value[4];
  uint8_t unused16[24];
  int32_t frame;
};
static_assert(sizeof(linkeyt) == 44, "linkeyt is 44 bytes");

struct shortkeyt {
  float value[4];
  int32_t frame;
};
static_assert(sizeof(shortkeyt) == 20, "shortkeyt is 20 bytes");

// The byte offsets below are the file format; keep them pinned.
static_assert(offsetof(scenet, contents) == 16 && offsetof(scenet, camera) == 20 && offsetof(scenet, length) == 36,
              "scenet layout");
static_assert(offsetof(contentst, numMeshes) == 16 && offsetof(contentst, numLights) == 28, "contentst layout");
static_assert(offsetof(nodet, tracks) == 20 && offsetof(nodet, rotation) == 28 && offsetof(nodet, scale) == 44 &&
                  offsetof(nodet, position) == 56 && offsetof(nodet, pivot) == 68 && offsetof(nodet, matrix) == 92 &&
                  offsetof(nodet, numChildren) == 156 && offsetof(nodet, children) == 160,
              "nodet layout");
static_assert(offsetof(objt, tfaces) == 16 && offsetof(objt, uvs) == 32 && offsetof(objt, material) == 48 &&
                  offsetof(objt, numFaces) == 56 && offsetof(objt, numVerts) == 60,
              "objt layout");
static_assert(offsetof(materialt, ambient) == 12 && offsetof(materialt, diffuse) == 28 &&
                  offsetof(materialt, specular) == 44 && offsetof(materialt, layers) == 64 &&
                  offsetof(materialt, numLayers) == 68,
              "materialt layout");
static_assert(offsetof(texturet, fileName) == 8 && offsetof(texturet, clip) == 16, "texturet layout");
static_assert(offsetof(camerat, eye) == 4 && offsetof(camerat, target) == 16 && offsetof(camerat, roll) == 28 &&
                  offsetof(camerat, fov) == 32,
              "camerat layout");
static_assert(offsetof(lightt, position) == 8, "lightt layout");
static_assert(offsetof(trackt, type) == 8 && offsetof(trackt, keys) == 12 && offsetof(trackt, numKeys) == 16,
              "trackt layout");
static_assert(offsetof(tcbkeyt, derived) == 16 && offsetof(tcbkeyt, tension) == 48 &&
                  offsetof(tcbkeyt, easeEnd) == 60 && offsetof(tcbkeyt, easeStart) == 64 &&
                  offsetof(tcbkeyt, frame) == 68,
              "tcbkeyt layout");
static_assert(offsetof(linkeyt, frame) == 40, "linkeyt layout");
static_assert(offsetof(shortkeyt, frame) == 16, "shortkeyt layout");
