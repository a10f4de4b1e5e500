// The menu on a real X screen: shown at the centre over a known desktop
// picture, answered and dragged with input synthesized by xdotool, read back
// with ImageMagick's import; its quit and fatal paths.
#include <gtest/gtest.h>
#include <signal.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "core/core.h"
#include "core/errors.h"
#include "core/video.h"
#include "menu/menu.h"
#include "menu/menu_art.h"
#include "menu/menu_state.h"
#include "platform/platform.h"
#include "platform/screen.h"
#include "platform/window.h"
#include "test_support.h"

namespace {

const char WINDOW_NAME[] = "Quelm demo system v0.98";

// Static heap and the hidden window, as system start-up leaves them (once
// per process; the tests of one process share them).
platWindow* startUp() {
  if (!interfaces.video) {
    interfaces.log = getLogInterface();
    interfaces.mem = getMemInterface();
    interfaces.video = getVideoInterface();
    interfaces.mem->init(4 << 20);
    interfaces.video->createWindow();
  }
  return static_cast<platWindow*>(interfaces.video->getHWND());
}

bool haveTool(const char* name) { return runStatus(std::string("command -v ") + name + " >/dev/null 2>&1") == 0; }

// Skips the test unless the menu has an X screen and the outside programs
// that drive and read it are installed.
#define REQUIRE_SCREEN()                                                                     \
  do {                                                                                       \
    if (!platScreenAvailable()) GTEST_SKIP() << "no X display";                              \
    if (!haveTool("xdotool") || !haveTool("import") || !haveTool("display"))                 \
      GTEST_SKIP() << "xdotool and ImageMagick are needed";                                  \
  } while (0)

// A desktop picture that shows where each of its pixels lies: smooth colour
// ramps, a grid, and a bright square where the menu will sit.
struct desktopt {
  int width, height;
  std::vector<uint32_t> bgrx;  // rows top-down
};

desktopt makeDesktop(int w, int h) {
  desktopt d{w, h, std::vector<uint32_t>(size_t(w) * h)};
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      uint32_t r = uint32_t(x * 255 / (w - 1)), g = uint32_t(y * 255 / (h - 1)), b = (x / 32 + y / 32) % 2 ? 200 : 60;
      if (x % 64 == 0 || y % 64 == 0) r = g = b = 255;
      if (std::abs(x - w / 2) < 60 && std::abs(y - h / 2) < 40) r = g = b = 240;
      d.bgrx[size_t(y) * w + x] = b | g << 8 | r << 16 | 0xFF000000u;
    }
  return d;
}

// Puts the picture on the X root window. The test's own window connection
// keeps the X server from resetting it away.
bool showDesktop(const desktopt& d, const scratchFolder& dir) {
  std::vector<uint8_t> ppm;
  std::string head = "P6\n" + std::to_string(d.width) + " " + std::to_string(d.height) + "\n255\n";
  ppm.assign(head.begin(), head.end());
  for (uint32_t p : d.bgrx) {
    ppm.push_back(uint8_t(p >> 16));
    ppm.push_back(uint8_t(p >> 8));
    ppm.push_back(uint8_t(p));
  }
  if (!writeFileBytes(dir / "desktop.ppm", ppm)) return false;
  runStatus("display -window root '" + dir / "desktop.ppm" + "' >/dev/null 2>&1");
  return true;
}

// What the screen shows now, rows top-down, as B, G, R, X words.
std::vector<uint32_t> screenshot(const std::string& png, int w, int h) {
  std::vector<uint32_t> out;
  commandResultt r = runCapture("convert '" + png + "' -depth 8 rgb:- 2>/dev/null");
  if (r.status != 0 || r.output.size() != size_t(w) * h * 3) return out;
  out.resize(size_t(w) * h);
  const uint8_t* p = reinterpret_cast<const uint8_t*>(r.output.data());
  for (size_t i = 0; i < out.size(); i++, p += 3) out[i] = p[2] | p[1] << 8 | uint32_t(p[0]) << 16 | 0xFF000000u;
  return out;
}

// Drives the menu from outside while runMenu holds this thread: a shell
// script of xdotool steps, run in a child process that the test waits for.
// It waits until this process's menu window is shown and stops once it is
// hidden again, so it never acts on a later test's window.
struct helpert {
  pid_t pid = -1;
  void start(const std::string& steps) {
    std::string me = std::to_string(getpid());
    std::string script = "shown() { xdotool search --onlyvisible --pid " + me + " --name '" + WINDOW_NAME +
                         "' >/dev/null 2>&1; }\n"
                         "for i in $(seq 300); do shown && break; sleep 0.1; done\n" +
                         steps +
                         "\nfor i in $(seq 50); do shown || exit 0; sleep 0.1; done\n";
    pid = fork();
    if (pid == 0) {
      execl("/bin/sh", "sh", "-c", script.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  ~helpert() {
    if (pid > 0) waitpid(pid, nullptr, 0);
  }
};

int32_t settingsSentinel(int i) { return 1000 + i; }

void checkSettings(const int32_t* settings, int option) {
  EXPECT_EQ(32, settings[MENU_SETTING_DEPTH]);
  EXPECT_EQ(640, settings[MENU_SETTING_WIDTH]);
  EXPECT_EQ(480, settings[MENU_SETTING_HEIGHT]);
  EXPECT_EQ(1, settings[MENU_SETTING_FLAG]);
  EXPECT_EQ(option, settings[MENU_SETTING_OPTION]);
  for (int i : {0, 1, 2, 4}) EXPECT_EQ(settingsSentinel(i), settings[i]) << "field " << i + 1 << " is not the menu's";
}

// The frame the menu composes over this desktop at (x, y), fully faded in,
// turned top-down as the screen shows it.
std::vector<uint32_t> expectedFrame(const desktopt& d, int x, int y, int markerRow) {
  menuStatet* m = static_cast<menuStatet*>(calloc(1, sizeof(menuStatet)));
  m->wWidth = MENU_WIDTH;
  m->wHeight = MENU_HEIGHT;
  m->menuX = x;
  m->menuY = y;
  m->screenWidth = d.width;
  m->screenHeight = d.height;
  m->background = const_cast<uint32_t*>(d.bgrx.data());
  m->markerRow = markerRow;
  uint8_t* pictures = static_cast<uint8_t*>(platBlockAlloc(MENU_WIDTH * MENU_HEIGHT * 4 + MARKER_WIDTH * MARKER_HEIGHT * 4));
  memcpy(pictures, menuBackgroundTga + 18, MENU_WIDTH * MENU_HEIGHT * 4);
  memcpy(pictures + MENU_WIDTH * MENU_HEIGHT * 4, menuMarkerTga + 18, MARKER_WIDTH * MARKER_HEIGHT * 4);
  m->backgroundImage.width = MENU_WIDTH;
  m->backgroundImage.height = MENU_HEIGHT;
  m->backgroundImage.raw = pictures;
  m->markerImage.width = MARKER_WIDTH;
  m->markerImage.height = MARKER_HEIGHT;
  m->markerImage.raw = pictures + MENU_WIDTH * MENU_HEIGHT * 4;
  menuCompose(m, 1.0f);
  std::vector<uint32_t> frame(MENU_WIDTH * MENU_HEIGHT);
  for (int row = 0; row < MENU_HEIGHT; row++)
    for (int col = 0; col < MENU_WIDTH; col++)
      frame[size_t(MENU_HEIGHT - 1 - row) * MENU_WIDTH + col] = m->menuBits[row * MENU_WIDTH + col] | 0xFF000000u;
  platBlockFree(pictures);
  free(m);
  return frame;
}

// Counts pixels of the screenshot that differ from the expectation: the
// menu's frame inside its window, the desktop everywhere else.
int differences(const std::vector<uint32_t>& shot, const desktopt& d, const std::vector<uint32_t>& frame, int x,
                int y) {
  int bad = 0;
  for (int sy = 0; sy < d.height; sy++)
    for (int sx = 0; sx < d.width; sx++) {
      bool inside = sx >= x && sx < x + MENU_WIDTH && sy >= y && sy < y + MENU_HEIGHT;
      uint32_t want = inside ? frame[size_t(sy - y) * MENU_WIDTH + (sx - x)] : d.bgrx[size_t(sy) * d.width + sx];
      if (shot[size_t(sy) * d.width + sx] != want) bad++;
    }
  return bad;
}

TEST(MenuWindow, ShowsTheComposedMenuAtTheScreensCentreAndAClickOnAnOptionEndsIt) {
  platWindow* w = startUp();
  ASSERT_NE(nullptr, w);
  REQUIRE_SCREEN();
  scratchFolder dir("menu");
  int sw, sh;
  platScreenSize(&sw, &sh);
  desktopt desktop = makeDesktop(sw, sh);
  ASSERT_TRUE(showDesktop(desktop, dir));
  runStatus("xdotool mousemove 3 3");
  int x = sw / 2 - MENU_WIDTH / 2, y = sh / 2 - MENU_HEIGHT / 2;

  // Once shown and faded in: a picture of the screen, then the pointer onto
  // the first option (a second picture, with the marker) and a click.
  std::string shot = dir / "shot.png", hover = dir / "hover.png";
  helpert helper;
  helper.start("sleep 1.5\nimport -window root '" + shot + "'\n" + "xdotool mousemove " +
               std::to_string(x + 70) + " " + std::to_string(y + 119) + "\nsleep 0.3\nimport -window root '" + hover +
               "'\nxdotool click 1");
  int32_t settings[MENU_SETTINGS_FIELDS];
  for (int i = 0; i < MENU_SETTINGS_FIELDS; i++) settings[i] = settingsSentinel(i);
  runMenu(settings);
  checkSettings(settings, -1);

  std::vector<uint32_t> seen = screenshot(shot, sw, sh);
  ASSERT_FALSE(seen.empty()) << "no screenshot";
  EXPECT_EQ(0, differences(seen, desktop, expectedFrame(desktop, x, y, 0), x, y)) << "see " << shot;
  seen = screenshot(hover, sw, sh);
  ASSERT_FALSE(seen.empty()) << "no screenshot";
  EXPECT_EQ(0, differences(seen, desktop, expectedFrame(desktop, x, y, MARKER_ROW_FIRST), x, y)) << "see " << hover;
  if (HasFailure()) dir.keep();
}

TEST(MenuWindow, DraggedByItsPictureTheWindowFollowsTheCursor) {
  platWindow* w = startUp();
  ASSERT_NE(nullptr, w);
  REQUIRE_SCREEN();
  scratchFolder dir("menu");
  int sw, sh;
  platScreenSize(&sw, &sh);
  desktopt desktop = makeDesktop(sw, sh);
  ASSERT_TRUE(showDesktop(desktop, dir));
  runStatus("xdotool mousemove 3 3");
  int x = sw / 2 - MENU_WIDTH / 2, y = sh / 2 - MENU_HEIGHT / 2;
  const int dx = -150, dy = 90;

  // A press on the title (opaque), moves with the button down, a release;
  // a press on a transparent corner does not drag. Then the second option,
  // where it lies after the drag, is clicked.
  auto at = [](int px, int py) { return std::to_string(px) + " " + std::to_string(py); };
  std::string steps = "sleep 0.3\nxdotool mousemove " + at(x + 2, y + 2) + " mousedown 1 mousemove " +
                      at(x + 40, y + 40) + " mouseup 1\nsleep 0.2\n" + "xdotool mousemove " + at(x + 91, y + 80) +
                      "\nsleep 0.2\nxdotool mousedown 1\nsleep 0.1\n";
  for (int i = 1; i <= 10; i++) steps += "xdotool mousemove " + at(x + 91 + dx * i / 10, y + 80 + dy * i / 10) + "\nsleep 0.05\n";
  steps += "sleep 0.2\nxdotool mouseup 1\nsleep 0.3\nimport -window root '" + dir / "dragged.png" + "'\n";
  steps += "xdotool mousemove " + at(x + dx + 70, y + dy + 130) + " click 1\n";
  // Should the window not have moved, the click above misses; end the menu
  // at its old place so that the test reports instead of waiting.
  steps += "sleep 2\nshown && xdotool mousemove " + at(x + 70, y + 130) + " click 1\n";
  helpert helper;
  helper.start(steps);
  int32_t settings[MENU_SETTINGS_FIELDS];
  for (int i = 0; i < MENU_SETTINGS_FIELDS; i++) settings[i] = settingsSentinel(i);
  runMenu(settings);
  checkSettings(settings, 0);

  std::vector<uint32_t> seen = screenshot(dir / "dragged.png", sw, sh);
  ASSERT_FALSE(seen.empty()) << "no screenshot";
  EXPECT_EQ(0, differences(seen, desktop, expectedFrame(desktop, x + dx, y + dy, 0), x + dx, y + dy))
      << "see " << dir / "dragged.png";
  int wx, wy;
  platWindowPosition(w, &wx, &wy);
  EXPECT_EQ(x + dx, wx);
  EXPECT_EQ(y + dy, wy);
  if (HasFailure()) dir.keep();
}

// The option is the one under the press even when no motion and no paint
// told the menu where the pointer was.
TEST(MenuWindow, AClickWithNoMotionBeforeItChoosesTheOptionUnderIt) {
  platWindow* w = startUp();
  ASSERT_NE(nullptr, w);
  REQUIRE_SCREEN();
  runStatus("xdotool mousemove 3 3");
  int32_t settings[MENU_SETTINGS_FIELDS];
  for (int i = 0; i < MENU_SETTINGS_FIELDS; i++) settings[i] = settingsSentinel(i);
  platPostMessage(PLAT_WM_LBUTTONDOWN, PLAT_MK_LBUTTON, 60 | 130 << 16);
  runMenu(settings);
  checkSettings(settings, 0);
  platPostMessage(PLAT_WM_LBUTTONDOWN, PLAT_MK_LBUTTON, 60 | 119 << 16);
  runMenu(settings);
  checkSettings(settings, -1);
}

TEST(MenuWindow, ANewCopyOfTheDesktopKeepsWhatLayUnderTheWindow) {
  platWindow* w = startUp();
  ASSERT_NE(nullptr, w);
  REQUIRE_SCREEN();
  scratchFolder dir("menu");
  int sw, sh;
  platScreenSize(&sw, &sh);
  desktopt desktop = makeDesktop(sw, sh);
  ASSERT_TRUE(showDesktop(desktop, dir));

  menuStatet* m = static_cast<menuStatet*>(calloc(1, sizeof(menuStatet)));
  m->wWidth = MENU_WIDTH;
  m->wHeight = MENU_HEIGHT;
  m->screenWidth = sw;
  m->screenHeight = sh;
  std::vector<uint32_t> copy(size_t(sw) * sh, 0xDEADBEEF);
  m->background = copy.data();
  struct caset {
    int x, y;
  };
  for (const caset& c : {caset{100, 50}, caset{-30, sh - 100}}) {
    m->menuX = c.x;
    m->menuY = c.y;
    std::fill(copy.begin(), copy.end(), 0xDEADBEEF);
    menuCaptureDesktop(m, true);
    int bad = 0;
    for (int y = 0; y < sh; y++)
      for (int x = 0; x < sw; x++) {
        bool under = x >= c.x && x < c.x + MENU_WIDTH && y >= c.y && y < c.y + MENU_HEIGHT;
        if (copy[size_t(y) * sw + x] != (under ? 0xDEADBEEF : desktop.bgrx[size_t(y) * sw + x])) bad++;
      }
    EXPECT_EQ(0, bad) << "window at " << c.x << "," << c.y;
  }
  menuCaptureDesktop(m, false);
  EXPECT_EQ(desktop.bgrx, copy) << "without keeping, the whole screen is copied";
  free(m);
}

// quelm menu prints the record once an option is clicked.
TEST(MenuWindow, QuelmMenuPrintsTheSettingsOfTheClickedOption) {
  platWindow* w = startUp();
  ASSERT_NE(nullptr, w);
  REQUIRE_SCREEN();
  int sw, sh;
  platScreenSize(&sw, &sh);
  int x = sw / 2 - MENU_WIDTH / 2, y = sh / 2 - MENU_HEIGHT / 2;
  runStatus("xdotool mousemove 3 3");
  // The click waits for quelm's window, whatever process shows it.
  std::string click = "(for i in $(seq 300); do xdotool search --onlyvisible --name '" + std::string(WINDOW_NAME) +
                      "' >/dev/null 2>&1 && break; sleep 0.1; done; sleep 0.3; xdotool mousemove " +
                      std::to_string(x + 70) + " " + std::to_string(y + 130) + " click 1) >/dev/null 2>&1 &";
  runStatus(click);
  commandResultt r = runCapture("'" + quelmBinary() + "' menu");
  EXPECT_EQ(0, r.status);
  EXPECT_EQ(
      "field 1: 0\nfield 2: 0\nfield 3: 0\nfield 4: 32\nfield 5: 0\nfield 6: 640\nfield 7: 480\nfield 8: 1\n"
      "field 9: 0\nchosen: the second option, \"fullscreen\"\n",
      r.output);
}

// The queue the menu's loop reads: waiting messages first, then the quit
// message, then a paint while the window is invalid; pointer motion that
// waits is replaced by newer motion.
TEST(MenuWindow, PaintComesWhenNothingElseWaitsAndMotionIsMerged) {
  platWindow* w = startUp();
  ASSERT_NE(nullptr, w);
  platMsg msg;
  while (platPeekMessage(&msg)) {
  }
  platWindowInvalidate(w);
  platPostMessage(PLAT_WM_MOUSEMOVE, 0, 1 | 1 << 16);
  platPostMessage(PLAT_WM_MOUSEMOVE, PLAT_MK_LBUTTON, 2 | 2 << 16);
  platPostMessage(PLAT_WM_LBUTTONUP, 0, 2 | 2 << 16);
  platPostMessage(PLAT_WM_MOUSEMOVE, 0, 3 | 3 << 16);
  platPostQuitMessage(0);
  const uint32_t expected[][2] = {
      {PLAT_WM_MOUSEMOVE, 2}, {PLAT_WM_LBUTTONUP, 2}, {PLAT_WM_MOUSEMOVE, 3}, {PLAT_WM_QUIT, 0}, {PLAT_WM_PAINT, 0},
  };
  for (const auto& e : expected) {
    ASSERT_TRUE(platPeekMessage(&msg));
    EXPECT_EQ(e[0], msg.message);
    if (e[0] != PLAT_WM_QUIT && e[0] != PLAT_WM_PAINT) {
      EXPECT_EQ(intptr_t(e[1] | e[1] << 16), msg.lParam);
    }
  }
  platWaitMessage();  // returns once the next paint is due
  ASSERT_TRUE(platPeekMessage(&msg));
  EXPECT_EQ(uint32_t(PLAT_WM_PAINT), msg.message);
  platWindowValidate(w);
  EXPECT_FALSE(platPeekMessage(&msg)) << "a valid window gets no paint";
}

TEST(MenuWindowDeathTest, ClosingTheMenuEndsTheProcessWithExitCodeZero) {
  EXPECT_EXIT(
      {
        platWindow* w = startUp();
        if (!w || !platScreenAvailable()) _exit(0);  // nothing to close here; the other tests skip
        platWindowSendEvent(w, PLAT_EVENT_CLOSE);
        int32_t settings[MENU_SETTINGS_FIELDS] = {};
        runMenu(settings);
        fprintf(stderr, "runMenu returned\n");
        _exit(3);
      },
      ::testing::ExitedWithCode(0), "^$");
}

TEST(MenuWindowDeathTest, WithoutTheWindowTheFatalBoxEndsTheProgram) {
  EXPECT_EXIT(
      {
        captureBoxesToStderr();
        interfaces.log = getLogInterface();
        interfaces.mem = getMemInterface();
        interfaces.video = getVideoInterface();
        interfaces.mem->init(1 << 20);
        int32_t settings[MENU_SETTINGS_FIELDS] = {};
        runMenu(settings);
      },
      ::testing::ExitedWithCode(255), "fatal error!.*\\(int\\)\\(hWnd = interfaces.video->getHWND\\(\\)\\) \\(file menu\\(");
}

}  // namespace
