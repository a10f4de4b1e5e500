// The keyboard through the real window system: keys typed on the X server
// (by xdotool, as a person would) reach the key query with both of its
// answers, and a press released before the query is not lost.
#include <gtest/gtest.h>

#include "core/core.h"
#include "core/video.h"
#include "platform/keys.h"
#include "platform/platform.h"
#include "test_support.h"

namespace {

// Waits until the key query shows `bits` for the key (pumping the window's
// messages meanwhile); false after two seconds.
bool waitFor(platKey key, int bits) {
  for (int i = 0; i < 200; i++) {
    interfaces.video->update();
    if ((platKeyState(key) & bits) == bits) return true;
    platSleep(10);
  }
  return false;
}

TEST(Keyboard, TypedKeysReachTheQueryWithBothAnswers) {
  if (!getenv("DISPLAY")) GTEST_SKIP() << "needs a display";
  if (runStatus("command -v xdotool >/dev/null") != 0) GTEST_SKIP() << "needs xdotool";
  interfaces.log = getLogInterface();
  interfaces.mem = getMemInterface();
  interfaces.mem->init(8 << 20);
  interfaces.video = getVideoInterface();
  ASSERT_EQ(0, interfaces.video->createWindow());
  ASSERT_EQ(0, interfaces.video->open(320, 240, 32, 0, RENDERER_OPENGL));
  interfaces.video->setTitle("quelm key test");
  for (int i = 0; i < 20; i++) interfaces.video->update();
  ASSERT_EQ(0, runStatus("xdotool search --name 'quelm key test' windowfocus --sync >/dev/null 2>&1"));

  ASSERT_EQ(0, runStatus("xdotool keydown Escape"));
  EXPECT_TRUE(waitFor(PLAT_KEY_ESCAPE, PLAT_KEY_HELD | PLAT_KEY_PRESSED)) << "held and newly pressed";
  EXPECT_EQ(PLAT_KEY_HELD, platKeyState(PLAT_KEY_ESCAPE)) << "still held; the press was reported once";
  ASSERT_EQ(0, runStatus("xdotool keyup Escape"));
  for (int i = 0; i < 200 && platKeyState(PLAT_KEY_ESCAPE); i++) platSleep(10);
  EXPECT_EQ(0, platKeyState(PLAT_KEY_ESCAPE)) << "released";

  // Down and up again before anyone asks: the press is still there.
  ASSERT_EQ(0, runStatus("xdotool key space"));
  platSleep(100);
  EXPECT_TRUE(waitFor(PLAT_KEY_SPACE, PLAT_KEY_PRESSED));
  EXPECT_EQ(0, platKeyState(PLAT_KEY_SPACE) & PLAT_KEY_HELD);
  EXPECT_EQ(0, platKeyState(PLAT_KEY_ESCAPE)) << "one key's press is not another's";
  interfaces.video->close();
}

}  // namespace
