// Inside the Direct3D 8 device layer: the records behind the interfaces and
// the helpers the files share.
//
// Drawing happens on an OpenGL context of the device's own, made current on
// the window at every call that draws or touches a GL object. The device
// draws into an off-screen back buffer (colour and depth-stencil renderbuffers
// of the back-buffer size); Present scales it into the window. Vertex
// processing (transform and lighting) and the texture stages run in shader
// programs that model the fixed-function pipeline, one for each combination
// of the states that shape it (d3d8_pipeline.cpp); the other states reach
// them as uniforms at every draw.
#pragma once
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include "platform/d3d8.h"
#include "platform/window.h"

enum {
  D3D8_LIGHT_SLOTS = 64,         // light indices a device keeps
  D3D8_MAX_ACTIVE_LIGHTS = 8,    // lights enabled at once
  D3D8_STAGES = 8,               // texture stages that keep state
  D3D8_DRAW_STAGES = 2,          // stages the pipeline combines
  D3D8_MAX_TEXTURE_SIDE = 4096,  // largest texture width or height
  D3D8_MAX_LEVELS = 13,          // levels of a 4096 x 4096 chain
  D3D8_MAX_TEXCOORDS = 8,        // texture coordinate sets of a vertex format
};

struct d3d8Device;

struct d3d8Object {
  IDirect3D8 iface;
  ULONG refs;
};

struct d3d8Surface {
  IDirect3DSurface8 iface;
  ULONG refs;            // image surfaces; the back buffer counts on its device
  d3d8Device* device;
  bool backBuffer;
  DWORD format;
  UINT width, height;
  uint8_t* bits;  // image surfaces: width * height * 4 bytes, rows from the top
  bool locked;
};

struct d3d8Level {
  UINT width, height;
  uint8_t* bits;  // the managed copy, rows from the top, 4 bytes a pixel
  bool locked;
  bool uploaded;  // the drawing side has the copy's pixels
};

struct d3d8Texture {
  IDirect3DTexture8 iface;
  ULONG refs;
  d3d8Device* device;
  DWORD format, pool, usage;
  UINT levels;
  d3d8Level level[D3D8_MAX_LEVELS];
  GLuint name;
};

struct d3d8VertexBuffer {
  IDirect3DVertexBuffer8 iface;
  ULONG refs;
  d3d8Device* device;
  UINT length;
  DWORD usage, fvf, pool;
  uint8_t* shadow;  // what the application wrote, kept for the next upload
  GLuint name;
  bool locked;
  UINT lockOffset, lockSize;
};

struct d3d8Light {
  D3DLIGHT8 light;
  bool set;
  bool enabled;
};

// The states that shape a pipeline program; two draws with equal keys use
// the same program. Compared byte for byte, so always made from zero.
struct d3d8StageKey {
  uint8_t colourOp, alphaOp;  // D3DTOP_DISABLE ends the stages
  uint8_t colourArg1, colourArg2, alphaArg1, alphaArg2;
  uint8_t hasTexture;
};
struct d3d8ProgramKey {
  uint8_t lighting, normalize, localViewer, specular;
  uint8_t hasNormal, hasDiffuse, hasSpecular;  // what the vertex format gives
  uint8_t source[4];  // diffuse, ambient, specular, emissive: D3DMCS_*, only those the vertex has
  uint8_t lightCount;
  uint8_t lightType[D3D8_MAX_ACTIVE_LIGHTS];
  d3d8StageKey stage[D3D8_DRAW_STAGES];
  uint8_t alphaFunc;  // 0: no alpha test
  uint8_t addSpecular;
};

// A pipeline program and where its uniforms are (-1: the program has no use
// for it).
struct d3d8Program {
  GLuint program;
  GLint worldView, projection, normalMatrix, pixelFix;
  GLint globalAmbient, materialDiffuse, materialAmbient, materialSpecular, materialEmissive, materialPower;
  GLint lightDiffuse, lightSpecular, lightAmbient, lightPosition, lightDirection, lightAttenuation, lightSpot;
  GLint textureFactor, alphaRef;
};

enum { D3D8_PIPELINES = 32 };  // programs a device keeps

struct d3d8PipelineEntry {
  d3d8ProgramKey key;
  d3d8Program program;
  uint64_t lastUse;
};

struct d3d8Device {
  IDirect3DDevice8 iface;
  ULONG refs;
  d3d8Object* d3d;
  platWindow* window;
  platGLContext* context;
  bool lost;
  D3DPRESENT_PARAMETERS parameters;
  DWORD behaviour;

  GLuint framebuffer, colourBuffer, depthBuffer;
  bool hasDepth, hasStencil;
  d3d8Surface backBuffer;
  bool inScene;

  D3DMATRIX world, view, projection;
  DWORD renderStates[D3DRS_COUNT];
  DWORD stageStates[D3D8_STAGES][D3DTSS_COUNT];
  d3d8Texture* textures[D3D8_STAGES];
  D3DMATERIAL8 material;
  d3d8Light lights[D3D8_LIGHT_SLOTS];
  D3DVIEWPORT8 viewport;
  d3d8VertexBuffer* stream;
  UINT stride;
  DWORD fvf;

  d3d8PipelineEntry pipelines[D3D8_PIPELINES];
  uint64_t pipelineClock;
};

// ---- Device (d3d8_device.cpp) -------------------------------------------------
extern const IDirect3DDevice8Vtbl d3d8DeviceTable;
inline d3d8Device* d3d8DeviceOf(IDirect3DDevice8* i) { return reinterpret_cast<d3d8Device*>(i); }
ULONG d3d8DeviceAddRef(IDirect3DDevice8* This);
ULONG d3d8DeviceRelease(IDirect3DDevice8* This);
void d3d8ObjectLetGo(d3d8Object* object);  // a device's reference to its object
// Makes the device's context current and its back buffer the drawing target.
// False once the context is gone (the device is lost).
bool d3d8Enter(d3d8Device* device);
// Creates the device's context, back buffer and pipeline; D3D_OK or the
// failure, with nothing left behind.
HRESULT d3d8DeviceStart(d3d8Device* device);

// ---- States (d3d8_states.cpp) -------------------------------------------------
void d3d8StatesReset(d3d8Device* device);
HRESULT d3d8SetTransform(IDirect3DDevice8* This, DWORD state, const D3DMATRIX* matrix);
HRESULT d3d8GetTransform(IDirect3DDevice8* This, DWORD state, D3DMATRIX* matrix);
HRESULT d3d8MultiplyTransform(IDirect3DDevice8* This, DWORD state, const D3DMATRIX* matrix);
HRESULT d3d8SetViewport(IDirect3DDevice8* This, const D3DVIEWPORT8* viewport);
HRESULT d3d8GetViewport(IDirect3DDevice8* This, D3DVIEWPORT8* viewport);
HRESULT d3d8SetMaterial(IDirect3DDevice8* This, const D3DMATERIAL8* material);
HRESULT d3d8GetMaterial(IDirect3DDevice8* This, D3DMATERIAL8* material);
HRESULT d3d8SetLight(IDirect3DDevice8* This, DWORD index, const D3DLIGHT8* light);
HRESULT d3d8GetLight(IDirect3DDevice8* This, DWORD index, D3DLIGHT8* light);
HRESULT d3d8LightEnable(IDirect3DDevice8* This, DWORD index, BOOL enable);
HRESULT d3d8GetLightEnable(IDirect3DDevice8* This, DWORD index, BOOL* enable);
HRESULT d3d8SetRenderState(IDirect3DDevice8* This, DWORD state, DWORD value);
HRESULT d3d8GetRenderState(IDirect3DDevice8* This, DWORD state, DWORD* value);
HRESULT d3d8SetTexture(IDirect3DDevice8* This, DWORD stage, IDirect3DTexture8* texture);
HRESULT d3d8SetTextureStageState(IDirect3DDevice8* This, DWORD stage, DWORD type, DWORD value);
HRESULT d3d8GetTextureStageState(IDirect3DDevice8* This, DWORD stage, DWORD type, DWORD* value);
HRESULT d3d8SetStreamSource(IDirect3DDevice8* This, UINT stream, IDirect3DVertexBuffer8* buffer, UINT stride);
HRESULT d3d8SetVertexShader(IDirect3DDevice8* This, DWORD fvf);

// Row-vector matrix helpers: out = a * b (out may be a or b); inverse of the
// upper 3 x 3, transposed (the normal matrix), false when singular.
void d3d8MatrixMultiply(D3DMATRIX* out, const D3DMATRIX* a, const D3DMATRIX* b);
bool d3d8NormalMatrix(const D3DMATRIX* m, float out[9]);

// ---- Vertex formats (d3d8_states.cpp) ------------------------------------------
struct d3d8Layout {
  UINT size;  // bytes a vertex
  int normal, diffuse, specular;  // byte offsets, -1 when absent
  int texCount;
  int tex[D3D8_MAX_TEXCOORDS];
};
// False for formats this layer does not draw (pre-transformed positions,
// blend weights, point sizes, texture coordinates other than pairs).
bool d3d8FvfLayout(DWORD fvf, d3d8Layout* layout);

// ---- Resources (d3d8_resources.cpp, d3d8_surfaces.cpp) ---------------------------
HRESULT d3d8CreateTexture(IDirect3DDevice8* This, UINT width, UINT height, UINT levels, DWORD usage, DWORD format,
                          DWORD pool, IDirect3DTexture8** texture);
HRESULT d3d8CreateVertexBuffer(IDirect3DDevice8* This, UINT length, DWORD usage, DWORD fvf, DWORD pool,
                               IDirect3DVertexBuffer8** buffer);
HRESULT d3d8CreateImageSurface(IDirect3DDevice8* This, UINT width, UINT height, DWORD format,
                               IDirect3DSurface8** surface);
HRESULT d3d8CopyRects(IDirect3DDevice8* This, IDirect3DSurface8* source, const RECT* rects, UINT count,
                      IDirect3DSurface8* destination, const POINT* points);
HRESULT d3d8GetBackBuffer(IDirect3DDevice8* This, UINT index, DWORD type, IDirect3DSurface8** surface);
void d3d8BackBufferInit(d3d8Device* device);
inline d3d8Texture* d3d8TextureOf(IDirect3DTexture8* i) { return reinterpret_cast<d3d8Texture*>(i); }
inline d3d8VertexBuffer* d3d8BufferOf(IDirect3DVertexBuffer8* i) { return reinterpret_cast<d3d8VertexBuffer*>(i); }
ULONG d3d8TextureAddRef(IDirect3DTexture8* This);
// Sends the levels that were never unlocked, before the texture is drawn.
void d3d8TextureReady(d3d8Texture* texture);
ULONG d3d8TextureRelease(IDirect3DTexture8* This);
ULONG d3d8BufferAddRef(IDirect3DVertexBuffer8* This);
ULONG d3d8BufferRelease(IDirect3DVertexBuffer8* This);

// ---- Frames (d3d8_frame.cpp) -------------------------------------------------------
HRESULT d3d8BeginScene(IDirect3DDevice8* This);
HRESULT d3d8EndScene(IDirect3DDevice8* This);
HRESULT d3d8Clear(IDirect3DDevice8* This, DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR colour, float z,
                  DWORD stencil);
HRESULT d3d8Present(IDirect3DDevice8* This, const RECT* source, const RECT* destination, HWND window,
                    const void* dirtyRegion);

// ---- The pipeline (d3d8_pipeline.cpp, d3d8_draw.cpp) ----------------------------------
// Attribute slots of the pipeline program; position takes slot 0.
enum { ATTRIBUTE_POSITION, ATTRIBUTE_NORMAL, ATTRIBUTE_DIFFUSE, ATTRIBUTE_SPECULAR, ATTRIBUTE_TEX0, ATTRIBUTE_TEX1 };
// Writes, compiles and links the program of these states; false when the
// context cannot.
bool d3d8PipelineBuild(d3d8Program* program, const d3d8ProgramKey& key);
void d3d8PipelineDelete(d3d8Program* program);
// The program of these states, from the device's cache or made now; null
// when it cannot be made.
d3d8Program* d3d8PipelineFor(d3d8Device* device, const d3d8ProgramKey& key);
void d3d8PipelinesDelete(d3d8Device* device);
HRESULT d3d8DrawPrimitive(IDirect3DDevice8* This, DWORD type, UINT startVertex, UINT primitiveCount);
