// The tunnel effect: the slices' texture coordinates and ring textures at
// known times, and on a real display that it draws, the same picture for the
// same time whatever came before.
#include <gtest/gtest.h>

#include <vector>

#include "demo/demo.h"
#include "render/render_fixture.h"

namespace {

TEST(TunnelCoordinates, AtTimeZeroAndOne) {
  struct caset {
    int slice;
    float c;
    float d, e;  // depth at three corners, at the fourth
  } cases[] = {
      {0, 0.0f, 0.0f, 0.0f},
      {149, 0.0f, 0.99333f, 0.745f},
      {0, 0.25f, 0.25f, 0.25f},
      {20, 0.25f, 0.25f + 20 / 150.0f, 0.25f + 0.1f},
  };
  for (const caset& c : cases) {
    float st[4][3];
    demoTunnelSlice(c.slice, c.c, st);
    const float expected[4][3] = {{1, 1, c.d}, {1, 0, c.d}, {0, 0, c.d}, {0, 1, c.e}};
    for (int k = 0; k < 4; k++)
      for (int j = 0; j < 3; j++)
        EXPECT_NEAR(expected[k][j], st[k][j], 1e-5) << "slice " << c.slice << " c " << c.c << " corner " << k;
  }
  // Without volume textures, t = 1 (c = 0.25) turns the ring by 45.
  EXPECT_EQ(45, demoTunnelRingEntry(0, 0.25f));
  EXPECT_EQ(1, demoTunnelRingEntry(20, 0.25f));
  EXPECT_EQ(0, demoTunnelRingEntry(0, 0.0f));
  EXPECT_EQ(149 - 128, demoTunnelRingEntry(149, 0.0f)) << "the ring wraps at 64";
}

std::vector<uint8_t> drawAt(float t) {
  interfaces.renderer->clearColorBuffer();
  interfaces.renderer->clearDepthBuffer();
  interfaces.time = t;
  drawTunnel();
  std::vector<uint8_t> pixels(800 * 600 * 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, 800, 600, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  return pixels;
}

int litPixels(const std::vector<uint8_t>& p) {
  int n = 0;
  for (size_t i = 0; i < p.size(); i += 4) n += p[i] + p[i + 1] + p[i + 2] > 30;
  return n;
}

TEST(TunnelDrawing, DrawsTheSamePictureForTheSameTimeWithEitherTexture) {
  ASSERT_NE(nullptr, rt::openDisplay()) << "needs a display (run under xvfb-run)";
  for (int ring = 0; ring < 2; ring++) {
    demoTunnelForceRing(ring);
    std::vector<uint8_t> first = drawAt(1.0f);
    drawAt(7.3f);
    std::vector<uint8_t> again = drawAt(1.0f);
    EXPECT_TRUE(first == again) << "only the time moves the effect (ring " << ring << ")";
    const int lit = litPixels(first);
    EXPECT_GT(lit, 800 * 600 / 20) << "a tunnel is drawn (ring " << ring << ")";
    EXPECT_LT(lit, 800 * 600) << "not a flat fill (ring " << ring << ")";
    EXPECT_FALSE(first == drawAt(1.5f)) << "it moves with time (ring " << ring << ")";
  }
  demoTunnelForceRing(0);
  EXPECT_EQ(GL_NO_ERROR, glGetError());
}

}  // namespace
