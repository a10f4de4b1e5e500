// The checks a scene passes once, at preparation, so that drawing it never
// leaves its memory (see engine.h). Every record and array is bounded by the
// scene's data area and must sit on a 4-byte boundary; names must end inside
// it. What fails is cleared in place and counted; the first problem is kept
// in words.
//
// The hierarchy is walked from the root with a mark per node: a node reached
// again, from a second parent or through a loop, is cut from that parent, so
// drawing walks a tree. Meshes carry the same kind of mark and are checked
// once however many nodes use them.
//
// Clearing a field can change another record when a damaged file lets
// records overlap, so the checks run again until a pass finds nothing. That
// clean pass also gives every word of the data its roles: read as structure
// (pointers, counts, types, indices), written while drawing (matrices, key
// tangents, camera values, texture coordinates, ...), or part of a name.
// Drawing must never write over structure or names: a scene where it would
// is not drawn at all. The marks and roles live in temparea.
#include <stdarg.h>
#include <string.h>

#include "core/core.h"
#include "core/format.h"
#include "scene3d/engine.h"

namespace {

enum { MAX_PASSES = 4 };
// Roles of a word. READ: structure drawing follows. WRITTEN: values drawing
// writes (any value is harmless there). NAME: a byte of a name. OWN: a field
// the engine itself fills with addresses and follows (texture layers, the
// vertex normals of a mesh that has none), which nothing else may touch.
// LAYER marks the first word of a texture layer record, so that a layer
// shared by two materials is told from two layers that overlap.
enum : uint8_t { ROLE_READ = 1, ROLE_WRITTEN = 2, ROLE_NAME = 4, ROLE_OWN = 8, ROLE_LAYER = 16 };

struct checkt {
  uint32_t base;   // system address of the data area
  uint32_t bytes;  // its length
  uint32_t words;
  uint8_t* marks;  // one bit per word: nodes reached, then meshes checked
  uint8_t* roles;  // one byte per word: ROLE_* bits
  bool overlap;    // drawing would write over structure or names
  int found;       // problems of this pass
  int problems;    // of every pass
  char* text;
  size_t cap;
};

// True when count records of `each` bytes at system address addr lie in the
// scene's data, on a word boundary when aligned.
bool sceneInside(const checkt& c, uint32_t addr, int64_t count, uint32_t each, bool aligned = true) {
  if (!addr || addr < c.base || count < 0) return false;
  if (aligned && (addr & 3)) return false;
  uint64_t at = addr - c.base;
  return at <= c.bytes && uint64_t(count) * each <= c.bytes - at;
}

// True when a NUL-terminated text starts at addr inside the data.
bool sceneText(const checkt& c, uint32_t addr) {
  if (!sceneInside(c, addr, 1, 1, false)) return false;
  const void* p = platFromSys(addr);
  return memchr(p, 0, c.bytes - (addr - c.base)) != nullptr;
}

void sceneProblem(checkt& c, const char* fmt, ...) {
  c.found++;
  if (c.problems++) return;
  va_list args;
  va_start(args, fmt);
  formatTextV(c.text, c.cap, fmt, args);
  va_end(args);
}

// Gives the words of [addr, addr + bytes) a role. Writing that meets
// reading or a name, or anything that meets the engine's own fields: the
// records overlap.
void sceneRole(checkt& c, uint32_t addr, uint64_t bytes, uint8_t role) {
  if (!bytes) return;
  const uint32_t first = (addr - c.base) / 4, last = uint32_t((addr - c.base + bytes - 1) / 4);
  const uint8_t clash = role == ROLE_OWN       ? (ROLE_READ | ROLE_WRITTEN | ROLE_NAME | ROLE_OWN)
                        : role == ROLE_WRITTEN ? (ROLE_READ | ROLE_NAME | ROLE_OWN)
                                               : (ROLE_WRITTEN | ROLE_OWN);
  for (uint32_t w = first; w <= last; w++) {
    if (c.roles[w] & clash) c.overlap = true;
    c.roles[w] |= role;
  }
}
template <class T>
void sceneFieldRole(checkt& c, const T* record, const void* field, uint32_t bytes, uint8_t role) {
  sceneRole(c,
            platToSys(record) + uint32_t(static_cast<const uint8_t*>(field) - reinterpret_cast<const uint8_t*>(record)),
            bytes, role);
}
void sceneNameRole(checkt& c, uint32_t addr) {
  if (addr) sceneRole(c, addr, strlen(static_cast<const char*>(platFromSys(addr))) + 1, ROLE_NAME);
}

// Sets the record's mark; true when it was already set.
bool sceneMarked(checkt& c, uint32_t addr, bool mesh) {
  uint32_t bit = (addr - c.base) / 4 + (mesh ? c.words : 0);
  uint8_t& byte = c.marks[bit / 8];
  bool was = byte & (1u << (bit % 8));
  byte |= uint8_t(1u << (bit % 8));
  return was;
}

// The node's name for messages (checked before it is used here).
const char* sceneNodeName(const nodet* node) { return node->name ? node->name.get() : "(unnamed)"; }

uint32_t sceneKeyBytes(int32_t type) {
  if (type == TRACK_SPLINE) return sizeof(tcbkeyt);
  if (type == TRACK_LINEAR || type == TRACK_LINEAR4) return sizeof(linkeyt);
  return 0;  // an empty track: its keys are never read
}

void sceneCheckTracks(checkt& c, nodet* node, int count) {
  if (!node->tracks) return;
  if (!sceneInside(c, node->tracks.addr, count, sizeof(trackt))) {
    sceneProblem(c, "node \"%s\": its tracks lie outside the scene", sceneNodeName(node));
    node->tracks.addr = 0;
    return;
  }
  for (int k = 0; k < count; k++) {
    trackt& t = node->tracks.get()[k];
    sceneFieldRole(c, &t, &t.type, 12, ROLE_READ);  // type, keys, numKeys
    sceneFieldRole(c, &t, &t.prepared, 4, ROLE_WRITTEN);
    uint32_t each = sceneKeyBytes(t.type);
    if (t.numKeys <= 0 || !each) continue;
    if (!sceneInside(c, t.keys, t.numKeys, each)) {
      sceneProblem(c, "node \"%s\": the %d keys of track %d lie outside the scene", sceneNodeName(node), t.numKeys, k);
      t.type = 0;
      continue;
    }
    if (t.type == TRACK_SPLINE)  // the tangents or control quaternions derived on first use
      for (int32_t i = 0; i < t.numKeys; i++)
        sceneRole(c, t.keys + uint32_t(i) * sizeof(tcbkeyt) + offsetof(tcbkeyt, derived), sizeof(tcbkeyt::derived),
                  ROLE_WRITTEN);
  }
}

// Why the mesh cannot be drawn, or null. Every index must name an element
// of its array; *lastUv is the largest texture coordinate index.
const char* sceneMeshFault(const checkt& c, const objt* m, int32_t* badFace, int64_t* lastUv) {
  const int32_t nf = m->numFaces, nv = m->numVerts;
  if (nf < 0 || nv < 0) return "its face or vertex count is negative";
  if (nf && !sceneInside(c, m->faces.addr, nf, 12)) return "its faces lie outside the scene";
  if (nv && !sceneInside(c, m->verts.addr, nv, sizeof(pointt))) return "its vertices lie outside the scene";
  if (m->fnormals && !sceneInside(c, m->fnormals.addr, nf, sizeof(pointt)))
    return "its face normals lie outside the scene";
  if (m->vnormals && !sceneInside(c, m->vnormals.addr, nv, sizeof(pointt)))
    return "its vertex normals lie outside the scene";
  if (m->tfaces && !sceneInside(c, m->tfaces.addr, nf, 12)) return "its texture faces lie outside the scene";
  const int32_t* faces = m->faces.get();
  const int32_t* tfaces = m->tfaces.get();
  *lastUv = -1;
  for (int64_t i = 0; i < int64_t(nf) * 3; i++) {
    const int32_t v = faces[i], t = tfaces ? tfaces[i] : v;
    if (v < 0 || v >= nv || t < 0) {
      *badFace = int32_t(i / 3);
      return "a face uses a vertex or texture coordinate that does not exist";
    }
    if (t > *lastUv) *lastUv = t;
  }
  if (m->uvs && *lastUv >= 0 && !sceneInside(c, m->uvs.addr, *lastUv + 1, 8))
    return "its texture coordinates lie outside the scene";
  return nullptr;
}

// A mesh that fails keeps no triangles and no vertices: it draws nothing and
// gets no normals computed.
void sceneCheckMesh(checkt& c, objt* m) {
  if (sceneMarked(c, platToSys(m), true)) return;
  int32_t face = -1;
  int64_t lastUv = -1;
  if (const char* why = sceneMeshFault(c, m, &face, &lastUv)) {
    if (face >= 0)
      sceneProblem(c, "mesh at 0x%x: face %d uses a vertex or texture coordinate that does not exist",
                   platToSys(m) - c.base, face);
    else
      sceneProblem(c, "mesh at 0x%x: %s", platToSys(m) - c.base, why);
    m->numFaces = 0;
    m->numVerts = 0;
  }
  sceneFieldRole(c, m, &m->faces, 12, ROLE_READ);  // faces, verts, fnormals
  // Preparation stores the vertex normals it computes for a mesh without.
  sceneFieldRole(c, m, &m->vnormals, 4, m->vnormals ? ROLE_READ : ROLE_OWN);
  sceneFieldRole(c, m, &m->tfaces, 4, ROLE_READ);
  sceneFieldRole(c, m, &m->uvs, 4, ROLE_READ);
  sceneFieldRole(c, m, &m->numFaces, 8, ROLE_READ);
  sceneRole(c, m->faces.addr, uint64_t(m->numFaces) * 12, ROLE_READ);
  if (m->tfaces) sceneRole(c, m->tfaces.addr, uint64_t(m->numFaces) * 12, ROLE_READ);
  // Environment-mapped nodes write the coordinates their faces use.
  if (m->uvs && m->numFaces) sceneRole(c, m->uvs.addr, uint64_t(lastUv + 1) * 8, ROLE_WRITTEN);
}

// What drawing reads and writes of one node record itself: name, children
// array, tracks and mesh.
void sceneCheckNode(checkt& c, nodet* node) {
  if (node->name && !sceneText(c, node->name.addr)) {
    sceneProblem(c, "a node's name lies outside the scene");
    node->name.addr = 0;
  }
  if (node->numChildren < 0 || (node->numChildren > 0 && !sceneInside(c, node->children.addr, node->numChildren, 4))) {
    sceneProblem(c, "node \"%s\": its %d children lie outside the scene", sceneNodeName(node), node->numChildren);
    node->numChildren = 0;
  }
  sceneFieldRole(c, node, &node->name, 16, ROLE_READ);  // name, type, data, tracks
  sceneFieldRole(c, node, &node->numChildren, 8, ROLE_READ);
  sceneNameRole(c, node->name.addr);
  sceneRole(c, node->children.addr, uint64_t(node->numChildren) * 4, ROLE_READ);
  // Tracks are checked whatever the type: nothing may change into a type
  // that reads them, but a node must not be half checked.
  sceneCheckTracks(c, node, TRACKS_PER_NODE);
  if (node->type != NODE_GROUP && node->type != NODE_MESH) return;
  sceneFieldRole(c, node, node->matrix, sizeof node->matrix, ROLE_WRITTEN);
  if (node->type != NODE_MESH) return;
  sceneFieldRole(c, node, &node->renderData, 4, ROLE_WRITTEN);  // the renderer's own
  if (!node->data) return;
  if (!sceneInside(c, node->data, 1, sizeof(objt))) {
    sceneProblem(c, "node \"%s\": its mesh lies outside the scene", sceneNodeName(node));
    node->data = 0;
    return;
  }
  sceneCheckMesh(c, static_cast<objt*>(platFromSys(node->data)));
}

// The hierarchy below node, which lies at depth `depth` (the root at 0).
void sceneCheckTree(checkt& c, nodet* node, int depth) {
  sceneCheckNode(c, node);
  sysptr<nodet>* children = node->children.get();
  for (int32_t i = 0; i < node->numChildren; i++) {
    uint32_t child = children[i].addr;
    if (!child) continue;
    if (!sceneInside(c, child, 1, sizeof(nodet))) {
      sceneProblem(c, "node \"%s\": child %d lies outside the scene", sceneNodeName(node), i);
      children[i].addr = 0;
    } else if (sceneMarked(c, child, false)) {
      sceneProblem(c, "node \"%s\": child %d is reached a second time (a loop or a second parent)", sceneNodeName(node),
                   i);
      children[i].addr = 0;
    } else if (depth + 1 > MAX_SCENE_DEPTH) {
      sceneProblem(c, "node \"%s\": the hierarchy is nested deeper than %d levels", sceneNodeName(node),
                   int(MAX_SCENE_DEPTH));
      children[i].addr = 0;
    } else {
      sceneCheckTree(c, static_cast<nodet*>(platFromSys(child)), depth + 1);
    }
  }
}

// A layer named NAME.a... is a video clip, opened as NAME.dv: the rename
// is made in the scene's own text, so the extension needs room for "dv".
char* sceneClipExtension(char* fileName) {
  char* name = fileName;
  if (char* slash = strrchr(name, '\\')) name = slash + 1;
  char* dot = strchr(name, '.');
  return dot && dot[1] == 'a' && dot[2] != 0 ? dot : nullptr;
}

void sceneCheckLayer(checkt& c, texturet* t, int material, int k) {
  if (t->fileName && !sceneText(c, t->fileName.addr)) {
    sceneProblem(c, "material %d: the file name of texture layer %d lies outside the scene", material, k);
    t->fileName.addr = 0;
  }
  const uint32_t at = platToSys(t);
  if (c.roles[(at - c.base) / 4] & ROLE_LAYER) return;  // shared with another material
  // texHandle and flags, then image and clip: filled in by preparation and
  // drawing; fileName is read.
  sceneRole(c, at, 8, ROLE_OWN);
  sceneRole(c, at + 8, 4, ROLE_READ);
  sceneRole(c, at + 12, 8, ROLE_OWN);
  c.roles[(at - c.base) / 4] |= ROLE_LAYER;
  sceneNameRole(c, t->fileName.addr);
}

void sceneCheckMaterials(checkt& c, scenet* scene) {
  if (scene->numMaterials < 0 ||
      (scene->numMaterials > 0 && !sceneInside(c, scene->materials.addr, scene->numMaterials, 4))) {
    sceneProblem(c, "its %d materials lie outside the scene", scene->numMaterials);
    scene->numMaterials = 0;
    return;
  }
  sceneRole(c, scene->materials.addr, uint64_t(scene->numMaterials) * 4, ROLE_READ);
  for (int32_t i = 0; i < scene->numMaterials; i++) {
    sysptr<materialt>& entry = scene->materials.get()[i];
    if (!entry) continue;
    if (!sceneInside(c, entry.addr, 1, sizeof(materialt))) {
      sceneProblem(c, "material %d lies outside the scene", i);
      entry.addr = 0;
      continue;
    }
    materialt* m = entry.get();
    if (m->numLayers < 0 || (m->numLayers > 0 && !sceneInside(c, m->layers.addr, m->numLayers, 4))) {
      sceneProblem(c, "material %d: its %d texture layers lie outside the scene", i, m->numLayers);
      m->numLayers = 0;
    }
    sceneFieldRole(c, m, &m->layers, 8, ROLE_READ);
    // The renderer sets the three alphas to 1 when it draws the material.
    sceneFieldRole(c, m, &m->ambient[3], 4, ROLE_WRITTEN);
    sceneFieldRole(c, m, &m->diffuse[3], 4, ROLE_WRITTEN);
    sceneFieldRole(c, m, &m->specular[3], 4, ROLE_WRITTEN);
    sceneRole(c, m->layers.addr, uint64_t(m->numLayers) * 4, ROLE_READ);
    for (int32_t k = 0; k < m->numLayers; k++) {
      sysptr<texturet>& layer = m->layers.get()[k];
      if (!layer) continue;
      if (!sceneInside(c, layer.addr, 1, sizeof(texturet))) {
        sceneProblem(c, "material %d: texture layer %d lies outside the scene", i, k);
        layer.addr = 0;
        continue;
      }
      sceneCheckLayer(c, layer.get(), i, k);
    }
  }
}

void sceneCheckLists(checkt& c, scenet* scene) {
  contentst* lists = scene->contents.get();
  if (!lists) return;
  // The loader has checked that every list entry is a whole record in the
  // data; what the records point to is checked here. An entry may have
  // been cleared by a cut when a damaged file lets arrays overlap.
  sceneRole(c, scene->contents.addr, sizeof(contentst), ROLE_READ);
  sceneRole(c, lists->meshes.addr, uint64_t(lists->numMeshes) * 4, ROLE_READ);
  sceneRole(c, lists->nodes.addr, uint64_t(lists->numNodes) * 4, ROLE_READ);
  sceneRole(c, lists->cameras.addr, uint64_t(lists->numCameras) * 4, ROLE_READ);
  sceneRole(c, lists->lights.addr, uint64_t(lists->numLights) * 4, ROLE_READ);
  for (int32_t i = 0; i < lists->numNodes; i++)
    if (nodet* node = lists->nodes.get()[i].get()) sceneCheckNode(c, node);
  for (int32_t i = 0; i < lists->numMeshes; i++)
    if (objt* mesh = lists->meshes.get()[i].get()) sceneCheckMesh(c, mesh);
  for (int32_t i = 0; i < lists->numCameras; i++) {
    nodet* node = lists->cameras.get()[i].get();
    if (!node) continue;
    sceneCheckNode(c, node);
    if (node->data && !sceneInside(c, node->data, 1, sizeof(camerat))) {
      sceneProblem(c, "camera \"%s\": its data lie outside the scene", sceneNodeName(node));
      node->data = 0;
    }
    // Drawing writes the animated eye, target, roll and fov.
    if (node->data) sceneRole(c, node->data + 4, sizeof(camerat) - 4, ROLE_WRITTEN);
    sceneCheckTracks(c, node, TRACKS_PER_CAMERA);
  }
  for (int32_t i = 0; i < lists->numLights; i++) {
    nodet* node = lists->lights.get()[i].get();
    if (!node) continue;
    sceneFieldRole(c, node, &node->data, 4, ROLE_READ);
    if (node->data && !sceneInside(c, node->data, 1, sizeof(lightt))) {
      sceneProblem(c, "light %d: its data lie outside the scene", i);
      node->data = 0;
    }
  }
}

void scenePass(checkt& c, scenet* scene) {
  c.found = 0;
  c.overlap = false;
  memset(c.marks, 0, (2 * size_t(c.words) + 7) / 8);
  memset(c.roles, 0, c.words);
  sceneRole(c, c.base, offsetof(scenet, speed), ROLE_READ);  // root ... camera
  sceneRole(c, c.base + offsetof(scenet, startTime), 4, ROLE_WRITTEN);
  if (scene->camera && !sceneText(c, scene->camera.addr)) {
    sceneProblem(c, "the camera name lies outside the scene");
    scene->camera.addr = 0;
  }
  sceneNameRole(c, scene->camera.addr);
  if (scene->contents && !sceneInside(c, scene->contents.addr, 1, sizeof(contentst))) {
    sceneProblem(c, "its object lists lie outside the scene");
    scene->contents.addr = 0;
  }
  sceneCheckMaterials(c, scene);
  if (scene->root) {
    if (!sceneInside(c, scene->root.addr, 1, sizeof(nodet))) {
      sceneProblem(c, "its root node lies outside the scene");
      scene->root.addr = 0;
    } else {
      sceneMarked(c, scene->root.addr, false);
      sceneCheckTree(c, scene->root.get(), 0);
    }
  }
  sceneCheckLists(c, scene);
}

// Once the roles are known: clears what preparation and drawing fill in of
// each texture layer (a file has zeros there; anything else would be
// followed as an image or a clip), and renames the clip layers' extensions
// and marks them as clip layers. The rename must not change what is read
// as structure.
void sceneResetLayers(checkt& c, scenet* scene) {
  for (int32_t i = 0; i < scene->numMaterials; i++) {
    materialt* m = scene->materials.get()[i].get();
    for (int32_t k = 0; m && k < m->numLayers; k++) {
      texturet* t = m->layers.get()[k].get();
      if (!t) continue;
      t->texHandle = 0;
      t->flags = 0;
      t->image.addr = 0;
      t->clip.addr = 0;
    }
  }
  for (int32_t i = 0; i < scene->numMaterials; i++) {
    materialt* m = scene->materials.get()[i].get();
    for (int32_t k = 0; m && k < m->numLayers; k++) {
      texturet* t = m->layers.get()[k].get();
      char* dot = t && t->fileName ? sceneClipExtension(t->fileName.get()) : nullptr;
      if (!dot) continue;
      const uint32_t at = platToSys(dot + 1) - c.base;
      for (uint32_t w = at / 4; w <= (at + 2) / 4; w++)
        if (c.roles[w] & (ROLE_READ | ROLE_WRITTEN | ROLE_OWN)) c.overlap = true;
      if (c.overlap) return;
      dot[1] = 'd';
      dot[2] = 'v';
      dot[3] = 0;
      t->flags = VIDEO_LAYER;
    }
  }
}

// Leaves nothing to draw: no hierarchy, no lists, no materials.
void sceneClear(scenet* scene) {
  scene->root.addr = 0;
  scene->contents.addr = 0;
  scene->numMaterials = 0;
  scene->camera.addr = 0;
}

}  // namespace

int sceneCheck(scenet* scene, const sceneMemoryt& mem, char* problem, size_t cap) {
  checkt c{};
  c.base = mem.baseAddr;
  c.bytes = mem.bytes;
  c.words = (mem.bytes + 3) / 4;
  c.text = problem;
  c.cap = cap;
  if (cap) problem[0] = 0;
  // Marks and roles take at most 5 MiB of temparea (a member is at most
  // 16 MiB).
  c.marks = static_cast<uint8_t*>(interfaces.mem->temparea);
  c.roles = c.marks + (2 * size_t(c.words) + 7) / 8;

  for (int pass = 0; pass < MAX_PASSES; pass++) {
    scenePass(c, scene);
    if (c.found) continue;
    if (!c.overlap) sceneResetLayers(c, scene);
    if (c.overlap) {
      sceneProblem(c, "its records overlap where drawing writes; nothing of it is drawn");
      sceneClear(scene);
    }
    return c.problems;
  }
  sceneProblem(c, "clearing its damaged records damages others; nothing of it is drawn");
  sceneClear(scene);
  return c.problems;
}
