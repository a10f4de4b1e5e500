// Opens the display with the Direct3D back end and draws one frame; the
// tests run copies of it from folders with a missing or a broken d3d8.so.
// Error boxes go to stderr.
#include <stdio.h>

#include "render_fixture.h"

int main() {
  platSetMessageToStderr(true);
  const renderer_Interface* r = rt::openDisplay(RENDERER_D3D8);
  if (!r) return 1;
  r->clearColorBuffer();
  r->clearDepthBuffer();
  r->present();
  printf("bound: %s\n", r->getName());
  return 0;
}
