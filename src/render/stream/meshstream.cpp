// The mesh stream: every mesh node is copied once, at preparation, into one
// of up to MAX_VB shared vertex buffers of VB_POINTS vertices, as a plain
// triangle list, and drawn with one call per node.
#include <string.h>

#include "core/errors.h"
#include "render/q9x_state.h"

namespace {

enum { MAX_COUNT = 1 << 26 };  // more faces or vertices than any block could hold

bool msArrayIn(const void* p, int32_t count, size_t each) {
  return p && count >= 0 && count <= MAX_COUNT && (count == 0 || platInRegion(p, size_t(count) * each));
}

// Every array the copy reads lies in the scene's memory and every index
// points inside its array.
bool msMeshReadable(const objt* mesh, bool flat) {
  const int32_t nf = mesh->numFaces, nv = mesh->numVerts;
  if (!msArrayIn(mesh->faces.get(), nf, 12) || !msArrayIn(mesh->verts.get(), nv, sizeof(pointt))) return false;
  if (flat && mesh->fnormals) {
    if (!msArrayIn(mesh->fnormals.get(), nf, sizeof(pointt))) return false;
  } else if (mesh->vnormals && !msArrayIn(mesh->vnormals.get(), nv, sizeof(pointt))) {
    return false;
  }
  if (mesh->tfaces && !msArrayIn(mesh->tfaces.get(), nf, 12)) return false;
  const int32_t* faces = mesh->faces.get();
  const int32_t* tfaces = mesh->tfaces.get();
  int64_t maxT = -1;
  for (int64_t i = 0; i < int64_t(nf) * 3; i++) {
    const int32_t v = faces[i], t = tfaces ? tfaces[i] : v;
    if (v < 0 || v >= nv || t < 0) return false;
    if (t > maxT) maxT = t;
  }
  return !mesh->uvs || maxT < 0 || msArrayIn(mesh->uvs.get(), int32_t(maxT + 1), 8);
}

// Three vertices per triangle: position, the face normal for FLAT nodes
// that have face normals, otherwise the vertex normal if there is one, and
// the texture coordinates by texture face (or by vertex index) if there are
// any. What a mesh does not have is left unwritten.
void msCopy(const objt* mesh, bool flat, VERTEX_W_2TEXTUREt* pVerts) {
  const int32_t* faces = mesh->faces.get();
  const int32_t* tfaces = mesh->tfaces.get();
  const pointt* verts = mesh->verts.get();
  const pointt* fnormals = flat ? mesh->fnormals.get() : nullptr;
  const pointt* vnormals = mesh->vnormals.get();
  const float* uvs = mesh->uvs.get();
  for (int32_t i = 0; i < mesh->numFaces; i++) {
    for (int k = 0; k < 3; k++, pVerts++) {
      const int32_t n = faces[3 * i + k];
      pVerts->x = verts[n].x;
      pVerts->y = verts[n].y;
      pVerts->z = verts[n].z;
      const pointt* normal = fnormals ? &fnormals[i] : vnormals ? &vnormals[n] : nullptr;
      if (normal) {
        pVerts->nx = normal->x;
        pVerts->ny = normal->y;
        pVerts->nz = normal->z;
      }
      if (uvs) {
        const int32_t t = tfaces ? tfaces[3 * i + k] : n;
        pVerts->u = uvs[2 * size_t(t)];
        pVerts->v = uvs[2 * size_t(t) + 1];
      }
    }
  }
}

// The node's stream record, if it has a sound one.
const msObjt* msObjectOf(const nodet* node) {
  const msObjt* obj = static_cast<const msObjt*>(platFromSys(node->renderData));
  if (!obj || !platInRegion(obj, sizeof(msObjt))) return nullptr;
  if (obj->VBnum < 0 || obj->VBnum >= d3d.numVB || !d3d.msVB[obj->VBnum].VB) return nullptr;
  return obj;
}

materialt* msMaterialOf(const objt* mesh, const scenet* scene) {
  if (!mesh || !scene || mesh->material < 0 || mesh->material >= scene->numMaterials) return nullptr;
  if (!msArrayIn(scene->materials.get(), scene->numMaterials, 4)) return nullptr;
  materialt* m = scene->materials.get()[mesh->material].get();
  return m && platInRegion(m, sizeof(materialt)) ? m : nullptr;
}

// The texture of a material's first layer, or none.
IDirect3DTexture8* msLayerTexture(const materialt* m) {
  if (m->numLayers < 1 || !msArrayIn(m->layers.get(), 1, 4)) return nullptr;
  const texturet* layer = m->layers.get()[0].get();
  if (!layer || !platInRegion(layer, sizeof(texturet))) return nullptr;
  return d3dTextureOf(layer->texHandle);
}

void msRenderState(IDirect3DDevice8* D3D_Device, DWORD state, DWORD value) {
  D3D_Device->lpVtbl->SetRenderState(D3D_Device, state, value);
}

void msStageState(IDirect3DDevice8* D3D_Device, DWORD type, DWORD value) {
  D3D_Device->lpVtbl->SetTextureStageState(D3D_Device, 0, type, value);
}

}  // namespace

// A mesh goes into the first buffer with more free room than it needs, or
// into a new one. A damaged mesh gets no stream and draws nothing.
void d3dPrepareObject(nodet* node) {
  if (!node) return;
  objt* mesh = static_cast<objt*>(platFromSys(node->data));
  IDirect3DDevice8* D3D_Device = d3d.D3D_Device;
  const bool flat = (node->flags & FLAT) != 0;
  if (!mesh || !D3D_Device || !platInRegion(mesh, sizeof(objt)) || !msMeshReadable(mesh, flat)) {
    node->renderData = 0;
    return;
  }
  msObjt* msObj = static_cast<msObjt*>(interfaces.mem->malloc(sizeof(msObjt)));
  if (!msObj)
    fatalError("(int)(msObj = (msObjt *)interfaces.mem->malloc(sizeof(msObjt))) (file stream\\meshstream(%d)) "
               "returned 0x%x\n",
               __LINE__, 0);
  msObj->flags = flat ? MS_FLAT : 0;
  const int32_t numVerts = 3 * mesh->numFaces;

  msVBt* msVB = d3d.msVB;
  const int32_t numVB = d3d.numVB;
  msVBt* cVB = nullptr;
  for (int32_t i = 0; i < numVB && !cVB; i++)
    if (numVerts < VB_POINTS - msVB[i].numVerts) cVB = &msVB[i];
  if (!cVB) {
    if (numVB == MAX_VB) fatalError("VertexBuffer overrun!\n");
    HRESULT hr = D3D_Device->lpVtbl->CreateVertexBuffer(D3D_Device, VB_POINTS * sizeof(VERTEX_W_2TEXTUREt),
                                                        D3DUSAGE_WRITEONLY, D3DFVF_VERTEX_W_2TEXTURE,
                                                        D3DPOOL_DEFAULT, &msVB[numVB].VB);
    if (FAILED(hr))
      fatalError(
          "Error 0x%x in D3D_Device->lpVtbl->CreateVertexBuffer( D3D_Device, VB_POINTS*sizeof(VERTEX_W_2TEXTUREt), "
          "D3DUSAGE_WRITEONLY,D3DFVF_VERTEX_W_2TEXTURE, D3DPOOL_DEFAULT,&msVB[numVB].VB) (file "
          "stream\\meshstream(%d))\n",
          hr, __LINE__);
    msVB[numVB].numVerts = 0;
    cVB = &msVB[numVB];
    d3d.numVB = numVB + 1;
  }
  msObj->VBnum = int32_t(cVB - msVB);
  msObj->vertStart = cVB->numVerts;
  msObj->numVerts = numVerts;

  // A mesh too large for any buffer asks for more than the buffer holds,
  // and the buffer refuses.
  const uint64_t bytes = uint64_t(numVerts) * sizeof(VERTEX_W_2TEXTUREt);
  const UINT lockBytes = bytes > 0xFFFFFFFFu ? 0xFFFFFFFFu : UINT(bytes);
  BYTE* pVerts = nullptr;
  HRESULT hr = cVB->VB->lpVtbl->Lock(cVB->VB, UINT(cVB->numVerts) * sizeof(VERTEX_W_2TEXTUREt), lockBytes, &pVerts,
                                     D3DLOCK_NOSYSLOCK);
  if (FAILED(hr))
    fatalError(
        "Error 0x%x in cVB->VB->lpVtbl->Lock(cVB->VB,cVB->numVerts*sizeof(VERTEX_W_2TEXTUREt),numVerts*sizeof("
        "VERTEX_W_2TEXTUREt), (BYTE **)&pVerts,D3DLOCK_NOSYSLOCK) (file stream\\meshstream(%d))\n",
        hr, __LINE__);
  msCopy(mesh, flat, reinterpret_cast<VERTEX_W_2TEXTUREt*>(pVerts));
  hr = cVB->VB->lpVtbl->Unlock(cVB->VB);
  if (FAILED(hr))
    fatalError("Error 0x%x in cVB->VB->lpVtbl->Unlock(cVB->VB) (file stream\\meshstream(%d))\n", hr, __LINE__);
  cVB->numVerts += numVerts;
  node->renderData = platToSys(msObj);
}

// States, world transform and material, then the node's range of its buffer
// in one draw. Scene textures are clamped here. ENVMAP, NO_DEPTH_TEST,
// BLEND_ADD and BILLBOARD have no effect in this back end.
void d3dDrawObject(nodet* node, scenet* scene) {
  IDirect3DDevice8* D3D_Device = d3d.D3D_Device;
  if (!node || !D3D_Device) return;
  objt* mesh = static_cast<objt*>(platFromSys(node->data));
  if (!mesh || !platInRegion(mesh, sizeof(objt))) return;
  const uint32_t f = node->flags;

  msStageState(D3D_Device, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
  msStageState(D3D_Device, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
  msStageState(D3D_Device, D3DTSS_MIPFILTER, D3DTEXF_POINT);
  msRenderState(D3D_Device, D3DRS_CULLMODE, D3DCULL_CW);
  DWORD lighting = 0;
  if (f & BLEND_ALPHA) {
    msRenderState(D3D_Device, D3DRS_CULLMODE, D3DCULL_NONE);
    msRenderState(D3D_Device, D3DRS_ALPHABLENDENABLE, 1);
    msRenderState(D3D_Device, D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    msRenderState(D3D_Device, D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    msRenderState(D3D_Device, D3DRS_TEXTUREFACTOR, 0xFFFFFFFF);
    msStageState(D3D_Device, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    msStageState(D3D_Device, D3DTSS_ALPHAARG2, D3DTA_TFACTOR);
    D3D_Device->lpVtbl->GetRenderState(D3D_Device, D3DRS_LIGHTING, &lighting);
    msRenderState(D3D_Device, D3DRS_LIGHTING, 0);
    msRenderState(D3D_Device, D3DRS_ALPHATESTENABLE, 1);
    msRenderState(D3D_Device, D3DRS_ALPHAFUNC, D3DCMP_GREATER);
  } else {
    msRenderState(D3D_Device, D3DRS_ALPHABLENDENABLE, 0);
  }
  msStageState(D3D_Device, D3DTSS_ADDRESSU, D3DTADDRESS_CLAMP);
  msStageState(D3D_Device, D3DTSS_ADDRESSV, D3DTADDRESS_CLAMP);
  if (f & NO_DEPTH_WRITE) msRenderState(D3D_Device, D3DRS_ZWRITEENABLE, 0);
  msRenderState(D3D_Device, D3DRS_FILLMODE, (f & WIREFRAME) ? D3DFILL_WIREFRAME : D3DFILL_SOLID);

  d3dSaveTransforms();
  D3DMATRIX world;
  memcpy(world.m, node->matrix, sizeof world.m);
  D3D_Device->lpVtbl->MultiplyTransform(D3D_Device, D3DTS_WORLD, &world);

  if (!(f & NO_MATERIAL)) {
    D3DMATERIAL8& material = d3d.material;
    memset(&material, 0, sizeof material);
    if (materialt* m = msMaterialOf(mesh, scene)) {
      D3D_Device->lpVtbl->SetTexture(D3D_Device, 0, msLayerTexture(m));
      m->ambient[3] = m->diffuse[3] = m->specular[3] = 1.0f;
      material.Diffuse = {m->diffuse[0], m->diffuse[1], m->diffuse[2], 1};
      material.Ambient = {m->ambient[0], m->ambient[1], m->ambient[2], 1};
    } else {
      D3D_Device->lpVtbl->SetTexture(D3D_Device, 0, nullptr);
      material.Diffuse = material.Ambient = {1, 1, 1, 1};
    }
    D3D_Device->lpVtbl->SetMaterial(D3D_Device, &material);
  }

  if (const msObjt* obj = msObjectOf(node)) {
    msVBt* msVB = d3d.msVB;
    HRESULT hr = D3D_Device->lpVtbl->SetStreamSource(D3D_Device, 0, msVB[obj->VBnum].VB, sizeof(VERTEX_W_2TEXTUREt));
    if (FAILED(hr))
      fatalError(
          "Error 0x%x in D3D_Device->lpVtbl->SetStreamSource(D3D_Device,0,msVB[obj->VBnum].VB,sizeof(VERTEX_W_"
          "2TEXTUREt)) (file stream\\meshstream(%d))\n",
          hr, __LINE__);
    hr = D3D_Device->lpVtbl->SetVertexShader(D3D_Device, D3DFVF_VERTEX_W_2TEXTURE);
    if (FAILED(hr))
      fatalError(
          "Error 0x%x in D3D_Device->lpVtbl->SetVertexShader(D3D_Device,D3DFVF_VERTEX_W_2TEXTURE) (file "
          "stream\\meshstream(%d))\n",
          hr, __LINE__);
    hr = D3D_Device->lpVtbl->DrawPrimitive(D3D_Device, D3DPT_TRIANGLELIST, UINT(obj->vertStart),
                                           UINT(obj->numVerts / 3));
    if (FAILED(hr))
      fatalError(
          "Error 0x%x in D3D_Device->lpVtbl->DrawPrimitive(D3D_Device,D3DPT_TRIANGLELIST,obj->vertStart,obj->"
          "numVerts/3) (file stream\\meshstream(%d))\n",
          hr, __LINE__);
  }

  d3dRestoreTransforms();
  msRenderState(D3D_Device, D3DRS_ALPHABLENDENABLE, 0);
  msStageState(D3D_Device, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
  msStageState(D3D_Device, D3DTSS_ALPHAARG2, D3DTA_CURRENT);
  if (f & BLEND_ALPHA) msRenderState(D3D_Device, D3DRS_LIGHTING, lighting);
  msRenderState(D3D_Device, D3DRS_ALPHATESTENABLE, 0);
  msRenderState(D3D_Device, D3DRS_ZWRITEENABLE, 1);
  msRenderState(D3D_Device, D3DRS_FILLMODE, D3DFILL_SOLID);
  if (f & FLAT) msRenderState(D3D_Device, D3DRS_SHADEMODE, D3DSHADE_GOURAUD);
}
