// The device: its drawing context and back buffer, its life, and the table
// of its operations.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "platform/d3d8/d3d8_internal.h"

namespace {

// The pipeline needs OpenGL 3.2 (framebuffer objects, blits, BGRA vertex
// colours, first-vertex flat shading) with the compatibility profile's
// built-in colour varyings.
bool d3d8GLVersionOk() {
  // glGetString needs a current context and returns null on failure; a null or unparsable string
  // counts as too old, and "4.6.0 …" parses as major 4, minor 6.
  const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  int major = 0, minor = 0;
  if (!version || sscanf(version, "%d.%d", &major, &minor) != 2) return false;
  return major > 3 || (major == 3 && minor >= 2);
}

// Formats with no match, D24S8 among them, get the combined depth-stencil format, which is the
// only case that later sets hasStencil.
GLenum d3d8DepthFormat(DWORD format) {
  switch (format) {
    case D3DFMT_D16:
      return GL_DEPTH_COMPONENT16;
    case D3DFMT_D24X8:
      return GL_DEPTH_COMPONENT24;
    case D3DFMT_D32:
      return GL_DEPTH_COMPONENT32;
    default:
      return GL_DEPTH24_STENCIL8;
  }
}

// Every name is stored in d as soon as it is generated, so on failure d3d8DeleteGL can still
// delete whatever was made; true only if the framebuffer is complete and no GL error was raised
// along the way.
bool d3d8MakeBackBuffer(d3d8Device* d) {
  const D3DPRESENT_PARAMETERS& p = d->parameters;
  glGenFramebuffers(1, &d->framebuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, d->framebuffer);
  glGenRenderbuffers(1, &d->colourBuffer);
  glBindRenderbuffer(GL_RENDERBUFFER, d->colourBuffer);
  // Four bytes a pixel in either format (the drawing side's fast one); an
  // X8R8G8B8 back buffer keeps its alpha at 1 (see the clears and draws).
  glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8,
                        GLsizei(p.BackBufferWidth), GLsizei(p.BackBufferHeight));
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, d->colourBuffer);
  if (p.EnableAutoDepthStencil) {
    const GLenum format = d3d8DepthFormat(p.AutoDepthStencilFormat);
    glGenRenderbuffers(1, &d->depthBuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, d->depthBuffer);
    glRenderbufferStorage(GL_RENDERBUFFER, format, GLsizei(p.BackBufferWidth), GLsizei(p.BackBufferHeight));
    d->hasDepth = true;
    // Only the combined format carries stencil, so only it is attached at the depth-stencil point,
    // and only then may Clear take D3DCLEAR_STENCIL.
    d->hasStencil = format == GL_DEPTH24_STENCIL8;
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, d->hasStencil ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT,
                              GL_RENDERBUFFER, d->depthBuffer);
  }
  return glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE && glGetError() == GL_NO_ERROR;
}

// Pipelines go first, then the framebuffer objects; names are zeroed so a second call deletes
// nothing twice.
void d3d8DeleteGL(d3d8Device* d) {
  d3d8PipelinesDelete(d);
  if (d->framebuffer) glDeleteFramebuffers(1, &d->framebuffer);
  if (d->colourBuffer) glDeleteRenderbuffers(1, &d->colourBuffer);
  if (d->depthBuffer) glDeleteRenderbuffers(1, &d->depthBuffer);
  d->framebuffer = d->colourBuffer = d->depthBuffer = 0;
}

// The context can make the pipeline: the program of a plain textured draw
// compiles and links (and stays in the cache).
bool d3d8PipelineReady(d3d8Device* d) {
  // The memset zeroes every field not set below. Stage 0 modulates the texture with the current
  // colour, and stage 1 disabled ends the stage list, so this is the smallest textured key.
  d3d8ProgramKey key;
  memset(&key, 0, sizeof key);
  key.stage[0] = {D3DTOP_MODULATE, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTA_TEXTURE, D3DTA_CURRENT, 1};
  key.stage[1].colourOp = D3DTOP_DISABLE;
  return d3d8PipelineFor(d, key) != nullptr;
}

// Goes through d3d8Enter, so a device once marked lost keeps reporting D3DERR_DEVICELOST.
HRESULT d3d8TestCooperativeLevel(IDirect3DDevice8* This) {
  if (!This) return D3DERR_INVALIDCALL;
  return d3d8Enter(d3d8DeviceOf(This)) ? D3D_OK : D3DERR_DEVICELOST;
}

}  // namespace

HRESULT d3d8DeviceStart(d3d8Device* d) {
  d->context = platGLCreateContext(d->window);
  if (!d->context) return D3DERR_NOTAVAILABLE;
  // Drains any errors left from context creation, so the glGetError check at the end of
  // d3d8MakeBackBuffer sees only its own.
  while (glGetError() != GL_NO_ERROR) {
  }
  HRESULT hr = D3D_OK;
  if (!d3d8GLVersionOk())
    hr = D3DERR_NOTAVAILABLE;
  else if (!d3d8MakeBackBuffer(d))
    hr = D3DERR_OUTOFVIDEOMEMORY;
  else if (!d3d8PipelineReady(d))
    hr = D3DERR_NOTAVAILABLE;
  // On any failure every GL object and the context are destroyed and context is nulled, leaving
  // nothing for Release to free but the struct.
  if (FAILED(hr)) {
    d3d8DeleteGL(d);
    platGLDeleteContext(d->context);
    d->context = nullptr;
    return hr;
  }
  // Flat shading takes the first vertex's colour.
  glProvokingVertex(GL_FIRST_VERTEX_CONVENTION);
  // Rows are read and uploaded tightly packed, with no padding to four bytes.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  // Runs only after the framebuffer and pipeline exist, because both steps may issue GL calls.
  d3d8BackBufferInit(d);
  d3d8StatesReset(d);
  return D3D_OK;
}

// The lost flag is never cleared here. The framebuffer is rebound because Present leaves the
// default framebuffer bound for drawing.
bool d3d8Enter(d3d8Device* d) {
  if (d->lost) return false;
  if (!platGLMakeCurrent(d->context)) {
    d->lost = true;
    return false;
  }
  glBindFramebuffer(GL_FRAMEBUFFER, d->framebuffer);
  return true;
}

ULONG d3d8DeviceAddRef(IDirect3DDevice8* This) {
  if (!This) return 0;
  return ++d3d8DeviceOf(This)->refs;
}

ULONG d3d8DeviceRelease(IDirect3DDevice8* This) {
  if (!This) return 0;
  d3d8Device* d = d3d8DeviceOf(This);
  // The device is torn down only when the count reaches zero; any other caller just gets the new
  // count.
  ULONG left = --d->refs;
  if (left) return left;
  // Bound resources hold a reference each, so none is bound any more.
  if (d->context && platGLMakeCurrent(d->context)) d3d8DeleteGL(d);
  platGLDeleteContext(d->context);
  // Drops the device's hold on its parent object after the device's own resources are gone.
  d3d8ObjectLetGo(d->d3d);
  free(d);
  return 0;
}

// Designated initialisers leave every method not listed here null.
const IDirect3DDevice8Vtbl d3d8DeviceTable = {
    .AddRef = d3d8DeviceAddRef,
    .Release = d3d8DeviceRelease,
    .TestCooperativeLevel = d3d8TestCooperativeLevel,
    .CreateTexture = d3d8CreateTexture,
    .CreateVertexBuffer = d3d8CreateVertexBuffer,
    .CreateImageSurface = d3d8CreateImageSurface,
    .CopyRects = d3d8CopyRects,
    .GetBackBuffer = d3d8GetBackBuffer,
    .BeginScene = d3d8BeginScene,
    .EndScene = d3d8EndScene,
    .Clear = d3d8Clear,
    .Present = d3d8Present,
    .SetTransform = d3d8SetTransform,
    .GetTransform = d3d8GetTransform,
    .MultiplyTransform = d3d8MultiplyTransform,
    .SetViewport = d3d8SetViewport,
    .GetViewport = d3d8GetViewport,
    .SetMaterial = d3d8SetMaterial,
    .GetMaterial = d3d8GetMaterial,
    .SetLight = d3d8SetLight,
    .GetLight = d3d8GetLight,
    .LightEnable = d3d8LightEnable,
    .GetLightEnable = d3d8GetLightEnable,
    .SetRenderState = d3d8SetRenderState,
    .GetRenderState = d3d8GetRenderState,
    .SetTexture = d3d8SetTexture,
    .SetTextureStageState = d3d8SetTextureStageState,
    .GetTextureStageState = d3d8GetTextureStageState,
    .SetStreamSource = d3d8SetStreamSource,
    .SetVertexShader = d3d8SetVertexShader,
    .DrawPrimitive = d3d8DrawPrimitive,
};
