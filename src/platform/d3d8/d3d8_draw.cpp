// Drawing: the device's states handed to the pipeline, then one draw of the
// stream's vertices.
#include <math.h>
#include <string.h>

#include "platform/d3d8/d3d8_internal.h"

namespace {

// Half a pixel less 1/128: well above the drawing side's sub-pixel steps.
const float PIXEL_CENTRE_SHIFT = 0.5f - 1.0f / 128.0f;

// Splits an A8R8G8B8 word into RGBA floats in 0–1; 0x80FF0000 gives r 1, g 0, b 0, a 128/255 ≈
// 0.502.
void d3d8ColourOf(D3DCOLOR c, float out[4]) {
  out[0] = float((c >> 16) & 255) / 255.0f;
  out[1] = float((c >> 8) & 255) / 255.0f;
  out[2] = float(c & 255) / 255.0f;
  out[3] = float(c >> 24) / 255.0f;
}

// The index is the D3DCMP value; index 0 and anything from 9 up give GL_ALWAYS.
GLenum d3d8CompareOf(DWORD f) {
  static const GLenum map[] = {GL_ALWAYS, GL_NEVER, GL_LESS, GL_EQUAL, GL_LEQUAL, GL_GREATER, GL_NOTEQUAL, GL_GEQUAL,
                               GL_ALWAYS};
  return f < 9 ? map[f] : GL_ALWAYS;
}

// Unlisted values, ONE and INVSRCALPHA's neighbours among them, fall back to GL_ONE.
GLenum d3d8BlendOf(DWORD b) {
  switch (b) {
    case D3DBLEND_ZERO:
      return GL_ZERO;
    case D3DBLEND_SRCCOLOR:
      return GL_SRC_COLOR;
    case D3DBLEND_INVSRCCOLOR:
      return GL_ONE_MINUS_SRC_COLOR;
    case D3DBLEND_SRCALPHA:
      return GL_SRC_ALPHA;
    case D3DBLEND_INVSRCALPHA:
      return GL_ONE_MINUS_SRC_ALPHA;
    case D3DBLEND_DESTALPHA:
      return GL_DST_ALPHA;
    case D3DBLEND_INVDESTALPHA:
      return GL_ONE_MINUS_DST_ALPHA;
    case D3DBLEND_DESTCOLOR:
      return GL_DST_COLOR;
    case D3DBLEND_INVDESTCOLOR:
      return GL_ONE_MINUS_DST_COLOR;
    case D3DBLEND_SRCALPHASAT:
      return GL_SRC_ALPHA_SATURATE;
    default:
      return GL_ONE;
  }
}

GLenum d3d8BlendOpOf(DWORD op) {
  switch (op) {
    case D3DBLENDOP_SUBTRACT:
      return GL_FUNC_SUBTRACT;
    case D3DBLENDOP_REVSUBTRACT:
      return GL_FUNC_REVERSE_SUBTRACT;
    case D3DBLENDOP_MIN:
      return GL_MIN;
    case D3DBLENDOP_MAX:
      return GL_MAX;
    default:
      return GL_FUNC_ADD;
  }
}

// WRAP and every unlisted mode become GL_REPEAT.
GLint d3d8AddressOf(DWORD a) {
  switch (a) {
    case D3DTADDRESS_MIRROR:
      return GL_MIRRORED_REPEAT;
    case D3DTADDRESS_CLAMP:
      return GL_CLAMP_TO_EDGE;
    case D3DTADDRESS_BORDER:
      return GL_CLAMP_TO_BORDER;
    default:
      return GL_REPEAT;
  }
}

// MIPFILTER picks whether and how levels are chosen, MINFILTER the filtering within a level; any
// other mip filter, such as NONE, turns mipmapping off.
GLint d3d8MinFilterOf(DWORD min, DWORD mip) {
  const bool linear = min == D3DTEXF_LINEAR;
  if (mip == D3DTEXF_POINT) return linear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
  if (mip == D3DTEXF_LINEAR) return linear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
  return linear ? GL_LINEAR : GL_NEAREST;
}

// ---- Fixed states ----------------------------------------------------------------

void d3d8ApplyRaster(const d3d8Device* d) {
  const DWORD* rs = d->renderStates;
  const D3DVIEWPORT8& v = d->viewport;
  // GL's window y runs upward from the bottom: with a back buffer 480 high, a viewport at Y 100
  // and 200 high starts at 480 − 100 − 200 = 180.
  glViewport(GLint(v.X), GLint(d->parameters.BackBufferHeight - v.Y - v.Height), GLsizei(v.Width),
             GLsizei(v.Height));
  glDepthRange(v.MinZ, v.MaxZ);

  // A depth test is set up only if the back buffer has a depth buffer, whatever ZENABLE says.
  if (rs[D3DRS_ZENABLE] != D3DZB_FALSE && d->hasDepth) {
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(d3d8CompareOf(rs[D3DRS_ZFUNC]));
    glDepthMask(rs[D3DRS_ZWRITEENABLE] ? GL_TRUE : GL_FALSE);
  } else {
    glDisable(GL_DEPTH_TEST);
  }
  if (rs[D3DRS_ALPHABLENDENABLE]) {
    glEnable(GL_BLEND);
    glBlendFunc(d3d8BlendOf(rs[D3DRS_SRCBLEND]), d3d8BlendOf(rs[D3DRS_DESTBLEND]));
    glBlendEquation(d3d8BlendOpOf(rs[D3DRS_BLENDOP]));
  } else {
    glDisable(GL_BLEND);
  }
  // Windings are judged as seen on the screen, which is also how the drawing
  // side sees them: clockwise triangles are its back faces.
  if (rs[D3DRS_CULLMODE] == D3DCULL_CW || rs[D3DRS_CULLMODE] == D3DCULL_CCW) {
    glEnable(GL_CULL_FACE);
    glFrontFace(GL_CCW);
    glCullFace(rs[D3DRS_CULLMODE] == D3DCULL_CW ? GL_BACK : GL_FRONT);
  } else {
    glDisable(GL_CULL_FACE);
  }
  const DWORD fill = rs[D3DRS_FILLMODE];
  glPolygonMode(GL_FRONT_AND_BACK, fill == D3DFILL_POINT ? GL_POINT : fill == D3DFILL_WIREFRAME ? GL_LINE : GL_FILL);
  glShadeModel(rs[D3DRS_SHADEMODE] == D3DSHADE_FLAT ? GL_FLAT : GL_SMOOTH);
  // A back buffer without alpha keeps the opaque alpha its clears gave it.
  const DWORD mask = rs[D3DRS_COLORWRITEENABLE];
  // Bits 1, 2, 4 and 8 of COLORWRITEENABLE gate red, green, blue and alpha.
  const bool alpha = (mask & 8) && d->parameters.BackBufferFormat == D3DFMT_A8R8G8B8;
  glColorMask(mask & 1 ? GL_TRUE : GL_FALSE, mask & 2 ? GL_TRUE : GL_FALSE, mask & 4 ? GL_TRUE : GL_FALSE,
              alpha ? GL_TRUE : GL_FALSE);
  // Stencil and scissor are always switched off for draws; Clear turns scissor on only for its own
  // duration.
  glDisable(GL_STENCIL_TEST);
  glDisable(GL_SCISSOR_TEST);
}

// ---- The program's key ------------------------------------------------------------

// What shapes the program of this draw. Vertex colours stand in for the
// material only with COLORVERTEX on and only where the vertex has them.
void d3d8KeyOf(const d3d8Device* d, const d3d8Layout& layout, d3d8ProgramKey* k) {
  memset(k, 0, sizeof *k);
  const DWORD* rs = d->renderStates;
  k->lighting = rs[D3DRS_LIGHTING] ? 1 : 0;
  k->hasDiffuse = layout.diffuse >= 0;
  k->hasSpecular = layout.specular >= 0;
  if (k->lighting) {
    k->normalize = rs[D3DRS_NORMALIZENORMALS] ? 1 : 0;
    k->specular = rs[D3DRS_SPECULARENABLE] ? 1 : 0;
    k->localViewer = k->specular && rs[D3DRS_LOCALVIEWER] ? 1 : 0;
    k->hasNormal = layout.normal >= 0;
    const DWORD states[4] = {D3DRS_DIFFUSEMATERIALSOURCE, D3DRS_AMBIENTMATERIALSOURCE, D3DRS_SPECULARMATERIALSOURCE,
                             D3DRS_EMISSIVEMATERIALSOURCE};
    for (int i = 0; i < 4; i++) {
      // With COLORVERTEX off, every source is the material.
      const DWORD source = rs[D3DRS_COLORVERTEX] ? rs[states[i]] : D3DMCS_MATERIAL;
      // COLOR1 needs a diffuse element and COLOR2 a specular one; otherwise the source falls back
      // to the material.
      const bool present = (source == D3DMCS_COLOR1 && k->hasDiffuse) || (source == D3DMCS_COLOR2 && k->hasSpecular);
      k->source[i] = present ? uint8_t(source) : uint8_t(D3DMCS_MATERIAL);
    }
    // Enabled lights past D3D8_MAX_ACTIVE_LIGHTS are skipped, in slot order.
    for (const d3d8Light& slot : d->lights)
      if (slot.enabled && k->lightCount < D3D8_MAX_ACTIVE_LIGHTS)
        k->lightType[k->lightCount++] = uint8_t(slot.light.Type);
  }
  for (int s = 0; s < D3D8_DRAW_STAGES; s++) {
    const DWORD* ts = d->stageStates[s];
    d3d8StageKey& st = k->stage[s];
    st.colourOp = uint8_t(ts[D3DTSS_COLOROP]);
    // Stages from the first disabled one on stay zeroed from the memset.
    if (st.colourOp == D3DTOP_DISABLE) break;
    st.alphaOp = uint8_t(ts[D3DTSS_ALPHAOP]);
    st.colourArg1 = uint8_t(ts[D3DTSS_COLORARG1]);
    st.colourArg2 = uint8_t(ts[D3DTSS_COLORARG2]);
    st.alphaArg1 = uint8_t(ts[D3DTSS_ALPHAARG1]);
    st.alphaArg2 = uint8_t(ts[D3DTSS_ALPHAARG2]);
    st.hasTexture = d->textures[s] ? 1 : 0;
  }
  // An alpha test is keyed only for NEVER up to just below ALWAYS; otherwise alphaFunc stays 0
  // from the memset.
  if (rs[D3DRS_ALPHATESTENABLE] && rs[D3DRS_ALPHAFUNC] >= D3DCMP_NEVER && rs[D3DRS_ALPHAFUNC] < D3DCMP_ALWAYS)
    k->alphaFunc = uint8_t(rs[D3DRS_ALPHAFUNC]);
  k->addSpecular = rs[D3DRS_SPECULARENABLE] ? 1 : 0;
}

// ---- Transform and lighting ------------------------------------------------------

void d3d8ApplyVertexStage(const d3d8Device* d, const d3d8Program& p, const d3d8ProgramKey& key) {
  const DWORD* rs = d->renderStates;
  D3DMATRIX worldView;
  // World and view are joined once per draw, so the program needs only this product and the
  // projection.
  d3d8MatrixMultiply(&worldView, &d->world, &d->view);
  // Row-major data read as column-major is the transpose, so the program's
  // M * v is the row vector's v * M.
  glUniformMatrix4fv(p.worldView, 1, GL_FALSE, worldView.m);
  glUniformMatrix4fv(p.projection, 1, GL_FALSE, d->projection.m);
  // Pixel centres lie at whole coordinates here and at half ones on the
  // drawing side: the picture moves right and down by a little less than
  // half a pixel, so that an edge through a pixel centre still covers it on
  // its top and left sides only, as the fill rule here wants.
  const float shift = 2 * PIXEL_CENTRE_SHIFT;
  // In device coordinates one pixel is 2/Width wide, so this moves by 0.4921875 pixel; for Width
  // 640 that is 0.984375/640 ≈ 0.00154. The y term is negative because the screen's y runs down.
  glUniform2f(p.pixelFix, shift / float(d->viewport.Width), -shift / float(d->viewport.Height));
  // Unlit draws need only the transforms.
  if (!key.lighting) return;

  float normal[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0};
  d3d8NormalMatrix(&worldView, normal);
  glUniformMatrix3fv(p.normalMatrix, 1, GL_FALSE, normal);
  float ambient[4];
  d3d8ColourOf(rs[D3DRS_AMBIENT], ambient);
  glUniform4fv(p.globalAmbient, 1, ambient);
  const D3DMATERIAL8& m = d->material;
  // Each D3DCOLORVALUE is four consecutive floats r, g, b, a, so its address serves as a vec4.
  glUniform4fv(p.materialDiffuse, 1, &m.Diffuse.r);
  glUniform4fv(p.materialAmbient, 1, &m.Ambient.r);
  glUniform4fv(p.materialSpecular, 1, &m.Specular.r);
  glUniform4fv(p.materialEmissive, 1, &m.Emissive.r);
  glUniform1f(p.materialPower, m.Power);

  // The enabled lights in slot order, as the key counts them, in camera
  // space: positions through the view, directions through its rotation.
  float diffuse[D3D8_MAX_ACTIVE_LIGHTS][4], specular[D3D8_MAX_ACTIVE_LIGHTS][4];
  float lightAmbient[D3D8_MAX_ACTIVE_LIGHTS][4];
  float position[D3D8_MAX_ACTIVE_LIGHTS][3], direction[D3D8_MAX_ACTIVE_LIGHTS][3];
  float attenuation[D3D8_MAX_ACTIVE_LIGHTS][4], spot[D3D8_MAX_ACTIVE_LIGHTS][3];
  int count = 0;
  const float* v = d->view.m;
  for (const d3d8Light& slot : d->lights) {
    // Stops taking lights at key.lightCount, so these arrays line up with the lights the program
    // was built for.
    if (!slot.enabled || count == key.lightCount) continue;
    const D3DLIGHT8& l = slot.light;
    memcpy(diffuse[count], &l.Diffuse, 16);
    memcpy(specular[count], &l.Specular, 16);
    memcpy(lightAmbient[count], &l.Ambient, 16);
    const D3DVECTOR& q = l.Position;
    const D3DVECTOR& r = l.Direction;
    for (int c = 0; c < 3; c++) {
      // Row vector times the row-major view: positions also take the translation row v[12..14],
      // and directions skip it.
      position[count][c] = q.x * v[c] + q.y * v[4 + c] + q.z * v[8 + c] + v[12 + c];
      direction[count][c] = r.x * v[c] + r.y * v[4 + c] + r.z * v[8 + c];
    }
    attenuation[count][0] = l.Attenuation0;
    attenuation[count][1] = l.Attenuation1;
    attenuation[count][2] = l.Attenuation2;
    // Range travels as the fourth component of the attenuation vector.
    attenuation[count][3] = l.Range;
    // Cosines of half of Theta and Phi; Theta π/2 gives cos(π/4) ≈ 0.707.
    spot[count][0] = cosf(l.Theta / 2);
    spot[count][1] = cosf(l.Phi / 2);
    spot[count][2] = l.Falloff;
    count++;
  }
  // With no enabled lights, no light uniforms are sent.
  if (count) {
    glUniform4fv(p.lightDiffuse, count, diffuse[0]);
    glUniform4fv(p.lightSpecular, count, specular[0]);
    glUniform4fv(p.lightAmbient, count, lightAmbient[0]);
    glUniform3fv(p.lightPosition, count, position[0]);
    glUniform3fv(p.lightDirection, count, direction[0]);
    glUniform4fv(p.lightAttenuation, count, attenuation[0]);
    glUniform3fv(p.lightSpot, count, spot[0]);
  }
}

// ---- Texture stages --------------------------------------------------------------

void d3d8ApplySampler(d3d8Texture* t, const DWORD* ts) {
  d3d8TextureReady(t);
  glBindTexture(GL_TEXTURE_2D, t->name);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, d3d8AddressOf(ts[D3DTSS_ADDRESSU]));
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, d3d8AddressOf(ts[D3DTSS_ADDRESSV]));
  const GLint magnify = ts[D3DTSS_MAGFILTER] == D3DTEXF_LINEAR ? GL_LINEAR : GL_NEAREST;
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, magnify);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, d3d8MinFilterOf(ts[D3DTSS_MINFILTER], ts[D3DTSS_MIPFILTER]));
  // MAXMIPLEVEL becomes the base level, clamped to the last level: with 4 levels, a value of 7
  // gives 3.
  const DWORD top = ts[D3DTSS_MAXMIPLEVEL] < t->levels ? ts[D3DTSS_MAXMIPLEVEL] : t->levels - 1;
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, GLint(top));
  float border[4];
  d3d8ColourOf(ts[D3DTSS_BORDERCOLOR], border);
  glTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, border);
}

void d3d8ApplyPixelStage(const d3d8Device* d, const d3d8Program& p, const d3d8ProgramKey& key) {
  // Only stages before the first disabled one, and only those with a texture, bind a sampler; each
  // stage uses the unit of its own index.
  for (int s = 0; s < D3D8_DRAW_STAGES && key.stage[s].colourOp != D3DTOP_DISABLE; s++)
    if (key.stage[s].hasTexture) {
      glActiveTexture(GL_TEXTURE0 + s);
      d3d8ApplySampler(d->textures[s], d->stageStates[s]);
    }
  // After the stage bindings, the active unit is set back to 0.
  glActiveTexture(GL_TEXTURE0);
  const DWORD* rs = d->renderStates;
  float factor[4];
  d3d8ColourOf(rs[D3DRS_TEXTUREFACTOR], factor);
  glUniform4fv(p.textureFactor, 1, factor);
  // The reference keeps its 0–255 range and is not scaled to 0–1.
  glUniform1f(p.alphaRef, float(rs[D3DRS_ALPHAREF] & 0xFF));
}

// ---- Vertex arrays ----------------------------------------------------------------

void d3d8Attribute(GLuint slot, GLint size, GLenum type, bool normalised, int offset, GLsizei stride) {
  // A negative offset means the vertex has no such element: the array is switched off and the
  // attribute reads the constant (0, 0, 0, 1).
  if (offset < 0) {
    glDisableVertexAttribArray(slot);
    glVertexAttrib4f(slot, 0, 0, 0, 1);
    return;
  }
  glEnableVertexAttribArray(slot);
  glVertexAttribPointer(slot, size, type, normalised ? GL_TRUE : GL_FALSE, stride,
                        reinterpret_cast<const void*>(intptr_t(offset)));
}

void d3d8ApplyStream(const d3d8Device* d, const d3d8Layout& layout) {
  const GLsizei stride = GLsizei(d->stride);
  glBindBuffer(GL_ARRAY_BUFFER, d->stream->name);
  // Position always sits at offset 0 of each vertex.
  d3d8Attribute(ATTRIBUTE_POSITION, 3, GL_FLOAT, false, 0, stride);
  d3d8Attribute(ATTRIBUTE_NORMAL, 3, GL_FLOAT, false, layout.normal, stride);
  // D3DCOLOR words lie in memory as B, G, R, A.
  d3d8Attribute(ATTRIBUTE_DIFFUSE, GL_BGRA, GL_UNSIGNED_BYTE, true, layout.diffuse, stride);
  d3d8Attribute(ATTRIBUTE_SPECULAR, GL_BGRA, GL_UNSIGNED_BYTE, true, layout.specular, stride);
  for (int s = 0; s < D3D8_DRAW_STAGES; s++) {
    // Only the low 16 bits choose the coordinate set; a set the format lacks gets offset −1 and so
    // the constant.
    const DWORD set = d->stageStates[s][D3DTSS_TEXCOORDINDEX] & 0xFFFF;
    const int offset = set < DWORD(layout.texCount) ? layout.tex[set] : -1;
    d3d8Attribute(ATTRIBUTE_TEX0 + s, 2, GL_FLOAT, false, offset, stride);
  }
}

// Vertices a draw of `count` primitives reads; 0 for an unknown type.
uint64_t d3d8VertexCount(DWORD type, UINT count) {
  switch (type) {
    case D3DPT_POINTLIST:
      return count;
    case D3DPT_LINELIST:
      return uint64_t(count) * 2;
    case D3DPT_LINESTRIP:
      return uint64_t(count) + 1;
    case D3DPT_TRIANGLELIST:
      return uint64_t(count) * 3;
    case D3DPT_TRIANGLESTRIP:
    case D3DPT_TRIANGLEFAN:
      return uint64_t(count) + 2;
    default:
      return 0;
  }
}

GLenum d3d8ModeOf(DWORD type) {
  static const GLenum map[] = {GL_POINTS, GL_POINTS, GL_LINES, GL_LINE_STRIP, GL_TRIANGLES, GL_TRIANGLE_STRIP,
                               GL_TRIANGLE_FAN};
  // Indexed by the D3DPT value, which the caller has already limited to 1–6, so entry 0 is never
  // used.
  return map[type];
}

}  // namespace

// Refused: an unknown primitive type, no stream or vertex format, a stride
// shorter than the format's vertex, a locked buffer, or vertices past its end.
HRESULT d3d8DrawPrimitive(IDirect3DDevice8* This, DWORD type, UINT startVertex, UINT primitiveCount) {
  // Every check comes before d3d8Enter, so a bad call reports D3DERR_INVALIDCALL even on a lost
  // device.
  if (!This || type < D3DPT_POINTLIST || type > D3DPT_TRIANGLEFAN) return D3DERR_INVALIDCALL;
  d3d8Device* d = d3d8DeviceOf(This);
  d3d8Layout layout;
  if (!d->stream || !d3d8FvfLayout(d->fvf, &layout) || d->stride < layout.size || d->stream->locked)
    return D3DERR_INVALIDCALL;
  // Returns before the range check, where a list type's zero vertex count would make vertices − 1
  // wrap.
  if (primitiveCount == 0) return D3D_OK;
  const uint64_t vertices = d3d8VertexCount(type, primitiveCount);
  // The last vertex needs only the format's size, not a full stride: start 2, 3 vertices, stride
  // 32, size 28 gives (2 + 3 − 1) × 32 + 28 = 156 bytes.
  const uint64_t end = (uint64_t(startVertex) + vertices - 1) * d->stride + layout.size;
  // The 0x7FFFFFFF limit keeps the count a positive GLsizei for glDrawArrays.
  if (end > d->stream->length || vertices > 0x7FFFFFFF) return D3DERR_INVALIDCALL;
  if (!d3d8Enter(d)) return D3DERR_DEVICELOST;

  d3d8ProgramKey key;
  d3d8KeyOf(d, layout, &key);
  const d3d8Program* program = d3d8PipelineFor(d, key);
  if (!program) return D3DERR_DRIVERINTERNALERROR;
  // The program must be current before the stage functions set uniforms, which go to the program
  // in use.
  glUseProgram(program->program);
  d3d8ApplyRaster(d);
  d3d8ApplyVertexStage(d, *program, key);
  d3d8ApplyPixelStage(d, *program, key);
  d3d8ApplyStream(d, layout);
  glDrawArrays(d3d8ModeOf(type), GLint(startVertex), GLsizei(vertices));
  return D3D_OK;
}
