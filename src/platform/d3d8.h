// The Direct3D 8 device layer: the interface between the renderer's Direct3D
// back end and the run-time library d3d8.so, which carries it out on OpenGL.
//
// The library is loaded at run time and gives one export, Direct3DCreate8.
// Everything else is reached through interface records whose first field is
// the table of operations, called as
//   D3D_Device->lpVtbl->DrawPrimitive(D3D_Device, D3DPT_TRIANGLELIST, 0, 2)
// Every operation returns a result code (D3D_OK or one of the D3DERR codes
// below); a failed call changes nothing. Reference counts follow the usual
// rules: an object comes with one reference, GetBackBuffer adds one, Release
// gives one back, and each resource keeps its device alive.
//
// Conventions of the pipeline modelled here:
// - Matrices are row-major and points are row vectors, p' = p * M, so a
//   translation lies in m[12..14]. World, view and projection apply in that
//   order; MultiplyTransform(state, M) sets the transform to M * current.
// - Clip space keeps 0 <= z <= w; the viewport maps z to MinZ .. MaxZ and y
//   downwards from the viewport's top; pixel centres lie at whole screen
//   coordinates.
// - Culling names the winding as seen on the screen (D3DCULL_CCW, the
//   default, removes counter-clockwise triangles).
// - Lighting is per vertex in camera space: a point light lights nothing
//   beyond its Range and is attenuated by 1 / (A0 + A1 d + A2 d^2); normals
//   are not renormalised unless D3DRS_NORMALIZENORMALS is set.
// - Texture stages combine colour and alpha separately (D3DTSS_COLOROP,
//   D3DTSS_ALPHAOP with their arguments); a stage without a texture reads its
//   texture argument as opaque white.
// - Colours (D3DCOLOR) are 0xAARRGGBB words; A8R8G8B8 and X8R8G8B8 pixels lie
//   in memory as B, G, R, A bytes, rows from the top.
#pragma once
#include <stdint.h>

typedef int32_t HRESULT;
typedef uint32_t DWORD;
typedef uint32_t UINT;
typedef uint32_t ULONG;
typedef int32_t BOOL;
typedef uint8_t BYTE;
typedef uint32_t D3DCOLOR;
typedef void* HWND;  // the platform's window (platWindow*)

enum { D3D_SDK_VERSION = 220 };

// ---- Result codes -------------------------------------------------------------
#define D3D_OK ((HRESULT)0)
#define D3DERR_WRONGTEXTUREFORMAT ((HRESULT)0x88760818)
#define D3DERR_DRIVERINTERNALERROR ((HRESULT)0x88760827)
#define D3DERR_OUTOFVIDEOMEMORY ((HRESULT)0x8876017C)
#define D3DERR_DEVICELOST ((HRESULT)0x88760868)
#define D3DERR_DEVICENOTRESET ((HRESULT)0x88760869)
#define D3DERR_NOTAVAILABLE ((HRESULT)0x8876086A)
#define D3DERR_INVALIDCALL ((HRESULT)0x8876086C)
#define E_OUTOFMEMORY ((HRESULT)0x8007000E)
#define FAILED(hr) ((HRESULT)(hr) < 0)
#define SUCCEEDED(hr) ((HRESULT)(hr) >= 0)

// ---- Constants ------------------------------------------------------------------
enum : DWORD {
  // device types and creation flags
  D3DADAPTER_DEFAULT = 0,
  D3DDEVTYPE_HAL = 1,
  D3DDEVTYPE_REF = 2,
  D3DDEVTYPE_SW = 3,
  D3DCREATE_SOFTWARE_VERTEXPROCESSING = 0x20,
  D3DCREATE_HARDWARE_VERTEXPROCESSING = 0x40,
  D3DCREATE_MIXED_VERTEXPROCESSING = 0x80,
  // swap effects
  D3DSWAPEFFECT_DISCARD = 1,
  D3DSWAPEFFECT_FLIP = 2,
  D3DSWAPEFFECT_COPY = 3,
  D3DSWAPEFFECT_COPY_VSYNC = 4,
  // formats
  D3DFMT_UNKNOWN = 0,
  D3DFMT_A8R8G8B8 = 21,
  D3DFMT_X8R8G8B8 = 22,
  D3DFMT_D32 = 71,
  D3DFMT_D24S8 = 75,
  D3DFMT_D24X8 = 77,
  D3DFMT_D16 = 80,
  // pools
  D3DPOOL_DEFAULT = 0,
  D3DPOOL_MANAGED = 1,
  D3DPOOL_SYSTEMMEM = 2,
  // usage
  D3DUSAGE_RENDERTARGET = 0x1,
  D3DUSAGE_DEPTHSTENCIL = 0x2,
  D3DUSAGE_WRITEONLY = 0x8,
  D3DUSAGE_DYNAMIC = 0x200,
  // lock flags
  D3DLOCK_READONLY = 0x10,
  D3DLOCK_NOSYSLOCK = 0x800,
  D3DLOCK_NOOVERWRITE = 0x1000,
  D3DLOCK_DISCARD = 0x2000,
  // resource types (surface descriptions)
  D3DRTYPE_SURFACE = 1,
  D3DRTYPE_TEXTURE = 3,
  D3DBACKBUFFER_TYPE_MONO = 0,
  // clears
  D3DCLEAR_TARGET = 0x1,
  D3DCLEAR_ZBUFFER = 0x2,
  D3DCLEAR_STENCIL = 0x4,
  // flexible vertex formats
  D3DFVF_XYZ = 0x002,
  D3DFVF_XYZRHW = 0x004,
  D3DFVF_POSITION_MASK = 0x00E,
  D3DFVF_NORMAL = 0x010,
  D3DFVF_PSIZE = 0x020,
  D3DFVF_DIFFUSE = 0x040,
  D3DFVF_SPECULAR = 0x080,
  D3DFVF_TEXCOUNT_MASK = 0xF00,
  D3DFVF_TEXCOUNT_SHIFT = 8,
  D3DFVF_TEX1 = 0x100,
  D3DFVF_TEX2 = 0x200,
  // primitives
  D3DPT_POINTLIST = 1,
  D3DPT_LINELIST = 2,
  D3DPT_LINESTRIP = 3,
  D3DPT_TRIANGLELIST = 4,
  D3DPT_TRIANGLESTRIP = 5,
  D3DPT_TRIANGLEFAN = 6,
  // transforms
  D3DTS_VIEW = 2,
  D3DTS_PROJECTION = 3,
  D3DTS_WORLD = 256,
  // lights
  D3DLIGHT_POINT = 1,
  D3DLIGHT_SPOT = 2,
  D3DLIGHT_DIRECTIONAL = 3,
};

// Render states.
enum : DWORD {
  D3DRS_ZENABLE = 7,
  D3DRS_FILLMODE = 8,
  D3DRS_SHADEMODE = 9,
  D3DRS_ZWRITEENABLE = 14,
  D3DRS_ALPHATESTENABLE = 15,
  D3DRS_SRCBLEND = 19,
  D3DRS_DESTBLEND = 20,
  D3DRS_CULLMODE = 22,
  D3DRS_ZFUNC = 23,
  D3DRS_ALPHAREF = 24,
  D3DRS_ALPHAFUNC = 25,
  D3DRS_DITHERENABLE = 26,
  D3DRS_ALPHABLENDENABLE = 27,
  D3DRS_SPECULARENABLE = 29,
  D3DRS_TEXTUREFACTOR = 60,
  D3DRS_LIGHTING = 137,
  D3DRS_AMBIENT = 139,
  D3DRS_COLORVERTEX = 141,
  D3DRS_LOCALVIEWER = 142,
  D3DRS_NORMALIZENORMALS = 143,
  D3DRS_DIFFUSEMATERIALSOURCE = 145,
  D3DRS_SPECULARMATERIALSOURCE = 146,
  D3DRS_AMBIENTMATERIALSOURCE = 147,
  D3DRS_EMISSIVEMATERIALSOURCE = 148,
  D3DRS_COLORWRITEENABLE = 168,
  D3DRS_BLENDOP = 171,
  D3DRS_COUNT = 256,  // states are numbered below this
};

// Values of render states.
enum : DWORD {
  D3DZB_FALSE = 0,
  D3DZB_TRUE = 1,
  D3DFILL_POINT = 1,
  D3DFILL_WIREFRAME = 2,
  D3DFILL_SOLID = 3,
  D3DSHADE_FLAT = 1,
  D3DSHADE_GOURAUD = 2,
  D3DCULL_NONE = 1,
  D3DCULL_CW = 2,
  D3DCULL_CCW = 3,
  D3DCMP_NEVER = 1,
  D3DCMP_LESS = 2,
  D3DCMP_EQUAL = 3,
  D3DCMP_LESSEQUAL = 4,
  D3DCMP_GREATER = 5,
  D3DCMP_NOTEQUAL = 6,
  D3DCMP_GREATEREQUAL = 7,
  D3DCMP_ALWAYS = 8,
  D3DBLEND_ZERO = 1,
  D3DBLEND_ONE = 2,
  D3DBLEND_SRCCOLOR = 3,
  D3DBLEND_INVSRCCOLOR = 4,
  D3DBLEND_SRCALPHA = 5,
  D3DBLEND_INVSRCALPHA = 6,
  D3DBLEND_DESTALPHA = 7,
  D3DBLEND_INVDESTALPHA = 8,
  D3DBLEND_DESTCOLOR = 9,
  D3DBLEND_INVDESTCOLOR = 10,
  D3DBLEND_SRCALPHASAT = 11,
  D3DBLENDOP_ADD = 1,
  D3DBLENDOP_SUBTRACT = 2,
  D3DBLENDOP_REVSUBTRACT = 3,
  D3DBLENDOP_MIN = 4,
  D3DBLENDOP_MAX = 5,
  D3DMCS_MATERIAL = 0,
  D3DMCS_COLOR1 = 1,
  D3DMCS_COLOR2 = 2,
};

// Texture stage states and their values.
enum : DWORD {
  D3DTSS_COLOROP = 1,
  D3DTSS_COLORARG1 = 2,
  D3DTSS_COLORARG2 = 3,
  D3DTSS_ALPHAOP = 4,
  D3DTSS_ALPHAARG1 = 5,
  D3DTSS_ALPHAARG2 = 6,
  D3DTSS_TEXCOORDINDEX = 11,
  D3DTSS_ADDRESSU = 13,
  D3DTSS_ADDRESSV = 14,
  D3DTSS_BORDERCOLOR = 15,
  D3DTSS_MAGFILTER = 16,
  D3DTSS_MINFILTER = 17,
  D3DTSS_MIPFILTER = 18,
  D3DTSS_MAXMIPLEVEL = 20,
  D3DTSS_COUNT = 32,  // stage states are numbered below this

  D3DTOP_DISABLE = 1,
  D3DTOP_SELECTARG1 = 2,
  D3DTOP_SELECTARG2 = 3,
  D3DTOP_MODULATE = 4,
  D3DTOP_MODULATE2X = 5,
  D3DTOP_MODULATE4X = 6,
  D3DTOP_ADD = 7,
  D3DTOP_ADDSIGNED = 8,
  D3DTOP_ADDSIGNED2X = 9,
  D3DTOP_SUBTRACT = 10,
  D3DTOP_ADDSMOOTH = 11,
  D3DTOP_BLENDDIFFUSEALPHA = 12,
  D3DTOP_BLENDTEXTUREALPHA = 13,
  D3DTOP_BLENDFACTORALPHA = 14,
  D3DTOP_BLENDTEXTUREALPHAPM = 15,
  D3DTOP_BLENDCURRENTALPHA = 16,

  D3DTA_SELECTMASK = 0x0F,
  D3DTA_DIFFUSE = 0,
  D3DTA_CURRENT = 1,
  D3DTA_TEXTURE = 2,
  D3DTA_TFACTOR = 3,
  D3DTA_SPECULAR = 4,
  D3DTA_COMPLEMENT = 0x10,
  D3DTA_ALPHAREPLICATE = 0x20,

  D3DTADDRESS_WRAP = 1,
  D3DTADDRESS_MIRROR = 2,
  D3DTADDRESS_CLAMP = 3,
  D3DTADDRESS_BORDER = 4,

  D3DTEXF_NONE = 0,
  D3DTEXF_POINT = 1,
  D3DTEXF_LINEAR = 2,
};

// ---- Records --------------------------------------------------------------------
struct D3DCOLORVALUE {
  float r, g, b, a;
};
struct D3DVECTOR {
  float x, y, z;
};
struct D3DMATRIX {
  float m[16];  // row r, column c at m[4 * r + c]
};
struct D3DVIEWPORT8 {
  DWORD X, Y;  // top left corner in render-target pixels
  DWORD Width, Height;
  float MinZ, MaxZ;
};
struct D3DMATERIAL8 {
  D3DCOLORVALUE Diffuse, Ambient, Specular, Emissive;
  float Power;
};
struct D3DLIGHT8 {
  DWORD Type;
  D3DCOLORVALUE Diffuse, Specular, Ambient;
  D3DVECTOR Position, Direction;  // world coordinates
  float Range, Falloff;
  float Attenuation0, Attenuation1, Attenuation2;
  float Theta, Phi;  // spot cones, radians
};
struct D3DPRESENT_PARAMETERS {
  UINT BackBufferWidth, BackBufferHeight;  // 0 in a window: its client size
  DWORD BackBufferFormat;
  UINT BackBufferCount;
  DWORD MultiSampleType;
  DWORD SwapEffect;
  HWND hDeviceWindow;
  BOOL Windowed;
  BOOL EnableAutoDepthStencil;
  DWORD AutoDepthStencilFormat;
  DWORD Flags;
  UINT FullScreen_RefreshRateInHz;
  UINT FullScreen_PresentationInterval;
};
struct D3DLOCKED_RECT {
  int32_t Pitch;  // bytes from one row to the next
  void* pBits;
};
struct D3DSURFACE_DESC {
  DWORD Format, Type, Usage, Pool;
  UINT Size;
  DWORD MultiSampleType;
  UINT Width, Height;
};
struct RECT {
  int32_t left, top, right, bottom;
};
struct POINT {
  int32_t x, y;
};
struct D3DRECT {
  int32_t x1, y1, x2, y2;
};

// ---- Interfaces -----------------------------------------------------------------
struct IDirect3D8;
struct IDirect3DDevice8;
struct IDirect3DVertexBuffer8;
struct IDirect3DTexture8;
struct IDirect3DSurface8;

struct IDirect3DSurface8Vtbl {
  ULONG (*AddRef)(IDirect3DSurface8* This);
  ULONG (*Release)(IDirect3DSurface8* This);
  HRESULT (*GetDesc)(IDirect3DSurface8* This, D3DSURFACE_DESC* desc);
  // Image surfaces only; the back buffer cannot be locked.
  HRESULT (*LockRect)(IDirect3DSurface8* This, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags);
  HRESULT (*UnlockRect)(IDirect3DSurface8* This);
};
struct IDirect3DSurface8 {
  const IDirect3DSurface8Vtbl* lpVtbl;
};

struct IDirect3DTexture8Vtbl {
  ULONG (*AddRef)(IDirect3DTexture8* This);
  ULONG (*Release)(IDirect3DTexture8* This);
  DWORD (*GetLevelCount)(IDirect3DTexture8* This);
  HRESULT (*GetLevelDesc)(IDirect3DTexture8* This, UINT level, D3DSURFACE_DESC* desc);
  // Managed textures: the level's pixels in system memory; they reach the
  // drawing side at UnlockRect.
  HRESULT (*LockRect)(IDirect3DTexture8* This, UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags);
  HRESULT (*UnlockRect)(IDirect3DTexture8* This, UINT level);
};
struct IDirect3DTexture8 {
  const IDirect3DTexture8Vtbl* lpVtbl;
};

struct IDirect3DVertexBuffer8Vtbl {
  ULONG (*AddRef)(IDirect3DVertexBuffer8* This);
  ULONG (*Release)(IDirect3DVertexBuffer8* This);
  // size 0 locks from offset to the end. One lock at a time.
  HRESULT (*Lock)(IDirect3DVertexBuffer8* This, UINT offset, UINT size, BYTE** data, DWORD flags);
  HRESULT (*Unlock)(IDirect3DVertexBuffer8* This);
};
struct IDirect3DVertexBuffer8 {
  const IDirect3DVertexBuffer8Vtbl* lpVtbl;
};

struct IDirect3DDevice8Vtbl {
  ULONG (*AddRef)(IDirect3DDevice8* This);
  ULONG (*Release)(IDirect3DDevice8* This);
  // D3D_OK while the device can draw; D3DERR_DEVICELOST once its drawing
  // context is gone.
  HRESULT (*TestCooperativeLevel)(IDirect3DDevice8* This);

  HRESULT (*CreateTexture)(IDirect3DDevice8* This, UINT width, UINT height, UINT levels, DWORD usage, DWORD format,
                           DWORD pool, IDirect3DTexture8** texture);
  HRESULT (*CreateVertexBuffer)(IDirect3DDevice8* This, UINT length, DWORD usage, DWORD fvf, DWORD pool,
                                IDirect3DVertexBuffer8** buffer);
  // A lockable surface in system memory.
  HRESULT (*CreateImageSurface)(IDirect3DDevice8* This, UINT width, UINT height, DWORD format,
                                IDirect3DSurface8** surface);
  // Copies rectangles of a back buffer or image surface into an image surface
  // of the same format; null rects copy the whole surface, null points keep
  // each rectangle's position.
  HRESULT (*CopyRects)(IDirect3DDevice8* This, IDirect3DSurface8* source, const RECT* rects, UINT count,
                       IDirect3DSurface8* destination, const POINT* points);
  HRESULT (*GetBackBuffer)(IDirect3DDevice8* This, UINT index, DWORD type, IDirect3DSurface8** surface);

  HRESULT (*BeginScene)(IDirect3DDevice8* This);  // D3DERR_INVALIDCALL inside a scene
  HRESULT (*EndScene)(IDirect3DDevice8* This);    // D3DERR_INVALIDCALL outside one
  // Clears the viewport (within the rectangles, if any).
  HRESULT (*Clear)(IDirect3DDevice8* This, DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR colour, float z,
                   DWORD stencil);
  // Shows the back buffer in the window; the four arguments must be null.
  HRESULT (*Present)(IDirect3DDevice8* This, const RECT* source, const RECT* destination, HWND window,
                     const void* dirtyRegion);

  HRESULT (*SetTransform)(IDirect3DDevice8* This, DWORD state, const D3DMATRIX* matrix);
  HRESULT (*GetTransform)(IDirect3DDevice8* This, DWORD state, D3DMATRIX* matrix);
  HRESULT (*MultiplyTransform)(IDirect3DDevice8* This, DWORD state, const D3DMATRIX* matrix);
  HRESULT (*SetViewport)(IDirect3DDevice8* This, const D3DVIEWPORT8* viewport);
  HRESULT (*GetViewport)(IDirect3DDevice8* This, D3DVIEWPORT8* viewport);
  HRESULT (*SetMaterial)(IDirect3DDevice8* This, const D3DMATERIAL8* material);
  HRESULT (*GetMaterial)(IDirect3DDevice8* This, D3DMATERIAL8* material);
  HRESULT (*SetLight)(IDirect3DDevice8* This, DWORD index, const D3DLIGHT8* light);
  HRESULT (*GetLight)(IDirect3DDevice8* This, DWORD index, D3DLIGHT8* light);
  // Enabling a light that was never set gives it the default light (white,
  // directional, along +z).
  HRESULT (*LightEnable)(IDirect3DDevice8* This, DWORD index, BOOL enable);
  HRESULT (*GetLightEnable)(IDirect3DDevice8* This, DWORD index, BOOL* enable);
  HRESULT (*SetRenderState)(IDirect3DDevice8* This, DWORD state, DWORD value);
  HRESULT (*GetRenderState)(IDirect3DDevice8* This, DWORD state, DWORD* value);
  HRESULT (*SetTexture)(IDirect3DDevice8* This, DWORD stage, IDirect3DTexture8* texture);
  HRESULT (*SetTextureStageState)(IDirect3DDevice8* This, DWORD stage, DWORD type, DWORD value);
  HRESULT (*GetTextureStageState)(IDirect3DDevice8* This, DWORD stage, DWORD type, DWORD* value);

  HRESULT (*SetStreamSource)(IDirect3DDevice8* This, UINT stream, IDirect3DVertexBuffer8* buffer, UINT stride);
  // A flexible vertex format code: a position (D3DFVF_XYZ), optionally a
  // normal, a diffuse and a specular colour, and up to eight pairs of
  // texture coordinates.
  HRESULT (*SetVertexShader)(IDirect3DDevice8* This, DWORD fvf);
  HRESULT (*DrawPrimitive)(IDirect3DDevice8* This, DWORD type, UINT startVertex, UINT primitiveCount);
};
struct IDirect3DDevice8 {
  const IDirect3DDevice8Vtbl* lpVtbl;
};

struct IDirect3D8Vtbl {
  ULONG (*AddRef)(IDirect3D8* This);
  ULONG (*Release)(IDirect3D8* This);
  // Adapter 0 only; the window must be able to hold an OpenGL context.
  // Fills in the back-buffer size and format it chose.
  HRESULT (*CreateDevice)(IDirect3D8* This, UINT adapter, DWORD deviceType, HWND focusWindow, DWORD behaviour,
                          D3DPRESENT_PARAMETERS* parameters, IDirect3DDevice8** device);
};
struct IDirect3D8 {
  const IDirect3D8Vtbl* lpVtbl;
};

// The library's one export: null unless sdkVersion is D3D_SDK_VERSION.
typedef IDirect3D8* (*Direct3DCreate8Proc)(UINT sdkVersion);
extern "C" IDirect3D8* Direct3DCreate8(UINT sdkVersion);

// The library's file name, looked up beside the executable.
#define D3D8_LIBRARY_NAME "d3d8.so"
