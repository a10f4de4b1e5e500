// Writing Q9X files. The data area is laid out record by record, every
// record on a 4-byte boundary: the scene, the object lists, materials and
// their layers, the nodes, the meshes, then what each of them points to, and
// the relocation table last. Every non-null pointer field goes into the
// relocation table, except the entries of the four object lists, which the
// loader converts itself. Entry 0 of the table is never applied; it is 0.
#include "q9xwrite.h"

#include <stdarg.h>
#include <stddef.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>

#include "scene3d/loadq9x.h"
#include "scene3d/q9x.h"

namespace q9x {

namespace {

// Formats a message, cut to 255 characters.
std::string say(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string say(const char* fmt, ...) {
  char text[256];
  va_list args;
  va_start(args, fmt);
  vsnprintf(text, sizeof text, fmt, args);
  va_end(args);
  return text;
}

// The data area under construction; offset 0 is the scene record, so 0 can
// stand for a null pointer.
struct Image {
  std::vector<uint8_t> data;
  // Offsets of pointer fields holding a non-null target; write() sorts them into the relocation
  // table.
  std::vector<uint32_t> relocs;

  // Pads the area to a 4-byte boundary, then appends zeroed bytes; at size 10 it pads to 12 and
  // returns 12. Offsets are handed out rather than addresses because resizing may move data.
  uint32_t alloc(size_t bytes) {
    data.resize((data.size() + 3) & ~size_t(3));
    uint32_t at = uint32_t(data.size());
    data.resize(data.size() + bytes);
    return at;
  }
  // Copies a record whole, pointer fields included, so it must come before pointer() sets those
  // fields or it would overwrite them with zeros.
  template <class T>
  void store(uint32_t at, const T& record) {
    memcpy(&data[at], &record, sizeof record);
  }
  // Stores target in the 32-bit field at `at` and lists it for relocation.
  void pointer(uint32_t at, uint32_t target) {
    memcpy(&data[at], &target, 4);
    // A null target is stored but not listed, so only non-null pointers get relocated.
    if (target) relocs.push_back(at);
  }
  // Writes a value with no relocation entry; used for the object list entries.
  void word(uint32_t at, uint32_t v) { memcpy(&data[at], &v, 4); }
  // Copies the string with its terminator into a record of its own and returns its offset.
  uint32_t text(const std::string& s) {
    uint32_t at = alloc(s.size() + 1);
    memcpy(&data[at], s.c_str(), s.size() + 1);
    return at;
  }
  template <class T>
  uint32_t array(const std::vector<T>& v) {
    // An empty vector takes no room and gives offset 0, which the caller stores as a null pointer.
    if (v.empty()) return 0;
    uint32_t at = alloc(v.size() * sizeof(T));
    memcpy(&data[at], v.data(), v.size() * sizeof(T));
    return at;
  }
};

// Texture coordinates a mesh's faces use: one past the largest index.
size_t uvsUsed(const Mesh& m) {
  // Without texture faces coordinates are per vertex (verts holds x, y, z, hence size / 3); with
  // them, one past the largest index, so texture indices up to 5 need 6 pairs.
  const std::vector<int32_t>& idx = m.tfaces.empty() ? m.faces : m.tfaces;
  if (m.tfaces.empty()) return m.verts.size() / 3;
  int32_t top = -1;
  for (int32_t i : idx) top = i > top ? i : top;
  return size_t(top + 1);
}

bool checkTrack(const Track& t, int node, int k, std::string* error) {
  bool keyed = t.type == TRACK_SPLINE || t.type == TRACK_LINEAR || t.type == TRACK_LINEAR4;
  if (!keyed && !t.keys.empty()) {
    *error = say("node %d track %d: kind %d holds no keys, but %zu are given", node, k, t.type, t.keys.size());
    return false;
  }
  // Frames must not decrease, though repeats pass: 0, 10, 10, 20 is accepted, while 0, 20, 10
  // fails at key 2.
  for (size_t i = 1; i < t.keys.size(); i++)
    if (t.keys[i].frame < t.keys[i - 1].frame) {
      *error = say("node %d track %d: keys must be in ascending frame order (key %zu)", node, k, i);
      return false;
    }
  return true;
}

}  // namespace

// Sets only the name; kind and type stay at Node's defaults.
Node Node::group(const std::string& name) {
  Node n;
  n.name = name;
  return n;
}

Node Node::meshNode(const std::string& name, int32_t mesh) {
  Node n;
  n.kind = Kind::Mesh;
  n.type = NODE_MESH;
  n.name = name;
  n.mesh = mesh;
  return n;
}

// Roll keeps its default; eye, target and fov come from the arguments.
Node Node::camera(const std::string& name, const float eye[3], const float target[3], float fov) {
  Node n;
  n.kind = Kind::Camera;
  n.type = NODE_CAMERA;
  n.name = name;
  memcpy(n.eye, eye, sizeof n.eye);
  memcpy(n.target, target, sizeof n.target);
  n.fov = fov;
  return n;
}

Node Node::light(const std::string& name, const float position[3]) {
  Node n;
  n.kind = Kind::Light;
  n.type = NODE_LIGHT;
  n.name = name;
  memcpy(n.lightPosition, position, sizeof n.lightPosition);
  return n;
}

// Appends the node and, when parent is not negative, lists it among that parent's children; parent
// must already be an index into nodes.
int32_t Scene::add(const Node& node, int32_t parent) {
  nodes.push_back(node);
  int32_t index = int32_t(nodes.size() - 1);
  if (parent >= 0) nodes[parent].children.push_back(index);
  return index;
}

// Validates what write() relies on: indexes in range, one tree under the root, well-formed tracks
// and meshes; only the first problem found is reported.
bool check(const Scene& s, std::string* error) {
  int n = int(s.nodes.size());
  if (n == 0 || s.root < 0 || s.root >= n) {
    *error = n ? say("the root %d is not a node", s.root) : "a scene needs at least its root node";
    return false;
  }
  int lights = 0;
  std::vector<int> parents(n, 0);
  for (int i = 0; i < n; i++) {
    const Node& node = s.nodes[i];
    if (node.kind == Kind::Light) lights++;
    // Groups and meshes must carry their matching type; cameras, lights and other nodes may carry
    // any type but those two, since read() decides group and mesh kinds from the type alone.
    bool typeFits = node.kind == Kind::Group ? node.type == NODE_GROUP
                    : node.kind == Kind::Mesh ? node.type == NODE_MESH
                                              : node.type != NODE_GROUP && node.type != NODE_MESH;
    if (!typeFits) {
      *error = say("node %d (%s): type %d does not fit its kind", i, node.name.c_str(), node.type);
      return false;
    }
    // -1 stands for a mesh node without a mesh.
    if (node.kind == Kind::Mesh && (node.mesh < -1 || node.mesh >= int(s.meshes.size()))) {
      *error = say("node %d (%s): mesh %d does not exist", i, node.name.c_str(), node.mesh);
      return false;
    }
    // Tracks are optional, but when present a camera has four and any other node three.
    size_t want = node.kind == Kind::Camera ? 4 : 3;
    if (!node.tracks.empty() && node.tracks.size() != want) {
      *error = say("node %d (%s): %zu tracks, a %s has %zu", i, node.name.c_str(), node.tracks.size(),
                   want == 4 ? "camera" : "node", want);
      return false;
    }
    for (size_t k = 0; k < node.tracks.size(); k++)
      if (!checkTrack(node.tracks[k], i, int(k), error)) return false;
    for (int32_t c : node.children) {
      // The root may be no node's child, and parents counts how often each node is listed as one.
      if (c < 0 || c >= n || c == s.root) {
        *error = say("node %d (%s): child %d is not a node below the root", i, node.name.c_str(), c);
        return false;
      }
      if (++parents[c] > 1) {
        *error = say("node %d (%s) has more than one parent", c, s.nodes[c].name.c_str());
        return false;
      }
    }
  }
  if (lights > MAX_SCENE_LIGHTS) {
    *error = say("%d lights, a scene holds at most %d", lights, int(MAX_SCENE_LIGHTS));
    return false;
  }
  // With one parent each and the root parentless, a tree is what the root
  // reaches; anything else hangs in a cycle.
  std::vector<int> stack{s.root};
  std::vector<bool> seen(n, false);
  seen[s.root] = true;
  while (!stack.empty()) {
    int i = stack.back();
    stack.pop_back();
    for (int32_t c : s.nodes[i].children)
      if (!seen[c]) seen[c] = true, stack.push_back(c);
  }
  for (int i = 0; i < n; i++)
    if (!seen[i] && parents[i]) {
      *error = say("node %d (%s) is part of a cycle", i, s.nodes[i].name.c_str());
      return false;
    }
  for (size_t m = 0; m < s.meshes.size(); m++) {
    const Mesh& mesh = s.meshes[m];
    size_t faces = mesh.faces.size() / 3, verts = mesh.verts.size() / 3;
    // Faces are index triples and vertices x, y, z triples, so both sizes must be multiples of 3.
    if (mesh.faces.size() % 3 || mesh.verts.size() % 3) {
      *error = say("mesh %zu: faces and vertices come in threes", m);
      return false;
    }
    for (int32_t v : mesh.faces)
      if (v < 0 || size_t(v) >= verts) {
        *error = say("mesh %zu: vertex index %d, it has %zu vertices", m, v, verts);
        return false;
      }
    // Face normals give x, y, z per face and vertex normals per vertex; either may be absent, but
    // not both while there are faces.
    if ((!mesh.fnormals.empty() && mesh.fnormals.size() != 3 * faces) ||
        (!mesh.vnormals.empty() && mesh.vnormals.size() != 3 * verts)) {
      *error = say("mesh %zu: one normal per face and per vertex", m);
      return false;
    }
    if (mesh.fnormals.empty() && mesh.vnormals.empty() && faces) {
      *error = say("mesh %zu: needs face normals or vertex normals", m);
      return false;
    }
    if (!mesh.tfaces.empty()) {
      if (mesh.tfaces.size() != mesh.faces.size()) {
        *error = say("mesh %zu: texture faces must match the faces", m);
        return false;
      }
      for (int32_t v : mesh.tfaces)
        if (v < 0) {
          *error = say("mesh %zu: texture index %d", m, v);
          return false;
        }
      if (mesh.uvs.empty()) {
        *error = say("mesh %zu: texture faces without texture coordinates", m);
        return false;
      }
    }
    // The coordinate count must equal exactly what uvsUsed() derives, the same count read()
    // expects from a mesh.
    if (!mesh.uvs.empty() && mesh.uvs.size() != 2 * uvsUsed(mesh)) {
      *error = say("mesh %zu: %zu texture coordinates, its faces use %zu", m, mesh.uvs.size() / 2, uvsUsed(mesh));
      return false;
    }
    // The material must exist and not be marked missing, since a missing one is written as a null
    // entry.
    if (mesh.material < 0 || size_t(mesh.material) >= s.materials.size() || s.materials[mesh.material].missing) {
      *error = say("mesh %zu: material %d does not exist", m, mesh.material);
      return false;
    }
  }
  return true;
}

// Returns the whole file (header, data area, relocation table), or an empty vector with error set.
std::vector<uint8_t> write(const Scene& s, std::string* error) {
  // Everything below indexes nodes, meshes and materials unchecked, relying on check() having
  // passed.
  if (!check(s, error)) return {};
  Image img;
  const uint32_t sceneAt = img.alloc(sizeof(scenet));
  const uint32_t contentsAt = img.alloc(sizeof(contentst));
  std::vector<int> cameras, lights;
  for (size_t i = 0; i < s.nodes.size(); i++) {
    if (s.nodes[i].kind == Kind::Camera) cameras.push_back(int(i));
    if (s.nodes[i].kind == Kind::Light) lights.push_back(int(i));
  }
  const uint32_t meshList = s.meshes.empty() ? 0 : img.alloc(4 * s.meshes.size());
  // The node list is always allocated because check() guarantees a root; the other lists only when
  // non-empty, leaving a null pointer otherwise.
  const uint32_t nodeList = img.alloc(4 * s.nodes.size());
  const uint32_t cameraList = cameras.empty() ? 0 : img.alloc(4 * cameras.size());
  const uint32_t lightList = lights.empty() ? 0 : img.alloc(4 * lights.size());
  const uint32_t materialList = s.materials.empty() ? 0 : img.alloc(4 * s.materials.size());
  // All material, node and mesh records are placed before any is filled, so list, child and mesh
  // pointers can name records not yet written.
  std::vector<uint32_t> materialAt(s.materials.size()), nodeAt(s.nodes.size()), meshAt(s.meshes.size());
  for (size_t i = 0; i < s.materials.size(); i++)
    materialAt[i] = s.materials[i].missing ? 0 : img.alloc(sizeof(materialt));
  for (size_t i = 0; i < s.nodes.size(); i++) nodeAt[i] = img.alloc(sizeof(nodet));
  for (size_t i = 0; i < s.meshes.size(); i++) meshAt[i] = img.alloc(sizeof(objt));

  // The scene record and its lists.
  scenet scene{};
  scene.speed = s.speed;
  scene.startTime = s.startTime;
  scene.frameOffset = s.frameOffset;
  scene.length = s.length;
  scene.numMaterials = int32_t(s.materials.size());
  // scene was zero-initialised, so fields not set above stay 0; store() must precede the pointer()
  // calls that fill its pointer fields.
  img.store(sceneAt, scene);
  img.pointer(sceneAt + offsetof(scenet, root), nodeAt[s.root]);
  img.pointer(sceneAt + offsetof(scenet, materials), materialList);
  img.pointer(sceneAt + offsetof(scenet, contents), contentsAt);
  // An empty camera name leaves the pointer null, which read() turns back into an empty name.
  if (!s.camera.empty()) img.pointer(sceneAt + offsetof(scenet, camera), img.text(s.camera));

  contentst contents{};
  contents.numMeshes = int32_t(s.meshes.size());
  contents.numNodes = int32_t(s.nodes.size());
  contents.numCameras = int32_t(cameras.size());
  contents.numLights = int32_t(lights.size());
  img.store(contentsAt, contents);
  img.pointer(contentsAt + offsetof(contentst, meshes), meshList);
  img.pointer(contentsAt + offsetof(contentst, nodes), nodeList);
  img.pointer(contentsAt + offsetof(contentst, cameras), cameraList);
  img.pointer(contentsAt + offsetof(contentst, lights), lightList);
  // Object list entries go in with word(), so they add no relocation entries.
  for (size_t i = 0; i < s.meshes.size(); i++) img.word(meshList + 4 * i, meshAt[i]);
  for (size_t i = 0; i < s.nodes.size(); i++) img.word(nodeList + 4 * i, nodeAt[i]);
  for (size_t i = 0; i < cameras.size(); i++) img.word(cameraList + 4 * i, nodeAt[cameras[i]]);
  for (size_t i = 0; i < lights.size(); i++) img.word(lightList + 4 * i, nodeAt[lights[i]]);

  // Materials and their texture layers.
  for (size_t i = 0; i < s.materials.size(); i++) {
    // Written even for a missing material; its 0 target adds no relocation entry.
    img.pointer(materialList + 4 * i, materialAt[i]);
    if (s.materials[i].missing) continue;
    const Material& m = s.materials[i];
    materialt rec{};
    memcpy(rec.ambient, m.ambient, sizeof rec.ambient);
    memcpy(rec.diffuse, m.diffuse, sizeof rec.diffuse);
    memcpy(rec.specular, m.specular, sizeof rec.specular);
    rec.numLayers = int32_t(m.layers.size());
    img.store(materialAt[i], rec);
    if (m.layers.empty()) continue;
    uint32_t layerList = img.alloc(4 * m.layers.size());
    img.pointer(materialAt[i] + offsetof(materialt, layers), layerList);
    for (size_t k = 0; k < m.layers.size(); k++) {
      // Every layer gets a record, even one with an empty file name, whose name pointer is then
      // left null.
      uint32_t layerAt = img.alloc(sizeof(texturet));
      img.pointer(layerList + 4 * k, layerAt);
      if (!m.layers[k].empty()) img.pointer(layerAt + offsetof(texturet, fileName), img.text(m.layers[k]));
    }
  }

  // Nodes, with their children, tracks, keys and camera or light data.
  for (size_t i = 0; i < s.nodes.size(); i++) {
    const Node& n = s.nodes[i];
    const uint32_t at = nodeAt[i];
    nodet rec{};
    rec.visible = n.visible;
    rec.flags = n.flags;
    rec.type = n.type;
    memcpy(rec.rotation, n.rotation, sizeof rec.rotation);
    memcpy(rec.scale, n.scale, sizeof rec.scale);
    memcpy(rec.position, n.position, sizeof rec.position);
    memcpy(rec.pivot, n.pivot, sizeof rec.pivot);
    memcpy(rec.matrix, n.matrix, sizeof rec.matrix);
    rec.numChildren = int32_t(n.children.size());
    img.store(at, rec);
    if (!n.name.empty()) img.pointer(at + offsetof(nodet, name), img.text(n.name));
    uint32_t data = 0;
    // A mesh node with mesh -1 keeps a null data pointer.
    if (n.kind == Kind::Mesh && n.mesh >= 0) data = meshAt[n.mesh];
    // Camera and light data are written only when hasData is set, each in a record of its own.
    if (n.kind == Kind::Camera && n.hasData) {
      camerat cam{};
      memcpy(cam.eye, n.eye, sizeof cam.eye);
      memcpy(cam.target, n.target, sizeof cam.target);
      cam.roll = n.roll;
      cam.fov = n.fov;
      data = img.alloc(sizeof cam);
      img.store(data, cam);
    }
    if (n.kind == Kind::Light && n.hasData) {
      lightt light{};
      memcpy(light.position, n.lightPosition, sizeof light.position);
      data = img.alloc(sizeof light);
      img.store(data, light);
    }
    img.pointer(at + offsetof(nodet, data), data);
    if (!n.children.empty()) {
      uint32_t list = img.alloc(4 * n.children.size());
      img.pointer(at + offsetof(nodet, children), list);
      // Child list entries, unlike object list entries, are relocated pointers.
      for (size_t c = 0; c < n.children.size(); c++) img.pointer(list + 4 * c, nodeAt[n.children[c]]);
    }
    if (!n.tracks.empty()) {
      // The node's tracks lie in one contiguous array, the k-th at tracks + k * sizeof(trackt).
      uint32_t tracks = img.alloc(sizeof(trackt) * n.tracks.size());
      img.pointer(at + offsetof(nodet, tracks), tracks);
      for (size_t k = 0; k < n.tracks.size(); k++) {
        const Track& t = n.tracks[k];
        uint32_t trackAt = tracks + uint32_t(k * sizeof(trackt));
        trackt tr{};
        tr.type = t.type;
        tr.numKeys = int32_t(t.keys.size());
        img.store(trackAt, tr);
        // A track without keys keeps a null keys pointer; check() allows keys only on keyed kinds.
        if (t.keys.empty()) continue;
        uint32_t keys;
        // Spline keys take the larger record with tension, continuity, bias and easing; linear and
        // linear4 keys keep value and frame only.
        if (t.type == TRACK_SPLINE) {
          keys = img.alloc(sizeof(tcbkeyt) * t.keys.size());
          for (size_t j = 0; j < t.keys.size(); j++) {
            const Key& key = t.keys[j];
            tcbkeyt kr{};
            memcpy(kr.value, key.value, sizeof kr.value);
            kr.tension = key.tension;
            kr.continuity = key.continuity;
            kr.bias = key.bias;
            kr.easeStart = key.easeStart;
            kr.easeEnd = key.easeEnd;
            kr.frame = key.frame;
            img.store(keys + uint32_t(j * sizeof kr), kr);
          }
        } else {
          keys = img.alloc(sizeof(linkeyt) * t.keys.size());
          for (size_t j = 0; j < t.keys.size(); j++) {
            linkeyt kr{};
            memcpy(kr.value, t.keys[j].value, sizeof kr.value);
            kr.frame = t.keys[j].frame;
            img.store(keys + uint32_t(j * sizeof kr), kr);
          }
        }
        img.pointer(trackAt + offsetof(trackt, keys), keys);
      }
    }
  }

  // Meshes and their arrays.
  for (size_t i = 0; i < s.meshes.size(); i++) {
    const Mesh& m = s.meshes[i];
    objt rec{};
    rec.material = m.material;
    rec.numFaces = int32_t(m.faces.size() / 3);
    rec.numVerts = int32_t(m.verts.size() / 3);
    // numFaces and numVerts are triangle and vertex counts, a third of the array sizes; empty
    // arrays give null pointers through array().
    img.store(meshAt[i], rec);
    img.pointer(meshAt[i] + offsetof(objt, faces), img.array(m.faces));
    img.pointer(meshAt[i] + offsetof(objt, verts), img.array(m.verts));
    img.pointer(meshAt[i] + offsetof(objt, fnormals), img.array(m.fnormals));
    img.pointer(meshAt[i] + offsetof(objt, vnormals), img.array(m.vnormals));
    img.pointer(meshAt[i] + offsetof(objt, tfaces), img.array(m.tfaces));
    img.pointer(meshAt[i] + offsetof(objt, uvs), img.array(m.uvs));
  }

  // The relocation table: the count, entry 0 (never applied), the fields.
  std::vector<uint32_t> entries = img.relocs;
  std::sort(entries.begin(), entries.end());
  // Layout: a count that includes entry 0, a zero entry 0, then the sorted field offsets; 3 fields
  // give 5 words: 4, 0 and the three offsets.
  const uint32_t tableAt = img.alloc(4 * (entries.size() + 2));
  img.word(tableAt, uint32_t(entries.size() + 1));
  img.word(tableAt + 4, 0);
  for (size_t i = 0; i < entries.size(); i++) img.word(tableAt + 8 + 4 * uint32_t(i), entries[i]);

  // An 8-byte header precedes the data area: the four magic bytes, then the table's offset within
  // the data area in this machine's byte order.
  std::vector<uint8_t> file(8);
  memcpy(file.data(), "Q9X!", 4);
  memcpy(file.data() + 4, &tableAt, 4);
  file.insert(file.end(), img.data.begin(), img.data.end());
  // The limit counts the header too; an empty result marks failure, which a built file never is
  // since its header alone is 8 bytes.
  if (file.size() > 16777216) {
    *error = say("the scene takes %zu bytes, more than the 16 MiB a pack member may unpack to", file.size());
    return {};
  }
  return file;
}

// The file is built in memory first, so a scene that fails check() or the size limit never opens
// path.
bool writeFile(const Scene& scene, const char* path, std::string* error) {
  std::vector<uint8_t> bytes = write(scene, error);
  if (bytes.empty()) return false;
  FILE* f = fopen(path, "wb");
  if (!f) {
    *error = say("cannot create %s", path);
    return false;
  }
  bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // fclose is always called and its result counts too, since buffered bytes may only fail to reach
  // the file at close.
  ok = fclose(f) == 0 && ok;
  if (!ok) *error = say("cannot write %s", path);
  return ok;
}

}  // namespace q9x
