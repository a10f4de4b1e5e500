// The OpenGL renderer drawn for real on an 800 x 600 display and read back.
#include <gtest/gtest.h>

#include <vector>

#include "render_fixture.h"
#include "test_support.h"

namespace {

using namespace rt;

class Render : public ::testing::Test {
 protected:
  void SetUp() override {
    r = openDisplay();
    ASSERT_NE(nullptr, r) << "no display with OpenGL";
    r->resize(800, 600);
    r->clearColorBuffer();
    r->clearDepthBuffer();
    r->setLight(nullptr, -1);
  }
  // An opaque full-screen sprite of one colour, as a background.
  void background(uint32_t c) {
    imaget* im = image(1, 1, nullptr, c);
    r->createTexture(im, 0);
    r->drawSprite(0, 0, 800, 600, -1, im, 1);
  }
  const renderer_Interface* r = nullptr;
};

TEST_F(Render, BannerAndTableSlots) {
  EXPECT_STREQ("Q9X OpenGL Renderer v0.02.", r->getName());
  const void* const* slots = reinterpret_cast<const void* const*>(r);
  for (int i = 0; i < 20; i++) EXPECT_NE(nullptr, slots[i]) << "slot " << i;
}

TEST_F(Render, BindingAgainKeepsTheContextAndItsTextures) {
  imaget* im = image(2, 2);
  r->createTexture(im, 0);
  void* hWnd = interfaces.video->getHWND();
  EXPECT_EQ(hWnd, r->initSystem(hWnd, 800, 600, 32, 0));
  EXPECT_TRUE(glIsTexture(im->texture));
  EXPECT_EQ(nullptr, r->initSystem(nullptr, 800, 600, 32, 0));
  EXPECT_EQ(nullptr, r->initSystem(hWnd, 0, 600, 32, 0)) << "no virtual screen";
}

TEST_F(Render, ClearsToBlackWithAlphaZero) {
  background(rgba(200, 100, 50));
  r->clearColorBuffer();
  uint8_t p[4] = {1, 1, 1, 1};
  r->readPixels(400, 300, 1, 1, p);
  EXPECT_EQ(0, p[0] | p[1] | p[2]);
}

// A full-screen sprite of a 2 x 2 picture: its first row in memory is the
// top of the sprite. readPixels answers B, G, R, A from the bottom row up.
TEST_F(Render, SpriteTextureRowsAndReadPixelsOrder) {
  const uint32_t px[4] = {rgba(255, 0, 0), rgba(0, 255, 0), rgba(0, 0, 255), rgba(255, 255, 255)};
  struct {
    uint32_t flags;
    colour topLeft, bottomLeft;
  } cases[] = {
      {0, {255, 0, 0}, {0, 0, 255}},
      {IMAGE_BGRA, {0, 0, 255}, {255, 0, 0}},  // red and blue from the third and first byte
  };
  for (auto& c : cases) {
    imaget* im = image(2, 2, px);
    im->flags = c.flags;
    r->createTexture(im, 0);
    r->drawSprite(0, 0, 800, 600, -1, im, 1);
    std::vector<uint8_t> all(800 * 600 * 4);
    r->readPixels(0, 0, 800, 600, all.data());
    const uint8_t* first = &all[0];                       // bottom left
    const uint8_t* topLeft = &all[599 * 800 * 4];         // first pixel of the top row
    const uint8_t* topRight = &all[(600 * 800 - 1) * 4];  // last pixel
    EXPECT_EQ(c.bottomLeft.b, first[0]);
    EXPECT_EQ(c.bottomLeft.g, first[1]);
    EXPECT_EQ(c.bottomLeft.r, first[2]);
    EXPECT_EQ(c.topLeft.b, topLeft[0]);
    EXPECT_EQ(c.topLeft.r, topLeft[2]);
    EXPECT_EQ(255, topRight[1]);
    EXPECT_EQ(0, topRight[0] | topRight[2]);
    // A block read starts at its lower left pixel.
    uint8_t block[2 * 2 * 4];
    r->readPixels(798, 598, 2, 2, block);
    EXPECT_EQ(0, memcmp(block + 12, topRight, 4));
  }
}

TEST_F(Render, SpriteBlendModes) {
  struct {
    float alpha;
    int blend;
    colour expect;
  } cases[] = {
      {-0.5f, 1, {0, 200, 0}},   // opaque
      {0.5f, 1, {0, 100, 128}},  // source alpha over the blue
      {0.5f, 0, {0, 100, 255}},  // added to the blue
      {0.0f, 0, {0, 0, 255}},    // adds nothing
  };
  for (auto& c : cases) {
    background(rgba(0, 0, 255));
    imaget* im = image(1, 1, nullptr, rgba(0, 200, 0));
    r->createTexture(im, 0);
    r->drawSprite(100, 100, 200, 100, c.alpha, im, c.blend);
    EXPECT_TRUE(near(pixel(200, 150), c.expect.r, c.expect.g, c.expect.b))
        << "alpha " << c.alpha << " blend " << c.blend << ": " << pixel(200, 150).r << "," << pixel(200, 150).g << ","
        << pixel(200, 150).b;
    EXPECT_TRUE(near(pixel(50, 50), 0, 0, 255)) << "outside the sprite";
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
  }
}

TEST_F(Render, QuadBlendModesAndState) {
  struct {
    float alpha;
    colour expect;
  } cases[] = {
      {-1.0f, {255, 0, 0}},   // opaque
      {1.0f, {255, 0, 128}},  // premultiplied: source + destination x (1 - source alpha)
      {0.5f, {64, 0, 255}},   // additive with source alpha
  };
  for (auto& c : cases) {
    background(rgba(0, 0, 255));
    imaget* im = image(1, 1, nullptr, rgba(255, 255, 255, 128));
    r->createTexture(im, 0);
    quadt q = {};
    const float corners[4][2] = {{100, 100}, {500, 100}, {500, 400}, {100, 400}};
    for (int k = 0; k < 4; k++) {
      q.corners[k][0] = corners[k][0];
      q.corners[k][1] = corners[k][1];
    }
    q.texture = im->texture;
    q.colour[0] = 1;
    q.colour[3] = c.alpha;
    glEnable(GL_LIGHTING);
    r->drawQuad(&q);
    colour got = pixel(300, 250);
    EXPECT_TRUE(near(got, c.expect.r, c.expect.g, c.expect.b))
        << "alpha " << c.alpha << ": " << got.r << "," << got.g << "," << got.b;
    EXPECT_TRUE(near(pixel(600, 500), 0, 0, 255));
    EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    GLboolean mask = GL_FALSE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &mask);
    EXPECT_TRUE(mask);
  }
}

TEST_F(Render, TextureParametersAndLoadingHook) {
  static int frames;
  frames = 0;
  setLoadingFrameHook([] { frames++; });
  imaget* a = image(4, 4);
  imaget* b = image(4, 4);
  a->raw = nullptr;  // nothing to upload still gives a texture name
  r->createTexture(a, 0);
  r->createTexture(b, 1);
  setLoadingFrameHook(nullptr);
  r->createTexture(image(2, 2), 0);
  EXPECT_EQ(2, frames);
  EXPECT_NE(0u, a->texture);
  EXPECT_NE(a->texture, b->texture);
  struct {
    imaget* im;
    GLint wrap, minFilter;
  } cases[] = {{a, GL_CLAMP_TO_EDGE, GL_LINEAR}, {b, GL_REPEAT, GL_LINEAR_MIPMAP_LINEAR}};
  for (auto& c : cases) {
    glBindTexture(GL_TEXTURE_2D, c.im->texture);
    GLint v = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &v);
    EXPECT_EQ(c.wrap, v);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &v);
    EXPECT_EQ(c.wrap, v);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &v);
    EXPECT_EQ(c.minFilter, v);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &v);
    EXPECT_EQ(GL_LINEAR, v);
  }
  GLuint name = b->texture;
  r->deleteTexture(b);
  EXPECT_EQ(name, b->texture);
  EXPECT_FALSE(glIsTexture(name));
}

// Pictures of other sizes are brought to powers of two by the image service,
// on a copy: the record keeps its own size and its pixels, so the same
// picture uploaded again (a video frame shown twice) makes the same texture.
TEST_F(Render, PictureOfAnySizeBecomesAPowerOfTwoTexture) {
  std::vector<uint32_t> px(300 * 200);
  for (int y = 0; y < 200; y++)
    for (int x = 0; x < 300; x++) px[y * 300 + x] = rgba(x < 150 ? 255 : 0, y < 100 ? 255 : 0, x & 255);
  imaget* im = image(300, 200, px.data());
  uint32_t* raw = reinterpret_cast<uint32_t*>(im->raw.get());
  // What the image service makes of the picture, in a buffer with room.
  imaget* expected = image(300, 200);
  uint32_t* room = alloc<uint32_t>(512 * 257);
  memcpy(room, px.data(), px.size() * 4);
  expected->raw = reinterpret_cast<uint8_t*>(room);
  interfaces.image->resizeTo2n(expected);
  ASSERT_EQ(512, expected->width);

  auto texels = [](uint32_t texture) {
    glBindTexture(GL_TEXTURE_2D, texture);
    GLint w = 0, h = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
    std::vector<uint32_t> got(size_t(w) * h);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, got.data());
    return std::make_pair(std::make_pair(int(w), int(h)), got);
  };
  for (int mip : {1, 0}) {
    r->createTexture(im, mip);
    EXPECT_EQ(300, im->width);
    EXPECT_EQ(200, im->height);
    EXPECT_EQ(0, memcmp(raw, px.data(), px.size() * 4)) << "the record's pixels are left as they were";
    auto [size, got] = texels(im->texture);
    EXPECT_EQ(512, size.first);
    EXPECT_EQ(256, size.second);
    EXPECT_EQ(0, memcmp(room, got.data(), got.size() * 4)) << "the texture is the service's resample, mip " << mip;
  }
  // A picture no texture can hold: reported by the image service, the
  // record untouched.
  boxes().clear();
  platSetMessageHook(captureBox);
  imaget* wide = image(1500, 2, nullptr, rgba(1, 2, 3));
  r->createTexture(wide, 0);
  platSetMessageHook(nullptr);
  EXPECT_EQ(1u, boxes().size());
  EXPECT_EQ(1500, wide->width);
  EXPECT_EQ(rgba(1, 2, 3), reinterpret_cast<uint32_t*>(wide->raw.get())[0]);
}

// The mipmap chain keeps the top left pixel of every s x s block.
TEST_F(Render, MipmapChainIsPointSampled) {
  struct {
    int w, h;
    std::vector<std::pair<int, int>> sizes;  // levels 1 ... last
  } cases[] = {
      {256, 64, {{128, 32}, {64, 16}, {32, 8}, {16, 4}, {8, 2}, {4, 1}, {2, 1}, {1, 1}}},
      {2, 1, {{1, 1}}},
      {4, 4, {{2, 2}, {1, 1}}},
      {1, 1, {}},
  };
  for (auto& c : cases) {
    std::vector<uint32_t> px(c.w * c.h);
    for (int i = 0; i < c.w * c.h; i++) px[i] = rgba(i & 255, (i >> 8) & 255, 7, 255);
    imaget* im = image(c.w, c.h, px.data());
    r->createTexture(im, 1);
    EXPECT_EQ(c.w, im->width);
    glBindTexture(GL_TEXTURE_2D, im->texture);
    GLint w = 0, h = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
    EXPECT_EQ(c.w, w);
    EXPECT_EQ(c.h, h);
    int s = 2;
    for (size_t l = 0; l < c.sizes.size(); l++, s *= 2) {
      const int level = static_cast<int>(l) + 1;
      glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, &w);
      glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_HEIGHT, &h);
      ASSERT_EQ(c.sizes[l].first, w) << c.w << "x" << c.h << " level " << level;
      ASSERT_EQ(c.sizes[l].second, h) << c.w << "x" << c.h << " level " << level;
      std::vector<uint32_t> got(w * h);
      glPixelStorei(GL_PACK_ALIGNMENT, 1);
      glGetTexImage(GL_TEXTURE_2D, level, GL_RGBA, GL_UNSIGNED_BYTE, got.data());
      for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
          ASSERT_EQ(px[size_t(y) * s * c.w + size_t(x) * s], got[y * w + x])
              << c.w << "x" << c.h << " level " << level << " pixel " << x << "," << y;
    }
    glGetTexLevelParameteriv(GL_TEXTURE_2D, static_cast<GLint>(c.sizes.size()) + 1, GL_TEXTURE_WIDTH, &w);
    EXPECT_EQ(0, w) << "no level after 1 x 1";
  }
}

TEST_F(Render, ViewportsTruncateAndReset) {
  GLint v[4];
  r->setViewport(100, 50, 320.7f, 240.2f);
  glGetIntegerv(GL_VIEWPORT, v);
  EXPECT_EQ(0, v[0]);
  EXPECT_EQ(0, v[1]);
  EXPECT_EQ(320, v[2]);
  EXPECT_EQ(240, v[3]);
  r->resetViewport();
  glGetIntegerv(GL_VIEWPORT, v);
  EXPECT_EQ(800, v[2]);
  EXPECT_EQ(600, v[3]);
}

TEST_F(Render, CopyToTextureMakesANewTextureEachTime) {
  background(rgba(0, 255, 0));
  imaget* im = image(4, 4);
  im->texture = 77;
  r->copyToTexture(0, 0, 64, 64, im);
  const uint32_t first = im->texture;
  EXPECT_NE(77u, first);
  EXPECT_EQ(4, im->width);
  glBindTexture(GL_TEXTURE_2D, first);
  std::vector<uint8_t> got(64 * 64 * 3);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, got.data());
  EXPECT_EQ(0, got[0]);
  EXPECT_EQ(255, got[1]);
  r->copyToTexture(0, 0, 64, 64, im);
  EXPECT_NE(first, im->texture);
  EXPECT_TRUE(glIsTexture(first));
}

TEST_F(Render, CameraSetsProjectionAndSavedView) {
  camerat* cam = camera(10);
  r->setCamera(cam);
  float m[16];
  r->getModelview(m);
  const float view[16] = {1, 0, 0, 0, 0, 0, -1, 0, 0, 1, 0, 0, 0, 0, -10, 1};
  for (int i = 0; i < 16; i++) EXPECT_NEAR(view[i], m[i], 1e-5) << i;
  float p[16];
  glGetFloatv(GL_PROJECTION_MATRIX, p);
  EXPECT_NEAR(1.0, p[5], 1e-5);   // 90 degrees vertically
  EXPECT_NEAR(0.75, p[0], 1e-5);  // 4:3 from the virtual screen
  // A quarter turn of roll puts world -x up on the screen.
  cam->roll = static_cast<float>(M_PI / 2);
  r->setCamera(cam);
  r->getModelview(m);
  EXPECT_NEAR(-1.0, m[4 * 0 + 1], 1e-5);
}

// ---- Mesh nodes ---------------------------------------------------------

class Mesh : public Render {
 protected:
  void SetUp() override {
    Render::SetUp();
    r->setCamera(camera(10));
  }
  // Untextured, with this diffuse colour.
  meshScene coloured(float side, float y, float red, float green, float blue) {
    meshScene s = square(side, y);
    s.material->diffuse[0] = s.material->ambient[0] = red;
    s.material->diffuse[1] = s.material->ambient[1] = green;
    s.material->diffuse[2] = s.material->ambient[2] = blue;
    return s;
  }
  void texture(meshScene& s, imaget* im) {
    r->createTexture(im, 0);
    s.layer->texHandle = im->texture;
    s.material->numLayers = 1;
  }
};

TEST_F(Mesh, DrawsTheMaterialColourAndLeavesDepthTestOff) {
  meshScene s = coloured(4, 0, 1, 0.5f, 0);
  s.material->diffuse[3] = 0.25f;
  r->drawObject(s.node, s.scene);
  EXPECT_TRUE(near(pixel(400, 300), 255, 128, 0));
  EXPECT_TRUE(near(pixel(400 + 55, 300 + 55), 255, 128, 0));  // side 4 at distance 10: 120 pixels
  EXPECT_TRUE(near(pixel(400 + 65, 300), 0, 0, 0));
  EXPECT_EQ(1.0f, s.material->diffuse[3]) << "alpha forced to 1 in the scene data";
  EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
  EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
}

TEST_F(Mesh, DepthFlags) {
  struct {
    uint32_t nearFlags, farFlags;
    colour centre;
  } cases[] = {
      {0, 0, {255, 0, 0}},               // the near square hides the far one
      {0, NO_DEPTH_TEST, {0, 255, 0}},   // the far one ignores depth
      {NO_DEPTH_WRITE, 0, {0, 255, 0}},  // the near one left no depth behind
  };
  for (auto& c : cases) {
    r->clearColorBuffer();
    r->clearDepthBuffer();
    meshScene nearer = coloured(2, -5, 1, 0, 0);
    meshScene farther = coloured(4, 0, 0, 1, 0);
    nearer.node->flags = c.nearFlags;
    farther.node->flags = c.farFlags;
    r->drawObject(nearer.node, nearer.scene);
    r->drawObject(farther.node, farther.scene);
    colour got = pixel(400, 300);
    EXPECT_TRUE(near(got, c.centre.r, c.centre.g, c.centre.b))
        << c.nearFlags << "/" << c.farFlags << ": " << got.r << "," << got.g << "," << got.b;
    GLboolean mask = GL_FALSE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &mask);
    EXPECT_TRUE(mask);
  }
}

TEST_F(Mesh, BlendFlagsAndTheLightingTheyGiveBack) {
  struct {
    uint32_t flags;
    colour expect;
  } cases[] = {
      {0, {51, 0, 0}},  // lit by the 0.2 ambient alone
      {BLEND_ALPHA, {128, 0, 127}},
      {BLEND_ADD, {128, 0, 255}},
      {BLEND_ALPHA | BLEND_ADD, {128, 0, 255}},
  };
  for (auto& c : cases) {
    background(rgba(0, 0, 255));
    r->setCamera(camera(10));
    meshScene s = square(4);
    texture(s, image(1, 1, nullptr, rgba(255, 0, 0, 128)));
    s.node->flags = c.flags;
    glEnable(GL_LIGHTING);  // as a light left it; blended nodes are drawn unlit
    r->drawObject(s.node, s.scene);
    colour got = pixel(400, 300);
    EXPECT_TRUE(near(got, c.expect.r, c.expect.g, c.expect.b))
        << c.flags << ": " << got.r << "," << got.g << "," << got.b;
    EXPECT_TRUE(glIsEnabled(GL_LIGHTING)) << c.flags;
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    glDisable(GL_LIGHTING);
  }
}

TEST_F(Mesh, WireframeDrawsOnlyEdges) {
  meshScene s = coloured(4, 0, 1, 1, 1);
  s.node->flags = WIREFRAME;
  r->drawObject(s.node, s.scene);
  EXPECT_TRUE(near(pixel(440, 330), 0, 0, 0)) << "inside a triangle";
  bool edge = false;
  for (int x = 336; x <= 344; x++) edge = edge || pixel(x, 300).r > 128;
  EXPECT_TRUE(edge) << "left edge";
  GLint modes[2];
  glGetIntegerv(GL_POLYGON_MODE, modes);
  EXPECT_EQ(GL_FILL, modes[0]);
}

TEST_F(Mesh, NoMaterialKeepsThePreviousColourAndBindsName128) {
  meshScene red = coloured(4, 0, 1, 0, 0);
  meshScene green = coloured(4, 0, 0, 1, 0);
  green.node->flags = NO_MATERIAL;
  r->drawObject(red.node, red.scene);
  r->clearColorBuffer();
  r->drawObject(green.node, green.scene);
  EXPECT_TRUE(near(pixel(400, 300), 255, 0, 0));
  GLint bound = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  EXPECT_EQ(128, bound);
}

TEST_F(Mesh, TextureCoordinatesByVertexOrByTextureFace) {
  const uint32_t px[4] = {rgba(255, 0, 0), rgba(0, 255, 0), rgba(0, 0, 255), rgba(255, 255, 255)};
  meshScene s = square(4);
  texture(s, image(2, 2, px));
  r->drawObject(s.node, s.scene);
  // uv (0, 0) at the lower left corner: texture row 0 is at the bottom.
  EXPECT_TRUE(near(pixel(345, 355), 255, 0, 0, 10));
  EXPECT_TRUE(near(pixel(455, 245), 255, 255, 255, 10));
  // Every corner takes texture coordinate 2, (1, 1): all white.
  int32_t* tfaces = alloc<int32_t>(6);
  for (int i = 0; i < 6; i++) tfaces[i] = 2;
  s.mesh->tfaces = tfaces;
  r->drawObject(s.node, s.scene);
  EXPECT_TRUE(near(pixel(345, 355), 255, 255, 255, 10));
}

TEST_F(Mesh, EnvmapGeneratesCoordinatesFromNormals) {
  const uint32_t px[4] = {rgba(255, 0, 0), rgba(0, 255, 0), rgba(0, 0, 255), rgba(255, 255, 255)};
  for (uint32_t flags : {0u, uint32_t(ENVMAP)}) {
    r->clearColorBuffer();
    meshScene s = square(12);
    s.mesh->uvs = nullptr;  // no coordinates sent: one texel everywhere unless generated
    texture(s, image(2, 2, px));
    s.node->flags = flags;
    glTexCoord2f(0.5f, 0.5f);
    r->drawObject(s.node, s.scene);
    colour left = pixel(250, 300), right = pixel(550, 300);
    if (flags)
      EXPECT_FALSE(near(left, right.r, right.g, right.b)) << "sphere map varies across the square";
    else
      EXPECT_TRUE(near(left, right.r, right.g, right.b));
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_GEN_S));
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_GEN_T));
  }
}

TEST_F(Mesh, LightsFlatNormalsAndSwitchingOff) {
  lightt* light = alloc<lightt>();
  light->position[1] = -10;  // at the camera
  struct {
    bool lit;
    uint32_t flags;
    int expect;  // grey level
  } cases[] = {
      {false, 0, 255},    // unlit: the diffuse colour
      {true, 0, 51},      // vertex normals face away: only the 0.2 ambient
      {true, FLAT, 102},  // face normals face the light: 0.2 ambient + 0.2 diffuse
  };
  for (auto& c : cases) {
    r->clearColorBuffer();
    meshScene s = square(4);
    for (int i = 0; i < 4; i++) s.mesh->vnormals.get()[i] = {0, 1, 0};
    s.node->flags = c.flags;
    if (c.lit) r->setLight(light, 0);
    r->drawObject(s.node, s.scene);
    colour got = pixel(400, 300);
    EXPECT_TRUE(near(got, c.expect, c.expect, c.expect, 4)) << c.lit << "/" << c.flags << ": " << got.r;
    r->setLight(nullptr, -1);
  }
  // Switching off reaches all eight lights, not only those switched on.
  glEnable(GL_LIGHT5);
  r->setLight(light, 3);
  r->setLight(light, 9);  // no such light: nothing happens
  r->setLight(nullptr, -1);
  for (int i = 0; i < 8; i++) EXPECT_FALSE(glIsEnabled(GL_LIGHT0 + i)) << i;
  EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
}

// Scene nodes carry their scale in the matrix; lighting must not change with
// it (normals are renormalised after the transform).
TEST_F(Mesh, LightingDoesNotChangeWithTheNodeScale) {
  lightt* light = alloc<lightt>();
  light->position[1] = -10;
  for (float scale : {1.0f, 3.0f, 0.5f}) {
    r->clearColorBuffer();
    meshScene s = square(4 / scale);  // the same square on screen: lighting is per vertex
    s.node->flags = FLAT;
    s.node->matrix[0] = s.node->matrix[5] = s.node->matrix[10] = scale;
    r->setLight(light, 0);
    r->drawObject(s.node, s.scene);
    r->setLight(nullptr, -1);
    colour got = pixel(400, 300);
    EXPECT_TRUE(near(got, 102, 102, 102, 4)) << "scale " << scale << ": " << got.r;
  }
}

TEST_F(Mesh, BillboardFacesTheViewerAtTheNodePosition) {
  // A square in its own x-y plane: seen edge-on from the camera on -y.
  for (uint32_t flags : {0u, uint32_t(BILLBOARD)}) {
    r->clearColorBuffer();
    meshScene s = coloured(4, 0, 1, 1, 0);
    pointt* v = s.mesh->verts.get();
    for (int i = 0; i < 4; i++) v[i] = {v[i].x, v[i].z, 0};
    s.node->matrix[12] = 2;  // 60 pixels to the right
    s.node->flags = flags;
    r->drawObject(s.node, s.scene);
    if (flags) {
      EXPECT_TRUE(near(pixel(460, 300), 255, 255, 0));
      EXPECT_TRUE(near(pixel(460 + 15, 300 - 15), 255, 255, 0));  // scaled by 0.3: 36 pixels wide
      EXPECT_TRUE(near(pixel(460 + 22, 300), 0, 0, 0));
    } else {
      EXPECT_TRUE(near(pixel(460 + 15, 300 - 15), 0, 0, 0));
    }
  }
}

// A mesh is checked once, when it is prepared or first drawn; the verdict
// kept in the node's renderData cannot be forged by a file.
TEST_F(Mesh, MeshesAreCheckedOnceAndTheVerdictCannotBeForged) {
  meshScene good = coloured(4, 0, 1, 1, 1);
  r->prepareObject(good.node);
  EXPECT_EQ(1u, good.node->renderData & 1) << "a sound mesh may be drawn";
  for (uint32_t forged : {0u, 1u, 0xFFFFFFFFu, good.node->renderData}) {
    r->clearColorBuffer();
    meshScene bad = coloured(4, 0, 1, 1, 1);
    bad.mesh->faces.get()[4] = 4;  // past the vertices
    bad.node->renderData = forged;
    r->drawObject(bad.node, bad.scene);
    EXPECT_TRUE(near(pixel(400, 300), 0, 0, 0)) << forged;
    EXPECT_EQ(0u, bad.node->renderData & 1);
  }
  // A copy of a prepared node (as the scene engine draws blended nodes)
  // draws without a new check; so does the node once its mesh is checked.
  nodet* copy = alloc<nodet>();
  memcpy(copy, good.node, sizeof(nodet));
  r->clearColorBuffer();
  r->drawObject(copy, good.scene);
  EXPECT_TRUE(near(pixel(400, 300), 255, 255, 255));
  EXPECT_EQ(good.node->renderData, copy->renderData);
  // A mesh given new arrays is checked again.
  good.mesh->numFaces = 1 << 25;
  r->clearColorBuffer();
  r->drawObject(good.node, good.scene);
  EXPECT_TRUE(near(pixel(400, 300), 0, 0, 0));
}

TEST_F(Mesh, DamagedMeshesDrawNothing) {
  struct {
    const char* what;
    void (*damage)(meshScene&);
  } cases[] = {
      {"vertex index past the end", [](meshScene& s) { s.mesh->faces.get()[4] = 4; }},
      {"negative vertex index", [](meshScene& s) { s.mesh->faces.get()[0] = -1; }},
      {"more faces than the block holds", [](meshScene& s) { s.mesh->numFaces = 1 << 25; }},
      {"negative face count", [](meshScene& s) { s.mesh->numFaces = -3; }},
      {"material index past the end", [](meshScene& s) { s.mesh->material = 5; }},
  };
  for (auto& c : cases) {
    r->clearColorBuffer();
    meshScene s = coloured(4, 0, 1, 1, 1);
    c.damage(s);
    r->drawObject(s.node, s.scene);
    if (strcmp(c.what, "material index past the end") == 0) {
      // No material: the triangles still draw, with the colour state as it was.
      EXPECT_FALSE(near(pixel(400, 300), 0, 0, 0)) << c.what;
    } else {
      EXPECT_TRUE(near(pixel(400, 300), 0, 0, 0)) << c.what;
    }
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST)) << c.what;
  }
}

}  // namespace
