// State shared by the two halves of the OpenGL back end.
#pragma once
#include <GL/gl.h>
#include <GL/glu.h>

#include "render/render.h"
#include "scene3d/q9x.h"

struct platWindow;
struct platGLContext;

struct oglStatet {
  platWindow* window;
  platGLContext* context;
  int virtualWidth, virtualHeight;    // initSystem: the virtual screen
  int viewportWidth, viewportHeight;  // the last resize: the client size
  struct {
    int x, y, width, height;
  } box;                  // where the virtual screen lies in the client area
  float savedView[16];    // the modelview right after setCamera
  uint32_t stampKey;      // mixed into the mesh check values kept in renderData
  imaget resizeCopy;      // the record of a picture being resampled for upload
  uint8_t* resizeBuffer;  // its pixels: a block of the system region
};

extern oglStatet ogl;

// Truncates toward zero into an int; NaN gives 0, out-of-range values clamp.
int oglTruncate(double v);

void oglDrawObject(nodet* node, scenet* scene);
void oglPrepareObject(nodet* node);
void oglSetCamera(camerat* camera);
void oglGetModelview(float* matrix);
void oglSetLight(lightt* light, int n);
