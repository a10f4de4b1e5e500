// The node tree: every source node becomes a node of the same name and
// place, its transform brought into the engine's form parent · T(position)
// · S(scale) · R(rotation), with S applied along the parent's axes after the
// rotation. A source scales along the node's own axes before it turns
// (T · R · S): where the two differ (an uneven scale on a turned node, a
// shear), the node keeps its position and turn and hands the rest of its
// transform, the "residual" stretch, down to its meshes (baked into their
// vertices) and its children (folded into their transforms). A static scene
// comes across exactly; an animated node whose motion the engine's form
// cannot hold is sampled every frame and approximated, and says so.
//
// Cameras and lights are placed in world space: the engine reads a camera's
// eye, target, fov and roll and a light's position in world coordinates,
// whatever the nodes above them do.
#include <math.h>

#include <algorithm>

#include "import_internal.h"
#include "render/render_types.h"
#include "scene3d/loadq9x.h"
#include "scene3d/q9x.h"

namespace q9x {

namespace {

const double PI = 3.14159265358979323846;
// The OpenGL renderer's vertical field of view in degrees is fov times this.
const double FOV_DEGREES_PER_UNIT = 43.60936687437331;
// The display the demo draws on.
const double SCREEN_ASPECT = 4.0 / 3.0;

// A node's transform in the engine's form, with its tracks (none, or
// position, rotation, scale) and the stretch it hands down.
struct importTransform {
  Vec3 position, scale{1, 1, 1};
  Quat rotation;
  std::vector<Track> tracks;
  Mat3 residual;
  bool approximate = false;
};

void importStoreMatrix(const Affine& a, float m[16]) {
  for (int r = 0; r < 3; r++) {
    for (int c = 0; c < 3; c++) m[4 * c + r] = float(a.a.m[r][c]);
    m[4 * r + 3] = 0;
  }
  m[12] = float(a.t.x);
  m[13] = float(a.t.y);
  m[14] = float(a.t.z);
  m[15] = 1;
}

Affine importEngineLocal(const importTransform& t) {
  return {importMul(importDiag(t.scale), importQuatToMat(t.rotation)), t.position};
}

void importSetRest(Node* n, const importTransform& t) {
  const Quat stored = importConjugate(t.rotation);  // the engine turns by the conjugate
  const double r[4] = {stored.w, stored.x, stored.y, stored.z};
  for (int i = 0; i < 4; i++) n->rotation[i] = float(r[i]);
  const Vec3* v[2] = {&t.scale, &t.position};
  float* out[2] = {n->scale, n->position};
  for (int k = 0; k < 2; k++) {
    out[k][0] = float(v[k]->x);
    out[k][1] = float(v[k]->y);
    out[k][2] = float(v[k]->z);
  }
  n->tracks = t.tracks;
}

// The diagonal of K · diag(s) · Kᵀ: s with its axes exchanged as K turns them.
Vec3 importTurnedScale(const Mat3& k, const Vec3& s) {
  Mat3 d = importMul(importMul(k, importDiag(s)), importTranspose(k));
  return {d.m[0][0], d.m[1][1], d.m[2][2]};
}

Quat importTurnedRotation(const Mat3& k, const Quat& r) {
  return importMatToQuat(importMul(importMul(k, importQuatToMat(r)), importTranspose(k)));
}

bool importNodeAnimated(const importStatet& st, const aiNode* node) {
  for (const aiNode* n = node; n; n = n->mParent)
    if (st.channels.count(n)) return true;
  return false;
}

std::string importQuoted(const aiNode* node) { return "\"" + importName(node->mName) + "\""; }

// ---- Static transforms ----

importTransform importStaticTransform(const importStatet& st, const aiNode* node, const Mat3& residual) {
  const Affine local = importLocalAt(st, node, 0);
  const Mat3 toFrame = importMul(residual, st.frame);
  importTransform t;
  t.position = importMul(toFrame, local.t);
  const Mat3 linear = importMul(importMul(toFrame, local.a), importTranspose(st.frame));
  Mat3 rotation;
  if (importEngineForm(linear, &t.scale, &rotation)) {
    t.rotation = importMatToQuat(rotation);
  } else {
    Mat3 stretch;
    importPolar(linear, &rotation, &stretch);
    t.rotation = importMatToQuat(rotation);
    t.residual = stretch;
  }
  return t;
}

// ---- Animated transforms ----

// One part of a channel as engine keys: key frames as they are when they
// fall on whole frames, otherwise the part sampled once a frame and reduced.
// A part that never changes gives no keys; *first is its value at frame 0.
template <class K, class V, class Eval, class Convert, class Reduce, class Distance>
void importPart(const std::vector<K>& keys, const V& rest, Eval eval, Convert convert, Reduce reduce,
                Distance distance, double tolerance, std::vector<int>* frames, std::vector<V>* values, V* first) {
  *first = convert(eval(keys, 0.0, rest));
  frames->clear();
  values->clear();
  if (keys.empty()) return;
  std::vector<double> at;
  for (const K& k : keys) at.push_back(k.frame);
  std::vector<int> whole = importWholeFrames(at);
  if (!whole.empty()) {
    *frames = whole;
    for (const K& k : keys) values->push_back(convert(eval(keys, k.frame, rest)));
  } else {
    std::vector<int> all;
    std::vector<V> sampled;
    for (int f = int(floor(at.front())); f <= int(ceil(at.back())); f++) {
      all.push_back(f);
      sampled.push_back(convert(eval(keys, f, rest)));
    }
    for (size_t i : reduce(all, sampled, tolerance)) {
      frames->push_back(all[i]);
      values->push_back(sampled[i]);
    }
  }
  bool same = true;
  for (const V& v : *values) same = same && distance(v, values->front()) <= tolerance;
  if (same) {
    *first = values->front();
    frames->clear();
    values->clear();
  }
}

double importVecDistance(const Vec3& a, const Vec3& b) { return importLength(importSub(a, b)); }

// A track of the samples (one a frame) its reduction keeps.
template <class V, class Reduce, class Make>
Track importSampledTrack(const std::vector<int>& frames, const std::vector<V>& values, Reduce reduce,
                         double tolerance, Make make) {
  std::vector<int> kf;
  std::vector<V> kv;
  for (size_t i : reduce(frames, values, tolerance)) {
    kf.push_back(frames[i]);
    kv.push_back(values[i]);
  }
  return make(kf, kv);
}

bool importAllUniform(const std::vector<VecKey>& keys, const Vec3& rest) {
  auto uniform = [](const Vec3& s) {
    double m = fmax(fabs(s.x), fmax(fabs(s.y), fabs(s.z)));
    return fabs(s.x - s.y) <= 1e-6 * m && fabs(s.y - s.z) <= 1e-6 * m;
  };
  if (keys.empty()) return uniform(rest);
  for (const VecKey& k : keys)
    if (!uniform(k.v)) return false;
  return true;
}

bool importAllSameVec(const std::vector<VecKey>& keys) {
  for (const VecKey& k : keys)
    if (importLength(importSub(k.v, keys.front().v)) > 1e-9 * (1 + importLength(k.v))) return false;
  return true;
}

bool importAllSameQuat(const std::vector<QuatKey>& keys) {
  for (const QuatKey& k : keys)
    if (importQuatAngle(k.q, keys.front().q) > 1e-9) return false;
  return true;
}

// The node's whole transform sampled once a frame over its keys and brought
// into the engine's form sample by sample.
importTransform importSampledTransform(const importStatet& st, const aiNode* node, const Mat3& residual,
                                       const Channel& ch) {
  double lo = 1e300, hi = -1e300;
  for (const auto& k : ch.position) lo = fmin(lo, k.frame), hi = fmax(hi, k.frame);
  for (const auto& k : ch.rotation) lo = fmin(lo, k.frame), hi = fmax(hi, k.frame);
  for (const auto& k : ch.scale) lo = fmin(lo, k.frame), hi = fmax(hi, k.frame);
  importTransform t;
  std::vector<int> frames;
  std::vector<Vec3> positions, scales;
  std::vector<Quat> rotations;
  const Mat3 toFrame = importMul(residual, st.frame);
  for (int f = int(floor(lo)); f <= int(ceil(hi)); f++) {
    const Affine local = importLocalAt(st, node, f);
    const Mat3 linear = importMul(importMul(toFrame, local.a), importTranspose(st.frame));
    Vec3 s;
    Mat3 r;
    if (!importEngineForm(linear, &s, &r)) {
      Mat3 stretch;
      importPolar(linear, &r, &stretch);
      const Mat3 along = importMul(importMul(r, stretch), importTranspose(r));
      s = {along.m[0][0], along.m[1][1], along.m[2][2]};
      t.approximate = true;
    }
    frames.push_back(f);
    positions.push_back(importMul(toFrame, local.t));
    scales.push_back(s);
    rotations.push_back(importMatToQuat(r));
  }
  importTransform zero = importStaticTransform(st, node, residual);
  t.position = zero.position;
  t.rotation = zero.rotation;
  t.scale = zero.scale;
  t.tracks = {importSampledTrack(frames, positions, importReduceVec, 1e-5 * st.scale, importVectorTrack),
              importSampledTrack(frames, rotations, importReduceQuat, 1e-5, importRotationTrack),
              importSampledTrack(frames, scales, importReduceVec, 1e-6, importVectorTrack)};
  return t;
}

importTransform importAnimatedTransform(importStatet& st, const aiNode* node, const Mat3& residual,
                                        const Channel& ch) {
  Vec3 restT, restS;
  Quat restR;
  importRestTRS(node, &restT, &restR, &restS);
  const Mat3& k = st.frame;
  double q = 1;
  const bool uniform = importIsUniform(residual, &q, 1e-9);
  const Vec3 constScale = ch.scale.empty() ? restS : ch.scale.front().v;
  const Quat constRot = ch.rotation.empty() ? restR : ch.rotation.front().q;
  const bool scaleUniform = importAllUniform(ch.scale, restS);
  const bool scaleSame = importAllSameVec(ch.scale);
  const Mat3 turned = importMul(importMul(k, importQuatToMat(constRot)), importTranspose(k));
  const bool rotationSame = importAllSameQuat(ch.rotation);
  // The three forms the engine holds exactly: an even scale (it commutes
  // with the turn), a scale that never changes (baked below the node), or
  // a rotation that never changes and only exchanges axes.
  int form = 0;
  if (uniform && scaleUniform) form = 1;
  else if (uniform && scaleSame) form = 2;
  else if (uniform && rotationSame && importIsAxisTurn(turned)) form = 3;
  if (!form) {
    importTransform t = importSampledTransform(st, node, residual, ch);
    const char* why = uniform ? "turns while it scales unevenly" : "moves below a node of uneven scale";
    if (t.approximate)
      importDrop(st, importSay("node %s: %s; sampled every frame, its shape approximated where the engine's scale "
                               "(along the parent's axes) cannot follow",
                               importQuoted(node).c_str(), why));
    else
      st.result->converted.push_back(importSay("node %s: %s; sampled every frame", importQuoted(node).c_str(), why));
    return t;
  }

  importTransform t;
  t.tracks.resize(3);
  std::vector<int> frames;
  const Mat3 toFrame = importMul(residual, k);
  std::vector<Vec3> positions;
  importPart(ch.position, restT, importEvalVec, [&](const Vec3& p) { return importMul(toFrame, p); },
             importReduceVec, importVecDistance, 1e-5 * st.scale, &frames, &positions, &t.position);
  t.tracks[0] = importVectorTrack(frames, positions);

  if (form == 3) {
    t.rotation = importMatToQuat(turned);
  } else {
    std::vector<Quat> rotations;
    importPart(ch.rotation, restR, importEvalQuat, [&](const Quat& r) { return importTurnedRotation(k, r); },
               importReduceQuat, importQuatAngle, 1e-5, &frames, &rotations, &t.rotation);
    t.tracks[1] = importRotationTrack(frames, rotations);
  }

  if (form == 2) {
    t.residual = importMul(importDiag(importTurnedScale(k, constScale)), importDiag({q, q, q}));
  } else {
    // Form 1: q·s, even; form 3: the scale with its axes exchanged by the
    // fixed turn, so that diag(s')·turn = turn·diag(s).
    std::vector<Vec3> scales;
    importPart(ch.scale, restS, importEvalVec,
               [&](const Vec3& s) {
                 Vec3 inFrame = importScale(importTurnedScale(k, s), q);
                 return form == 3 ? importTurnedScale(turned, inFrame) : inFrame;
               },
               importReduceVec, importVecDistance, 1e-6, &frames, &scales, &t.scale);
    t.tracks[2] = importVectorTrack(frames, scales);
  }
  bool any = false;
  for (const Track& tr : t.tracks) any = any || !tr.keys.empty();
  if (!any) t.tracks.clear();
  return t;
}

// ---- Cameras ----

struct importView {
  Vec3 eye, target;
  double roll = 0;
  bool tilted = false;
};

// The camera's eye, target and roll at a frame. The OpenGL renderer looks
// from eye to target with the up vector (sin(-roll), 0, cos(-roll)); the
// roll is chosen so that the picture's up is the source camera's up. A view
// straight up or down leaves no such roll, so such a view is tilted by 2
// degrees towards its up.
importView importCameraAt(const importStatet& st, const aiNode* node, const aiCamera* cam, double frame) {
  Vec3 position{cam->mPosition.x, cam->mPosition.y, cam->mPosition.z};
  Vec3 look{cam->mLookAt.x, cam->mLookAt.y, cam->mLookAt.z};
  Vec3 up{cam->mUp.x, cam->mUp.y, cam->mUp.z};
  if (st.gltf) {
    // A glTF camera sits at its node's origin looking down -Z with +Y up;
    // Assimp's reader stores the node's translation as the camera's
    // position as well, which would count it twice.
    position = {0, 0, 0};
    look = {0, 0, -1};
    up = {0, 1, 0};
  }
  const Affine w = importWorldAt(st, node, frame);
  const Mat3 toWorld = importMul(st.axes, w.a);
  importView v;
  v.eye = importMul(st.axes, importApply(w, position));
  Vec3 dir = importMul(toWorld, look);
  double distance = importLength(dir);
  if (!(distance > 0)) dir = {0, 1, 0}, distance = 1;
  Vec3 d = importNormalized(dir);
  Vec3 u = importMul(toWorld, up);
  u = importNormalized(importSub(u, importScale(d, importDot(u, d))));
  if (!(importLength(u) > 0.5)) u = importNormalized(importCross(importCross(d, {0, 0, 1}), d));
  if (!(importLength(u) > 0.5)) u = {0, 1, 0};
  const double limit = cos(2 * PI / 180);
  for (int i = 0; i < 8 && fabs(d.z) > limit; i++) {
    // Turn the view a little towards its up, keeping both perpendicular.
    const double a = 0.5 * PI / 180;
    Vec3 nd = importAdd(importScale(d, cos(a)), importScale(u, sin(a)));
    u = importSub(importScale(u, cos(a)), importScale(d, sin(a)));
    d = importNormalized(nd);
    u = importNormalized(u);
    v.tilted = true;
  }
  v.target = importAdd(v.eye, importScale(d, distance));
  const Vec3 right = importCross(d, u);
  double roll = atan2(right.z, right.x);
  if (-sin(roll) * u.x + cos(roll) * u.z < 0) roll += PI;
  v.roll = remainder(roll, 2 * PI);
  return v;
}

// The engine's fov: its vertical angle in degrees divided by the renderer's
// factor. The vertical angle is the source's; where the source gives only a
// horizontal angle, the demo's 4:3 display turns it into one.
double importCameraFov(const importStatet& st, const aiCamera* cam) {
  double h = cam->mHorizontalFOV, aspect = cam->mAspect, vertical;
  if (!(h > 0 && h < PI) || !isfinite(h)) h = PI / 4;
  if (st.gltf)  // Assimp stores a glTF camera's yfov times its aspect
    vertical = aspect > 0 ? h / aspect : h;
  else
    vertical = 2 * atan(tan(h / 2) / (aspect > 0 ? aspect : SCREEN_ASPECT));
  return vertical * 180 / PI / FOV_DEGREES_PER_UNIT;
}

void importCamera(importStatet& st, const aiNode* node, const aiCamera* cam, int parent) {
  Node n;
  n.kind = Kind::Camera;
  n.type = NODE_CAMERA;
  n.name = importName(cam->mName);
  const std::string quoted = "\"" + n.name + "\"";
  if (cam->mOrthographicWidth > 0)
    importDrop(st, "camera " + quoted + ": orthographic (the engine draws in perspective, with a fov of 45 degrees)");
  n.fov = float(cam->mOrthographicWidth > 0 ? PI / 4 * 180 / PI / FOV_DEGREES_PER_UNIT : importCameraFov(st, cam));
  importView rest = importCameraAt(st, node, cam, 0);
  const Vec3* from[2] = {&rest.eye, &rest.target};
  float* to[2] = {n.eye, n.target};
  for (int i = 0; i < 2; i++) {
    to[i][0] = float(from[i]->x);
    to[i][1] = float(from[i]->y);
    to[i][2] = float(from[i]->z);
  }
  n.roll = float(rest.roll);
  importStoreMatrix(importMul(Affine{st.axes, {}}, importWorldAt(st, node, 0)), n.matrix);
  bool tilted = rest.tilted;
  std::string animated;
  if (importNodeAnimated(st, node) && st.lengthFrames > 0) {
    std::vector<int> frames;
    std::vector<Vec3> eyes, targets;
    std::vector<double> rolls;
    for (int f = 0; f <= int(ceil(st.lengthFrames)); f++) {
      importView v = importCameraAt(st, node, cam, f);
      tilted = tilted || v.tilted;
      // Roll runs on without jumping by a whole turn.
      if (!rolls.empty()) v.roll = rolls.back() + remainder(v.roll - rolls.back(), 2 * PI);
      frames.push_back(f);
      eyes.push_back(v.eye);
      targets.push_back(v.target);
      rolls.push_back(v.roll);
    }
    n.tracks.resize(4);
    n.tracks[0] = importSampledTrack(frames, eyes, importReduceVec, 1e-5 * st.scale, importVectorTrack);
    n.tracks[1] = importSampledTrack(frames, targets, importReduceVec, 1e-5 * st.scale, importVectorTrack);
    Track roll = importSampledTrack(frames, rolls, importReduceScalar, 1e-5, importScalarTrack);
    bool rolling = false;
    for (const Key& k : roll.keys) rolling = rolling || fabs(k.value[0] - rest.roll) > 1e-6;
    if (rolling) n.tracks[3] = roll;
    size_t keys = n.tracks[0].keys.size() + n.tracks[1].keys.size() + n.tracks[3].keys.size();
    animated = importSay(", animated: %zu keys over %d frames", keys, int(ceil(st.lengthFrames)));
  }
  if (tilted) importDrop(st, "camera " + quoted + ": looks straight up or down; tilted by 2 degrees for the engine");
  st.result->converted.push_back(importSay(
      "camera %s: eye (%.4g, %.4g, %.4g), target (%.4g, %.4g, %.4g), fov %.4g (%.1f degrees high), roll %.3g%s",
      quoted.c_str(), n.eye[0], n.eye[1], n.eye[2], n.target[0], n.target[1], n.target[2], n.fov,
      n.fov * FOV_DEGREES_PER_UNIT, n.roll, animated.c_str()));
  st.result->scene.add(n, parent);
}

// ---- Lights ----

void importLight(importStatet& st, const aiNode* node, const aiLight* light, int parent) {
  const std::string quoted = "\"" + importName(light->mName) + "\"";
  if (light->mType == aiLightSource_AMBIENT) {
    importDrop(st, "light " + quoted + ": ambient (the engine's lights are points)");
    return;
  }
  int lights = 0;
  for (const Node& n : st.result->scene.nodes) lights += n.kind == Kind::Light;
  if (lights >= MAX_SCENE_LIGHTS) {
    importDrop(st, importSay("light %s: the engine switches on %d lights at most", quoted.c_str(), int(MAX_SCENE_LIGHTS)));
    return;
  }
  const Affine w = importWorldAt(st, node, 0);
  Vec3 at = importMul(st.axes, importApply(w, {light->mPosition.x, light->mPosition.y, light->mPosition.z}));
  const char* kind = "point";
  if (light->mType == aiLightSource_DIRECTIONAL) {
    // Far away against its direction, the point light shines (nearly) along it.
    Vec3 dir = importNormalized(
        importMul(importMul(st.axes, w.a), Vec3{light->mDirection.x, light->mDirection.y, light->mDirection.z}));
    if (importLength(dir) == 0) dir = {0, 0, -1};
    at = importSub(st.centre, importScale(dir, 100 * st.scale));
    kind = "directional, placed far against its direction";
  } else if (light->mType == aiLightSource_SPOT) {
    importDrop(st, "light " + quoted + ": its spot cone (drawn as a point light)");
  } else if (light->mType == aiLightSource_AREA) {
    importDrop(st, "light " + quoted + ": its area (drawn as a point light)");
  }
  importDrop(st, "lights: colours and strengths (every light of the engine is the same grey)");
  if (importNodeAnimated(st, node))
    importDrop(st, "light " + quoted + ": its motion (lights stay where they are at frame 0)");
  Node n;
  n.kind = Kind::Light;
  n.type = NODE_LIGHT;
  n.name = importName(light->mName);
  n.lightPosition[0] = float(at.x);
  n.lightPosition[1] = float(at.y);
  n.lightPosition[2] = float(at.z);
  importStoreMatrix({Mat3{}, at}, n.matrix);
  st.result->converted.push_back(
      importSay("light %s: %s, at (%.4g, %.4g, %.4g)", quoted.c_str(), kind, at.x, at.y, at.z));
  st.result->scene.add(n, parent);
}

// ---- The tree ----

struct importCounts {
  int groups = 0, meshes = 0;
};

bool importNode(importStatet& st, const aiNode* node, int parent, const Mat3& residual, const Affine& parentWorld,
                int depth, importCounts* counts, std::string* error);

// A mesh node without a transform of its own, for a source node's meshes
// after its first.
bool importExtraMesh(importStatet& st, const aiNode* node, unsigned k, int parent, const Mat3& residual,
                     const Affine& parentWorld, bool flip, importCounts* counts, std::string* error) {
  Node n;
  n.name = importName(node->mName) + importSay("#%u", k + 1);
  importTransform t;
  Mat3 rotation;
  if (importEngineForm(residual, &t.scale, &rotation)) {
    t.rotation = importMatToQuat(rotation);
  } else {
    Mat3 stretch;
    importPolar(residual, &rotation, &stretch);
    t.rotation = importMatToQuat(rotation);
    t.residual = stretch;
  }
  uint32_t flags = 0;
  int mesh = importMesh(st, node->mMeshes[k], t.residual, flip, &flags, error);
  if (mesh == -2) return false;
  if (mesh < 0) return true;
  n.kind = Kind::Mesh;
  n.type = NODE_MESH;
  n.mesh = mesh;
  n.flags = flags;
  importSetRest(&n, t);
  importStoreMatrix(importMul(parentWorld, importEngineLocal(t)), n.matrix);
  st.result->scene.add(n, parent);
  counts->meshes++;
  return true;
}

bool importNode(importStatet& st, const aiNode* node, int parent, const Mat3& residual, const Affine& parentWorld,
                int depth, importCounts* counts, std::string* error) {
  const std::string name = importName(node->mName);
  auto ch = st.channels.find(node);
  importTransform t = ch == st.channels.end() ? importStaticTransform(st, node, residual)
                                              : importAnimatedTransform(st, node, residual, ch->second);
  const Affine world = importMul(parentWorld, importEngineLocal(t));
  const bool flip = importDet(importWorldAt(st, node, 0).a) < 0;
  auto camera = st.cameraByName.find(name);
  auto light = st.lightByName.find(name);
  const bool isCamera = camera != st.cameraByName.end(), isLight = light != st.lightByName.end();

  // A camera or light without meshes or children is that camera or light;
  // otherwise it hangs below the node as a leaf of the same name.
  if ((isCamera || isLight) && node->mNumMeshes == 0 && node->mNumChildren == 0) {
    if (isCamera) importCamera(st, node, camera->second, parent);
    if (isLight) importLight(st, node, light->second, parent);
    return true;
  }

  Node n;
  n.name = name;
  uint32_t flags = 0;
  unsigned first = 0;
  for (; first < node->mNumMeshes; first++) {
    if (node->mMeshes[first] >= st.ai->mNumMeshes) continue;
    int mesh = importMesh(st, node->mMeshes[first], t.residual, flip, &flags, error);
    if (mesh == -2) return false;
    if (mesh >= 0) {
      n.kind = Kind::Mesh;
      n.type = NODE_MESH;
      n.mesh = mesh;
      n.flags = flags;
      break;
    }
  }
  if (n.kind == Kind::Mesh)
    counts->meshes++;
  else
    counts->groups++;
  importSetRest(&n, t);
  importStoreMatrix(world, n.matrix);
  const int at = st.result->scene.add(n, parent);
  for (unsigned k = first + 1; k < node->mNumMeshes; k++)
    if (node->mMeshes[k] < st.ai->mNumMeshes && !importExtraMesh(st, node, k, at, t.residual, world, flip, counts, error)) return false;
  if (isCamera) importCamera(st, node, camera->second, at);
  if (isLight) importLight(st, node, light->second, at);
  for (unsigned c = 0; c < node->mNumChildren; c++)
    if (!importNode(st, node->mChildren[c], at, t.residual, world, depth + 1, counts, error)) return false;
  return true;
}

}  // namespace

bool importNodes(importStatet& st, std::string* error) {
  const aiNode* root = st.ai->mRootNode;
  for (unsigned i = 0; i < st.ai->mNumCameras; i++)
    st.cameraByName.emplace(importName(st.ai->mCameras[i]->mName), st.ai->mCameras[i]);
  for (unsigned i = 0; i < st.ai->mNumLights; i++)
    st.lightByName.emplace(importName(st.ai->mLights[i]->mName), st.ai->mLights[i]);

  // The source's root becomes the scene's root (which the engine never
  // draws or transforms) when all it does is turn the axes: the turn then
  // joins the conversion to Z up. Otherwise it is a node of its own below
  // an added root.
  const std::string rootName = importName(root->mName);
  Affine rootLocal = importLocalAt(st, root, 0);
  const Mat3 joined = importMul(st.axes, rootLocal.a);
  const bool absorb = !st.channels.count(root) && root->mNumMeshes == 0 && !st.cameraByName.count(rootName) &&
                      !st.lightByName.count(rootName) && importLength(rootLocal.t) == 0 && importIsAxisTurn(joined);
  importCounts counts;
  Node top = Node::group(absorb ? rootName : "root");
  st.result->scene.root = st.result->scene.add(top, -1);
  if (absorb) {
    st.frame = joined;
    for (unsigned c = 0; c < root->mNumChildren; c++)
      if (!importNode(st, root->mChildren[c], 0, Mat3{}, Affine{}, 1, &counts, error)) return false;
  } else {
    st.frame = st.axes;
    if (!importNode(st, root, 0, Mat3{}, Affine{}, 1, &counts, error)) return false;
  }
  int cameras = 0, lights = 0;
  for (const Node& n : st.result->scene.nodes) {
    cameras += n.kind == Kind::Camera;
    lights += n.kind == Kind::Light;
  }
  size_t triangles = 0, vertices = 0;
  for (const Mesh& m : st.result->scene.meshes) triangles += m.faces.size() / 3, vertices += m.verts.size() / 3;
  st.result->converted.insert(
      st.result->converted.begin(),
      importSay("nodes: %zu below the root: %d groups, %d meshes, %d cameras, %d lights; %zu meshes of %zu triangles "
                "and %zu vertices",
                st.result->scene.nodes.size() - 1, counts.groups, counts.meshes, cameras, lights,
                st.result->scene.meshes.size(), triangles, vertices));
  return true;
}

}  // namespace q9x
