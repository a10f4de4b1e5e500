// The fixed-function pipeline as shader programs, one for each combination
// of the states that shape it (lighting and its lights, material sources,
// the texture stages' operations and arguments, the alpha test), written
// when a draw first needs it and kept in a small cache. Each program holds
// only the work its states ask for.
//
// Vertex stage: positions are row vectors through world * view, then the
// projection; clip z runs 0 .. w and pixel centres sit on whole coordinates,
// so the clip position is moved by uPixelFix and its z stretched to the
// drawing side's -w .. w. Lighting happens in camera space, per vertex:
//   colour   = emissive + ambient * (global ambient + sum of light ambients)
//              + diffuse * sum of (light diffuse * max(N.L, 0)), each light's
//              terms times its attenuation and spot factor; alpha = diffuse's
//   specular = specular * sum of (light specular * (N.H)^power)
// where the material's colours may come from the vertex colours instead
// (the material sources), a point or spot light lights nothing beyond its
// range, and N is not renormalised unless asked.
//
// Pixel stage: up to two texture stages, each combining colour and alpha
// apart from its two arguments (diffuse, current, texture, texture factor,
// specular, optionally complemented or alpha-replicated), results clamped to
// 0 .. 1; specular added when enabled; then the alpha test against a 0 .. 255
// reference.
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "platform/d3d8/d3d8_internal.h"

namespace {

// A program's source, written into a fixed buffer.
struct d3d8Source {
  char text[16384];
  size_t length;
  bool overflow;
};

__attribute__((format(printf, 2, 3))) void d3d8Emit(d3d8Source* s, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int n = vsnprintf(s->text + s->length, sizeof s->text - s->length, format, args);
  va_end(args);
  if (n < 0 || size_t(n) >= sizeof s->text - s->length)
    s->overflow = true;
  else
    s->length += size_t(n);
}

const char* const vertexDeclarations = R"(#version 120
attribute vec3 aPosition;
attribute vec3 aNormal;
attribute vec4 aDiffuse;
attribute vec4 aSpecular;
attribute vec2 aTex0;
attribute vec2 aTex1;
uniform mat4 uWorldView;
uniform mat4 uProjection;
uniform mat3 uNormalMatrix;
uniform vec2 uPixelFix;
uniform vec4 uGlobalAmbient;
uniform vec4 uMaterialDiffuse;
uniform vec4 uMaterialAmbient;
uniform vec4 uMaterialSpecular;
uniform vec4 uMaterialEmissive;
uniform float uMaterialPower;
uniform vec4 uLightDiffuse[8];
uniform vec4 uLightSpecular[8];
uniform vec4 uLightAmbient[8];
uniform vec3 uLightPosition[8];     // camera space
uniform vec3 uLightDirection[8];    // camera space
uniform vec4 uLightAttenuation[8];  // a0, a1, a2, range
uniform vec3 uLightSpot[8];         // cos(theta / 2), cos(phi / 2), falloff
varying vec2 vTex0;
varying vec2 vTex1;
void main() {
  vec4 eye = uWorldView * vec4(aPosition, 1.0);
  vec4 clip = uProjection * eye;
  gl_Position = vec4(clip.x + uPixelFix.x * clip.w, clip.y + uPixelFix.y * clip.w, 2.0 * clip.z - clip.w, clip.w);
  vTex0 = aTex0;
  vTex1 = aTex1;
)";

const char* d3d8SourceColour(uint8_t source, const char* material) {
  return source == D3DMCS_COLOR1 ? "aDiffuse" : source == D3DMCS_COLOR2 ? "aSpecular" : material;
}

void d3d8EmitLight(d3d8Source* s, const d3d8ProgramKey& k, int i) {
  const uint8_t type = k.lightType[i];
  if (type == D3DLIGHT_DIRECTIONAL) {
    d3d8Emit(s, "  {\n    vec3 l = -normalize(uLightDirection[%d]);\n    float s = 1.0;\n", i);
  } else {
    d3d8Emit(s,
             "  {\n    vec3 toLight = uLightPosition[%d] - p;\n    float d = length(toLight);\n"
             "    if (d <= uLightAttenuation[%d].w) {\n"
             "    vec3 l = d > 0.0 ? toLight / d : vec3(0.0, 0.0, 1.0);\n"
             "    float s = 1.0 / (uLightAttenuation[%d].x + uLightAttenuation[%d].y * d\n"
             "                     + uLightAttenuation[%d].z * d * d);\n",
             i, i, i, i, i);
    if (type == D3DLIGHT_SPOT)
      d3d8Emit(s,
               "    float rho = dot(-normalize(uLightDirection[%d]), l);\n"
               "    if (rho <= uLightSpot[%d].y) s = 0.0;\n"
               "    else if (rho <= uLightSpot[%d].x)\n"
               "      s *= pow((rho - uLightSpot[%d].y) / (uLightSpot[%d].x - uLightSpot[%d].y), uLightSpot[%d].z);\n",
               i, i, i, i, i, i, i);
  }
  d3d8Emit(s, "    ambient += uLightAmbient[%d].rgb * s;\n    float nl = dot(n, l);\n    if (nl > 0.0) {\n", i);
  d3d8Emit(s, "      diffuse += uLightDiffuse[%d].rgb * nl * s;\n", i);
  if (k.specular)
    d3d8Emit(s,
             "      vec3 h = normalize(l + %s);\n"
             "      specular += uLightSpecular[%d].rgb * pow(max(dot(n, h), 0.0), uMaterialPower) * s;\n",
             k.localViewer ? "normalize(-p)" : "vec3(0.0, 0.0, 1.0)", i);
  d3d8Emit(s, "    }\n  }\n");
  if (type != D3DLIGHT_DIRECTIONAL) d3d8Emit(s, "  }\n");
}

void d3d8EmitVertex(d3d8Source* s, const d3d8ProgramKey& k) {
  d3d8Emit(s, "%s", vertexDeclarations);
  if (!k.lighting) {
    d3d8Emit(s, "  gl_FrontColor = %s;\n  gl_FrontSecondaryColor = %s;\n", k.hasDiffuse ? "aDiffuse" : "vec4(1.0)",
             k.hasSpecular ? "aSpecular" : "vec4(0.0)");
  } else {
    d3d8Emit(s, "  vec4 cd = %s;\n  vec4 ca = %s;\n  vec4 cs = %s;\n  vec4 ce = %s;\n",
             d3d8SourceColour(k.source[0], "uMaterialDiffuse"), d3d8SourceColour(k.source[1], "uMaterialAmbient"),
             d3d8SourceColour(k.source[2], "uMaterialSpecular"), d3d8SourceColour(k.source[3], "uMaterialEmissive"));
    d3d8Emit(s, "  vec3 n = %s;\n", k.hasNormal ? "uNormalMatrix * aNormal" : "vec3(0.0)");
    if (k.normalize) d3d8Emit(s, "  if (dot(n, n) > 0.0) n = normalize(n);\n");
    d3d8Emit(s, "  vec3 p = eye.xyz;\n  vec3 ambient = vec3(0.0);\n  vec3 diffuse = vec3(0.0);\n"
                "  vec3 specular = vec3(0.0);\n");
    for (int i = 0; i < k.lightCount; i++) d3d8EmitLight(s, k, i);
    d3d8Emit(s,
             "  gl_FrontColor = clamp(vec4(ce.rgb + ca.rgb * (uGlobalAmbient.rgb + ambient) + cd.rgb * diffuse, "
             "cd.a), 0.0, 1.0);\n"
             "  gl_FrontSecondaryColor = clamp(vec4(cs.rgb * specular, 0.0), 0.0, 1.0);\n");
  }
  d3d8Emit(s, "  gl_BackColor = gl_FrontColor;\n  gl_BackSecondaryColor = gl_FrontSecondaryColor;\n}\n");
}

// An argument as an expression: its source, alpha-replicated, complemented.
void d3d8Argument(char* out, size_t cap, uint8_t arg, int stage) {
  static const char* const sources[] = {"gl_Color", "current", "t%d", "uTextureFactor", "gl_SecondaryColor"};
  char base[32];
  const uint8_t select = arg & D3DTA_SELECTMASK;
  snprintf(base, sizeof base, sources[select <= D3DTA_SPECULAR ? select : 0], stage);
  char replicated[48];
  if (arg & D3DTA_ALPHAREPLICATE)
    snprintf(replicated, sizeof replicated, "vec4(%s.a)", base);
  else
    snprintf(replicated, sizeof replicated, "%s", base);
  if (arg & D3DTA_COMPLEMENT)
    snprintf(out, cap, "(vec4(1.0) - %s)", replicated);
  else
    snprintf(out, cap, "%s", replicated);
}

// An operation on two argument expressions.
void d3d8Operation(char* out, size_t cap, uint8_t op, const char* a1, const char* a2, int stage) {
  switch (op) {
    case D3DTOP_SELECTARG2:
      snprintf(out, cap, "%s", a2);
      break;
    case D3DTOP_MODULATE:
      snprintf(out, cap, "(%s * %s)", a1, a2);
      break;
    case D3DTOP_MODULATE2X:
      snprintf(out, cap, "(2.0 * %s * %s)", a1, a2);
      break;
    case D3DTOP_MODULATE4X:
      snprintf(out, cap, "(4.0 * %s * %s)", a1, a2);
      break;
    case D3DTOP_ADD:
      snprintf(out, cap, "(%s + %s)", a1, a2);
      break;
    case D3DTOP_ADDSIGNED:
      snprintf(out, cap, "(%s + %s - 0.5)", a1, a2);
      break;
    case D3DTOP_ADDSIGNED2X:
      snprintf(out, cap, "(2.0 * (%s + %s - 0.5))", a1, a2);
      break;
    case D3DTOP_SUBTRACT:
      snprintf(out, cap, "(%s - %s)", a1, a2);
      break;
    case D3DTOP_ADDSMOOTH:
      snprintf(out, cap, "(%s + %s - %s * %s)", a1, a2, a1, a2);
      break;
    case D3DTOP_BLENDDIFFUSEALPHA:
      snprintf(out, cap, "mix(%s, %s, gl_Color.a)", a2, a1);
      break;
    case D3DTOP_BLENDTEXTUREALPHA:
      snprintf(out, cap, "mix(%s, %s, t%d.a)", a2, a1, stage);
      break;
    case D3DTOP_BLENDFACTORALPHA:
      snprintf(out, cap, "mix(%s, %s, uTextureFactor.a)", a2, a1);
      break;
    case D3DTOP_BLENDTEXTUREALPHAPM:
      snprintf(out, cap, "(%s + %s * (1.0 - t%d.a))", a1, a2, stage);
      break;
    case D3DTOP_BLENDCURRENTALPHA:
      snprintf(out, cap, "mix(%s, %s, current.a)", a2, a1);
      break;
    default:  // D3DTOP_SELECTARG1
      snprintf(out, cap, "%s", a1);
      break;
  }
}

void d3d8EmitStage(d3d8Source* s, const d3d8ProgramKey& k, int i) {
  const d3d8StageKey& st = k.stage[i];
  if (st.hasTexture)
    d3d8Emit(s, "  vec4 t%d = texture2D(uTexture%d, vTex%d);\n", i, i, i);
  else
    d3d8Emit(s, "  vec4 t%d = vec4(1.0);\n", i);
  char a1[96], a2[96], colour[256], alpha[256];
  d3d8Argument(a1, sizeof a1, st.colourArg1, i);
  d3d8Argument(a2, sizeof a2, st.colourArg2, i);
  d3d8Operation(colour, sizeof colour, st.colourOp, a1, a2, i);
  if (st.alphaOp == D3DTOP_DISABLE) {
    snprintf(alpha, sizeof alpha, "current");
  } else {
    d3d8Argument(a1, sizeof a1, st.alphaArg1, i);
    d3d8Argument(a2, sizeof a2, st.alphaArg2, i);
    d3d8Operation(alpha, sizeof alpha, st.alphaOp, a1, a2, i);
  }
  d3d8Emit(s, "  current = clamp(vec4((%s).rgb, (%s).a), 0.0, 1.0);\n", colour, alpha);
}

void d3d8EmitPixel(d3d8Source* s, const d3d8ProgramKey& k) {
  d3d8Emit(s,
           "#version 120\nuniform sampler2D uTexture0;\nuniform sampler2D uTexture1;\nuniform vec4 uTextureFactor;\n"
           "uniform float uAlphaRef;\nvarying vec2 vTex0;\nvarying vec2 vTex1;\n"
           "void main() {\n  vec4 current = gl_Color;\n");
  for (int i = 0; i < D3D8_DRAW_STAGES && k.stage[i].colourOp != D3DTOP_DISABLE; i++) d3d8EmitStage(s, k, i);
  if (k.addSpecular) d3d8Emit(s, "  current.rgb = clamp(current.rgb + gl_SecondaryColor.rgb, 0.0, 1.0);\n");
  static const char* const compare[] = {"", "false", "a < uAlphaRef", "a == uAlphaRef", "a <= uAlphaRef",
                                        "a > uAlphaRef", "a != uAlphaRef", "a >= uAlphaRef"};
  if (k.alphaFunc >= D3DCMP_NEVER && k.alphaFunc < D3DCMP_ALWAYS)
    d3d8Emit(s, "  float a = floor(current.a * 255.0 + 0.5);\n  if (!(%s)) discard;\n", compare[k.alphaFunc]);
  d3d8Emit(s, "  gl_FragColor = current;\n}\n");
}

GLuint d3d8Compile(GLenum kind, const char* source) {
  GLuint shader = glCreateShader(kind);
  glShaderSource(shader, 1, &source, nullptr);
  glCompileShader(shader);
  GLint ok = 0;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char log[1024] = "";
    glGetShaderInfoLog(shader, sizeof log, nullptr, log);
    fprintf(stderr, "d3d8: a pipeline %s stage does not compile: %s\n", kind == GL_VERTEX_SHADER ? "vertex" : "pixel",
            log);
    glDeleteShader(shader);
    return 0;
  }
  return shader;
}

void d3d8Locate(d3d8Program* p) {
  const GLuint program = p->program;
  auto at = [program](const char* name) { return glGetUniformLocation(program, name); };
  p->worldView = at("uWorldView");
  p->projection = at("uProjection");
  p->normalMatrix = at("uNormalMatrix");
  p->pixelFix = at("uPixelFix");
  p->globalAmbient = at("uGlobalAmbient");
  p->materialDiffuse = at("uMaterialDiffuse");
  p->materialAmbient = at("uMaterialAmbient");
  p->materialSpecular = at("uMaterialSpecular");
  p->materialEmissive = at("uMaterialEmissive");
  p->materialPower = at("uMaterialPower");
  p->lightDiffuse = at("uLightDiffuse");
  p->lightSpecular = at("uLightSpecular");
  p->lightAmbient = at("uLightAmbient");
  p->lightPosition = at("uLightPosition");
  p->lightDirection = at("uLightDirection");
  p->lightAttenuation = at("uLightAttenuation");
  p->lightSpot = at("uLightSpot");
  p->textureFactor = at("uTextureFactor");
  p->alphaRef = at("uAlphaRef");
  glUseProgram(program);
  glUniform1i(at("uTexture0"), 0);
  glUniform1i(at("uTexture1"), 1);
}

}  // namespace

bool d3d8PipelineBuild(d3d8Program* p, const d3d8ProgramKey& key) {
  static d3d8Source source;  // main thread only
  source.length = 0;
  source.overflow = false;
  d3d8EmitVertex(&source, key);
  GLuint vs = source.overflow ? 0 : d3d8Compile(GL_VERTEX_SHADER, source.text);
  source.length = 0;
  d3d8EmitPixel(&source, key);
  GLuint fs = vs && !source.overflow ? d3d8Compile(GL_FRAGMENT_SHADER, source.text) : 0;
  if (!vs || !fs) {
    if (vs) glDeleteShader(vs);
    return false;
  }
  GLuint program = glCreateProgram();
  glAttachShader(program, vs);
  glAttachShader(program, fs);
  glBindAttribLocation(program, ATTRIBUTE_POSITION, "aPosition");
  glBindAttribLocation(program, ATTRIBUTE_NORMAL, "aNormal");
  glBindAttribLocation(program, ATTRIBUTE_DIFFUSE, "aDiffuse");
  glBindAttribLocation(program, ATTRIBUTE_SPECULAR, "aSpecular");
  glBindAttribLocation(program, ATTRIBUTE_TEX0, "aTex0");
  glBindAttribLocation(program, ATTRIBUTE_TEX1, "aTex1");
  glLinkProgram(program);
  glDeleteShader(vs);
  glDeleteShader(fs);
  GLint ok = 0;
  glGetProgramiv(program, GL_LINK_STATUS, &ok);
  if (!ok) {
    char log[1024] = "";
    glGetProgramInfoLog(program, sizeof log, nullptr, log);
    fprintf(stderr, "d3d8: a pipeline program does not link: %s\n", log);
    glDeleteProgram(program);
    return false;
  }
  memset(p, 0, sizeof *p);
  p->program = program;
  d3d8Locate(p);
  return true;
}

void d3d8PipelineDelete(d3d8Program* p) {
  if (p->program) glDeleteProgram(p->program);
  p->program = 0;
}

// The program of these states from the cache, written and compiled on a
// miss; the least recently used one makes room. Null when it cannot be had.
d3d8Program* d3d8PipelineFor(d3d8Device* d, const d3d8ProgramKey& key) {
  d->pipelineClock++;
  d3d8PipelineEntry* oldest = &d->pipelines[0];
  for (d3d8PipelineEntry& e : d->pipelines) {
    if (e.program.program && memcmp(&e.key, &key, sizeof key) == 0) {
      e.lastUse = d->pipelineClock;
      return &e.program;
    }
    if (!e.program.program || e.lastUse < oldest->lastUse) oldest = &e;
  }
  d3d8PipelineDelete(&oldest->program);
  if (!d3d8PipelineBuild(&oldest->program, key)) return nullptr;
  oldest->key = key;
  oldest->lastUse = d->pipelineClock;
  return &oldest->program;
}

void d3d8PipelinesDelete(d3d8Device* d) {
  for (d3d8PipelineEntry& e : d->pipelines) d3d8PipelineDelete(&e.program);
}
