// The display window service on a real window: its life from creation to
// close, the message rules driven by real window-system events, the 4:3
// picture in a client area of another shape, and its fatal boxes.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>

#include "render_fixture.h"
#include "test_support.h"

namespace {

using namespace rt;

const video_Interface* video() {
  interfaces.log = getLogInterface();
  interfaces.video = getVideoInterface();
  return interfaces.video;
}

void openHeap() {
  interfaces.mem = getMemInterface();
  interfaces.mem->init(8 << 20);
}

platWindow* window() { return static_cast<platWindow*>(video()->getHWND()); }

void fill(const renderer_Interface* r, uint32_t c) {
  imaget* im = image(1, 1, nullptr, c);
  r->createTexture(im, 0);
  r->drawSprite(0, 0, 800, 600, -1, im, 1);
}

void drain() {
  for (int i = 0; i < 10; i++) video()->update();
}

// Pumps messages until the window system's size message has reached the
// renderer and the viewport is the expected one (the X server answers in
// its own time); false after two seconds.
bool settle(int x, int y, int w, int h) {
  for (int i = 0; i < 200; i++) {
    drain();
    GLint vp[4];
    glGetIntegerv(GL_VIEWPORT, vp);
    if (vp[0] == x && vp[1] == y && vp[2] == w && vp[3] == h) return true;
    platSleep(10);
  }
  return false;
}

// One window per process: the whole life of the service in one test, step
// by step in the order the demo drives it.
TEST(VideoWindow, LifeFromCreationToClose) {
  const video_Interface* v = video();
  boxes().clear();
  platSetMessageHook(captureBox);

  // Before the window exists.
  EXPECT_EQ(-1, v->open(800, 600, 32, 0, RENDERER_OPENGL));
  void* grabbed = &grabbed;
  v->grabFrame(0, 0, 0, 0, &grabbed);
  EXPECT_EQ(&grabbed, grabbed) << "no renderer, no grab buffer: nothing happens";

  ASSERT_EQ(0, v->createWindow());
  EXPECT_EQ(-1, v->createWindow());
  EXPECT_NE(nullptr, v->getHWND());
  EXPECT_NE(0, v->setTitle("_vREEEK"));

  // A size message before a renderer is chosen is answered and changes nothing.
  platPostMessage(PLAT_WM_SIZE, 0, 640 | (480 << 16));
  v->update();
  EXPECT_EQ(nullptr, interfaces.renderer);
  EXPECT_EQ(0, v->quitRequested());

  // Windowed 1024 x 768: the renderer is bound with 800 x 600, and the grab
  // buffer holds the whole display.
  openHeap();
  ASSERT_EQ(0, v->open(1024, 768, 32, 0, RENDERER_OPENGL));
  const renderer_Interface* r = interfaces.renderer;
  ASSERT_EQ(getOpenGLInterface(), r);
  void* grab = nullptr;
  v->grabFrame(1, 2, 3, 4, &grab);
  ASSERT_NE(nullptr, grab);
  uint8_t* next = static_cast<uint8_t*>(interfaces.mem->malloc(16));
  EXPECT_EQ(1024 * 768 * 4, next - static_cast<uint8_t*>(grab));
  EXPECT_TRUE(settle(0, 0, 1024, 768));
  int cw = 0, ch = 0;
  platWindowClientSize(window(), &cw, &ch);
  EXPECT_EQ(1024, cw);
  EXPECT_EQ(768, ch);

  // The 800 x 600 picture fills a 4:3 client area of another size ...
  GLint vp[4];
  r->setViewport(0, 0, 400, 300);
  glGetIntegerv(GL_VIEWPORT, vp);
  EXPECT_EQ(512, vp[2]);
  EXPECT_EQ(384, vp[3]);
  r->resetViewport();

  // ... and keeps its shape in a wider one, centred between black bars.
  platWindowSetClientSize(window(), 1000, 600);
  ASSERT_TRUE(settle(100, 0, 800, 600));
  r->clearColorBuffer();
  fill(r, rgba(255, 255, 255));
  EXPECT_TRUE(near(pixel(50, 300), 0, 0, 0)) << "left bar";
  EXPECT_TRUE(near(pixel(500, 300), 255, 255, 255));
  EXPECT_TRUE(near(pixel(950, 300), 0, 0, 0)) << "right bar";
  r->setViewport(0, 0, 400, 300);
  glGetIntegerv(GL_VIEWPORT, vp);
  EXPECT_EQ(100, vp[0]);
  EXPECT_EQ(0, vp[1]);
  EXPECT_EQ(400, vp[2]);
  r->resetViewport();
  r->setCamera(camera());
  float p[16];
  glGetFloatv(GL_PROJECTION_MATRIX, p);
  EXPECT_NEAR(0.75f * p[5], p[0], 1e-5) << "undistorted 4:3 projection";
  uint8_t block[4];
  r->readPixels(0, 0, 1, 1, block);  // the picture's corner, not the bar's
  EXPECT_EQ(255, block[0]);
  platWindowSetClientSize(window(), 800, 600);
  ASSERT_TRUE(settle(0, 0, 800, 600));

  // Presenting: every update while active shows the frame ...
  fill(r, rgba(0, 255, 0));
  v->update();
  EXPECT_TRUE(near(shown(400, 300), 0, 255, 0));
  // ... but not while minimised (its zero-height size reaches the renderer) ...
  platWindowSendEvent(window(), PLAT_EVENT_MINIMISE);
  drain();
  GLint none[4];
  glGetIntegerv(GL_VIEWPORT, none);
  EXPECT_EQ(0, none[3]) << "the minimised size reached the renderer";
  glClearColor(1, 0, 0, 1);  // the clear ignores the empty viewport
  glClear(GL_COLOR_BUFFER_BIT);
  v->update();
  EXPECT_TRUE(near(shown(400, 300), 0, 255, 0));
  // ... and again from the update after it is restored.
  platWindowSendEvent(window(), PLAT_EVENT_RESTORE);
  drain();
  fill(r, rgba(255, 0, 0));
  v->update();
  EXPECT_TRUE(near(shown(400, 300), 255, 0, 0));

  // Screen-saver commands are swallowed; others go to the default procedure.
  platPostMessage(PLAT_WM_SYSCOMMAND, PLAT_SC_SCREENSAVE, 0);
  platPostMessage(PLAT_WM_SYSCOMMAND, PLAT_SC_SCREENSAVE | 1, 0);
  drain();

  // Closing the window asks to quit; the flag never goes back.
  EXPECT_EQ(0, v->quitRequested());
  platWindowSendEvent(window(), PLAT_EVENT_CLOSE);
  drain();
  EXPECT_EQ(1, v->quitRequested());
  drain();
  EXPECT_EQ(1, v->quitRequested());

  v->close();
  EXPECT_TRUE(boxes().empty()) << boxes()[0].text;
  platSetMessageHook(nullptr);
}

// Each case runs in a fresh process: the window service exists once.
class VideoDeathTest : public ::testing::Test {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(VideoDeathTest, RendererCodesWithoutATableAreFatal) {
  for (int code : {24, 0, 33}) {
    EXPECT_EXIT(
        {
          captureBoxesToStderr();
          openHeap();
          video()->createWindow();
          video()->open(800, 600, 32, 0, code);
        },
        ::testing::ExitedWithCode(255), "fatal error!\n\\(int\\)q9x \\(file video\\([0-9]+\\)\\) returned 0x0\n")
        << code;
  }
}

TEST_F(VideoDeathTest, AFailedBindingIsFatal) {
  EXPECT_EXIT(
      {
        captureBoxesToStderr();
        setenv("SDL_VIDEODRIVER", "dummy", 1);  // a window with no OpenGL behind it
        openHeap();
        video()->createWindow();
        video()->open(800, 600, 32, 0, RENDERER_OPENGL);
      },
      ::testing::ExitedWithCode(255),
      "fatal error!\n\\(int\\)\\(hDC = q9x->initSystem\\(hWnd,800,600,bpp,flag\\)\\) \\(file video\\([0-9]+\\)\\) "
      "returned 0x0\n");
}

// Full screen is the desktop-sized borderless mode; the renderer still gets
// 800 x 600 and the picture is placed in the desktop-sized client area.
TEST_F(VideoDeathTest, FullScreenCoversTheDesktop) {
  EXPECT_EXIT(
      {
        captureBoxesToStderr();
        openHeap();
        video()->createWindow();
        video()->open(800, 600, 32, 1, RENDERER_OPENGL);
        drain();
        int cw = 0;
        int ch = 0;
        platWindowClientSize(window(), &cw, &ch);
        fprintf(stderr, "client %dx%d\n", cw, ch);
        video()->close();
        platExit(cw > 800 || ch > 600 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "client [0-9]+x[0-9]+");
}

}  // namespace
