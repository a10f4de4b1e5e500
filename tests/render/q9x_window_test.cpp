// The Direct3D back end in the display window: what Present puts on the
// screen, in a client area of the back buffer's shape and of another, and
// a window that cannot hold a device.
#include <gtest/gtest.h>
#include <stdlib.h>

#include "render_fixture.h"
#include "test_support.h"

namespace {

using namespace rt;

void fill(const renderer_Interface* r, uint32_t c) {
  r->clearColorBuffer();
  r->clearDepthBuffer();
  imaget* im = image(1, 1, nullptr, c);
  r->createTexture(im, 0);
  r->drawSprite(0, 0, 800, 600, -1, im, 1);
}

platWindow* window() { return static_cast<platWindow*>(interfaces.video->getHWND()); }

// Pumps messages until the client area has this size; false after two seconds.
bool clientSize(int w, int h) {
  for (int i = 0; i < 200; i++) {
    interfaces.video->update();
    int cw = 0, ch = 0;
    platWindowClientSize(window(), &cw, &ch);
    if (cw == w && ch == h) return true;
    platSleep(10);
  }
  return false;
}

TEST(Direct3DWindow, PresentShowsTheBackBuffer) {
  boxes().clear();
  platSetMessageHook(captureBox);
  const renderer_Interface* r = openDisplay(RENDERER_D3D8);
  ASSERT_NE(nullptr, r);
  ASSERT_TRUE(clientSize(800, 600));

  fill(r, rgba(0, 255, 0));
  interfaces.video->update();
  EXPECT_TRUE(near(shown(400, 300), 0, 255, 0));
  EXPECT_TRUE(near(shown(1, 1), 0, 255, 0));

  // The back buffer keeps its 800 x 600; a wider client area shows it
  // whole between black bars.
  platWindowSetClientSize(window(), 1000, 600);
  ASSERT_TRUE(clientSize(1000, 600));
  fill(r, rgba(255, 0, 0));
  interfaces.video->update();
  EXPECT_TRUE(near(shown(50, 300), 0, 0, 0)) << "left bar";
  EXPECT_TRUE(near(shown(500, 300), 255, 0, 0));
  EXPECT_TRUE(near(shown(950, 300), 0, 0, 0)) << "right bar";
  uint8_t corner[4];
  r->readPixels(0, 0, 1, 1, corner);
  EXPECT_EQ(255, corner[2]) << "read-back is of the back buffer, not of the window";

  // Minimised, nothing is presented; restored, the next frame is.
  platWindowSetClientSize(window(), 800, 600);
  ASSERT_TRUE(clientSize(800, 600));
  platWindowSendEvent(window(), PLAT_EVENT_MINIMISE);
  for (int i = 0; i < 10; i++) interfaces.video->update();
  fill(r, rgba(0, 0, 255));
  interfaces.video->update();
  platWindowSendEvent(window(), PLAT_EVENT_RESTORE);
  for (int i = 0; i < 10; i++) interfaces.video->update();
  fill(r, rgba(255, 255, 0));
  interfaces.video->update();
  EXPECT_TRUE(near(shown(400, 300), 255, 255, 0));

  interfaces.video->close();
  EXPECT_TRUE(boxes().empty()) << boxes()[0].text;
  platSetMessageHook(nullptr);
}

// A window without OpenGL cannot hold a device in either vertex processing
// mode: initSystem fails and the window module ends the program.
TEST(Direct3DWindowDeathTest, AWindowWithoutADeviceIsFatal) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        captureBoxesToStderr();
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        openDisplay(RENDERER_D3D8);
      },
      ::testing::ExitedWithCode(255),
      "fatal error!\n\\(int\\)\\(hDC = q9x->initSystem\\(hWnd,800,600,bpp,flag\\)\\) \\(file video\\([0-9]+\\)\\) "
      "returned 0x0\n");
}

}  // namespace
