// Scene preparation and drawing: slots 1 and 2 of the scene loader table.
//
// prepareScene checks the scene once (scenecheck.cpp), loads its texture
// layers, computes missing vertex normals and lets the renderer prepare
// every mesh node. drawScene derives the scene's frame from the demo time,
// sets the named camera and the lights, walks the node hierarchy turning
// each node's tracks into its world matrix, draws opaque mesh nodes at once
// and blended or wireframe ones afterwards, far to near, and writes the
// environment texture coordinates of ENVMAP nodes into their meshes.
#include "scene3d/engine.h"

#include <math.h>
#include <string.h>

#include "core/core.h"
#include "core/errors.h"
#include "render/render_types.h"

namespace {

struct engineStatet {
  scenet* scene;                 // the scene of the running drawScene
  float frame;                   // its frame number: every track of the draw is evaluated here
  float now;                     // interfaces.time at the start of the draw
  camerat* camera;               // the camera data last set
  nodet deferred[MAX_DEFERRED];  // copies of blended and wireframe nodes, in walk order
  int32_t numDeferred;
  float depth[MAX_DEFERRED];  // view-space z of each copy's rest position
  int32_t order[MAX_DEFERRED];
  int32_t normalCounts[MAX_NORMAL_VERTS];  // faces met per vertex while normals are computed
  bool toldDeferred, toldNormals, toldUnprepared;
};

engineStatet engine;

// ---- Tracks ---------------------------------------------------------------------

enum trackKindt { TRACK_SCALAR = 1, TRACK_VECTOR = 3, TRACK_ROTATION = 4 };

// The track's value at the current frame into out (1, 3 or 4 floats by
// kind); false when it gives none and the caller keeps its rest value.
// Spline key data are derived on the first evaluation.
bool sceneTrackValue(trackt* track, trackKindt kind, float* out) {
  if (!track || track->numKeys <= 0) return false;
  const engine_Interface* e = interfaces.engine;
  const int n = track->numKeys;
  const bool first = !track->prepared;
  track->prepared = 1;
  if (track->type == TRACK_SPLINE) {
    tcbkeyt* keys = static_cast<tcbkeyt*>(platFromSys(track->keys));
    if (kind == TRACK_ROTATION) {
      if (first) e->prepareRotationKeys(keys, n);
      return e->interpolateRotation(keys, n, engine.frame, out);
    }
    if (first) e->prepareSplineKeys(keys, n);
    return e->interpolateSpline(keys, n, engine.frame, out, kind);
  }
  if ((track->type == TRACK_LINEAR || track->type == TRACK_LINEAR4) && kind != TRACK_SCALAR) {
    linkeyt* keys = static_cast<linkeyt*>(platFromSys(track->keys));
    return e->interpolateLinear(keys, n, engine.frame, out, kind);
  }
  return false;
}

trackt* sceneTrack(nodet* node, int k) { return node->tracks ? &node->tracks.get()[k] : nullptr; }

// ---- Clock and camera -------------------------------------------------------------

// The frame of time `now` on the scene's clock: 30 frames per second since
// startTime, wrapped to the scene's length, times speed, plus frameOffset.
// A scene without a length runs on without wrapping.
float sceneClockFrame(const scenet* scene, float now) {
  double frames = (double(now) - double(scene->startTime)) * 30.0;
  if (scene->length != 0) frames = fmod(frames, double(scene->length) * 0.00625);
  return float(frames * double(scene->speed) + double(scene->frameOffset));
}

// The camera node named by the scene's camera text, or null.
nodet* sceneFindCamera(const scenet* scene) {
  const contentst* lists = scene->contents.get();
  if (!lists || !scene->camera) return nullptr;
  for (int32_t i = 0; i < lists->numCameras; i++) {
    nodet* node = lists->cameras.get()[i].get();
    if (node && node->name && strcmp(node->name.get(), scene->camera.get()) == 0) return node;
  }
  return nullptr;
}

void sceneSetCamera(nodet* node) {
  camerat* cam = static_cast<camerat*>(platFromSys(node->data));
  if (!cam) return;  // no data: the renderer keeps the view it has
  engine.camera = cam;
  float v[4];
  if (sceneTrackValue(sceneTrack(node, 0), TRACK_VECTOR, v)) memcpy(cam->eye, v, sizeof cam->eye);
  if (sceneTrackValue(sceneTrack(node, 1), TRACK_VECTOR, v)) memcpy(cam->target, v, sizeof cam->target);
  if (sceneTrackValue(sceneTrack(node, 2), TRACK_SCALAR, v)) cam->fov = v[0];
  if (sceneTrackValue(sceneTrack(node, 3), TRACK_SCALAR, v)) cam->roll = v[0];
  interfaces.renderer->setCamera(cam);
}

// ---- Drawing nodes ------------------------------------------------------------------

// Sphere-map texture coordinates from the view-space vertex normals, written
// into the mesh (shared by every node that uses it).
void sceneEnvironmentCoordinates(const nodet* node, objt* mesh) {
  if (!mesh->vnormals || !mesh->uvs) return;
  const engine_Interface* e = interfaces.engine;
  float view[16], r[16];
  interfaces.renderer->getModelview(view);
  float towards[3] = {view[12], view[13], view[14]};
  e->normalize(towards);
  view[0] = towards[0];
  view[4] = towards[1];
  view[8] = towards[2];
  e->multiplyMatrix(view, node->matrix, r);
  const int32_t* faces = mesh->faces.get();
  const int32_t* tfaces = mesh->tfaces.get();
  const pointt* normals = mesh->vnormals.get();
  float* uvs = mesh->uvs.get();
  for (int64_t i = 0; i < int64_t(mesh->numFaces) * 3; i++) {
    const int32_t v = faces[i], u = tfaces ? tfaces[i] : v;
    float n[3] = {normals[v].x, normals[v].y, normals[v].z};
    e->rotateVector(n, r);
    uvs[2 * size_t(u)] = (n[0] + 1) * 0.5f;
    uvs[2 * size_t(u) + 1] = (n[1] + 1) * 0.5f;
  }
}

void sceneDrawNode(nodet* node) {
  objt* mesh = static_cast<objt*>(platFromSys(node->data));
  if (!mesh) return;
  scenet* scene = engine.scene;
  materialt* m = nullptr;
  if (mesh->material >= 0 && mesh->material < scene->numMaterials) m = scene->materials.get()[mesh->material].get();
  imaget* made = sceneVideoTexture(m, engine.now);
  if (node->flags & ENVMAP) sceneEnvironmentCoordinates(node, mesh);
  interfaces.renderer->drawObject(node, scene);
  if (made) interfaces.renderer->deleteTexture(made);  // a video texture lives for one draw
}

void sceneDefer(const nodet* node) {
  if (engine.numDeferred >= MAX_DEFERRED) {
    if (!engine.toldDeferred)
      unexpectedError("Q9X error: a scene draws more than %d blended or wireframe nodes; the rest are left out",
                      int(MAX_DEFERRED));
    engine.toldDeferred = true;
    return;
  }
  memcpy(&engine.deferred[engine.numDeferred++], node, sizeof(nodet));
}

// Far to near by the view-space depth of each node's rest position: a
// bubble sort, which keeps nodes of equal depth in walk order.
void sceneDrawDeferred() {
  const int32_t n = engine.numDeferred;
  float view[16];
  interfaces.renderer->getModelview(view);
  for (int32_t k = 0; k < n; k++) {
    float p[3] = {engine.deferred[k].position[0], engine.deferred[k].position[1], engine.deferred[k].position[2]};
    interfaces.engine->transformPoint(p, view);
    engine.depth[k] = p[2];
    engine.order[k] = k;
  }
  for (int32_t pass = 0; pass < n; pass++) {
    bool swapped = false;  // a pass without a swap leaves nothing for the next ones
    for (int32_t j = 0; j + 1 < n; j++) {
      if (engine.depth[j] > engine.depth[j + 1]) {
        float d = engine.depth[j];
        engine.depth[j] = engine.depth[j + 1];
        engine.depth[j + 1] = d;
        int32_t o = engine.order[j];
        engine.order[j] = engine.order[j + 1];
        engine.order[j + 1] = o;
        swapped = true;
      }
    }
    if (!swapped) break;
  }
  for (int32_t k = 0; k < n; k++) sceneDrawNode(&engine.deferred[engine.order[k]]);
  engine.numDeferred = 0;
}

// ---- The hierarchy walk ------------------------------------------------------------

// parent · T(position) · S(scale) · R(rotation) · T(-pivot), R being the
// matrix quatToMatrix builds; track values replace the rest values.
void sceneNodeTransform(nodet* node, const float* parent) {
  const engine_Interface* e = interfaces.engine;
  float m[16], pivot[16], v[4];
  e->identityMatrix(m);
  e->identityMatrix(pivot);
  pivot[12] = -node->pivot[0];
  pivot[13] = -node->pivot[1];
  pivot[14] = -node->pivot[2];
  e->quatToMatrix(sceneTrackValue(sceneTrack(node, 1), TRACK_ROTATION, v) ? v : node->rotation, m);
  e->scaleMatrix(m, sceneTrackValue(sceneTrack(node, 2), TRACK_VECTOR, v) ? v : node->scale);
  e->multiplyMatrix(pivot, m, m);
  e->addVector(&m[12], sceneTrackValue(sceneTrack(node, 0), TRACK_VECTOR, v) ? v : node->position);
  if (parent) e->multiplyMatrix(m, parent, m);
  e->copyMatrix(m, node->matrix);
}

void sceneWalk(nodet* node, const float* parent, int depth) {
  if (!node->visible) return;
  if (node->type == NODE_GROUP || node->type == NODE_MESH) {
    sceneNodeTransform(node, parent);
    if (node->type == NODE_MESH) {
      if (node->flags & (BLEND_ALPHA | WIREFRAME | BLEND_ADD))
        sceneDefer(node);
      else
        sceneDrawNode(node);
    }
  }
  if (depth >= MAX_SCENE_DEPTH) return;  // preparation cut anything deeper
  sysptr<nodet>* children = node->children.get();
  for (int32_t i = 0; i < node->numChildren; i++)
    if (nodet* child = children[i].get()) sceneWalk(child, node->matrix, depth + 1);
}

// ---- Preparation ----------------------------------------------------------------------

// Each vertex's normal is the mean of the normals of the faces that use it.
// Vertices past the counters keep a zero normal.
void sceneVertexNormals(objt* mesh) {
  if (mesh->vnormals || !mesh->fnormals || mesh->numVerts <= 0) return;
  const int32_t nv = mesh->numVerts;
  if (nv > MAX_NORMAL_VERTS && !engine.toldNormals) {
    unexpectedError("Q9X error: a mesh of %d vertices has no vertex normals; they are computed for its first %d", nv,
                    int(MAX_NORMAL_VERTS));
    engine.toldNormals = true;
  }
  memset(engine.normalCounts, 0, sizeof engine.normalCounts);
  pointt* normals;
  if (!(normals = static_cast<pointt*>(interfaces.mem->malloc(int(sizeof(pointt)) * nv)))) {
    unexpectedError(
        "(int)(cObj->vnormals = (pointt *)interfaces.mem->malloc(sizeof(pointt)*cObj->numVerts)) (file engine(%d)) "
        "returned 0x%x\n",
        591, 0);
    return;
  }
  memset(normals, 0, sizeof(pointt) * size_t(nv));
  const int32_t* faces = mesh->faces.get();
  const pointt* fn = mesh->fnormals.get();
  for (int32_t i = 0; i < mesh->numFaces; i++)
    for (int k = 0; k < 3; k++) {
      const int32_t v = faces[3 * i + k];
      if (v >= MAX_NORMAL_VERTS) continue;
      normals[v].x += fn[i].x;
      normals[v].y += fn[i].y;
      normals[v].z += fn[i].z;
      engine.normalCounts[v]++;
    }
  const int32_t counted = nv < MAX_NORMAL_VERTS ? nv : MAX_NORMAL_VERTS;
  for (int32_t v = 0; v < counted; v++) {
    if (!engine.normalCounts[v]) continue;  // a vertex no face uses
    const float k = float(1.0 / engine.normalCounts[v]);
    normals[v].x *= k;
    normals[v].y *= k;
    normals[v].z *= k;
  }
  mesh->vnormals = normals;
}

// Every mesh node of the hierarchy, parents before children, whether
// visible or not.
void scenePrepareObjects(nodet* node, int depth) {
  if (node->type == NODE_MESH && node->data) interfaces.renderer->prepareObject(node);
  if (depth >= MAX_SCENE_DEPTH) return;
  sysptr<nodet>* children = node->children.get();
  for (int32_t i = 0; i < node->numChildren; i++)
    if (nodet* child = children[i].get()) scenePrepareObjects(child, depth + 1);
}

}  // namespace

// Checks the scene and marks it prepared. The steps that need the image and
// clip services or the renderer are the rest of prepareScene; tools that
// only evaluate a scene stop here.
bool scenePrepareData(scenet* scene) {
  sceneMemoryt mem;
  if (!sceneMemory(scene, &mem)) {
    unexpectedError("Q9X error: prepareScene was given a scene that loadScene did not load");
    return false;
  }
  if (mem.prepared) return false;  // once per scene: a second call changes nothing
  char problem[200];
  if (int problems = sceneCheck(scene, mem, problem, sizeof problem))
    unexpectedError("Q9X error: a scene is damaged: %s%s; what is damaged is not drawn", problem,
                    problems > 1 ? " (and more)" : "");
  sceneSetPrepared(scene);
  return true;
}

void prepareScene(scenet* scene) {
  if (!scenePrepareData(scene)) return;
  sceneLoadTextures(scene);
  if (const contentst* lists = scene->contents.get())
    for (int32_t i = 0; i < lists->numMeshes; i++)
      if (objt* mesh = lists->meshes.get()[i].get()) sceneVertexNormals(mesh);
  if (scene->root) scenePrepareObjects(scene->root.get(), 0);
}

void drawScene(scenet* scene) {
  sceneMemoryt mem;
  if (!sceneMemory(scene, &mem) || !mem.prepared) {
    if (!engine.toldUnprepared)
      unexpectedError("Q9X error: drawScene was given a scene that prepareScene did not prepare; it is not drawn");
    engine.toldUnprepared = true;
    return;
  }
  const float now = interfaces.time;
  if (scene->startTime == -1.0f) scene->startTime = now;
  engine.scene = scene;
  engine.now = now;
  engine.frame = sceneClockFrame(scene, now);

  nodet* camera = sceneFindCamera(scene);
  if (!camera) return;  // no such camera: nothing is drawn
  sceneSetCamera(camera);
  const contentst* lists = scene->contents.get();
  for (int32_t i = 0; i < lists->numLights; i++) {
    const nodet* light = lists->lights.get()[i].get();
    interfaces.renderer->setLight(light ? static_cast<lightt*>(platFromSys(light->data)) : nullptr, i);
  }
  if (nodet* root = scene->root.get()) {
    sysptr<nodet>* children = root->children.get();
    for (int32_t i = 0; i < root->numChildren; i++)
      if (nodet* child = children[i].get()) sceneWalk(child, nullptr, 1);
  }
  sceneDrawDeferred();
  interfaces.renderer->setLight(nullptr, -1);
}

float sceneCurrentFrame(void) { return engine.frame; }
