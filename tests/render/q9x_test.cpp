// The Direct3D 8 back end drawn for real through the device layer on an
// 800 x 600 display, read back with its own readPixels, and its device's
// states looked at through the device's own Get calls.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render/q9x_state.h"
#include "render_scenes.h"
#include "test_support.h"

namespace {

using namespace rt;

IDirect3DDevice8* device() { return d3d.D3D_Device; }

DWORD renderState(DWORD state) {
  DWORD v = 0xDEADBEEF;
  device()->lpVtbl->GetRenderState(device(), state, &v);
  return v;
}

DWORD stageState(DWORD type) {
  DWORD v = 0xDEADBEEF;
  device()->lpVtbl->GetTextureStageState(device(), 0, type, &v);
  return v;
}

D3DVIEWPORT8 viewport() {
  D3DVIEWPORT8 v = {};
  device()->lpVtbl->GetViewport(device(), &v);
  return v;
}

// A mesh of `triangles` triangles over three shared vertices: enough for
// the stream's bookkeeping.
nodet* meshOf(int triangles) {
  meshScene s = square(1);
  int32_t* faces = alloc<int32_t>(size_t(triangles) * 3);
  for (int i = 0; i < triangles * 3; i++) faces[i] = i % 3;
  s.mesh->faces = faces;
  s.mesh->numFaces = triangles;
  return s.node;
}

const msObjt* streamOf(const nodet* node) { return static_cast<const msObjt*>(platFromSys(node->renderData)); }

class Direct3D : public ::testing::Test {
 protected:
  void SetUp() override {
    r = openDisplay(RENDERER_D3D8);
    ASSERT_NE(nullptr, r) << "no display with the Direct3D back end";
    ASSERT_NE(nullptr, device());
    boxes().clear();
    platSetMessageHook(captureBox);
    r->resetViewport();
    r->clearColorBuffer();
    r->clearDepthBuffer();
    r->setLight(nullptr, -1);
  }
  void TearDown() override { platSetMessageHook(nullptr); }

  const uint8_t* frame() {
    pixels.assign(800 * 600 * 4, 0);
    r->readPixels(0, 0, 800, 600, pixels.data());
    return pixels.data();
  }
  colour pixelAt(int x, int y) { return at(frame(), x, y); }

  imaget* texture(uint32_t c, int mip = 0) {
    imaget* im = image(1, 1, nullptr, c);
    r->createTexture(im, mip);
    return im;
  }
  // An opaque full-screen sprite of one colour.
  void background(uint32_t c) { r->drawSprite(0, 0, 800, 600, -1, texture(c), 1); }
  // Unlit meshes show their texture: the material colours only light.
  meshScene textured(float side, float y, uint32_t c) {
    meshScene s = square(side, y);
    s.layer->texHandle = texture(c, 1)->texture;
    s.material->numLayers = 1;
    r->prepareObject(s.node);
    return s;
  }
  quadt quad(float x, float y, float w, float h, uint32_t texture, float red, float green, float blue, float alpha) {
    quadt q = {};
    const float corners[4][2] = {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}};
    const float uvs[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int k = 0; k < 4; k++) {
      q.corners[k][0] = corners[k][0];
      q.corners[k][1] = corners[k][1];
      q.uv[k][0] = uvs[k][0];
      q.uv[k][1] = uvs[k][1];
    }
    q.texture = texture;
    q.colour[0] = red;
    q.colour[1] = green;
    q.colour[2] = blue;
    q.colour[3] = alpha;
    return q;
  }

  const renderer_Interface* r = nullptr;
  std::vector<uint8_t> pixels;
};

std::string describe(colour c) {
  return std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b);
}

TEST_F(Direct3D, BannerAndTableSlots) {
  EXPECT_EQ(getDirect3DInterface(), interfaces.renderer);
  EXPECT_STREQ("Q9X Direct3D Renderer v0.08.", r->getName());
  const void* const* slots = reinterpret_cast<const void* const*>(r);
  for (int i = 0; i < 19; i++) EXPECT_NE(nullptr, slots[i]) << "slot " << i;
  EXPECT_EQ(nullptr, slots[19]) << "no copyToTexture";
  // Binding again to the same window keeps the device and what it holds.
  IDirect3DDevice8* before = device();
  void* hWnd = interfaces.video->getHWND();
  EXPECT_EQ(hWnd, r->initSystem(hWnd, 800, 600, 32, 0));
  EXPECT_EQ(before, device());
}

// A mesh goes into the first pool buffer with more free room than it needs,
// or into a fresh one.
TEST_F(Direct3D, MeshStreamPlacement) {
  const int base = d3d.numVB;
  struct {
    int triangles;
    int buffer;  // relative to the first fresh one
  } cases[] = {
      {5461, 0},  // 16383 vertices fit an empty buffer
      {5461, 1},  // the first one has 1 vertex left
      {5000, 2},
      {2000, 3},  // 6000 is not less than 16384 - 15000
  };
  for (auto& c : cases) {
    nodet* node = meshOf(c.triangles);
    r->prepareObject(node);
    const msObjt* obj = streamOf(node);
    ASSERT_NE(nullptr, obj) << c.triangles;
    EXPECT_EQ(base + c.buffer, obj->VBnum) << c.triangles;
    EXPECT_EQ(0, obj->vertStart) << c.triangles;
    EXPECT_EQ(3 * c.triangles, obj->numVerts);
    EXPECT_EQ(3 * c.triangles, d3d.msVB[obj->VBnum].numVerts);
  }
  EXPECT_EQ(base + 4, d3d.numVB);
  // A small mesh goes after what the first buffer with room already holds.
  int expected = -1;
  for (int i = 0; i < d3d.numVB && expected < 0; i++)
    if (3 * 400 < VB_POINTS - d3d.msVB[i].numVerts) expected = i;
  const int used = d3d.msVB[expected].numVerts;
  nodet* small = meshOf(400);
  r->prepareObject(small);
  EXPECT_EQ(expected, streamOf(small)->VBnum);
  EXPECT_EQ(used, streamOf(small)->vertStart);
  // A mesh without data gets no stream.
  nodet* empty = meshOf(1);
  empty->data = 0;
  empty->renderData = 1234;
  r->prepareObject(empty);
  EXPECT_EQ(0u, empty->renderData);
}

// A mesh drawn from the middle of a shared buffer shows where its range is.
TEST_F(Direct3D, MeshesDrawTheirOwnRange) {
  r->setCamera(camera(10));
  meshScene first = textured(4, 0, rgba(255, 0, 0));
  meshScene second = textured(1, -5, rgba(0, 255, 0));  // 60 pixels across
  ASSERT_EQ(streamOf(first.node)->VBnum, streamOf(second.node)->VBnum);
  ASSERT_EQ(streamOf(first.node)->vertStart + 6, streamOf(second.node)->vertStart);
  r->drawObject(second.node, second.scene);
  r->drawObject(first.node, first.scene);
  EXPECT_TRUE(near(pixelAt(400, 300), 0, 255, 0)) << "the nearer square hides the farther";
  EXPECT_TRUE(near(pixelAt(400 + 45, 300), 255, 0, 0));  // side 4 at distance 10: 120 pixels
  EXPECT_TRUE(near(pixelAt(400 + 65, 300), 0, 0, 0));
}

class Direct3DDeath : public ::testing::Test {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(Direct3DDeath, OversizedMeshesAndAFullPoolAreFatal) {
  // 5462 triangles ask a fresh buffer for more than it holds.
  EXPECT_EXIT(
      {
        captureBoxesToStderr();
        const renderer_Interface* r = openDisplay(RENDERER_D3D8);
        r->prepareObject(meshOf(5462));
      },
      ::testing::ExitedWithCode(255),
      "fatal error!\nError 0x8876086c in cVB->VB->lpVtbl->Lock\\(cVB->VB,"
      "cVB->numVerts\\*sizeof\\(VERTEX_W_2TEXTUREt\\),numVerts\\*sizeof\\(VERTEX_W_2TEXTUREt\\), "
      "\\(BYTE \\*\\*\\)&pVerts,D3DLOCK_NOSYSLOCK\\) \\(file stream\\\\meshstream\\([0-9]+\\)\\)\n");
  // One hundred full buffers, then one more mesh.
  EXPECT_EXIT(
      {
        captureBoxesToStderr();
        const renderer_Interface* r = openDisplay(RENDERER_D3D8);
        nodet* node = meshOf(5461);
        for (int i = 0; i < 101; i++) r->prepareObject(node);
      },
      ::testing::ExitedWithCode(255), "fatal error!\nVertexBuffer overrun!\n");
}

// Level L of a texture holds every 2^L-th pixel of every 2^L-th row of the
// picture (after its resize to powers of two), red and blue exchanged.
TEST_F(Direct3D, TexturesAreFilledLevelByLevel) {
  imaget* im = image(300, 200);
  uint32_t* raw = alloc<uint32_t>(512 * 257);  // room for the resampled picture
  for (int y = 0; y < 200; y++)
    for (int x = 0; x < 300; x++) raw[y * 300 + x] = rgba(x & 255, y, (x >> 8) * 100 + 7, 200);
  im->raw = reinterpret_cast<uint8_t*>(raw);
  r->createTexture(im, 1);
  EXPECT_EQ(300, im->width);
  EXPECT_EQ(200, im->height);
  IDirect3DTexture8* t = d3dTextureOf(im->texture);
  ASSERT_NE(nullptr, t);
  EXPECT_EQ(10u, t->lpVtbl->GetLevelCount(t)) << "512 x 256 down to 1 x 1";
  struct {
    UINT level, width, height;
  } levels[] = {{0, 512, 256}, {1, 256, 128}, {8, 2, 1}, {9, 1, 1}};
  for (auto& l : levels) {
    D3DSURFACE_DESC desc;
    t->lpVtbl->GetLevelDesc(t, l.level, &desc);
    EXPECT_EQ(l.width, desc.Width);
    EXPECT_EQ(l.height, desc.Height);
    D3DLOCKED_RECT locked;
    ASSERT_EQ(D3D_OK, t->lpVtbl->LockRect(t, l.level, &locked, nullptr, D3DLOCK_READONLY));
    const int s = 1 << l.level;
    for (UINT j = 0; j < desc.Height; j++)
      for (UINT k = 0; k < desc.Width; k++) {
        const uint8_t* got = static_cast<uint8_t*>(locked.pBits) + j * locked.Pitch + k * 4;
        const uint8_t* want = reinterpret_cast<uint8_t*>(&raw[(j * s) * 512 + k * s]);
        ASSERT_TRUE(got[0] == want[2] && got[1] == want[1] && got[2] == want[0] && got[3] == want[3])
            << "level " << l.level << " pixel " << k << "," << j;
      }
    t->lpVtbl->UnlockRect(t, l.level);
  }

  // B, G, R, A records are copied as they are; mip 0 gives one level.
  const uint32_t px[2] = {0x11223344, 0x55667788};
  imaget* video = image(2, 1, px);
  video->flags = IMAGE_BGRA;
  r->createTexture(video, 0);
  IDirect3DTexture8* v = d3dTextureOf(video->texture);
  ASSERT_NE(nullptr, v);
  EXPECT_EQ(1u, v->lpVtbl->GetLevelCount(v));
  D3DLOCKED_RECT locked;
  v->lpVtbl->LockRect(v, 0, &locked, nullptr, D3DLOCK_READONLY);
  EXPECT_EQ(0, memcmp(locked.pBits, px, 8));
  v->lpVtbl->UnlockRect(v, 0);

  // Deleting frees the entry for the next texture; the record keeps its handle.
  const uint32_t handle = video->texture;
  r->deleteTexture(video);
  EXPECT_EQ(handle, video->texture);
  EXPECT_EQ(nullptr, d3dTextureOf(handle));
  imaget* next = texture(rgba(1, 2, 3));
  EXPECT_EQ(handle, next->texture) << "the lowest free entry";
}

// Without the image service nothing brings a picture to a size the device
// takes; the refusal is shown and the record gets no texture.
TEST_F(Direct3D, ARefusedTextureIsReportedAndLeftOut) {
  const image_Interface* service = interfaces.image;
  interfaces.image = nullptr;
  imaget* im = image(8192, 1);
  im->texture = 99;
  r->createTexture(im, 0);
  interfaces.image = service;
  EXPECT_EQ(0u, im->texture);
  EXPECT_EQ(8192, im->width);
  ASSERT_EQ(1u, boxes().size());
  EXPECT_EQ("unexpected error!", boxes()[0].caption);
  EXPECT_EQ(0u, boxes()[0].text.find(
                    "Error 0x8876086c in D3D_Device->lpVtbl->CreateTexture(D3D_Device,image->width,image->height, "
                    "mip^1,0,D3DFMT_A8R8G8B8,D3DPOOL_MANAGED, (IDirect3DTexture8**)&image->texture) (file "
                    "q9x_textures("))
      << boxes()[0].text;
}

// Quads are placed on a 640 x 480 virtual screen; their colour does not
// tint; their alpha chooses the blending.
TEST_F(Direct3D, QuadsOnTheVirtualScreen) {
  imaget* white = texture(rgba(255, 255, 255));
  quadt q = quad(0, 0, 320, 240, white->texture, 1, 0, 0, -1);
  r->drawQuad(&q);
  EXPECT_TRUE(near(pixelAt(398, 298), 255, 255, 255)) << "a quarter of the virtual screen, untinted";
  EXPECT_TRUE(near(pixelAt(402, 302), 0, 0, 0));

  // Nothing at all for a quad without a texture, or one naming none.
  r->clearColorBuffer();
  for (uint32_t handle : {0u, 4000u}) {
    quadt none = quad(0, 0, 640, 480, handle, 1, 1, 1, -1);
    r->drawQuad(&none);
  }
  EXPECT_TRUE(near(pixelAt(400, 300), 0, 0, 0));

  // Texture (200, 100, 50) with alpha 0.5 over a (0, 0, 200) background.
  imaget* half = texture(rgba(200, 100, 50, 128));
  struct {
    float alpha;
    colour expect;
  } cases[] = {
      {-1, {200, 100, 50}},    // opaque
      {1, {200, 100, 150}},    // premultiplied: source + destination x (1 - 0.5)
      {0.5f, {50, 25, 212}},   // additive with 0.5 x 0.5
      {3, {200, 100, 150}},    // cut to 1
  };
  for (auto& c : cases) {
    background(rgba(0, 0, 200));
    // The opaque case follows a blended quad, which must leave no blending.
    quadt before = quad(600, 0, 40, 40, half->texture, 1, 1, 1, 0.5f);
    r->drawQuad(&before);
    quadt one = quad(0, 0, 320, 240, half->texture, 0, 1, 0, c.alpha);
    r->drawQuad(&one);
    colour got = pixelAt(200, 150);
    EXPECT_TRUE(near(got, c.expect.r, c.expect.g, c.expect.b, 4)) << "alpha " << c.alpha << ": " << describe(got);
    EXPECT_EQ(0u, renderState(D3DRS_ALPHABLENDENABLE));
    EXPECT_EQ(DWORD(D3DTOP_SELECTARG1), stageState(D3DTSS_ALPHAOP));
    EXPECT_EQ(DWORD(D3DTA_CURRENT), stageState(D3DTSS_ALPHAARG2));
    EXPECT_EQ(DWORD(D3DZB_TRUE), renderState(D3DRS_ZENABLE));
    EXPECT_EQ(1u, renderState(D3DRS_ZWRITEENABLE));
    EXPECT_EQ(0u, renderState(D3DRS_LIGHTING));
  }
}

// Sprites are given in client pixels; the blend argument is not read.
TEST_F(Direct3D, SpritesInClientPixels) {
  for (int blend : {1, 0}) {
    background(rgba(0, 0, 200));
    r->drawSprite(100, 50, 200, 100, 0.5f, texture(rgba(200, 100, 0)), blend);
    EXPECT_TRUE(near(pixelAt(101, 51), 100, 50, 100)) << "half over the background, blend " << blend;
    EXPECT_TRUE(near(pixelAt(298, 148), 100, 50, 100));
    EXPECT_TRUE(near(pixelAt(302, 100), 0, 0, 200));
    EXPECT_TRUE(near(pixelAt(200, 152), 0, 0, 200));
  }
  // A sprite whose texture is gone draws white.
  r->drawSprite(0, 0, 10, 10, -1, image(1, 1), 1);
  EXPECT_TRUE(near(pixelAt(5, 5), 255, 255, 255));
}

// Viewports come in 640 x 480 units, scaled by single-precision factors and
// truncated: 640 / 800 = 0.800000011920929.
TEST_F(Direct3D, ViewportsScaleFromTheVirtualScreen) {
  const D3DVIEWPORT8 whole = viewport();
  EXPECT_EQ(800u, whole.Width);
  EXPECT_EQ(600u, whole.Height);
  r->setViewport(100, 50, 320, 240);
  D3DVIEWPORT8 v = viewport();
  EXPECT_EQ(124u, v.X);
  EXPECT_EQ(62u, v.Y);
  EXPECT_EQ(399u, v.Width);
  EXPECT_EQ(299u, v.Height);
  EXPECT_EQ(whole.MinZ, v.MinZ);
  EXPECT_EQ(whole.MaxZ, v.MaxZ);
  // A scene drawn there fills it, counted from the top left.
  r->clearDepthBuffer();
  r->setCamera(camera(1));
  meshScene big = textured(100, 0, rgba(0, 255, 0));
  r->drawObject(big.node, big.scene);
  r->resetViewport();
  EXPECT_TRUE(near(pixelAt(124, 62), 0, 255, 0));
  EXPECT_TRUE(near(pixelAt(522, 360), 0, 255, 0));
  EXPECT_TRUE(near(pixelAt(123, 62), 0, 0, 0));
  EXPECT_TRUE(near(pixelAt(523, 200), 0, 0, 0));
  EXPECT_EQ(800u, viewport().Width);
  // A rectangle reaching past the back buffer is refused; the viewport stays.
  r->setViewport(600, 0, 100, 100);
  EXPECT_EQ(0u, viewport().X);
  EXPECT_EQ(800u, viewport().Width);
}

// On a 1280 x 960 back buffer the factors are 0.5 exactly.
TEST_F(Direct3DDeath, ViewportOnALargerScreen) {
  EXPECT_EXIT(
      {
        captureBoxesToStderr();
        const renderer_Interface* r = openDisplay(RENDERER_D3D8);
        r->closeSystem();
        void* hWnd = interfaces.video->getHWND();
        if (r->initSystem(hWnd, 1280, 960, 32, 1) != hWnd) platExit(1);
        r->setViewport(100, 50, 320, 240);
        const D3DVIEWPORT8 v = viewport();
        fprintf(stderr, "viewport %u %u %u %u\n", v.X, v.Y, v.Width, v.Height);
        platExit(0);
      },
      ::testing::ExitedWithCode(0), "viewport 200 100 640 480\n");
}

// On a screen twice as wide as high, sprites still take client pixels on
// both axes.
TEST_F(Direct3DDeath, SpritesOnAWideScreen) {
  EXPECT_EXIT(
      {
        captureBoxesToStderr();
        const renderer_Interface* r = openDisplay(RENDERER_D3D8);
        r->closeSystem();
        void* hWnd = interfaces.video->getHWND();
        if (r->initSystem(hWnd, 1200, 600, 32, 1) != hWnd) platExit(1);
        imaget* white = image(1, 1, nullptr, rgba(255, 255, 255));
        r->createTexture(white, 0);
        r->clearColorBuffer();
        r->drawSprite(100, 50, 200, 100, -1, white, 1);
        uint8_t inside[4];
        uint8_t below[4];
        r->readPixels(200, 600 - 1 - 140, 1, 1, inside);
        r->readPixels(200, 600 - 1 - 160, 1, 1, below);
        fprintf(stderr, "inside %d below %d\n", inside[0], below[0]);
        platExit(0);
      },
      ::testing::ExitedWithCode(0), "inside 255 below 0\n");
}

TEST_F(Direct3D, CameraViewAndProjection) {
  // Straight above the target: translation and roll only.
  camerat* up = alloc<camerat>();
  up->eye[0] = 1;
  up->eye[1] = 2;
  up->eye[2] = 3;
  up->target[0] = 1;
  up->target[1] = 2;
  up->roll = 0.5f;
  up->fov = 1;
  r->setCamera(up);
  float m[16];
  r->getModelview(m);
  const float c = cosf(-0.5f), s = sinf(-0.5f);
  const float expect[16] = {c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, -1 * c + 2 * s, -1 * s - 2 * c, -3, 1};
  for (int i = 0; i < 16; i++) EXPECT_NEAR(expect[i], m[i], 1e-5) << i;

  // From -y at 10: the eye goes to the origin, the target 10 ahead (-z),
  // world z up and x right.
  r->setCamera(camera(10));
  r->getModelview(m);
  auto apply = [&](float x, float y, float z, int k) { return x * m[k] + y * m[4 + k] + z * m[8 + k] + m[12 + k]; };
  EXPECT_NEAR(-10, apply(0, 0, 0, 2), 1e-5);
  EXPECT_NEAR(1, apply(0, -10, 1, 1), 1e-5);
  EXPECT_NEAR(1, apply(1, -10, 0, 0), 1e-5);
  D3DMATRIX p;
  device()->lpVtbl->GetTransform(device(), D3DTS_PROJECTION, &p);
  EXPECT_NEAR(1.0, p.m[5], 1e-5) << "90 degrees vertically";
  EXPECT_NEAR(0.75, p.m[0], 1e-5) << "4:3 from the client area";
  EXPECT_NEAR(10000 / (0.1 - 10000), p.m[10], 1e-6);
  EXPECT_EQ(-1, p.m[11]);
  EXPECT_NEAR(0.1 * 10000 / (0.1 - 10000), p.m[14], 1e-6);
  EXPECT_EQ(0, p.m[15]);
}

// A light at (x, y, z) stands at (x, -z, -y): the light meant in front of
// a square facing -y lights it from above, and the other way round.
TEST_F(Direct3D, LightsAreGreyPointLightsAtXMinusZMinusY) {
  lightt* light = alloc<lightt>();
  light->position[0] = 1;
  light->position[1] = 2;
  light->position[2] = 3;
  r->setLight(light, 0);
  D3DLIGHT8 l;
  ASSERT_EQ(D3D_OK, device()->lpVtbl->GetLight(device(), 0, &l));
  EXPECT_EQ(DWORD(D3DLIGHT_POINT), l.Type);
  EXPECT_EQ(1, l.Position.x);
  EXPECT_EQ(-3, l.Position.y);
  EXPECT_EQ(-2, l.Position.z);
  EXPECT_FLOAT_EQ(0.3f, l.Diffuse.g);
  EXPECT_FLOAT_EQ(0.1f, l.Ambient.b);
  EXPECT_EQ(0, l.Specular.r);
  EXPECT_EQ(15000, l.Range);
  EXPECT_EQ(1, l.Attenuation0);
  EXPECT_EQ(1u, renderState(D3DRS_LIGHTING));

  // Material ambient 1 and diffuse 1, normals towards the camera (-y).
  struct {
    float x, y, z;
    int grey;  // 0.1 ambient, plus 0.3 when the light is in front
  } cases[] = {{0, 0, 10, 102}, {0, -10, 0, 26}};
  for (auto& c : cases) {
    r->clearColorBuffer();
    r->clearDepthBuffer();
    r->setCamera(camera(10));
    light->position[0] = c.x;
    light->position[1] = c.y;
    light->position[2] = c.z;
    r->setLight(light, 0);
    meshScene s = square(0.01f);
    r->prepareObject(s.node);
    r->drawObject(s.node, s.scene);
    colour got = pixelAt(400, 300);
    EXPECT_TRUE(near(got, c.grey, c.grey, c.grey, 2)) << c.x << "," << c.y << "," << c.z << ": " << describe(got);
  }

  // Switching off reaches all eight lights and lighting.
  for (int i = 0; i < 8; i++) r->setLight(light, i);
  r->setLight(nullptr, -1);
  for (DWORD i = 0; i < 8; i++) {
    BOOL on = 1;
    device()->lpVtbl->GetLightEnable(device(), i, &on);
    EXPECT_EQ(0, on) << i;
  }
  EXPECT_EQ(0u, renderState(D3DRS_LIGHTING));
  EXPECT_TRUE(boxes().empty());

  // A ninth light at once is refused, and said so.
  for (int i = 0; i < 9; i++) r->setLight(light, i);
  r->setLight(nullptr, -1);
  ASSERT_EQ(1u, boxes().size());
  EXPECT_EQ("unexpected error!", boxes()[0].caption);
  EXPECT_EQ(0u, boxes()[0].text.find(
                    "Error 0x8876086c in D3D_Device->lpVtbl->LightEnable(D3D_Device,n,TRUE) (file q9x_lights("))
      << boxes()[0].text;
}

// What drawObject sets for a node's flags, and what it puts back.
TEST_F(Direct3D, MeshFlagsAndWhatTheyLeave) {
  r->setCamera(camera(10));
  // Blended: half-transparent red over blue, unlit, both sides, and the
  // lighting that was on is on again afterwards.
  background(rgba(0, 0, 255));
  meshScene glass = textured(4, 0, rgba(255, 0, 0, 128));
  glass.node->flags = BLEND_ALPHA;
  device()->lpVtbl->SetRenderState(device(), D3DRS_LIGHTING, 1);
  r->drawObject(glass.node, glass.scene);
  EXPECT_TRUE(near(pixelAt(400, 300), 128, 0, 127)) << describe(pixelAt(400, 300));
  EXPECT_EQ(1u, renderState(D3DRS_LIGHTING));
  EXPECT_EQ(0u, renderState(D3DRS_ALPHABLENDENABLE));
  EXPECT_EQ(0u, renderState(D3DRS_ALPHATESTENABLE));
  EXPECT_EQ(DWORD(D3DTOP_SELECTARG1), stageState(D3DTSS_ALPHAOP));
  EXPECT_EQ(DWORD(D3DTADDRESS_CLAMP), stageState(D3DTSS_ADDRESSU));
  EXPECT_EQ(DWORD(D3DTEXF_POINT), stageState(D3DTSS_MIPFILTER));
  device()->lpVtbl->SetRenderState(device(), D3DRS_LIGHTING, 0);

  // Texels of alpha 0 are dropped by the alpha test.
  background(rgba(0, 0, 255));
  meshScene clear = textured(4, 0, rgba(255, 0, 0, 0));
  clear.node->flags = BLEND_ALPHA;
  r->drawObject(clear.node, clear.scene);
  EXPECT_TRUE(near(pixelAt(400, 300), 0, 0, 255));

  // Wireframe: only edges; depth writes come back on after NO_DEPTH_WRITE.
  r->clearColorBuffer();
  meshScene wire = textured(4, 0, rgba(255, 255, 255));
  wire.node->flags = WIREFRAME | NO_DEPTH_WRITE | FLAT;
  r->drawObject(wire.node, wire.scene);
  EXPECT_TRUE(near(pixelAt(440, 330), 0, 0, 0)) << "inside a triangle";
  bool edge = false;
  for (int x = 336; x <= 344; x++) edge = edge || at(pixels.data(), x, 300).r > 128;
  EXPECT_TRUE(edge) << "left edge";
  EXPECT_EQ(DWORD(D3DFILL_SOLID), renderState(D3DRS_FILLMODE));
  EXPECT_EQ(1u, renderState(D3DRS_ZWRITEENABLE));
  EXPECT_EQ(DWORD(D3DSHADE_GOURAUD), renderState(D3DRS_SHADEMODE));

  // NO_MATERIAL keeps the texture of the node before; the material's
  // alphas become 1 in the scene data.
  r->clearColorBuffer();
  meshScene red = textured(4, 0, rgba(255, 0, 0));
  meshScene green = textured(4, 0, rgba(0, 255, 0));
  red.material->diffuse[3] = 0.25f;
  green.node->flags = NO_MATERIAL;
  r->drawObject(red.node, red.scene);
  r->clearColorBuffer();
  r->drawObject(green.node, green.scene);
  EXPECT_TRUE(near(pixelAt(400, 300), 255, 0, 0));
  EXPECT_EQ(1.0f, red.material->diffuse[3]);

  // A mesh whose material index names none draws white, untextured.
  meshScene lost = textured(4, 0, rgba(0, 255, 0));
  lost.mesh->material = 7;
  r->drawObject(lost.node, lost.scene);
  EXPECT_TRUE(near(pixelAt(400, 300), 255, 255, 255));
}

// Scene textures are clamped: coordinates past 1 repeat the edge texels.
TEST_F(Direct3D, SceneTexturesClamp) {
  r->setCamera(camera(10));
  const uint32_t px[2] = {rgba(255, 0, 0), rgba(0, 255, 0)};
  meshScene s = square(4);
  imaget* im = image(2, 1, px);
  r->createTexture(im, 1);
  s.layer->texHandle = im->texture;
  s.material->numLayers = 1;
  float* uv = s.mesh->uvs.get();
  for (int i = 0; i < 8; i += 2) uv[i] *= 2;  // u from 0 to 2
  r->prepareObject(s.node);
  r->drawObject(s.node, s.scene);
  EXPECT_TRUE(near(pixelAt(345, 300), 255, 0, 0));
  EXPECT_TRUE(near(pixelAt(406, 300), 0, 255, 0)) << "u = 1.1: repeating would have gone back to red";
  EXPECT_TRUE(near(pixelAt(455, 300), 0, 255, 0));
}

// readPixels answers B, G, R, A from the bottom row up; (x, y) is the
// block's lower left pixel. Whatever lies outside the frame is left alone.
TEST_F(Direct3D, ReadPixelsBlocksFromTheBottomUp) {
  const uint32_t px[4] = {rgba(255, 0, 0), rgba(0, 255, 0), rgba(0, 0, 255), rgba(255, 255, 255)};
  imaget* im = image(2, 2, px);
  r->createTexture(im, 0);
  r->drawSprite(0, 0, 800, 600, -1, im, 1);
  uint8_t block[2 * 2 * 4];
  r->readPixels(0, 0, 2, 2, block);
  EXPECT_EQ(255, block[0]) << "bottom left: blue (texture row 1)";
  EXPECT_EQ(0, block[2]);
  r->readPixels(798, 598, 2, 2, block);
  EXPECT_EQ(255, block[12 + 1]) << "top right: green";
  EXPECT_EQ(0, block[12 + 0] | block[12 + 2]);
  std::vector<uint8_t> edge(4 * 4 * 4, 77);
  r->readPixels(798, 598, 4, 4, edge.data());
  EXPECT_EQ(255, edge[(1 * 4 + 1) * 4 + 1]) << "the frame's last pixel";
  EXPECT_EQ(77, edge[(1 * 4 + 2) * 4]) << "beyond the right edge";
  EXPECT_EQ(77, edge[(3 * 4 + 0) * 4]) << "beyond the top";
}

TEST_F(Direct3D, DamagedMeshesDrawNothing) {
  struct {
    const char* what;
    void (*damage)(meshScene&);
  } cases[] = {
      {"vertex index past the end", [](meshScene& s) { s.mesh->faces.get()[4] = 4; }},
      {"negative vertex index", [](meshScene& s) { s.mesh->faces.get()[0] = -1; }},
      {"more faces than the block holds", [](meshScene& s) { s.mesh->numFaces = 1 << 25; }},
      {"negative face count", [](meshScene& s) { s.mesh->numFaces = -3; }},
      {"texture face index far away", [](meshScene& s) {
         int32_t* t = alloc<int32_t>(6);
         t[2] = 1 << 30;
         s.mesh->tfaces = t;
       }},
  };
  r->setCamera(camera(10));
  for (auto& c : cases) {
    r->clearColorBuffer();
    meshScene s = square(4);
    c.damage(s);
    r->prepareObject(s.node);
    EXPECT_EQ(0u, s.node->renderData) << c.what;
    r->drawObject(s.node, s.scene);
    EXPECT_TRUE(near(pixelAt(400, 300), 0, 0, 0)) << c.what;
  }
  // A node whose stream record is not one draws nothing either.
  meshScene s = square(4);
  s.node->renderData = platToSys(alloc<msObjt>());
  msObjt* junk = static_cast<msObjt*>(platFromSys(s.node->renderData));
  junk->VBnum = 1000;
  r->drawObject(s.node, s.scene);
  EXPECT_TRUE(near(pixelAt(400, 300), 0, 0, 0));
}

}  // namespace

namespace {

// A missing device layer, one without its export, and one whose export
// creates nothing each end the program in their fatal box.
TEST(Direct3DLibrary, AMissingOrBrokenRuntimeIsFatal) {
  const std::string folder = std::string(QUELM_BUILD_DIR) + "/tests/render/broken_d3d8/";
  struct {
    const char* kind;
    const char* text;
  } cases[] = {
      {"missing", "(int)(HLIB = LoadLibrary(\"d3d8.dll\")) (file q9x_init("},
      {"noexport",
       "(int)(Direct3DCreate8t = (IDirect3D8 *)GetProcAddress(HLIB,\"Direct3DCreate8\")) (file q9x_init("},
      {"nocreate",
       "(int)(D3D = (*(IDirect3D8 *(__stdcall *)(int)) Direct3DCreate8t)(D3D_SDK_VERSION)) (file q9x_init("},
  };
  for (auto& c : cases) {
    commandResultt r = runCapture("cd / && QUELM_TEST_RUN=1 " + folder + c.kind + "/q9x_child 2>&1");
    EXPECT_EQ(255, r.status) << c.kind << ": " << r.output;
    EXPECT_NE(std::string::npos, r.output.find(std::string("fatal error!\n") + c.text)) << c.kind << ": " << r.output;
    EXPECT_NE(std::string::npos, r.output.find(")) returned 0x0\n")) << c.kind;
  }
  // Beside the device layer the same program binds and draws.
  const std::string beside = std::string(QUELM_BUILD_DIR) + "/tests/render/q9x_child_beside";
  commandResultt r = runCapture("QUELM_TEST_RUN=1 " + beside + " 2>&1");
  EXPECT_EQ(0, r.status) << r.output;
  EXPECT_NE(std::string::npos, r.output.find("bound: Q9X Direct3D Renderer v0.08.")) << r.output;
}

}  // namespace
