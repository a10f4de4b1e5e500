// The built-in tunnel effect: 150 square slices stacked along the view axis,
// each sampling a slowly scrolling depth of a volume texture, blended
// additively at low opacity and swayed from side to side. It draws straight
// with OpenGL 1.1 and GLU in the OpenGL renderer's context, over whatever
// the frame holds, and reads only interfaces.time.
#include <GL/gl.h>
#include <GL/glu.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "demo/demo.h"
#include "demo/tunnel_volume.h"

namespace {

enum { SLICES = 150, RING = 64 };

struct demoTunnelStatet {
  int32_t volume = -1;  // the volume texture's name; -1: there is none
  GLuint ring[RING];    // 2D textures used instead, one per depth step
  bool made;
  bool forceRing;
};
constinit demoTunnelStatet tunnel{};

// Volume textures came with OpenGL 1.2 (and before that as an extension).
bool demoTunnelHasVolumes(void) {
  const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  int major = 0, minor = 0;
  if (version && sscanf(version, "%d.%d", &major, &minor) == 2 && (major > 1 || (major == 1 && minor >= 2)))
    return true;
  const char* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
  return extensions && strstr(extensions, "GL_EXT_texture3D");
}

void demoTunnelFilter(GLenum target) {
  glTexParameteri(target, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(target, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(target, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(target, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

// Makes the volume texture, or where there are no volume textures the ring
// of its depth slices. The depth coordinate grows without bound, so the
// volume repeats along it.
void demoTunnelMake(void) {
  tunnel.made = true;
  const size_t sliceBytes = size_t(TUNNEL_SIDE) * TUNNEL_SIDE * 4;
  uint8_t* texels = static_cast<uint8_t*>(malloc(sliceBytes * TUNNEL_DEPTH));
  if (!texels) return;
  for (int z = 0; z < TUNNEL_DEPTH; z++) demoTunnelVolumeSlice(TUNNEL_SIDE, TUNNEL_DEPTH, z, texels + sliceBytes * z);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  if (!tunnel.forceRing && demoTunnelHasVolumes()) {
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_3D, name);
    demoTunnelFilter(GL_TEXTURE_3D);
    glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_WRAP_R, GL_REPEAT);
    glTexImage3D(GL_TEXTURE_3D, 0, GL_RGBA8, TUNNEL_SIDE, TUNNEL_SIDE, TUNNEL_DEPTH, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 texels);
    if (glGetError() == GL_NO_ERROR) {
      tunnel.volume = int32_t(name);
      free(texels);
      return;
    }
    glDeleteTextures(1, &name);
  }
  tunnel.volume = -1;
  glGenTextures(RING, tunnel.ring);
  for (int k = 0; k < RING; k++) {
    glBindTexture(GL_TEXTURE_2D, tunnel.ring[k]);
    demoTunnelFilter(GL_TEXTURE_2D);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, TUNNEL_SIDE, TUNNEL_SIDE, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 texels + sliceBytes * (size_t(k) * TUNNEL_DEPTH / RING));
  }
  free(texels);
}

}  // namespace

void demoTunnelForceRing(int on) {
  tunnel.forceRing = on != 0;
  if (!tunnel.made) return;
  if (tunnel.volume != -1) {
    GLuint name = GLuint(tunnel.volume);
    glDeleteTextures(1, &name);
  } else {
    glDeleteTextures(RING, tunnel.ring);
  }
  tunnel.volume = -1;
  tunnel.made = false;
}

void demoTunnelSlice(int i, float c, float coords[4][3]) {
  // Three corners sample depth c + i/150; the fourth c + i/200, so each
  // slice's depth tilts across it, more the further forward it lies.
  const float d = float(double(c) + i * 0.006666666666666667);
  const float e = float(double(c) + i * 0.005);
  const float corners[4][3] = {{1, 1, d}, {1, 0, d}, {0, 0, d}, {0, 1, e}};
  for (int k = 0; k < 4; k++)
    for (int j = 0; j < 3; j++) coords[k][j] = corners[k][j];
}

int demoTunnelRingEntry(int i, float c) {
  // The ring turns by one texture for every 1/180 of c.
  const double turn = double(c) * -180.0;
  const int k = fabs(turn) < 2147483647.0 ? int(turn) : 0;
  return (i - k) & (RING - 1);
}

void drawTunnel(void) {
  const float t = interfaces.time;
  if (!tunnel.made) demoTunnelMake();

  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  gluPerspective(80.0, 1.333, double(0.1f), 1000.0);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();

  const GLenum target = tunnel.volume != -1 ? GL_TEXTURE_3D : GL_TEXTURE_2D;
  glEnable(target);
  if (tunnel.volume != -1) glBindTexture(GL_TEXTURE_3D, GLuint(tunnel.volume));
  glTranslatef(0, 0, -0.7f);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE);
  glDisable(GL_CULL_FACE);
  glDisable(GL_DEPTH_TEST);
  glEnable(GL_ALPHA_TEST);
  glAlphaFunc(GL_NOTEQUAL, 0);
  glColor4f(1, 1, 1, 0.2f);
  glRotatef(float(sin(double(t)) * 10.0), 0, 1, 0.3f);
  glTranslatef(0, 0, -1);

  const float c = t * 0.25f;
  for (int i = 0; i < SLICES; i++) {
    glTranslatef(0, 0, 0.007142857f);
    if (tunnel.volume == -1) glBindTexture(GL_TEXTURE_2D, tunnel.ring[demoTunnelRingEntry(i, c)]);
    float st[4][3];
    demoTunnelSlice(i, c, st);
    glBegin(GL_QUADS);
    glTexCoord3fv(st[0]);
    glVertex3i(1, 1, 0);
    glTexCoord3fv(st[1]);
    glVertex3i(1, -1, 0);
    glTexCoord3fv(st[2]);
    glVertex3i(-1, -1, 0);
    glTexCoord3fv(st[3]);
    glVertex3i(-1, 1, 0);
    glEnd();
  }
  glDisable(target);
}
