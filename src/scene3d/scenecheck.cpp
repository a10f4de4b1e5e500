// The checks a scene passes once, at preparation, so that drawing it never
// leaves its memory (see engine.h). Every record and array is bounded by the
// scene's data area and must sit on a 4-byte boundary; names must end inside
// it. What fails is cleared in place and counted; the first problem is kept
// in words.
//
// The hierarchy is walked from the root with a mark per node (in temparea):
// a node reached again, from a second parent or through a loop, is cut from
// that parent, so drawing walks a tree. Meshes carry the same kind of mark
// and are checked once however many nodes use them.
#include <stdarg.h>
#include <string.h>

#include "core/core.h"
#include "core/format.h"
#include "scene3d/engine.h"

namespace {

struct checkt {
  uint32_t base;   // system address of the data area
  uint32_t bytes;  // its length
  uint8_t* marks;  // one bit per word of the data: nodes, then meshes
  uint32_t words;
  int problems;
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
  if (c.problems++) return;
  va_list args;
  va_start(args, fmt);
  formatTextV(c.text, c.cap, fmt, args);
  va_end(args);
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
    uint32_t each = sceneKeyBytes(t.type);
    if (t.numKeys <= 0 || !each) continue;
    if (!sceneInside(c, t.keys, t.numKeys, each)) {
      sceneProblem(c, "node \"%s\": the %d keys of track %d lie outside the scene", sceneNodeName(node), t.numKeys, k);
      t.type = 0;
    }
  }
}

// Why the mesh cannot be drawn, or null. Every index must name an element
// of its array.
const char* sceneMeshFault(const checkt& c, const objt* m, int32_t* badFace) {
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
  int64_t lastUv = -1;
  for (int64_t i = 0; i < int64_t(nf) * 3; i++) {
    const int32_t v = faces[i], t = tfaces ? tfaces[i] : v;
    if (v < 0 || v >= nv || t < 0) {
      *badFace = int32_t(i / 3);
      return "a face uses a vertex or texture coordinate that does not exist";
    }
    if (t > lastUv) lastUv = t;
  }
  if (m->uvs && lastUv >= 0 && !sceneInside(c, m->uvs.addr, lastUv + 1, 8))
    return "its texture coordinates lie outside the scene";
  return nullptr;
}

// A mesh that fails keeps no triangles and no vertices: it draws nothing and
// gets no normals computed.
void sceneCheckMesh(checkt& c, objt* m) {
  if (sceneMarked(c, platToSys(m), true)) return;
  int32_t face = -1;
  if (const char* why = sceneMeshFault(c, m, &face)) {
    if (face >= 0)
      sceneProblem(c, "mesh at 0x%x: face %d uses a vertex or texture coordinate that does not exist",
                   platToSys(m) - c.base, face);
    else
      sceneProblem(c, "mesh at 0x%x: %s", platToSys(m) - c.base, why);
    m->numFaces = 0;
    m->numVerts = 0;
  }
}

// What drawing reads of one node record itself: name, children array,
// tracks and mesh.
void sceneCheckNode(checkt& c, nodet* node) {
  if (node->name && !sceneText(c, node->name.addr)) {
    sceneProblem(c, "a node's name lies outside the scene");
    node->name.addr = 0;
  }
  if (node->numChildren < 0 || (node->numChildren > 0 && !sceneInside(c, node->children.addr, node->numChildren, 4))) {
    sceneProblem(c, "node \"%s\": its %d children lie outside the scene", sceneNodeName(node), node->numChildren);
    node->numChildren = 0;
  }
  if (node->type != NODE_GROUP && node->type != NODE_MESH) return;
  sceneCheckTracks(c, node, TRACKS_PER_NODE);
  if (node->type != NODE_MESH || !node->data) return;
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

void sceneCheckMaterials(checkt& c, scenet* scene) {
  if (scene->numMaterials < 0 ||
      (scene->numMaterials > 0 && !sceneInside(c, scene->materials.addr, scene->numMaterials, 4))) {
    sceneProblem(c, "its %d materials lie outside the scene", scene->numMaterials);
    scene->numMaterials = 0;
    return;
  }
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
    for (int32_t k = 0; k < m->numLayers; k++) {
      sysptr<texturet>& layer = m->layers.get()[k];
      if (!layer) continue;
      if (!sceneInside(c, layer.addr, 1, sizeof(texturet))) {
        sceneProblem(c, "material %d: texture layer %d lies outside the scene", i, k);
        layer.addr = 0;
        continue;
      }
      texturet* t = layer.get();
      if (t->fileName && !sceneText(c, t->fileName.addr)) {
        sceneProblem(c, "material %d: the file name of texture layer %d lies outside the scene", i, k);
        t->fileName.addr = 0;
      }
      // Filled in by preparation and drawing; a file has zeros here, and
      // anything else would be followed as an image or a clip.
      t->texHandle = 0;
      t->flags = 0;
      t->image.addr = 0;
      t->clip.addr = 0;
    }
  }
}

void sceneCheckLists(checkt& c, scenet* scene) {
  contentst* lists = scene->contents.get();
  if (!lists) return;
  // The loader has checked that every list entry is a whole record in the
  // data; what the records point to is checked here.
  for (int32_t i = 0; i < lists->numNodes; i++) sceneCheckNode(c, lists->nodes.get()[i].get());
  for (int32_t i = 0; i < lists->numMeshes; i++) sceneCheckMesh(c, lists->meshes.get()[i].get());
  for (int32_t i = 0; i < lists->numCameras; i++) {
    nodet* node = lists->cameras.get()[i].get();
    sceneCheckNode(c, node);
    if (node->data && !sceneInside(c, node->data, 1, sizeof(camerat))) {
      sceneProblem(c, "camera \"%s\": its data lie outside the scene", sceneNodeName(node));
      node->data = 0;
    }
    sceneCheckTracks(c, node, TRACKS_PER_CAMERA);
  }
  for (int32_t i = 0; i < lists->numLights; i++) {
    nodet* node = lists->lights.get()[i].get();
    if (node->data && !sceneInside(c, node->data, 1, sizeof(lightt))) {
      sceneProblem(c, "light %d: its data lie outside the scene", i);
      node->data = 0;
    }
  }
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
  // Two bits per data word fit temparea for any member (at most 16 MiB).
  c.marks = static_cast<uint8_t*>(interfaces.mem->temparea);
  memset(c.marks, 0, (2 * size_t(c.words) + 7) / 8);

  if (scene->camera && !sceneText(c, scene->camera.addr)) {
    sceneProblem(c, "the camera name lies outside the scene");
    scene->camera.addr = 0;
  }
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
  return c.problems;
}
