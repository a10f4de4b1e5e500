// The device's states: transforms, viewport, material, lights, render and
// texture stage states, the vertex stream and its format. Setting a state
// only records it; the pipeline reads them all at the next draw.
#include <math.h>
#include <string.h>

#include "platform/d3d8/d3d8_internal.h"

namespace {

// Row-major 4x4 identity; d3d8StatesReset copies it into the world, view and projection slots.
const D3DMATRIX identity = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};

// Maps a transform state to the device field that holds it. Any other state yields nullptr, which
// every transform call turns into D3DERR_INVALIDCALL.
D3DMATRIX* d3d8TransformSlot(d3d8Device* d, DWORD state) {
  switch (state) {
    case D3DTS_WORLD:
      return &d->world;
    case D3DTS_VIEW:
      return &d->view;
    case D3DTS_PROJECTION:
      return &d->projection;
    default:
      return nullptr;
  }
}

// A light the device would refuse: no type it knows, a range out of reach,
// attenuation that never lets light through, spot cones out of order.
bool d3d8LightValid(const D3DLIGHT8* l) {
  if (l->Type != D3DLIGHT_POINT && l->Type != D3DLIGHT_SPOT && l->Type != D3DLIGHT_DIRECTIONAL) return false;
  // A directional light is judged by its direction alone; its range, attenuation and cone angles
  // are never looked at.
  if (l->Type == D3DLIGHT_DIRECTIONAL) {
    return l->Direction.x != 0 || l->Direction.y != 0 || l->Direction.z != 0;
  }
  // The test is written as !(Range >= 0) so that a NaN range fails too; the upper bound is
  // sqrtf(3.4e38f).
  if (!(l->Range >= 0) || l->Range > sqrtf(3.4e38f)) return false;
  if (!(l->Attenuation0 >= 0 && l->Attenuation1 >= 0 && l->Attenuation2 >= 0)) return false;
  // All three factors at zero is refused, even though each one alone passes the sign test above.
  if (l->Attenuation0 == 0 && l->Attenuation1 == 0 && l->Attenuation2 == 0) return false;
  if (l->Type == D3DLIGHT_SPOT) {
    if (l->Direction.x == 0 && l->Direction.y == 0 && l->Direction.z == 0) return false;
    // Requires 0 <= Theta <= Phi <= 3.1415927. A NaN angle fails every comparison, so it is
    // refused.
    if (!(l->Theta >= 0 && l->Phi >= l->Theta && l->Phi <= 3.1415927f)) return false;
  }
  return true;
}

// The light a slot gets when it is enabled without ever being set.
D3DLIGHT8 d3d8DefaultLight() {
  // Zeroing first leaves position, range, attenuation, specular, ambient and the cone angles at 0.
  // A directional light needs none of them to pass d3d8LightValid.
  D3DLIGHT8 l;
  memset(&l, 0, sizeof l);
  l.Type = D3DLIGHT_DIRECTIONAL;
  l.Diffuse = {1, 1, 1, 0};
  l.Direction = {0, 0, 1};
  return l;
}

// Relies on the D3DTOP values from DISABLE to BLENDCURRENTALPHA being contiguous; anything outside
// that span is refused.
bool d3d8TextureOpValid(DWORD op) { return op >= D3DTOP_DISABLE && op <= D3DTOP_BLENDCURRENTALPHA; }

bool d3d8ArgumentValid(DWORD arg) {
  // Only the select field plus the complement and alpha-replicate modifier bits may be set, and
  // the select field must be at most D3DTA_SPECULAR. For example, D3DTA_TEXTURE | D3DTA_COMPLEMENT
  // passes, while any other stray bit fails.
  return (arg & ~DWORD(D3DTA_SELECTMASK | D3DTA_COMPLEMENT | D3DTA_ALPHAREPLICATE)) == 0 &&
         (arg & D3DTA_SELECTMASK) <= D3DTA_SPECULAR;
}

}  // namespace

void d3d8StatesReset(d3d8Device* d) {
  d->world = d->view = d->projection = identity;
  // Every render state not assigned below starts at 0.
  memset(d->renderStates, 0, sizeof d->renderStates);
  DWORD* rs = d->renderStates;
  // Depth testing starts on only when the device was created with an automatic depth-stencil
  // buffer.
  rs[D3DRS_ZENABLE] = d->parameters.EnableAutoDepthStencil ? D3DZB_TRUE : D3DZB_FALSE;
  rs[D3DRS_FILLMODE] = D3DFILL_SOLID;
  rs[D3DRS_SHADEMODE] = D3DSHADE_GOURAUD;
  rs[D3DRS_ZWRITEENABLE] = 1;
  rs[D3DRS_SRCBLEND] = D3DBLEND_ONE;
  rs[D3DRS_DESTBLEND] = D3DBLEND_ZERO;
  rs[D3DRS_CULLMODE] = D3DCULL_CCW;
  rs[D3DRS_ZFUNC] = D3DCMP_LESSEQUAL;
  rs[D3DRS_ALPHAFUNC] = D3DCMP_ALWAYS;
  rs[D3DRS_TEXTUREFACTOR] = 0xFFFFFFFF;
  rs[D3DRS_LIGHTING] = 1;
  rs[D3DRS_COLORVERTEX] = 1;
  rs[D3DRS_LOCALVIEWER] = 1;
  rs[D3DRS_DIFFUSEMATERIALSOURCE] = D3DMCS_COLOR1;
  rs[D3DRS_SPECULARMATERIALSOURCE] = D3DMCS_COLOR2;
  rs[D3DRS_AMBIENTMATERIALSOURCE] = D3DMCS_MATERIAL;
  rs[D3DRS_EMISSIVEMATERIALSOURCE] = D3DMCS_MATERIAL;
  rs[D3DRS_COLORWRITEENABLE] = 0xF;
  rs[D3DRS_BLENDOP] = D3DBLENDOP_ADD;
  for (int s = 0; s < D3D8_STAGES; s++) {
    DWORD* ts = d->stageStates[s];
    // Each stage is zeroed first, so any stage state not listed below starts at 0.
    memset(ts, 0, sizeof d->stageStates[s]);
    // Stage 0 modulates its texture with the current colour and passes the texture's alpha. Every
    // later stage starts disabled.
    ts[D3DTSS_COLOROP] = s == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
    ts[D3DTSS_COLORARG1] = D3DTA_TEXTURE;
    ts[D3DTSS_COLORARG2] = D3DTA_CURRENT;
    ts[D3DTSS_ALPHAOP] = s == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
    ts[D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
    ts[D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
    // By default, stage s reads texture coordinate set s.
    ts[D3DTSS_TEXCOORDINDEX] = DWORD(s);
    ts[D3DTSS_ADDRESSU] = ts[D3DTSS_ADDRESSV] = D3DTADDRESS_WRAP;
    ts[D3DTSS_MAGFILTER] = ts[D3DTSS_MINFILTER] = D3DTEXF_POINT;
    ts[D3DTSS_MIPFILTER] = D3DTEXF_NONE;
  }
  // The material starts all zero.
  memset(&d->material, 0, sizeof d->material);
  // The viewport covers the whole back buffer with depth from 0 to 1, the same bounds
  // d3d8SetViewport enforces.
  d->viewport = {0, 0, d->parameters.BackBufferWidth, d->parameters.BackBufferHeight, 0.0f, 1.0f};
}

// ---- Matrices -------------------------------------------------------------------

void d3d8MatrixMultiply(D3DMATRIX* out, const D3DMATRIX* a, const D3DMATRIX* b) {
  // Results go to a temporary first, so out may be the same matrix as a or b.
  // d3d8MultiplyTransform relies on this by passing the slot as both out and b.
  D3DMATRIX r;
  for (int i = 0; i < 4; i++)
    for (int j = 0; j < 4; j++) {
      float s = 0;
      // Row i of a times column j of b, in row-major layout: m[4*i+k] is row i, column k.
      for (int k = 0; k < 4; k++) s += a->m[4 * i + k] * b->m[4 * k + j];
      r.m[4 * i + j] = s;
    }
  *out = r;
}

// Uses only the upper-left 3x3 of m and writes, row-major, the transpose of its inverse. Returns
// false and leaves out untouched when that 3x3 has a zero or NaN determinant.
bool d3d8NormalMatrix(const D3DMATRIX* m, float out[9]) {
  const float a = m->m[0], b = m->m[1], c = m->m[2];
  const float d = m->m[4], e = m->m[5], f = m->m[6];
  const float g = m->m[8], h = m->m[9], i = m->m[10];
  // A, B and C are the cofactors of the first row, so det is expanded along that row.
  const float A = e * i - f * h, B = -(d * i - f * g), C = d * h - e * g;
  const float det = a * A + b * B + c * C;
  // det == det is false only for NaN, so a NaN matrix is refused as well as a singular one.
  if (det == 0 || !(det == det)) return false;
  const float s = 1.0f / det;
  // The inverse's transpose is the cofactor matrix over the determinant.
  out[0] = A * s;
  out[1] = B * s;
  out[2] = C * s;
  out[3] = -(b * i - c * h) * s;
  out[4] = (a * i - c * g) * s;
  out[5] = -(a * h - b * g) * s;
  out[6] = (b * f - c * e) * s;
  out[7] = -(a * f - c * d) * s;
  out[8] = (a * e - b * d) * s;
  return true;
}

// ---- Transforms and viewport --------------------------------------------------------

HRESULT d3d8SetTransform(IDirect3DDevice8* This, DWORD state, const D3DMATRIX* matrix) {
  if (!This || !matrix) return D3DERR_INVALIDCALL;
  // An unknown state is refused before anything is written, so the stored matrix stays as it was.
  D3DMATRIX* slot = d3d8TransformSlot(d3d8DeviceOf(This), state);
  if (!slot) return D3DERR_INVALIDCALL;
  *slot = *matrix;
  return D3D_OK;
}

HRESULT d3d8GetTransform(IDirect3DDevice8* This, DWORD state, D3DMATRIX* matrix) {
  if (!This || !matrix) return D3DERR_INVALIDCALL;
  D3DMATRIX* slot = d3d8TransformSlot(d3d8DeviceOf(This), state);
  if (!slot) return D3DERR_INVALIDCALL;
  *matrix = *slot;
  return D3D_OK;
}

// The new transform is matrix * current: the matrix applies first.
HRESULT d3d8MultiplyTransform(IDirect3DDevice8* This, DWORD state, const D3DMATRIX* matrix) {
  if (!This || !matrix) return D3DERR_INVALIDCALL;
  D3DMATRIX* slot = d3d8TransformSlot(d3d8DeviceOf(This), state);
  if (!slot) return D3DERR_INVALIDCALL;
  // The slot is both the output and the right operand; the temporary inside d3d8MatrixMultiply
  // makes that aliasing harmless.
  d3d8MatrixMultiply(slot, matrix, slot);
  return D3D_OK;
}

// A viewport lies inside the back buffer, with 0 <= MinZ <= MaxZ <= 1.
HRESULT d3d8SetViewport(IDirect3DDevice8* This, const D3DVIEWPORT8* v) {
  if (!This || !v) return D3DERR_INVALIDCALL;
  d3d8Device* d = d3d8DeviceOf(This);
  // The sums are taken in 64 bits so a huge X or Y cannot wrap. X = 0xFFFFFFF0 with Width = 0x20
  // gives 0x100000010, beyond any back buffer, where 32-bit arithmetic would give 0x10 and pass.
  const uint64_t right = uint64_t(v->X) + v->Width, bottom = uint64_t(v->Y) + v->Height;
  if (v->Width == 0 || v->Height == 0 || right > d->parameters.BackBufferWidth ||
      bottom > d->parameters.BackBufferHeight)
    return D3DERR_INVALIDCALL;
  // Written as a negated conjunction so that a NaN MinZ or MaxZ is refused.
  if (!(v->MinZ >= 0 && v->MinZ <= v->MaxZ && v->MaxZ <= 1)) return D3DERR_INVALIDCALL;
  d->viewport = *v;
  return D3D_OK;
}

HRESULT d3d8GetViewport(IDirect3DDevice8* This, D3DVIEWPORT8* v) {
  if (!This || !v) return D3DERR_INVALIDCALL;
  *v = d3d8DeviceOf(This)->viewport;
  return D3D_OK;
}

// ---- Material and lights --------------------------------------------------------------

HRESULT d3d8SetMaterial(IDirect3DDevice8* This, const D3DMATERIAL8* material) {
  if (!This || !material) return D3DERR_INVALIDCALL;
  d3d8DeviceOf(This)->material = *material;
  return D3D_OK;
}

HRESULT d3d8GetMaterial(IDirect3DDevice8* This, D3DMATERIAL8* material) {
  if (!This || !material) return D3DERR_INVALIDCALL;
  *material = d3d8DeviceOf(This)->material;
  return D3D_OK;
}

HRESULT d3d8SetLight(IDirect3DDevice8* This, DWORD index, const D3DLIGHT8* light) {
  // The light is validated before the slot is touched, so a refused light leaves the old light and
  // the set flag unchanged.
  if (!This || !light || index >= D3D8_LIGHT_SLOTS || !d3d8LightValid(light)) return D3DERR_INVALIDCALL;
  d3d8Light& slot = d3d8DeviceOf(This)->lights[index];
  slot.light = *light;
  slot.set = true;
  return D3D_OK;
}

HRESULT d3d8GetLight(IDirect3DDevice8* This, DWORD index, D3DLIGHT8* light) {
  if (!This || !light || index >= D3D8_LIGHT_SLOTS) return D3DERR_INVALIDCALL;
  const d3d8Light& slot = d3d8DeviceOf(This)->lights[index];
  // A slot never set, whether by d3d8SetLight or by d3d8LightEnable, has no light to report.
  if (!slot.set) return D3DERR_INVALIDCALL;
  *light = slot.light;
  return D3D_OK;
}

// At most D3D8_MAX_ACTIVE_LIGHTS lights are on at once; enabling one more fails.
HRESULT d3d8LightEnable(IDirect3DDevice8* This, DWORD index, BOOL enable) {
  if (!This || index >= D3D8_LIGHT_SLOTS) return D3DERR_INVALIDCALL;
  d3d8Device* d = d3d8DeviceOf(This);
  d3d8Light& slot = d->lights[index];
  // The limit is checked only when a light actually turns on. Enabling a light already on, or
  // disabling one, never fails on the count.
  if (enable && !slot.enabled) {
    int on = 0;
    // Counts every enabled slot. If that count already equals the limit, the call fails and the
    // slot keeps its state.
    for (const d3d8Light& l : d->lights) on += l.enabled ? 1 : 0;
    if (on >= D3D8_MAX_ACTIVE_LIGHTS) return D3DERR_INVALIDCALL;
  }
  // Even disabling a never-set slot gives it the default light and marks it set, after which
  // d3d8GetLight and d3d8GetLightEnable succeed on it.
  if (!slot.set) {
    slot.light = d3d8DefaultLight();
    slot.set = true;
  }
  slot.enabled = enable != 0;
  return D3D_OK;
}

HRESULT d3d8GetLightEnable(IDirect3DDevice8* This, DWORD index, BOOL* enable) {
  if (!This || !enable || index >= D3D8_LIGHT_SLOTS) return D3DERR_INVALIDCALL;
  const d3d8Light& slot = d3d8DeviceOf(This)->lights[index];
  if (!slot.set) return D3DERR_INVALIDCALL;
  *enable = slot.enabled ? 1 : 0;
  return D3D_OK;
}

// ---- Render and texture stage states ------------------------------------------------------

HRESULT d3d8SetRenderState(IDirect3DDevice8* This, DWORD state, DWORD value) {
  // Any value is stored for any state below D3DRS_COUNT; the value itself is not checked.
  if (!This || state >= D3DRS_COUNT) return D3DERR_INVALIDCALL;
  d3d8DeviceOf(This)->renderStates[state] = value;
  return D3D_OK;
}

HRESULT d3d8GetRenderState(IDirect3DDevice8* This, DWORD state, DWORD* value) {
  if (!This || !value || state >= D3DRS_COUNT) return D3DERR_INVALIDCALL;
  *value = d3d8DeviceOf(This)->renderStates[state];
  return D3D_OK;
}

// Operations and arguments the pipeline cannot combine are refused here, so
// that a draw never meets them.
HRESULT d3d8SetTextureStageState(IDirect3DDevice8* This, DWORD stage, DWORD type, DWORD value) {
  // Stage and type are both bounds-checked before the switch, since they index stageStates
  // directly.
  if (!This || stage >= D3D8_STAGES || type >= D3DTSS_COUNT) return D3DERR_INVALIDCALL;
  switch (type) {
    case D3DTSS_COLOROP:
    case D3DTSS_ALPHAOP:
      if (!d3d8TextureOpValid(value)) return D3DERR_INVALIDCALL;
      break;
    case D3DTSS_COLORARG1:
    case D3DTSS_COLORARG2:
    case D3DTSS_ALPHAARG1:
    case D3DTSS_ALPHAARG2:
      if (!d3d8ArgumentValid(value)) return D3DERR_INVALIDCALL;
      break;
    case D3DTSS_ADDRESSU:
    case D3DTSS_ADDRESSV:
      // Only the address modes from WRAP to BORDER are accepted.
      if (value < D3DTADDRESS_WRAP || value > D3DTADDRESS_BORDER) return D3DERR_INVALIDCALL;
      break;
    case D3DTSS_MAGFILTER:
    case D3DTSS_MINFILTER:
    case D3DTSS_MIPFILTER:
      // Filter values above D3DTEXF_LINEAR are refused.
      if (value > D3DTEXF_LINEAR) return D3DERR_INVALIDCALL;
      break;
    // All other stage states are stored without any check on their value.
    default:
      break;
  }
  // Reached only when the checks above pass, so a refused value leaves the old one in place.
  d3d8DeviceOf(This)->stageStates[stage][type] = value;
  return D3D_OK;
}

HRESULT d3d8GetTextureStageState(IDirect3DDevice8* This, DWORD stage, DWORD type, DWORD* value) {
  if (!This || !value || stage >= D3D8_STAGES || type >= D3DTSS_COUNT) return D3DERR_INVALIDCALL;
  *value = d3d8DeviceOf(This)->stageStates[stage][type];
  return D3D_OK;
}

// The device holds a reference to every bound texture and to the stream.
HRESULT d3d8SetTexture(IDirect3DDevice8* This, DWORD stage, IDirect3DTexture8* texture) {
  if (!This || stage >= D3D8_STAGES) return D3DERR_INVALIDCALL;
  d3d8Device* d = d3d8DeviceOf(This);
  d3d8Texture* t = texture ? d3d8TextureOf(texture) : nullptr;
  // A texture made by another device is refused; passing nullptr unbinds the stage.
  if (t && t->device != d) return D3DERR_INVALIDCALL;
  // The new texture gains its reference before the old one loses its own, so rebinding the texture
  // already bound never drops its count to zero in between.
  if (t) d3d8TextureAddRef(texture);
  if (d->textures[stage]) d3d8TextureRelease(&d->textures[stage]->iface);
  d->textures[stage] = t;
  return D3D_OK;
}

HRESULT d3d8SetStreamSource(IDirect3DDevice8* This, UINT stream, IDirect3DVertexBuffer8* buffer, UINT stride) {
  // Only stream 0 exists.
  if (!This || stream != 0) return D3DERR_INVALIDCALL;
  d3d8Device* d = d3d8DeviceOf(This);
  d3d8VertexBuffer* b = buffer ? d3d8BufferOf(buffer) : nullptr;
  // Binding a buffer needs a nonzero stride; unbinding ignores the stride.
  if (b && (b->device != d || stride == 0)) return D3DERR_INVALIDCALL;
  // AddRef comes before Release, as in d3d8SetTexture, so rebinding the same buffer is harmless.
  if (b) d3d8BufferAddRef(buffer);
  if (d->stream) d3d8BufferRelease(&d->stream->iface);
  d->stream = b;
  // With no buffer bound, the stride is cleared to 0.
  d->stride = b ? stride : 0;
  return D3D_OK;
}

// ---- Vertex formats ----------------------------------------------------------------------

bool d3d8FvfLayout(DWORD fvf, d3d8Layout* layout) {
  // These are all the FVF bits this layout understands; any other bit makes the format refused.
  const DWORD known = D3DFVF_POSITION_MASK | D3DFVF_NORMAL | D3DFVF_PSIZE | D3DFVF_DIFFUSE | D3DFVF_SPECULAR |
                      D3DFVF_TEXCOUNT_MASK;
  if ((fvf & ~known) != 0) return false;  // texture coordinates other than pairs, or no FVF code at all
  // Only an untransformed XYZ position is accepted, and point size is refused.
  if ((fvf & D3DFVF_POSITION_MASK) != D3DFVF_XYZ || (fvf & D3DFVF_PSIZE)) return false;
  const int texCount = int((fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT);
  if (texCount > D3D8_MAX_TEXCOORDS) return false;
  // Offsets follow in a fixed order: 12 bytes of position, then normal (12), diffuse (4), specular
  // (4), then 8 bytes per coordinate pair; absent parts get offset -1. For XYZ, normal, diffuse
  // and one coordinate set: normal 12, diffuse 24, tex[0] 28, size 36.
  UINT size = 12;
  layout->normal = layout->diffuse = layout->specular = -1;
  if (fvf & D3DFVF_NORMAL) {
    layout->normal = int(size);
    size += 12;
  }
  if (fvf & D3DFVF_DIFFUSE) {
    layout->diffuse = int(size);
    size += 4;
  }
  if (fvf & D3DFVF_SPECULAR) {
    layout->specular = int(size);
    size += 4;
  }
  layout->texCount = texCount;
  // Every slot up to D3D8_MAX_TEXCOORDS is written, so unused coordinate sets read -1 rather than
  // stale offsets.
  for (int i = 0; i < D3D8_MAX_TEXCOORDS; i++) {
    layout->tex[i] = i < texCount ? int(size) : -1;
    if (i < texCount) size += 8;
  }
  layout->size = size;
  return true;
}

HRESULT d3d8SetVertexShader(IDirect3DDevice8* This, DWORD fvf) {
  if (!This) return D3DERR_INVALIDCALL;
  d3d8Layout layout;
  // The layout is built only to check the code; just the FVF itself is stored. A refused code
  // leaves the previous one in place.
  if (!d3d8FvfLayout(fvf, &layout)) return D3DERR_INVALIDCALL;
  d3d8DeviceOf(This)->fvf = fvf;
  return D3D_OK;
}
