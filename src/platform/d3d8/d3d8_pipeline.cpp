// The fixed-function pipeline as one shader program.
//
// Vertex stage: positions are row vectors through world * view, then the
// projection; clip z runs 0 .. w and pixel centres sit on whole coordinates,
// so the clip position is moved half a pixel and its z stretched to the
// drawing side's -w .. w. Lighting happens in camera space, per vertex:
//   colour   = emissive + ambient * (global ambient + sum of light ambients)
//              + diffuse * sum of (light diffuse * max(N.L, 0)), each light's
//              terms times its attenuation and spot factor; alpha = diffuse's
//   specular = specular * sum of (light specular * (N.H)^power)
// where the material's colours may come from the vertex colours instead
// (the material sources), a point or spot light lights nothing beyond its
// range, and N is not renormalised unless asked.
//
// Pixel stage: two texture stages, each combining colour and alpha apart
// from its two arguments (diffuse, current, texture, texture factor,
// specular, optionally complemented or alpha-replicated), results clamped to
// 0 .. 1; specular added when enabled; then the alpha test against a 0 .. 255
// reference.
#include <stdio.h>

#include "platform/d3d8/d3d8_internal.h"

namespace {

const char* const vertexSource = R"(#version 120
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
uniform bool uLighting;
uniform bool uNormalize;
uniform bool uLocalViewer;
uniform bool uSpecularEnable;
uniform bool uHasDiffuse;
uniform bool uHasSpecular;
uniform bool uHasNormal;
uniform vec4 uGlobalAmbient;
uniform vec4 uMaterialDiffuse;
uniform vec4 uMaterialAmbient;
uniform vec4 uMaterialSpecular;
uniform vec4 uMaterialEmissive;
uniform float uMaterialPower;
uniform ivec4 uSource;  // diffuse, ambient, specular, emissive: 0 material, 1 vertex diffuse, 2 vertex specular
uniform int uLightCount;
uniform int uLightType[8];
uniform vec4 uLightDiffuse[8];
uniform vec4 uLightSpecular[8];
uniform vec4 uLightAmbient[8];
uniform vec3 uLightPosition[8];   // camera space
uniform vec3 uLightDirection[8];  // camera space
uniform vec4 uLightAttenuation[8];  // a0, a1, a2, range
uniform vec3 uLightSpot[8];  // cos(theta / 2), cos(phi / 2), falloff

varying vec2 vTex0;
varying vec2 vTex1;

vec4 materialColour(int source, vec4 material) {
  if (source == 1 && uHasDiffuse) return aDiffuse;
  if (source == 2 && uHasSpecular) return aSpecular;
  return material;
}

void main() {
  vec4 eye = uWorldView * vec4(aPosition, 1.0);
  vec4 clip = uProjection * eye;
  gl_Position = vec4(clip.x + uPixelFix.x * clip.w, clip.y + uPixelFix.y * clip.w, 2.0 * clip.z - clip.w, clip.w);
  vTex0 = aTex0;
  vTex1 = aTex1;
  if (!uLighting) {
    gl_FrontColor = uHasDiffuse ? aDiffuse : vec4(1.0);
    gl_FrontSecondaryColor = uHasSpecular ? aSpecular : vec4(0.0);
    gl_BackColor = gl_FrontColor;
    gl_BackSecondaryColor = gl_FrontSecondaryColor;
    return;
  }
  vec4 cd = materialColour(uSource.x, uMaterialDiffuse);
  vec4 ca = materialColour(uSource.y, uMaterialAmbient);
  vec4 cs = materialColour(uSource.z, uMaterialSpecular);
  vec4 ce = materialColour(uSource.w, uMaterialEmissive);
  vec3 n = uHasNormal ? uNormalMatrix * aNormal : vec3(0.0);
  if (uNormalize && dot(n, n) > 0.0) n = normalize(n);
  vec3 p = eye.xyz;
  vec3 ambient = vec3(0.0);
  vec3 diffuse = vec3(0.0);
  vec3 specular = vec3(0.0);
  for (int i = 0; i < 8; i++) {
    if (i >= uLightCount) break;
    vec3 l;
    float attenuation = 1.0;
    float spot = 1.0;
    if (uLightType[i] == 3) {
      l = -normalize(uLightDirection[i]);
    } else {
      vec3 toLight = uLightPosition[i] - p;
      float d = length(toLight);
      if (d > uLightAttenuation[i].w) continue;
      l = d > 0.0 ? toLight / d : vec3(0.0, 0.0, 1.0);
      attenuation = 1.0 / (uLightAttenuation[i].x + uLightAttenuation[i].y * d + uLightAttenuation[i].z * d * d);
      if (uLightType[i] == 2) {
        float rho = dot(-normalize(uLightDirection[i]), l);
        if (rho <= uLightSpot[i].y)
          spot = 0.0;
        else if (rho <= uLightSpot[i].x)
          spot = pow((rho - uLightSpot[i].y) / (uLightSpot[i].x - uLightSpot[i].y), uLightSpot[i].z);
      }
    }
    float scale = attenuation * spot;
    ambient += uLightAmbient[i].rgb * scale;
    float nl = dot(n, l);
    if (nl > 0.0) {
      diffuse += uLightDiffuse[i].rgb * nl * scale;
      if (uSpecularEnable) {
        vec3 h = normalize(l + (uLocalViewer ? normalize(-p) : vec3(0.0, 0.0, 1.0)));
        float nh = max(dot(n, h), 0.0);
        specular += uLightSpecular[i].rgb * pow(nh, uMaterialPower) * scale;
      }
    }
  }
  vec3 colour = ce.rgb + ca.rgb * (uGlobalAmbient.rgb + ambient) + cd.rgb * diffuse;
  gl_FrontColor = clamp(vec4(colour, cd.a), 0.0, 1.0);
  gl_FrontSecondaryColor = clamp(vec4(cs.rgb * specular, 0.0), 0.0, 1.0);
  gl_BackColor = gl_FrontColor;
  gl_BackSecondaryColor = gl_FrontSecondaryColor;
}
)";

const char* const fragmentSource = R"(#version 120
uniform sampler2D uTexture0;
uniform sampler2D uTexture1;
uniform bool uHasTexture[2];
uniform int uColourOp[2];
uniform int uAlphaOp[2];
uniform ivec3 uColourArg1[2];  // selector, complement, alpha replicate
uniform ivec3 uColourArg2[2];
uniform ivec3 uAlphaArg1[2];
uniform ivec3 uAlphaArg2[2];
uniform vec4 uTextureFactor;
uniform bool uAddSpecular;
uniform bool uAlphaTest;
uniform int uAlphaFunc;
uniform float uAlphaRef;

varying vec2 vTex0;
varying vec2 vTex1;

vec4 argument(ivec3 a, vec4 current, vec4 tex) {
  vec4 v;
  if (a.x == 0) v = gl_Color;
  else if (a.x == 1) v = current;
  else if (a.x == 2) v = tex;
  else if (a.x == 3) v = uTextureFactor;
  else v = gl_SecondaryColor;
  if (a.z != 0) v = vec4(v.a);
  if (a.y != 0) v = vec4(1.0) - v;
  return v;
}

vec4 combine(int op, vec4 a1, vec4 a2, vec4 tex, vec4 current) {
  if (op == 2) return a1;
  if (op == 3) return a2;
  if (op == 4) return a1 * a2;
  if (op == 5) return 2.0 * a1 * a2;
  if (op == 6) return 4.0 * a1 * a2;
  if (op == 7) return a1 + a2;
  if (op == 8) return a1 + a2 - 0.5;
  if (op == 9) return 2.0 * (a1 + a2 - 0.5);
  if (op == 10) return a1 - a2;
  if (op == 11) return a1 + a2 - a1 * a2;
  if (op == 12) return mix(a2, a1, gl_Color.a);
  if (op == 13) return mix(a2, a1, tex.a);
  if (op == 14) return mix(a2, a1, uTextureFactor.a);
  if (op == 15) return a1 + a2 * (1.0 - tex.a);
  if (op == 16) return mix(a2, a1, current.a);
  return a1;
}

// One stage; false when its colour operation is off, which ends the chain.
bool stage(int s, vec4 tex, inout vec4 current) {
  if (uColourOp[s] == 1) return false;
  vec3 c = combine(uColourOp[s], argument(uColourArg1[s], current, tex), argument(uColourArg2[s], current, tex),
                   tex, current).rgb;
  float a = current.a;
  if (uAlphaOp[s] != 1)
    a = combine(uAlphaOp[s], argument(uAlphaArg1[s], current, tex), argument(uAlphaArg2[s], current, tex), tex,
                current).a;
  current = clamp(vec4(c, a), 0.0, 1.0);
  return true;
}

bool passes(float a) {
  if (uAlphaFunc == 1) return false;
  if (uAlphaFunc == 2) return a < uAlphaRef;
  if (uAlphaFunc == 3) return a == uAlphaRef;
  if (uAlphaFunc == 4) return a <= uAlphaRef;
  if (uAlphaFunc == 5) return a > uAlphaRef;
  if (uAlphaFunc == 6) return a != uAlphaRef;
  if (uAlphaFunc == 7) return a >= uAlphaRef;
  return true;
}

void main() {
  vec4 current = gl_Color;
  if (stage(0, uHasTexture[0] ? texture2D(uTexture0, vTex0) : vec4(1.0), current))
    stage(1, uHasTexture[1] ? texture2D(uTexture1, vTex1) : vec4(1.0), current);
  if (uAddSpecular) current.rgb = clamp(current.rgb + gl_SecondaryColor.rgb, 0.0, 1.0);
  if (uAlphaTest && !passes(floor(current.a * 255.0 + 0.5))) discard;
  gl_FragColor = current;
}
)";

GLuint d3d8Compile(GLenum kind, const char* source) {
  GLuint shader = glCreateShader(kind);
  glShaderSource(shader, 1, &source, nullptr);
  glCompileShader(shader);
  GLint ok = 0;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char log[1024] = "";
    glGetShaderInfoLog(shader, sizeof log, nullptr, log);
    fprintf(stderr, "d3d8: the pipeline's %s stage does not compile: %s\n",
            kind == GL_VERTEX_SHADER ? "vertex" : "pixel", log);
    glDeleteShader(shader);
    return 0;
  }
  return shader;
}

}  // namespace

bool d3d8PipelineBuild(d3d8Program* p) {
  GLuint vs = d3d8Compile(GL_VERTEX_SHADER, vertexSource);
  GLuint fs = vs ? d3d8Compile(GL_FRAGMENT_SHADER, fragmentSource) : 0;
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
    fprintf(stderr, "d3d8: the pipeline does not link: %s\n", log);
    glDeleteProgram(program);
    return false;
  }
  p->program = program;
  auto at = [program](const char* name) { return glGetUniformLocation(program, name); };
  p->worldView = at("uWorldView");
  p->projection = at("uProjection");
  p->normalMatrix = at("uNormalMatrix");
  p->pixelFix = at("uPixelFix");
  p->lighting = at("uLighting");
  p->normalize = at("uNormalize");
  p->localViewer = at("uLocalViewer");
  p->specularEnable = at("uSpecularEnable");
  p->hasDiffuse = at("uHasDiffuse");
  p->hasSpecular = at("uHasSpecular");
  p->hasNormal = at("uHasNormal");
  p->globalAmbient = at("uGlobalAmbient");
  p->materialDiffuse = at("uMaterialDiffuse");
  p->materialAmbient = at("uMaterialAmbient");
  p->materialSpecular = at("uMaterialSpecular");
  p->materialEmissive = at("uMaterialEmissive");
  p->materialPower = at("uMaterialPower");
  p->source = at("uSource");
  p->lightCount = at("uLightCount");
  p->lightType = at("uLightType");
  p->lightDiffuse = at("uLightDiffuse");
  p->lightSpecular = at("uLightSpecular");
  p->lightAmbient = at("uLightAmbient");
  p->lightPosition = at("uLightPosition");
  p->lightDirection = at("uLightDirection");
  p->lightAttenuation = at("uLightAttenuation");
  p->lightSpot = at("uLightSpot");
  p->texture0 = at("uTexture0");
  p->texture1 = at("uTexture1");
  p->hasTexture = at("uHasTexture");
  p->colourOp = at("uColourOp");
  p->alphaOp = at("uAlphaOp");
  p->colourArg1 = at("uColourArg1");
  p->colourArg2 = at("uColourArg2");
  p->alphaArg1 = at("uAlphaArg1");
  p->alphaArg2 = at("uAlphaArg2");
  p->textureFactor = at("uTextureFactor");
  p->addSpecular = at("uAddSpecular");
  p->alphaTest = at("uAlphaTest");
  p->alphaFunc = at("uAlphaFunc");
  p->alphaRef = at("uAlphaRef");
  glUseProgram(program);
  glUniform1i(p->texture0, 0);
  glUniform1i(p->texture1, 1);
  return true;
}

void d3d8PipelineDelete(d3d8Program* p) {
  if (p->program) glDeleteProgram(p->program);
  p->program = 0;
}
