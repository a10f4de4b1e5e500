// The OpenGL back end's scene drawing: camera, lights and mesh nodes.
#include <math.h>

#include "render/opengl_state.h"

void oglSetCamera(camerat* camera) {
  if (!camera) return;
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  gluPerspective(double(camera->fov) * 43.60936687437331, double(ogl.virtualWidth) / double(ogl.virtualHeight), 0.1,
                 10000.0);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  const double roll = camera->roll;
  gluLookAt(camera->eye[0], camera->eye[1], camera->eye[2], camera->target[0], camera->target[1], camera->target[2],
            sin(-roll), 0.0, cos(-roll));
  glGetFloatv(GL_MODELVIEW_MATRIX, ogl.savedView);
}

void oglGetModelview(float* matrix) {
  if (matrix) glGetFloatv(GL_MODELVIEW_MATRIX, matrix);
}

void oglSetLight(lightt* light, int n) {
  if (n == -1) {
    for (int i = 0; i < 8; i++) glDisable(GL_LIGHT0 + i);
    glDisable(GL_LIGHTING);
    return;
  }
  // OpenGL has eight lights; other numbers name none.
  if (!light || n < 0 || n > 7) return;
  static const GLfloat grey[4] = {0.2f, 0.2f, 0.2f, 1.0f};
  const GLfloat position[4] = {light->position[0], light->position[1], light->position[2], 1.0f};
  glEnable(GL_LIGHT0 + n);
  glEnable(GL_LIGHTING);
  glLightfv(GL_LIGHT0 + n, GL_DIFFUSE, grey);
  glLightfv(GL_LIGHT0 + n, GL_POSITION, position);
}

namespace {

enum { MAX_COUNT = 1 << 26 };  // more faces or vertices than any block could hold

bool oglArrayIn(const void* p, int32_t count, size_t each) {
  return p && count >= 0 && count <= MAX_COUNT && (count == 0 || platInRegion(p, size_t(count) * each));
}

// Every array the triangles may read lies in the system's memory and every
// index points inside its array. Both kinds of normals are checked when
// present, so that the verdict holds whatever flags the node is drawn with.
bool oglMeshDrawable(const objt* mesh) {
  const int32_t nf = mesh->numFaces, nv = mesh->numVerts;
  if (!oglArrayIn(mesh->faces.get(), nf, 12)) return false;
  if (!oglArrayIn(mesh->verts.get(), nv, sizeof(pointt))) return false;
  if (mesh->fnormals && !oglArrayIn(mesh->fnormals.get(), nf, sizeof(pointt))) return false;
  if (mesh->vnormals && !oglArrayIn(mesh->vnormals.get(), nv, sizeof(pointt))) return false;
  if (mesh->tfaces && !oglArrayIn(mesh->tfaces.get(), nf, 12)) return false;
  const int32_t* faces = mesh->faces.get();
  const int32_t* tfaces = mesh->tfaces.get();
  int64_t maxT = -1;
  for (int64_t i = 0; i < int64_t(nf) * 3; i++) {
    const int32_t v = faces[i], t = tfaces ? tfaces[i] : v;
    if (v < 0 || v >= nv || t < 0) return false;
    if (t > maxT) maxT = t;
  }
  if (mesh->uvs && maxT >= 0 && !oglArrayIn(mesh->uvs.get(), int32_t(maxT + 1), 8)) return false;
  return true;
}

void oglMix(uint32_t& h, uint32_t v) {
  h = (h ^ v) * 0x9E3779B1u;
  h ^= h >> 15;
}

// A check value of the mesh record, with bit 0 clear. It mixes in a key
// chosen when the renderer first needs one, so a value stored in a file
// never matches by design.
uint32_t oglMeshStamp(const objt* mesh) {
  if (!ogl.stampKey) {
    int local = 0;
    uint32_t k = platTicks() ^ uint32_t(reinterpret_cast<uintptr_t>(&local) >> 4) ^
                 uint32_t(reinterpret_cast<uintptr_t>(&ogl) >> 4);
    oglMix(k, 0x51A9E0u);
    ogl.stampKey = k | 1u;
  }
  uint32_t h = ogl.stampKey;
  oglMix(h, platToSys(mesh));
  oglMix(h, mesh->faces.addr);
  oglMix(h, mesh->verts.addr);
  oglMix(h, mesh->fnormals.addr);
  oglMix(h, mesh->vnormals.addr);
  oglMix(h, mesh->tfaces.addr);
  oglMix(h, mesh->uvs.addr);
  oglMix(h, uint32_t(mesh->numFaces));
  oglMix(h, uint32_t(mesh->numVerts));
  return h & ~1u;
}

objt* oglMeshOf(const nodet* node) {
  objt* mesh = static_cast<objt*>(platFromSys(node->data));
  return mesh && platInRegion(mesh, sizeof(objt)) ? mesh : nullptr;
}

materialt* oglMaterialOf(const objt* mesh, const scenet* scene) {
  if (!scene || mesh->material < 0 || mesh->material >= scene->numMaterials) return nullptr;
  if (!oglArrayIn(scene->materials.get(), scene->numMaterials, 4)) return nullptr;
  materialt* m = scene->materials.get()[mesh->material].get();
  return m && platInRegion(m, sizeof(materialt)) ? m : nullptr;
}

// The texture handle of a material's first layer; false when it has none.
bool oglFirstLayer(const materialt* m, uint32_t* handle) {
  if (m->numLayers < 1 || !oglArrayIn(m->layers.get(), 1, 4)) return false;
  const texturet* layer = m->layers.get()[0].get();
  if (!layer || !platInRegion(layer, sizeof(texturet))) return false;
  *handle = layer->texHandle;
  return true;
}

}  // namespace

// Checks the node's mesh once, walking every index, and keeps the verdict in
// the node's renderData: the mesh's check value, bit 0 set when it may be
// drawn. Copies of the node (the scene engine draws copies of blended nodes)
// carry the verdict with them.
void oglPrepareObject(nodet* node) {
  if (!node) return;
  const objt* mesh = oglMeshOf(node);
  if (!mesh) return;
  node->renderData = oglMeshStamp(mesh) | (oglMeshDrawable(mesh) ? 1u : 0u);
}

void oglDrawObject(nodet* node, scenet* scene) {
  if (!node) return;
  objt* mesh = oglMeshOf(node);
  if (!mesh) return;
  const uint32_t f = node->flags;
  // A node that was not prepared, or whose mesh changed since, is checked
  // now; afterwards drawing costs no walk over the indices.
  if ((node->renderData & ~1u) != oglMeshStamp(mesh)) oglPrepareObject(node);
  const bool drawable = (node->renderData & 1u) != 0;

  glEnable(GL_CULL_FACE);
  glPushMatrix();
  if (f & BILLBOARD) {
    // Facing the viewer: the inverse view's rotation at the node's place.
    float m[16];
    for (int i = 0; i < 16; i++) m[i] = ogl.savedView[i];
    if (interfaces.engine) interfaces.engine->invertMatrix(m);
    m[12] = node->matrix[12];
    m[13] = node->matrix[13];
    m[14] = node->matrix[14];
    glMultMatrixf(m);
    glScalef(0.3f, 0.3f, 0.3f);
  } else {
    glMultMatrixf(node->matrix);
  }
  if (f & NO_DEPTH_TEST)
    glDisable(GL_DEPTH_TEST);
  else
    glEnable(GL_DEPTH_TEST);

  // Blended nodes are drawn unlit and from both sides. Lighting is
  // remembered once, before either blend switches it off, so that a node
  // with both blend flags still gives it back.
  bool lightingWasOn = false, remembered = false;
  if (f & (BLEND_ALPHA | BLEND_ADD)) {
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, (f & BLEND_ADD) ? GL_ONE : GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_CULL_FACE);
    lightingWasOn = glIsEnabled(GL_LIGHTING) == GL_TRUE;
    remembered = true;
    glDisable(GL_LIGHTING);
  }
  if (f & NO_DEPTH_WRITE) glDepthMask(GL_FALSE);
  if (f & WIREFRAME) glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
  glAlphaFunc(GL_GREATER, 0);

  if (f & NO_MATERIAL) {
    glBindTexture(GL_TEXTURE_2D, 128);
  } else if (materialt* m = oglMaterialOf(mesh, scene)) {
    uint32_t handle = 0;
    if (oglFirstLayer(m, &handle)) {
      glBindTexture(GL_TEXTURE_2D, handle);
      glEnable(GL_TEXTURE_2D);
      if (f & ENVMAP) {
        glEnable(GL_TEXTURE_GEN_S);
        glEnable(GL_TEXTURE_GEN_T);
        glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
        glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
      }
    } else {
      glDisable(GL_TEXTURE_2D);
    }
    m->ambient[3] = m->diffuse[3] = m->specular[3] = 1.0f;
    glColor4fv(m->diffuse);
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, m->ambient);
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, m->diffuse);
  }

  if (drawable) {
    const int32_t* faces = mesh->faces.get();
    const int32_t* tfaces = mesh->tfaces.get();
    const pointt* verts = mesh->verts.get();
    const pointt* fnormals = (f & FLAT) ? mesh->fnormals.get() : nullptr;
    const pointt* vnormals = (f & FLAT) ? nullptr : mesh->vnormals.get();
    const float* uvs = mesh->uvs.get();
    glBegin(GL_TRIANGLES);
    for (int32_t i = 0; i < mesh->numFaces; i++) {
      for (int k = 0; k < 3; k++) {
        const int32_t v = faces[3 * i + k];
        const int32_t t = tfaces ? tfaces[3 * i + k] : v;
        if (uvs) glTexCoord2fv(uvs + 2 * size_t(t));
        if (k == 0 && fnormals) glNormal3fv(&fnormals[i].x);
        if (vnormals) glNormal3fv(&vnormals[v].x);
        glVertex3fv(&verts[v].x);
      }
    }
    glEnd();
  }

  glDisable(GL_ALPHA_TEST);
  if (f & WIREFRAME) glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  if (remembered) {
    glDisable(GL_BLEND);
    if (lightingWasOn) glEnable(GL_LIGHTING);
  }
  if (f & NO_DEPTH_WRITE) glDepthMask(GL_TRUE);
  glDisable(GL_DEPTH_TEST);
  if (f & ENVMAP) {
    glDisable(GL_TEXTURE_GEN_S);
    glDisable(GL_TEXTURE_GEN_T);
  }
  glPopMatrix();
}
