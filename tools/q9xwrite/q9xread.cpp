// Reading a scene description back from a loaded scene. The loader has made
// its pointers into system addresses; here every address, count and string is
// checked against the member's bytes before it is followed, so a damaged
// scene ends in an error text instead of a read outside the data.
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include <map>

#include "q9xwrite.h"
#include "scene3d/q9x.h"

namespace q9x {

namespace {

struct Reader {
  uint32_t base;  // system address of the data base
  uint32_t length;
  std::string* error;
  std::map<uint32_t, int32_t> nodeIndex;  // node address -> index in out->nodes
  std::vector<uint32_t> nodeAddr;         // index -> node address
  Scene* out;
  bool misaligned = false;  // the last refusal of at() was for alignment

  // Formats the message into error, cut to 255 characters, and always returns false so callers can
  // return its result directly.
  bool fail(const char* fmt, ...) __attribute__((format(printf, 2, 3))) {
    char text[256];
    va_list args;
    va_start(args, fmt);
    vsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    *error = text;
    // Only messages saying "outside the data" are reworded, and only when the at() call just
    // before refused for alignment; 16 is the length of that phrase.
    size_t where = error->find("outside the data");
    if (misaligned && where != std::string::npos) error->replace(where, 16, "off a 4-byte boundary");
    return false;
  }

  // The address of count records of `bytes` each at system address a, or
  // null when they do not lie inside the data or, for records of whole
  // words, are not on a 4-byte boundary.
  const void* at(uint32_t a, uint64_t count, uint64_t bytes) {
    // Only records sized in whole words need alignment, so strings (bytes 1) may start anywhere; a
    // 12-byte record at an address with a % 4 == 2 is refused.
    misaligned = bytes % 4 == 0 && a % 4 != 0;
    if (misaligned) return nullptr;
    // Testing a < base first keeps a - base from wrapping; an address at or past the end of the
    // data is refused.
    if (a < base || a - base >= length) return nullptr;
    // Count times size is taken in 64 bits against the room left; with 10 bytes left, 3 records of
    // 4 bytes (12) are refused.
    if (count * bytes > uint64_t(length - (a - base))) return nullptr;
    return platFromSys(a);
  }

  // A null address reads as an empty string, so an absent name and an empty one look alike;
  // otherwise the terminator must be found before the end of the data.
  bool text(uint32_t a, std::string* s, const char* what) {
    s->clear();
    if (!a) return true;
    const char* p = static_cast<const char*>(at(a, 1, 1));
    if (!p) return fail("%s lies outside the data", what);
    misaligned = false;
    size_t room = length - (a - base);
    const void* end = memchr(p, 0, room);
    if (!end) return fail("%s runs past the end of the data", what);
    s->assign(p, static_cast<const char*>(end));
    return true;
  }

  // The index of the node at address a, adding it when it is new.
  bool node(uint32_t a, int32_t* index, const char* what) {
    // An address already seen keeps its first index, so a node named in the node list and again as
    // a child is read once.
    auto found = nodeIndex.find(a);
    if (found != nodeIndex.end()) {
      *index = found->second;
      return true;
    }
    // The whole node record is checked before its address is listed, which is what lets read()
    // follow nodeAddr later without checking again.
    if (!at(a, 1, sizeof(nodet))) return fail("%s lies outside the data", what);
    *index = int32_t(out->nodes.size());
    nodeIndex[a] = *index;
    nodeAddr.push_back(a);
    // A default placeholder that read() overwrites when its loop reaches this index.
    out->nodes.emplace_back();
    return true;
  }

  // Kinds other than spline, linear and linear4 keep only their type, and a key count of zero or
  // less gives no keys.
  bool track(const trackt& t, Track* out, int nodeNo, int k) {
    out->type = t.type;
    if (t.type != TRACK_SPLINE && t.type != TRACK_LINEAR && t.type != TRACK_LINEAR4) return true;
    if (t.numKeys <= 0) return true;
    bool spline = t.type == TRACK_SPLINE;
    // Spline keys are tcbkeyt records with tension, continuity, bias and easing; both linear kinds
    // use linkeyt records with only value and frame.
    const void* keys = at(t.keys, uint32_t(t.numKeys), spline ? sizeof(tcbkeyt) : sizeof(linkeyt));
    if (!keys) return fail("node %d track %d: %d keys lie outside the data", nodeNo, k, t.numKeys);
    out->keys.resize(t.numKeys);
    for (int j = 0; j < t.numKeys; j++) {
      Key& key = out->keys[j];
      if (spline) {
        const tcbkeyt& kr = static_cast<const tcbkeyt*>(keys)[j];
        memcpy(key.value, kr.value, sizeof key.value);
        key.tension = kr.tension;
        key.continuity = kr.continuity;
        key.bias = kr.bias;
        key.easeStart = kr.easeStart;
        key.easeEnd = kr.easeEnd;
        key.frame = kr.frame;
      } else {
        const linkeyt& kr = static_cast<const linkeyt*>(keys)[j];
        memcpy(key.value, kr.value, sizeof key.value);
        key.frame = kr.frame;
      }
    }
    return true;
  }

  template <class T>
  bool array(uint32_t a, uint64_t count, std::vector<T>* v, const char* what, size_t meshNo) {
    v->clear();
    if (!a || !count) return true;
    const void* p = at(a, count, sizeof(T));
    if (!p) return fail("mesh %zu: its %s lie outside the data", meshNo, what);
    v->resize(count);
    memcpy(v->data(), p, count * sizeof(T));
    return true;
  }

  bool mesh(const objt& m, Mesh* out, size_t no) {
    out->material = m.material;
    // Negative counts are refused before being widened, where they would turn into huge unsigned
    // sizes.
    if (m.numFaces < 0 || m.numVerts < 0) return fail("mesh %zu: %d faces, %d vertices", no, m.numFaces, m.numVerts);
    // f counts face indices (three per triangle) and v vertex floats (x, y, z); face normals and
    // texture faces are sized by f, vertex normals by v.
    uint64_t f = uint64_t(m.numFaces) * 3, v = uint64_t(m.numVerts) * 3;
    if (!array(m.faces.addr, f, &out->faces, "faces", no) || !array(m.verts.addr, v, &out->verts, "vertices", no) ||
        !array(m.fnormals.addr, f, &out->fnormals, "face normals", no) ||
        !array(m.vnormals.addr, v, &out->vnormals, "vertex normals", no) ||
        !array(m.tfaces.addr, f, &out->tfaces, "texture faces", no))
      return false;
    // array() accepts a null address, so faces or vertices that are counted but absent are caught
    // here.
    if ((f && !m.faces.addr) || (v && !m.verts.addr)) return fail("mesh %zu: faces or vertices are missing", no);
    for (int32_t i : out->faces)
      if (i < 0 || i >= m.numVerts) return fail("mesh %zu: vertex index %d, it has %d vertices", no, i, m.numVerts);
    // Without texture faces there is one coordinate pair per vertex; with them, one past the
    // largest texture index, so indices up to 7 give 8 pairs, 16 floats.
    uint64_t uvCount = uint64_t(m.numVerts);
    if (!out->tfaces.empty()) {
      int32_t top = -1;
      for (int32_t i : out->tfaces) {
        if (i < 0) return fail("mesh %zu: texture index %d", no, i);
        top = i > top ? i : top;
      }
      uvCount = uint64_t(top) + 1;
    }
    return array(m.uvs.addr, uvCount * 2, &out->uvs, "texture coordinates", no);
  }
};

}  // namespace

// Rebuilds a Scene from the loaded scene record, dataBytes being the size of the data starting at
// it; on failure error is set and out holds what was read so far.
bool read(const scenet* scene, uint32_t dataBytes, Scene* out, std::string* error) {
  *out = Scene();
  Reader r{platToSys(scene), dataBytes, error, {}, {}, out};
  // The length is checked before any field of the scene record is touched.
  if (dataBytes < sizeof(scenet)) return r.fail("the data is too short for a scene record");
  out->speed = scene->speed;
  out->startTime = scene->startTime;
  out->frameOffset = scene->frameOffset;
  out->length = scene->length;
  if (!r.text(scene->camera.addr, &out->camera, "the camera name")) return false;

  // Materials.
  if (scene->numMaterials < 0) return r.fail("the material count %d is not valid", scene->numMaterials);
  const sysptr<materialt>* mats =
      static_cast<const sysptr<materialt>*>(r.at(scene->materials.addr, uint32_t(scene->numMaterials), 4));
  if (scene->numMaterials && !mats) return r.fail("the %d materials lie outside the data", scene->numMaterials);
  out->materials.resize(scene->numMaterials);
  for (int i = 0; i < scene->numMaterials; i++) {
    Material& m = out->materials[i];
    // A null entry stays in place as a missing material, so the material numbers stored in meshes
    // keep their meaning.
    if (!mats[i]) {
      m.missing = true;
      continue;
    }
    const materialt* rec = static_cast<const materialt*>(r.at(mats[i].addr, 1, sizeof(materialt)));
    if (!rec) return r.fail("material %d lies outside the data", i);
    memcpy(m.ambient, rec->ambient, sizeof m.ambient);
    memcpy(m.diffuse, rec->diffuse, sizeof m.diffuse);
    memcpy(m.specular, rec->specular, sizeof m.specular);
    if (rec->numLayers < 0) return r.fail("material %d: layer count %d", i, rec->numLayers);
    const sysptr<texturet>* layers =
        static_cast<const sysptr<texturet>*>(r.at(rec->layers.addr, uint32_t(rec->numLayers), 4));
    if (rec->numLayers && !layers) return r.fail("material %d: its layers lie outside the data", i);
    m.layers.resize(rec->numLayers);
    for (int k = 0; k < rec->numLayers; k++) {
      // A null layer entry leaves that layer's file name empty.
      if (!layers[k]) continue;
      const texturet* t = static_cast<const texturet*>(r.at(layers[k].addr, 1, sizeof(texturet)));
      if (!t) return r.fail("material %d: layer %d lies outside the data", i, k);
      if (!r.text(t->fileName.addr, &m.layers[k], "a texture file name")) return false;
    }
  }

  // The object lists give the order of meshes and nodes.
  std::map<uint32_t, int32_t> meshIndex;
  std::vector<uint32_t> cameraNodes, lightNodes;
  if (scene->contents) {
    const contentst* c = static_cast<const contentst*>(r.at(scene->contents.addr, 1, sizeof(contentst)));
    if (!c) return r.fail("the object lists lie outside the data");
    // All four lists are bounds-checked before any of them is indexed below.
    if (c->numMeshes < 0 || c->numNodes < 0 || c->numCameras < 0 || c->numLights < 0 ||
        (c->numMeshes && !r.at(c->meshes.addr, uint32_t(c->numMeshes), 4)) ||
        (c->numNodes && !r.at(c->nodes.addr, uint32_t(c->numNodes), 4)) ||
        (c->numCameras && !r.at(c->cameras.addr, uint32_t(c->numCameras), 4)) ||
        (c->numLights && !r.at(c->lights.addr, uint32_t(c->numLights), 4)))
      return r.fail("the object lists lie outside the data");
    out->meshes.resize(c->numMeshes);
    for (int i = 0; i < c->numMeshes; i++) meshIndex[c->meshes[i].addr] = i;
    // Listed nodes are numbered first, in list order, before the root or the tree walk can number
    // them; the root keeps its list index when the list holds it.
    for (int i = 0; i < c->numNodes; i++) {
      int32_t index;
      if (!r.node(c->nodes[i].addr, &index, "a node of the node list")) return false;
    }
    // Camera and light nodes are only remembered by address here; their kind is decided from this
    // membership in the node loop.
    for (int i = 0; i < c->numCameras; i++) cameraNodes.push_back(c->cameras[i].addr);
    for (int i = 0; i < c->numLights; i++) lightNodes.push_back(c->lights[i].addr);
  }
  if (!scene->root) return r.fail("the scene has no root node");
  if (!r.node(scene->root.addr, &out->root, "the root node")) return false;
  for (uint32_t a : cameraNodes) {
    int32_t index;
    if (!r.node(a, &index, "a camera node")) return false;
  }
  for (uint32_t a : lightNodes) {
    int32_t index;
    if (!r.node(a, &index, "a light node")) return false;
  }

  // Every node; children found along the way are appended and read in turn.
  for (size_t i = 0; i < out->nodes.size(); i++) {
    // out->nodes grows inside this loop as node() appends unseen children, so its size is read
    // afresh each pass and every reachable node is visited once.
    uint32_t a = r.nodeAddr[i];
    // Followed without a bounds check because node() checked a whole nodet at this address before
    // listing it.
    const nodet* rec = static_cast<const nodet*>(platFromSys(a));
    // Built locally and stored at the end, because node() may grow out->nodes and move its
    // elements while the children are listed.
    Node n;
    n.type = rec->type;
    bool isCamera = false, isLight = false;
    for (uint32_t c : cameraNodes) isCamera |= c == a;
    for (uint32_t l : lightNodes) isLight |= l == a;
    // The record's type decides groups and meshes; any other node takes its kind from the camera
    // and light lists, whatever its type.
    n.kind = rec->type == NODE_GROUP  ? Kind::Group
             : rec->type == NODE_MESH ? Kind::Mesh
             : isCamera               ? Kind::Camera
             : isLight                ? Kind::Light
                                      : Kind::Other;
    if (!r.text(rec->name.addr, &n.name, "a node name")) return false;
    n.visible = rec->visible;
    n.flags = rec->flags;
    memcpy(n.rotation, rec->rotation, sizeof n.rotation);
    memcpy(n.scale, rec->scale, sizeof n.scale);
    memcpy(n.position, rec->position, sizeof n.position);
    memcpy(n.pivot, rec->pivot, sizeof n.pivot);
    memcpy(n.matrix, rec->matrix, sizeof n.matrix);
    // Records only that the data pointer was non-null, for every kind.
    n.hasData = rec->data != 0;
    if (n.kind == Kind::Mesh) {
      n.mesh = -1;
      if (rec->data) {
        auto m = meshIndex.find(rec->data);
        if (m == meshIndex.end()) {
          // A mesh the list does not hold: read it as one more.
          if (!r.at(rec->data, 1, sizeof(objt))) return r.fail("node %zu (%s): its mesh lies outside the data", i, n.name.c_str());
          // The unlisted mesh gets the next index after the listed ones; its record is read with
          // the rest below.
          int32_t index = int32_t(out->meshes.size());
          out->meshes.emplace_back();
          m = meshIndex.emplace(rec->data, index).first;
        }
        n.mesh = m->second;
      }
    } else if (n.kind == Kind::Camera && rec->data) {
      const camerat* cam = static_cast<const camerat*>(r.at(rec->data, 1, sizeof(camerat)));
      if (!cam) return r.fail("node %zu (%s): its camera lies outside the data", i, n.name.c_str());
      memcpy(n.eye, cam->eye, sizeof n.eye);
      memcpy(n.target, cam->target, sizeof n.target);
      n.roll = cam->roll;
      n.fov = cam->fov;
    } else if (n.kind == Kind::Light && rec->data) {
      const lightt* light = static_cast<const lightt*>(r.at(rec->data, 1, sizeof(lightt)));
      if (!light) return r.fail("node %zu (%s): its light lies outside the data", i, n.name.c_str());
      memcpy(n.lightPosition, light->position, sizeof n.lightPosition);
    }
    if (rec->tracks) {
      // Cameras carry four tracks and every other node three, all in one array.
      int count = n.kind == Kind::Camera ? 4 : 3;
      const trackt* tracks = static_cast<const trackt*>(r.at(rec->tracks.addr, count, sizeof(trackt)));
      if (!tracks) return r.fail("node %zu (%s): its tracks lie outside the data", i, n.name.c_str());
      n.tracks.resize(count);
      for (int k = 0; k < count; k++)
        if (!r.track(tracks[k], &n.tracks[k], int(i), k)) return false;
    }
    if (rec->numChildren < 0) return r.fail("node %zu (%s): %d children", i, n.name.c_str(), rec->numChildren);
    if (rec->numChildren) {
      const sysptr<nodet>* children =
          static_cast<const sysptr<nodet>*>(r.at(rec->children.addr, uint32_t(rec->numChildren), 4));
      if (!children) return r.fail("node %zu (%s): its children lie outside the data", i, n.name.c_str());
      for (int c = 0; c < rec->numChildren; c++) {
        int32_t index;
        if (!r.node(children[c].addr, &index, "a child node")) return false;
        n.children.push_back(index);
      }
    }
    out->nodes[i] = n;
  }

  // Meshes, in list order.
  for (const auto& e : meshIndex) {
    // meshIndex is walked in address order, but each mesh is written to its own index, so the
    // reading order does not change the result.
    const objt* m = static_cast<const objt*>(r.at(e.first, 1, sizeof(objt)));
    if (!m) return r.fail("mesh %d lies outside the data", e.second);
    if (!r.mesh(*m, &out->meshes[e.second], size_t(e.second))) return false;
  }
  return true;
}

namespace {
// Arrays are compared byte by byte, so floats must match bitwise: 0.0 and -0.0 differ, while
// identical NaN bits compare equal.
template <class T, size_t N>
bool same(const T (&a)[N], const T (&b)[N]) {
  return memcmp(a, b, sizeof a) == 0;
}
template <class T>
bool same(const std::vector<T>& a, const std::vector<T>& b) {
  // Empty vectors skip memcmp so their data pointers are never compared.
  return a.size() == b.size() && (a.empty() || memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0);
}
}  // namespace

bool operator==(const Key& a, const Key& b) {
  // The five floats starting at tension are compared as raw bytes in one memcmp.
  return a.frame == b.frame && same(a.value, b.value) && !memcmp(&a.tension, &b.tension, 5 * sizeof(float));
}
bool operator==(const Track& a, const Track& b) { return a.type == b.type && a.keys == b.keys; }
bool operator==(const Mesh& a, const Mesh& b) {
  return same(a.faces, b.faces) && same(a.verts, b.verts) && same(a.fnormals, b.fnormals) &&
         same(a.vnormals, b.vnormals) && same(a.tfaces, b.tfaces) && same(a.uvs, b.uvs) && a.material == b.material;
}
bool operator==(const Material& a, const Material& b) {
  // A missing material equals only another missing one, whatever its colours or layers hold.
  if (a.missing || b.missing) return a.missing == b.missing;
  return same(a.ambient, b.ambient) && same(a.diffuse, b.diffuse) && same(a.specular, b.specular) &&
         a.layers == b.layers;
}
bool operator==(const Node& a, const Node& b) {
  bool common = a.kind == b.kind && a.type == b.type && a.name == b.name && a.visible == b.visible &&
                a.flags == b.flags && same(a.rotation, b.rotation) && same(a.scale, b.scale) &&
                same(a.position, b.position) && same(a.pivot, b.pivot) && same(a.matrix, b.matrix) &&
                a.tracks == b.tracks && a.children == b.children;
  if (!common) return false;
  // Kind-specific fields count only for the kinds that use them; a group's mesh or eye values are
  // ignored.
  switch (a.kind) {
    case Kind::Mesh: return a.mesh == b.mesh;
    case Kind::Camera:
      return a.hasData == b.hasData &&
             (!a.hasData || (same(a.eye, b.eye) && same(a.target, b.target) && !memcmp(&a.roll, &b.roll, 4) &&
                             !memcmp(&a.fov, &b.fov, 4)));
    case Kind::Light: return a.hasData == b.hasData && (!a.hasData || same(a.lightPosition, b.lightPosition));
    default: return true;
  }
}
bool operator==(const Scene& a, const Scene& b) {
  // Speed, start time and frame offset are compared as raw 4-byte patterns.
  return a.nodes == b.nodes && a.root == b.root && a.meshes == b.meshes && a.materials == b.materials &&
         a.camera == b.camera && !memcmp(&a.speed, &b.speed, 4) && !memcmp(&a.startTime, &b.startTime, 4) &&
         !memcmp(&a.frameOffset, &b.frameOffset, 4) && a.length == b.length;
}

}  // namespace q9x
