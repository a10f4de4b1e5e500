// State shared by the files of the Direct3D 8 back end.
//
// The back end draws through the device layer (platform/d3d8.h), loaded at
// run time. Scene meshes are copied once, at preparation, into large shared
// vertex buffers (the mesh stream); quads and sprites are drawn from two
// small buffers; sprites, quads and viewports are placed on a 640 x 480
// virtual screen. Texture handles in image records and quads are small
// numbers naming entries of this back end's texture table.
#pragma once
#include <stdint.h>

#include "platform/d3d8.h"
#include "render/render.h"
#include "scene3d/q9x.h"

enum {
  VB_POINTS = 16384,        // vertices of one pooled mesh buffer
  MAX_VB = 100,             // pooled mesh buffers at most
  D3D_MAX_TEXTURES = 4096,  // textures alive at once
  D3D_VIRTUAL_WIDTH = 640,
  D3D_VIRTUAL_HEIGHT = 480,
};

// The mesh stream's vertex: position, normal and two texture coordinate
// pairs, of which the second is never written.
#define D3DFVF_VERTEX_W_2TEXTURE (D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX2)
struct VERTEX_W_2TEXTUREt {
  float x, y, z;
  float nx, ny, nz;
  float u, v;
  float u2, v2;
};
static_assert(sizeof(VERTEX_W_2TEXTUREt) == 40, "a mesh stream vertex is 40 bytes");
static_assert(D3DFVF_VERTEX_W_2TEXTURE == 0x212, "mesh stream vertex format");

// Quads and sprites: position and one texture coordinate pair.
#define D3DFVF_VERTEX_1TEXTURE (D3DFVF_XYZ | D3DFVF_TEX1)
struct VERTEX_1TEXTUREt {
  float x, y, z;
  float u, v;
};
static_assert(sizeof(VERTEX_1TEXTUREt) == 20, "a quad vertex is 20 bytes");
static_assert(D3DFVF_VERTEX_1TEXTURE == 0x102, "quad vertex format");

// One mesh node's range of the stream (from the static heap; its system
// address is the node's renderData).
enum { MS_FLAT = 2 };  // flags: the node has FLAT shading
struct msObjt {
  int32_t flags;
  int32_t VBnum;      // index of its buffer in msVB
  int32_t vertStart;  // first vertex in that buffer
  int32_t numVerts;   // three per triangle
};
static_assert(sizeof(msObjt) == 16, "msObjt is 16 bytes");

struct msVBt {
  IDirect3DVertexBuffer8* VB;
  int32_t numVerts;  // vertices already used
};

struct d3dStatet {
  void* HLIB;
  IDirect3D8* D3D;
  IDirect3DDevice8* D3D_Device;
  void* window;
  D3DPRESENT_PARAMETERS presentation;
  int clientWidth, clientHeight;  // fixed at initSystem
  D3DVIEWPORT8 initialViewport;
  IDirect3DVertexBuffer8* quadBuffer;
  IDirect3DVertexBuffer8* spriteBuffer;
  IDirect3DSurface8* grabSurface;  // readPixels copies the back buffer here
  D3DMATRIX view, projection;      // as the last setCamera built them
  D3DMATRIX savedWorld, savedView, savedProjection;
  D3DLIGHT8 dxlight;
  D3DMATERIAL8 material;
  msVBt msVB[MAX_VB];
  int32_t numVB;
  IDirect3DTexture8* textures[D3D_MAX_TEXTURES];  // handle h names textures[h - 1]
};

extern d3dStatet d3d;

// The texture a handle names, or null.
IDirect3DTexture8* d3dTextureOf(uint32_t handle);
// Truncates toward zero into an int; NaN gives 0, out-of-range values clamp.
int d3dTruncate(double v);
// Copies of the three transforms, taken before a mesh, quad or sprite is
// drawn and put back afterwards.
void d3dSaveTransforms(void);
void d3dRestoreTransforms(void);

void d3dCreateTexture(imaget* image, int mip);
void d3dDeleteTexture(imaget* image);
void d3dSetCamera(camerat* camera);
void d3dGetModelview(float* matrix);
void d3dSetLight(lightt* light, int n);
void d3dDrawSprite(float x, float y, float width, float height, float alpha, imaget* image, int blend);
void d3dDrawQuad(quadt* quad);
void d3dSetViewport(float x, float y, float width, float height);
void d3dResetViewport(void);
void d3dPrepareObject(nodet* node);
void d3dDrawObject(nodet* node, scenet* scene);
