// Draws the tunnel effect at a few times and saves each frame as a PNG, to
// look at: tunnel_shot OUT_PREFIX [ring]  ->  OUT_PREFIX_t<time>.png
#include <stdio.h>
#include <string.h>

#include <vector>

#include "demo/demo.h"
#include "render/render_fixture.h"

// Declared here and defined after the libpng include at the end.
bool writeFramePng(const char* path, const std::vector<uint8_t>& rgba, int w, int h);

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: tunnel_shot OUT_PREFIX [ring]\n");
    return 2;
  }
  // drawTunnel needs the GL context that opening the display provides; without one the tool stops
  // with 1.
  if (!rt::openDisplay()) {
    fprintf(stderr, "tunnel_shot: no display\n");
    return 1;
  }
  // Passing "ring" as the second argument forces the ring texture; otherwise 0 is passed.
  demoTunnelForceRing(argc > 2 && !strcmp(argv[2], "ring"));
  const float times[] = {0.0f, 1.0f, 2.5f, 6.0f};
  for (float t : times) {
    interfaces.renderer->clearColorBuffer();
    interfaces.renderer->clearDepthBuffer();
    interfaces.time = t;
    drawTunnel();
    std::vector<uint8_t> pixels(800 * 600 * 4), flipped(pixels.size());
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, 800, 600, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    // glReadPixels returns the bottom row first, and PNG wants the top row first. Each row is 800
    // x 4 = 3200 bytes, packed tightly because of the alignment of 1.
    for (int y = 0; y < 600; y++) memcpy(&flipped[size_t(y) * 3200], &pixels[size_t(599 - y) * 3200], 3200);
    char path[512];
    // For example, OUT_PREFIX_t2.5.png for t = 2.5.
    snprintf(path, sizeof path, "%s_t%.1f.png", argv[1], double(t));
    if (!writeFramePng(path, flipped, 800, 600)) return 1;
    printf("%s\n", path);
  }
  return 0;
}

#include <png.h>
// Uses libpng's simplified API: the image struct must be zeroed, with its version set. A row
// stride of 0 means rows of exactly w x 4 bytes, and a non-zero return means the file was written.
bool writeFramePng(const char* path, const std::vector<uint8_t>& rgba, int w, int h) {
  png_image png;
  memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  png.width = png_uint_32(w);
  png.height = png_uint_32(h);
  png.format = PNG_FORMAT_RGBA;
  return png_image_write_to_file(&png, path, 0, rgba.data(), 0, nullptr) != 0;
}
