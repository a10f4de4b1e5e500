// The OpenGL back end's scene drawing: camera, lights and mesh nodes.
#include <math.h>

#include "render/opengl_state.h"

void oglPrepareObject(nodet*) {}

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

bool arrayIn(const void* p, int32_t count, size_t each) {
  return p && count >= 0 && count <= MAX_COUNT && (count == 0 || platInRegion(p, size_t(count) * each));
}

// Every array the triangles read lies in the scene's memory and every index
// points inside its array; a mesh that fails draws no triangles.
bool meshDrawable(const objt* mesh, uint32_t flags) {
  const int32_t nf = mesh->numFaces, nv = mesh->numVerts;
  const bool flat = (flags & FLAT) != 0;
  if (!arrayIn(mesh->faces.get(), nf, 12)) return false;
  if (!arrayIn(mesh->verts.get(), nv, sizeof(pointt))) return false;
  if (mesh->fnormals && flat && !arrayIn(mesh->fnormals.get(), nf, sizeof(pointt))) return false;
  if (mesh->vnormals && !flat && !arrayIn(mesh->vnormals.get(), nv, sizeof(pointt))) return false;
  if (mesh->tfaces && !arrayIn(mesh->tfaces.get(), nf, 12)) return false;
  const int32_t* faces = mesh->faces.get();
  const int32_t* tfaces = mesh->tfaces.get();
  int64_t maxT = -1;
  for (int64_t i = 0; i < int64_t(nf) * 3; i++) {
    const int32_t v = faces[i], t = tfaces ? tfaces[i] : v;
    if (v < 0 || v >= nv || t < 0) return false;
    if (t > maxT) maxT = t;
  }
  if (mesh->uvs && maxT >= 0 && !arrayIn(mesh->uvs.get(), int32_t(maxT + 1), 8)) return false;
  return true;
}

materialt* materialOf(const objt* mesh, const scenet* scene) {
  if (!scene || mesh->material < 0 || mesh->material >= scene->numMaterials) return nullptr;
  if (!arrayIn(scene->materials.get(), scene->numMaterials, 4)) return nullptr;
  materialt* m = scene->materials.get()[mesh->material].get();
  return m && platInRegion(m, sizeof(materialt)) ? m : nullptr;
}

// The texture handle of a material's first layer; false when it has none.
bool firstLayer(const materialt* m, uint32_t* handle) {
  if (m->numLayers < 1 || !arrayIn(m->layers.get(), 1, 4)) return false;
  const texturet* layer = m->layers.get()[0].get();
  if (!layer || !platInRegion(layer, sizeof(texturet))) return false;
  *handle = layer->texHandle;
  return true;
}

}  // namespace

void oglDrawObject(nodet* node, scenet* scene) {
  if (!node) return;
  objt* mesh = static_cast<objt*>(platFromSys(node->data));
  if (!mesh || !platInRegion(mesh, sizeof(objt))) return;
  const uint32_t f = node->flags;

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
  } else if (materialt* m = materialOf(mesh, scene)) {
    uint32_t handle = 0;
    if (firstLayer(m, &handle)) {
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

  if (meshDrawable(mesh, f)) {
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
