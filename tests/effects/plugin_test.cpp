// The project's effects plug-in, loaded by the manager from beside this
// program, on an 800 x 600 OpenGL display. Below the plug-in's renderer
// table sits a counting one, so the tests see every texture it makes.
#include <gtest/gtest.h>

#include <math.h>

#include <initializer_list>
#include <vector>

#include "effects/effects.h"
#include "platform/window.h"
#include "render/render_fixture.h"
#include "test_support.h"

namespace {

using namespace rt;

struct countst {
  int creates, copies, deletes;
};
countst counts;
const renderer_Interface* gl;  // the OpenGL table
renderer_Interface counting;   // what the plug-in finds in interfaces.renderer

void countingCreate(imaget* image, int mip) {
  counts.creates++;
  gl->createTexture(image, mip);
}
void countingCopy(int x, int y, int w, int h, imaget* image) {
  counts.copies++;
  gl->copyToTexture(x, y, w, h, image);
}
void countingDelete(imaget* image) {
  counts.deletes++;
  gl->deleteTexture(image);
}

class Effects : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!openDisplay()) return;
    gl = getOpenGLInterface();
    counting = *gl;
    counting.createTexture = countingCreate;
    counting.copyToTexture = countingCopy;
    counting.deleteTexture = countingDelete;
    interfaces.renderer = &counting;
    interfaces.effects = getEffectsInterface();
    interfaces.effects->open();  // effects.so beside this program
  }
  void SetUp() override {
    ASSERT_NE(nullptr, gl) << "no display with OpenGL";
    ASSERT_NE(nullptr, effectsListed()) << effectsProblem();
    boxes().clear();
    platSetMessageHook(captureBox);
  }
  void TearDown() override {
    platSetMessageHook(nullptr);
    EXPECT_TRUE(boxes().empty());
  }

  static effectt* setUp(const char* name) {
    effectt* e = interfaces.effects->find(name);
    if (e) e->setup();
    return e;
  }
  // The effect's picture on a quad of its own size at the top left.
  static void drawPicture(const effectt* e) {
    quadt q;
    memset(&q, 0, sizeof q);
    const float w = float(e->width), h = float(e->height);
    const float corners[4][2] = {{0, h}, {w, h}, {w, 0}, {0, 0}};
    const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int k = 0; k < 4; k++) {
      q.corners[k][0] = corners[k][0];
      q.corners[k][1] = corners[k][1];
      q.uv[k][0] = uv[k][0];
      q.uv[k][1] = uv[k][1];
    }
    q.texture = e->texture;
    q.colour[0] = q.colour[1] = q.colour[2] = 1;
    q.colour[3] = -1;
    interfaces.renderer->drawQuad(&q);
  }
  // One frame at time t as the demo draws it: the clears, then each
  // effect's picture `quads` times.
  static void frame(float t, std::initializer_list<effectt*> shown, int quads = 1) {
    interfaces.time = t;
    interfaces.renderer->clearColorBuffer();
    interfaces.renderer->clearDepthBuffer();
    for (effectt* e : shown)
      for (int i = 0; i < quads; i++) drawPicture(e);
  }
  // The texture the record names, as the renderer holds it.
  static std::vector<uint8_t> texturePixels(const effectt* e, int* side = nullptr) {
    GLint w = 0, h = 0;
    glBindTexture(GL_TEXTURE_2D, e->texture);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
    std::vector<uint8_t> px(size_t(w) * h * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    if (!px.empty()) glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    if (side) *side = w == h ? w : -1;
    return px;
  }
  // The picture of time t, shown in two frames (a rendered effect makes
  // its picture at the clear after the first frame that shows it).
  static std::vector<uint8_t> pictureAt(effectt* e, float t) {
    frame(t, {e});
    frame(t, {e});
    return texturePixels(e);
  }
};

double meanDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  if (a.size() != b.size() || a.empty()) return 1e9;
  double sum = 0;
  for (size_t i = 0; i < a.size(); i++) sum += abs(int(a[i]) - int(b[i]));
  return sum / double(a.size());
}

struct statst {
  double r, g, b, spread;  // channel means and the standard deviation of brightness
};
statst stats(const std::vector<uint8_t>& px) {
  statst s{0, 0, 0, 0};
  double sum2 = 0, sum = 0;
  size_t n = px.size() / 4;
  for (size_t i = 0; i < n; i++) {
    s.r += px[i * 4];
    s.g += px[i * 4 + 1];
    s.b += px[i * 4 + 2];
    double y = (px[i * 4] + px[i * 4 + 1] + px[i * 4 + 2]) / 3.0;
    sum += y;
    sum2 += y * y;
  }
  s.r /= n;
  s.g /= n;
  s.b /= n;
  s.spread = sqrt(sum2 / n - (sum / n) * (sum / n));
  return s;
}

TEST_F(Effects, EveryPictureFollowsTheTimeAndOnlyTheTime) {
  struct caset {
    const char* name;
    bool green;
  };
  for (caset c : {caset{"plasma", false}, caset{"plasma_green", true}, caset{"tunnel", false}, caset{"tunnel_green", true}}) {
    SCOPED_TRACE(c.name);
    effectt* e = setUp(c.name);
    ASSERT_NE(nullptr, e);
    ASSERT_NE(0u, e->texture) << "setup leaves a picture to draw";
    EXPECT_GT(e->width, 0);
    EXPECT_EQ(e->width, e->height);
    EXPECT_EQ(0, e->width & (e->width - 1)) << "a power of two";

    std::vector<uint8_t> one = pictureAt(e, 1.0f);
    int side = 0;
    texturePixels(e, &side);
    EXPECT_EQ(e->width, side) << "the texture is the picture the record describes";
    std::vector<uint8_t> two = pictureAt(e, 2.0f);
    std::vector<uint8_t> oneAgain = pictureAt(e, 1.0f);
    EXPECT_GT(meanDifference(one, two), 4.0) << "the picture moves with interfaces.time";
    EXPECT_LT(meanDifference(one, oneAgain), 1.0) << "and depends on nothing else";

    // Not a flat field, and in the effect's own colours.
    statst s = stats(two);
    EXPECT_GT(s.spread, 8.0);
    if (c.green) {
      EXPECT_GT(s.g, s.r + 8);
      EXPECT_GT(s.g, s.b + 8);
    } else {
      EXPECT_GT(s.b, s.r + 8);
    }
  }
}

TEST_F(Effects, AnyTimeTheSystemMayHoldMakesAPicture) {
  for (const char* name : {"plasma", "tunnel"}) {
    effectt* e = setUp(name);
    ASSERT_NE(nullptr, e);
    for (float t : {-1000.0f, -0.5f, 1e9f, -1e30f, INFINITY, NAN}) {
      SCOPED_TRACE(::testing::Message() << name << " at " << t);
      std::vector<uint8_t> picture = pictureAt(e, t);
      EXPECT_GT(stats(picture).spread, 8.0);
    }
  }
}

TEST_F(Effects, EachShownEffectIsRefreshedAtMostOncePerFrame) {
  effectt* plasma = setUp("plasma");
  effectt* tunnel = setUp("tunnel");
  ASSERT_TRUE(plasma && tunnel);
  frame(3.0f, {plasma, tunnel});
  frame(3.0f, {plasma, tunnel});

  // Three animations showing both in one frame: one new picture each.
  counts = {};
  frame(3.1f, {plasma, tunnel}, 3);
  EXPECT_EQ(1, counts.creates);
  EXPECT_EQ(1, counts.copies);
  // The time stands still: nothing to make.
  counts = {};
  frame(3.1f, {plasma, tunnel});
  EXPECT_EQ(0, counts.creates + counts.copies);
  // Shown in the frame before: refreshed at the clear, even when not drawn
  // again (yet); not shown in the frame before: left alone.
  counts = {};
  frame(3.2f, {});
  EXPECT_EQ(1, counts.creates);
  EXPECT_EQ(1, counts.copies);
  counts = {};
  frame(3.3f, {});
  frame(3.4f, {});
  EXPECT_EQ(0, counts.creates + counts.copies);

  // Pictures are replaced, not piled up: once running, every texture made
  // is matched by one deleted.
  for (int i = 0; i < 3; i++) frame(4.0f + i * 0.04f, {plasma, tunnel});
  counts = {};
  for (int i = 0; i < 30; i++) frame(5.0f + i * 0.04f, {plasma, tunnel});
  EXPECT_EQ(60, counts.creates + counts.copies);
  EXPECT_EQ(counts.creates + counts.copies, counts.deletes);
}

TEST_F(Effects, SetupAgainForAnotherAnimationChangesNothing) {
  effectt* e = setUp("plasma");
  ASSERT_NE(nullptr, e);
  frame(6.0f, {e});
  const renderer_Interface* hooked = interfaces.renderer;
  EXPECT_NE(&counting, hooked) << "the plug-in draws through a table of its own";
  const uint32_t texture = e->texture;
  counts = {};
  e->setup();
  e->setup();
  EXPECT_EQ(hooked, interfaces.renderer) << "installed once";
  EXPECT_EQ(texture, e->texture);
  EXPECT_EQ(0, counts.creates + counts.copies);
}

// Texture uploads run a loading-screen frame while the demo loads; that
// frame clears and draws through interfaces.renderer, in the middle of the
// plug-in's own upload.
void loadingScreenFrame() {
  interfaces.renderer->clearColorBuffer();
  interfaces.renderer->clearDepthBuffer();
  if (effectt* e = interfaces.effects->find("plasma")) {
    quadt q;
    memset(&q, 0, sizeof q);
    q.texture = e->texture;
    q.colour[3] = -1;
    interfaces.renderer->drawQuad(&q);
  }
}

TEST_F(Effects, ALoadingScreenFrameInsideAnUploadOnlyDraws) {
  effectt* plasma = setUp("plasma");
  effectt* tunnel = setUp("tunnel");
  ASSERT_TRUE(plasma && tunnel);
  setLoadingFrameHook(loadingScreenFrame);
  frame(7.0f, {plasma, tunnel});
  counts = {};
  frame(7.1f, {plasma, tunnel});
  frame(7.2f, {plasma, tunnel});
  setLoadingFrameHook(nullptr);
  EXPECT_EQ(2, counts.creates) << "one upload per frame, none from inside an upload";
  EXPECT_EQ(2, counts.copies);
}

TEST_F(Effects, ARendererTableInstalledAnewIsWrappedAtTheNextSetup) {
  effectt* e = setUp("plasma");
  ASSERT_NE(nullptr, e);
  frame(8.0f, {e});
  // The display opened again: the window puts its table back.
  interfaces.renderer = &counting;
  counts = {};
  frame(8.1f, {e});
  frame(8.2f, {e});
  EXPECT_EQ(0, counts.creates) << "the plug-in cannot see frames it is not shown";
  e->setup();  // the next animation load
  EXPECT_NE(&counting, interfaces.renderer);
  counts = {};
  frame(8.3f, {e});
  frame(8.4f, {e});
  EXPECT_EQ(2, counts.creates);
}

TEST_F(Effects, ARenderedPictureIsWholeOnALargerFrame) {
  effectt* e = setUp("tunnel");
  ASSERT_NE(nullptr, e);
  std::vector<uint8_t> small = pictureAt(e, 9.0f);
  // A client area of 1000 x 750: the virtual screen shows 1.25 times larger.
  platWindow* window = static_cast<platWindow*>(interfaces.video->getHWND());
  platWindowSetClientSize(window, 1000, 750);
  for (int i = 0; i < 100; i++) {
    interfaces.video->update();
    frame(9.5f, {});  // the plug-in measures the frame again from time to time
  }
  pictureAt(e, 9.5f);
  std::vector<uint8_t> large = pictureAt(e, 9.0f);
  platWindowSetClientSize(window, 800, 600);
  for (int i = 0; i < 20; i++) interfaces.video->update();
  int side = 0;
  texturePixels(e, &side);
  EXPECT_EQ(e->width, side);
  EXPECT_LT(meanDifference(small, large), 3.0) << "the same picture, not a corner of it";
}

TEST_F(Effects, UnloadingThePlugInPutsTheTableItFoundBack) {
  effectt* e = setUp("tunnel");
  ASSERT_NE(nullptr, e);
  EXPECT_NE(&counting, interfaces.renderer);
  interfaces.effects->close();
  EXPECT_EQ(&counting, interfaces.renderer);
  frame(10.0f, {});  // draws through the table found, not a table that is gone
  interfaces.effects->open();
  ASSERT_NE(nullptr, effectsListed());
}

}  // namespace
