// Importing a scene: Assimp reads the file (triangulated, with normals),
// its size and counts are checked against the limits, the axes and the
// animations are gathered, and the node tree is converted (import_nodes.cpp).
#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <math.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

#include <algorithm>
#include <exception>

#include "import_internal.h"

namespace q9x {

// Text longer than the 1024-byte buffer is cut off by vsnprintf, so a message holds at most 1023
// characters.
std::string importSay(const char* fmt, ...) {
  char text[1024];
  va_list args;
  va_start(args, fmt);
  vsnprintf(text, sizeof text, fmt, args);
  va_end(args);
  return text;
}

// The name ends at its length or at the first NUL within it, whichever comes first.
std::string importName(const aiString& s) { return std::string(s.C_Str(), strnlen(s.C_Str(), s.length)); }

void importDrop(importStatet& st, const std::string& line) {
  // said records every message already reported, so a repeated drop appears only once in
  // result->dropped.
  if (st.said.insert(line).second) st.result->dropped.push_back(line);
}

namespace {

bool importRefuse(std::string* error, const std::string& why) {
  *error = why;
  return false;
}

// Counts of the node tree, walked without recursion: nodes, nesting.
bool importCheckTree(const aiNode* root, std::string* error) {
  // An explicit stack of (node, depth) pairs keeps a deeply nested file from overflowing the call
  // stack; the root has depth 1.
  std::vector<std::pair<const aiNode*, int>> stack{{root, 1}};
  size_t nodes = 0;
  while (!stack.empty()) {
    auto [node, depth] = stack.back();
    stack.pop_back();
    if (!node) return importRefuse(error, "a node of the tree is missing");
    // Nodes are counted as they are visited, so the walk stops at the first node past the limit.
    if (++nodes > IMPORT_MAX_NODES) return importRefuse(error, importSay("more than %d nodes", int(IMPORT_MAX_NODES)));
    if (depth > IMPORT_MAX_DEPTH)
      return importRefuse(error, importSay("nodes nested more than %d deep", int(IMPORT_MAX_DEPTH)));
    // The 4 x 4 transform is read as 16 entries, at row i/4 and column i%4.
    for (int i = 0; i < 16; i++)
      if (!isfinite(node->mTransformation[i / 4][i % 4]))
        return importRefuse(error, importSay("node \"%s\": its transform is not finite", node->mName.C_Str()));
    for (unsigned c = 0; c < node->mNumChildren; c++) stack.push_back({node->mChildren[c], depth + 1});
  }
  return true;
}

bool importCheckCounts(const aiScene* s, std::string* error) {
  if (s->mNumMeshes > IMPORT_MAX_MESHES) return importRefuse(error, importSay("%u meshes, at most %d", s->mNumMeshes, int(IMPORT_MAX_MESHES)));
  size_t vertices = 0;
  // Vertices are summed in size_t across all meshes before the single limit check.
  for (unsigned i = 0; i < s->mNumMeshes; i++) vertices += s->mMeshes[i]->mNumVertices;
  if (vertices > IMPORT_MAX_VERTICES)
    return importRefuse(error, importSay("%zu vertices, at most %d (a scene file holds 16 MiB)", vertices,
                                         int(IMPORT_MAX_VERTICES)));
  if (s->mNumMaterials > 65536 || s->mNumCameras > 65536 || s->mNumLights > 65536 || s->mNumAnimations > 65536 ||
      s->mNumTextures > 65536)
    return importRefuse(error, "more than 65536 materials, cameras, lights, animations or pictures");
  return importCheckTree(s->mRootNode, error);
}

// The source's axes: Y up (glTF, OBJ, and what Assimp makes of 3DS and
// Collada, whose root turns their Z up into Y up), or what an FBX file says.
Mat3 importSourceAxes(importStatet& st) {
  Mat3 yUp;  // (x, y, z) -> (x, -z, y)
  yUp.m[1][1] = 0;
  yUp.m[1][2] = -1;
  yUp.m[2][1] = 1;
  yUp.m[2][2] = 0;
  // The defaults (axis 1, sign 1) give Y up, so a file without UpAxis metadata is turned like a
  // Y-up file.
  int32_t up = 1, sign = 1;
  if (st.ai->mMetaData && st.ai->mMetaData->Get("UpAxis", up)) {
    st.ai->mMetaData->Get("UpAxisSign", sign);
    // UpAxis 2 with a positive sign means Z up, which needs no turn.
    if (up == 2 && sign > 0) return Mat3{};
    // Any other axis, or a negative sign, is reported and then treated as Y up.
    if (up != 1 || sign < 0)
      importDrop(st, importSay("the file's up axis (%d, sign %d): taken as Y up", int(up), int(sign)));
  }
  return yUp;
}

// Every animation chosen (all, or the one asked for), its channels keyed
// by node, frames at 30 per second. A node animated by two animations
// keeps the first.
bool importAnimations(importStatet& st, std::string* error) {
  const aiScene* s = st.ai;
  int chosen = -1;
  if (!st.options->animation.empty()) {
    // A name is tried first and an index second, so a name that reads as a number matches by name.
    for (unsigned i = 0; i < s->mNumAnimations && chosen < 0; i++)
      if (importName(s->mAnimations[i]->mName) == st.options->animation) chosen = int(i);
    char* end = nullptr;
    long n = strtol(st.options->animation.c_str(), &end, 10);
    // end pointing at the terminator requires the whole option to be digits: "2" picks index 2,
    // but "2a" picks nothing.
    if (chosen < 0 && end && !*end && n >= 0 && n < long(s->mNumAnimations)) chosen = int(n);
    if (chosen < 0) {
      std::string names;
      for (unsigned i = 0; i < s->mNumAnimations; i++)
        names += importSay("%s%u \"%s\"", i ? ", " : "", i, s->mAnimations[i]->mName.C_Str());
      return importRefuse(error, "no animation \"" + st.options->animation + "\" (" +
                                     (names.empty() ? std::string("it has none") : "its animations: " + names) + ")");
    }
  }
  std::vector<std::string> used;
  for (unsigned i = 0; i < s->mNumAnimations; i++) {
    if (chosen >= 0 && int(i) != chosen) continue;
    const aiAnimation* a = s->mAnimations[i];
    const std::string aname = "\"" + importName(a->mName) + "\"";
    double tps = a->mTicksPerSecond;
    // !(tps > 0) also catches NaN, which compares false.
    if (!(tps > 0) || !isfinite(tps)) {
      tps = 30;
      importDrop(st, "animation " + aname + ": gives no rate; its ticks taken as frames at 30 per second");
    }
    // Ticks become frames at 30 per second: a rate of 24 ticks per second gives 1.25 frames per
    // tick.
    const double toFrames = 30 / tps;
    bool any = false;
    for (unsigned c = 0; c < a->mNumChannels; c++) {
      const aiNodeAnim* na = a->mChannels[c];
      const std::string nname = importName(na->mNodeName);
      // nodeByName holds one node per name, the first in depth-first order, so keys for a name
      // bind to that node.
      auto node = st.nodeByName.find(nname);
      if (node == st.nodeByName.end()) {
        importDrop(st, "animation " + aname + ": keys for \"" + nname + "\", which is not a node");
        continue;
      }
      // Channels are keyed by node, so a node already taken by an earlier animation keeps its
      // first channel.
      if (st.channels.count(node->second)) {
        importDrop(st, "animation " + aname + ": keys for \"" + nname + "\", animated by an earlier animation");
        continue;
      }
      // The key count is checked before any key is copied.
      if (na->mNumPositionKeys > IMPORT_MAX_KEYS || na->mNumRotationKeys > IMPORT_MAX_KEYS ||
          na->mNumScalingKeys > IMPORT_MAX_KEYS)
        return importRefuse(error, "animation " + aname + ": more than " + std::to_string(int(IMPORT_MAX_KEYS)) +
                                       " keys for \"" + nname + "\"");
      Channel ch;
      bool finite = true;
      // frameOf notes a bad frame in finite rather than failing at once, so a single check covers
      // a channel after all its keys are copied.
      auto frameOf = [&](double t) {
        double f = t * toFrames;
        finite = finite && isfinite(f) && fabs(f) <= double(IMPORT_MAX_FRAMES);
        return f;
      };
      for (unsigned k = 0; k < na->mNumPositionKeys; k++) {
        const aiVectorKey& key = na->mPositionKeys[k];
        ch.position.push_back({frameOf(key.mTime), {key.mValue.x, key.mValue.y, key.mValue.z}});
      }
      for (unsigned k = 0; k < na->mNumScalingKeys; k++) {
        const aiVectorKey& key = na->mScalingKeys[k];
        ch.scale.push_back({frameOf(key.mTime), {key.mValue.x, key.mValue.y, key.mValue.z}});
      }
      for (unsigned k = 0; k < na->mNumRotationKeys; k++) {
        const aiQuatKey& key = na->mRotationKeys[k];
        Quat q{key.mValue.w, key.mValue.x, key.mValue.y, key.mValue.z};
        finite = finite && isfinite(q.w) && isfinite(q.x) && isfinite(q.y) && isfinite(q.z);
        ch.rotation.push_back({frameOf(key.mTime), importQuatNormalized(q)});
      }
      for (const auto* list : {&ch.position, &ch.scale})
        for (const VecKey& k : *list) finite = finite && isfinite(k.v.x) && isfinite(k.v.y) && isfinite(k.v.z);
      if (!finite)
        return importRefuse(error, "animation " + aname + ": keys for \"" + nname +
                                       "\" are not finite or lie beyond an hour");
      // Keys in time order; of keys at the same time the last one counts.
      auto order = [](auto& keys) {
        // stable_sort keeps keys at the same frame in source order, and the backward pass erases
        // the earlier of each equal pair. For example, frames 0, 5, 5, 9 keep the second 5.
        std::stable_sort(keys.begin(), keys.end(), [](const auto& x, const auto& y) { return x.frame < y.frame; });
        for (size_t k = keys.size(); k-- > 1;)
          if (keys[k - 1].frame == keys[k].frame) keys.erase(keys.begin() + long(k - 1));
      };
      order(ch.position);
      order(ch.scale);
      order(ch.rotation);
      for (const auto* list : {&ch.position, &ch.scale})
        if (!list->empty()) st.lengthFrames = std::max(st.lengthFrames, list->back().frame);
      if (!ch.rotation.empty()) st.lengthFrames = std::max(st.lengthFrames, ch.rotation.back().frame);
      st.channels[node->second] = ch;
      any = true;
    }
    if (a->mNumMeshChannels || a->mNumMorphMeshChannels)
      importDrop(st, "animation " + aname + ": mesh and morph target keys");
    double duration = a->mDuration * toFrames;
    // The declared duration can lengthen the animation beyond its last key. It counts only for an
    // animation that gave a channel, and only when finite and within the frame limit.
    if (any && isfinite(duration) && duration <= double(IMPORT_MAX_FRAMES)) st.lengthFrames = std::max(st.lengthFrames, duration);
    if (any) used.push_back(aname);
  }
  if (st.lengthFrames > double(IMPORT_MAX_FRAMES))
    return importRefuse(error, importSay("an animation of more than %d frames", int(IMPORT_MAX_FRAMES)));
  // The work of sampling, bounded before any is done: every channel over
  // its keys, every camera over the whole animation at its depth.
  double samples = 0;
  for (const auto& [node, ch] : st.channels) {
    double lo = 1e300, hi = -1e300;
    for (const auto* list : {&ch.position, &ch.scale})
      for (const VecKey& k : *list) lo = std::min(lo, k.frame), hi = std::max(hi, k.frame);
    for (const QuatKey& k : ch.rotation) lo = std::min(lo, k.frame), hi = std::max(hi, k.frame);
    // Each channel costs three times its key span plus 2. For example, keys from frame 0 to frame
    // 10 cost 3 * 12 = 36.
    if (hi >= lo) samples += 3 * (hi - lo + 2);
  }
  if (!st.channels.empty())
    for (unsigned i = 0; i < s->mNumCameras; i++) {
      auto node = st.nodeByName.find(importName(s->mCameras[i]->mName));
      int depth = 0;
      for (const aiNode* n = node == st.nodeByName.end() ? nullptr : node->second; n; n = n->mParent) depth++;
      samples += (st.lengthFrames + 2) * depth;
    }
  if (samples > double(IMPORT_MAX_SAMPLES))
    return importRefuse(error, importSay("its animation would take %.0f samples to follow, at most %d", samples,
                                         int(IMPORT_MAX_SAMPLES)));
  if (!used.empty()) {
    std::string names;
    for (size_t i = 0; i < used.size(); i++) names += (i ? ", " : "") + used[i];
    size_t keys = 0;
    for (const auto& [node, ch] : st.channels) keys += ch.position.size() + ch.rotation.size() + ch.scale.size();
    // The summary names every animation taken and totals keys over all channels.
    st.result->converted.push_back(importSay("animation %s: %zu nodes, %zu source keys, %.4g frames (%.3g s) at 30 "
                                             "frames per second%s",
                                             names.c_str(), st.channels.size(), keys, st.lengthFrames,
                                             st.lengthFrames / 30, used.size() > 1 ? ", played together" : ""));
  }
  return true;
}

void importIndexNames(importStatet& st) {
  std::vector<const aiNode*> stack{st.ai->mRootNode};
  std::vector<const aiNode*> order;
  while (!stack.empty()) {  // depth first, children in order
    const aiNode* n = stack.back();
    stack.pop_back();
    order.push_back(n);
    // Children are pushed in reverse so that they are popped in order, which makes order a
    // depth-first preorder.
    for (unsigned c = n->mNumChildren; c-- > 0;) stack.push_back(n->mChildren[c]);
  }
  // emplace keeps the first entry for a name, so among nodes sharing a name the earliest in
  // preorder wins.
  for (const aiNode* n : order) st.nodeByName.emplace(importName(n->mName), n);
}

// The rest pose's bounding box in Z-up axes: the scene's size sets the
// tolerances of key reduction and where directional lights go.
void importMeasure(importStatet& st) {
  // The bounds start inverted so the first vertex sets both. If no vertex is seen, lo.x stays
  // above hi.x and centre and scale are left as they were.
  Vec3 lo{1e300, 1e300, 1e300}, hi{-1e300, -1e300, -1e300};
  std::vector<const aiNode*> stack{st.ai->mRootNode};
  while (!stack.empty()) {
    const aiNode* n = stack.back();
    stack.pop_back();
    for (unsigned c = 0; c < n->mNumChildren; c++) stack.push_back(n->mChildren[c]);
    if (!n->mNumMeshes) continue;
    // Uses the world transform at frame 0 (the rest pose), then turns it by st.axes into Z up.
    Affine w = importWorldAt(st, n, 0);
    w = {importMul(st.axes, w.a), importMul(st.axes, w.t)};
    for (unsigned k = 0; k < n->mNumMeshes; k++) {
      // Mesh indices beyond the scene's mesh count are skipped.
      if (n->mMeshes[k] >= st.ai->mNumMeshes) continue;
      const aiMesh* m = st.ai->mMeshes[n->mMeshes[k]];
      for (unsigned v = 0; v < m->mNumVertices; v++) {
        Vec3 p = importApply(w, {m->mVertices[v].x, m->mVertices[v].y, m->mVertices[v].z});
        lo = {fmin(lo.x, p.x), fmin(lo.y, p.y), fmin(lo.z, p.z)};
        hi = {fmax(hi.x, p.x), fmax(hi.y, p.y), fmax(hi.z, p.z)};
      }
    }
  }
  if (lo.x > hi.x) return;
  st.centre = importScale(importAdd(lo, hi), 0.5);
  double r = importLength(importSub(hi, lo)) / 2;
  // scale is half the box diagonal, but never below 1. A box 0 to 4 on each axis gives a diagonal
  // near 6.93 and a scale near 3.46, while a box less than 2 across gives 1.
  st.scale = isfinite(r) && r > 1 ? r : 1;
}

// The camera to view through: the one asked for, or the first in the
// tree; renamed when asked.
bool importChooseCamera(importStatet& st, std::string* error) {
  // Works on the converted scene's nodes, so it can only run after importNodes.
  Scene& s = st.result->scene;
  int chosen = -1;
  std::string names;
  for (size_t i = 0; i < s.nodes.size(); i++) {
    if (s.nodes[i].kind != Kind::Camera) continue;
    names += (names.empty() ? "\"" : ", \"") + s.nodes[i].name + "\"";
    // Without a camera option, the first camera in node order is chosen.
    if (chosen < 0 && (st.options->camera.empty() || s.nodes[i].name == st.options->camera)) chosen = int(i);
  }
  if (!st.options->camera.empty() && chosen < 0)
    return importRefuse(error, "no camera \"" + st.options->camera + "\" (" +
                                   (names.empty() ? std::string("it has none") : "its cameras: " + names) + ")");
  if (chosen < 0) {
    if (!st.options->cameraName.empty())
      importDrop(st, "--camera-name " + st.options->cameraName + ": the scene has no camera to name");
    return true;
  }
  Node& cam = s.nodes[chosen];
  if (!st.options->cameraName.empty() && cam.name != st.options->cameraName) {
    st.result->converted.push_back("camera \"" + cam.name + "\" written as \"" + st.options->cameraName + "\"");
    cam.name = st.options->cameraName;
  }
  // Runs after the rename, so a renamed camera that now shares another camera's name is reported.
  for (size_t i = 0; i < s.nodes.size(); i++)
    if (int(i) != chosen && s.nodes[i].kind == Kind::Camera && s.nodes[i].name == cam.name)
      importDrop(st, "camera \"" + cam.name + "\": another camera has its name; the engine finds the first");
  s.camera = cam.name;
  return true;
}

}  // namespace

bool importScene(const char* path, const ImportOptions& options, ImportResult* result, std::string* error) {
  *result = ImportResult{};
  struct stat info;
  // stat comes before Assimp reads anything. It refuses anything that is not a regular file and
  // lets the size limit be checked first.
  if (stat(path, &info) != 0 || !S_ISREG(info.st_mode)) return importRefuse(error, "cannot open it");
  if (info.st_size > IMPORT_MAX_FILE_BYTES)
    return importRefuse(error, importSay("%lld bytes, more than the %d MiB an import reads", (long long)info.st_size,
                                         int(IMPORT_MAX_FILE_BYTES >> 20)));
  importStatet st;
  st.options = &options;
  st.result = result;
  st.path = path;
  size_t slash = st.path.find_last_of('/');
  // "a.fbx" gives the folder ".", "/a.fbx" gives "/", and "x/a.fbx" gives "x". The stem keeps its
  // extension.
  st.folder = slash == std::string::npos ? "." : slash == 0 ? "/" : st.path.substr(0, slash);
  st.stem = slash == std::string::npos ? st.path : st.path.substr(slash + 1);

  Assimp::Importer importer;
  // With pivots not preserved, Assimp folds FBX pivot transforms into the nodes rather than adding
  // helper nodes, so node names map one to one.
  importer.SetPropertyBool(AI_CONFIG_IMPORT_FBX_PRESERVE_PIVOTS, false);
  // Polygons become triangles and meshes are split by primitive type. Shared vertices are indexed,
  // normals are made where missing, and an inconsistent structure makes ReadFile fail.
  const unsigned steps = aiProcess_Triangulate | aiProcess_SortByPType | aiProcess_JoinIdenticalVertices |
                         aiProcess_GenSmoothNormals | aiProcess_ValidateDataStructure;
  // Exceptions from Assimp become error text instead of leaving importScene.
  try {
    st.ai = importer.ReadFile(path, steps);
  } catch (const std::exception& e) {
    return importRefuse(error, std::string("Assimp failed: ") + e.what());
  } catch (...) {
    return importRefuse(error, "Assimp failed");
  }
  if (!st.ai) return importRefuse(error, importer.GetErrorString());
  // A scene without meshes (only cameras, lights or animation) is marked
  // incomplete by Assimp; it converts all the same.
  if (!st.ai->mRootNode) return importRefuse(error, "it holds no scene");
  if (!importCheckCounts(st.ai, error)) return false;
  aiString format;
  // The format name comes from Assimp's metadata; one containing "glTF" sets st.gltf.
  if (st.ai->mMetaData && st.ai->mMetaData->Get("SourceAsset_Format", format)) st.format = importName(format);
  st.gltf = st.format.find("glTF") != std::string::npos;
  st.materials.resize(st.ai->mNumMaterials);
  // A scene counts as lit only if it holds some light that is not ambient.
  for (unsigned i = 0; i < st.ai->mNumLights; i++) st.lit = st.lit || st.ai->mLights[i]->mType != aiLightSource_AMBIENT;
  st.axes = importSourceAxes(st);

  // Names are indexed first because importAnimations looks nodes up by name. Channels are gathered
  // before importMeasure and importNodes run, and the camera is chosen last from the converted
  // nodes.
  importIndexNames(st);
  if (!importAnimations(st, error)) return false;
  importMeasure(st);
  if (!importNodes(st, error)) return false;
  if (!importChooseCamera(st, error)) return false;
  // Embedded pictures are reported only when no material produced any picture.
  if (st.ai->mNumTextures && st.result->pictures.empty())
    importDrop(st, importSay("%u embedded pictures that no material draws", st.ai->mNumTextures));
  Scene& s = result->scene;
  // The length in frames is multiplied by 160 and rounded to the nearest integer.
  s.length = int32_t(lround(st.lengthFrames * 160));
  // The source line is put first in converted, ahead of every entry added during conversion.
  result->converted.insert(
      result->converted.begin(),
      importSay("source: %s, %s", st.format.empty() ? "read by Assimp" : st.format.c_str(),
                importIsIdentity(st.frame, 1e-9) ? "Z up as it is" : "Y up turned to Z up"));
  // A scene without meshes still converts; the lack is only reported.
  if (s.meshes.empty())
    result->dropped.push_back("the scene has no triangles to draw");
  std::string check;
  // The finished scene must pass q9x::check, or the whole import is refused with its reason.
  if (!q9x::check(s, &check)) return importRefuse(error, "the converted scene is not valid: " + check);
  return true;
}

}  // namespace q9x
