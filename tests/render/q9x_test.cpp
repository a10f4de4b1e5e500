// The Direct3D 8 back end drawn for real through the device layer on an
// 800 x 600 display and read back with its own readPixels.
#include <gtest/gtest.h>

#include <vector>

#include "render/q9x_state.h"
#include "render_scenes.h"

namespace {

using namespace rt;

class Direct3D : public ::testing::Test {
 protected:
  void SetUp() override {
    r = openDisplay(RENDERER_D3D8);
    ASSERT_NE(nullptr, r) << "no display with the Direct3D back end";
    r->clearColorBuffer();
    r->clearDepthBuffer();
    r->setLight(nullptr, -1);
  }
  colour pixelAt(int x, int y) {
    frame.assign(800 * 600 * 4, 0);
    r->readPixels(0, 0, 800, 600, frame.data());
    return at(frame.data(), x, y);
  }
  // Unlit meshes show their texture (the material colours only light).
  meshScene coloured(float side, float y, uint8_t red, uint8_t green, uint8_t blue) {
    meshScene s = square(side, y);
    imaget* im = image(1, 1, nullptr, rgba(red, green, blue));
    r->createTexture(im, 1);
    s.layer->texHandle = im->texture;
    s.material->numLayers = 1;
    r->prepareObject(s.node);
    return s;
  }
  const renderer_Interface* r = nullptr;
  std::vector<uint8_t> frame;
};

TEST_F(Direct3D, DepthOrder) {
  r->setCamera(camera(10));
  meshScene nearer = coloured(2, -5, 255, 0, 0);
  meshScene farther = coloured(4, 0, 0, 255, 0);
  r->drawObject(nearer.node, nearer.scene);
  r->drawObject(farther.node, farther.scene);
  colour c = pixelAt(400, 300);
  EXPECT_TRUE(near(c, 255, 0, 0)) << c.r << "," << c.g << "," << c.b;
}

}  // namespace
