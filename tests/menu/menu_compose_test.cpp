// The menu's composing, hit-testing and dragging code without a display:
// blend arithmetic worked out by hand, clipping at every edge of the bitmap,
// the opacity test, hover and leave order, clicks, drags and the fade.
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "menu/menu.h"
#include "menu/menu_art.h"
#include "menu/menu_state.h"
#include "platform/platform.h"
#include "platform/window.h"
#include "test_support.h"

namespace {

// Bytes of a pixel word: B, G, R, A.
uint32_t bgra(uint8_t b, uint8_t g, uint8_t r, uint8_t a) {
  return uint32_t(b) | uint32_t(g) << 8 | uint32_t(r) << 16 | uint32_t(a) << 24;
}
uint8_t byteOf(uint32_t p, int i) { return uint8_t(p >> (8 * i)); }

// A picture in the system region (where image records can point), rows
// bottom-up as the menu's pictures are stored.
imaget picture(int w, int h, const std::vector<uint32_t>& pixels) {
  imaget im;
  memset(&im, 0, sizeof im);
  uint32_t* raw = static_cast<uint32_t*>(platBlockAlloc(size_t(w) * h * 4 + 4));
  memcpy(raw, pixels.data(), size_t(w) * h * 4);
  im.width = w;
  im.height = h;
  im.raw = reinterpret_cast<uint8_t*>(raw);
  return im;
}

std::vector<uint32_t> bitmapOf(uint32_t fill) { return std::vector<uint32_t>(MENU_WIDTH * MENU_HEIGHT, fill); }
uint32_t& at(std::vector<uint32_t>& bits, int col, int row) { return bits[size_t(row) * MENU_WIDTH + col]; }

TEST(MenuBlend, GlobalWeightFromTheFade) {
  struct caset {
    float fade;
    int weight;
  };
  const caset cases[] = {
      {0.0f, 0}, {0.5f, 32}, {0.999f, 63}, {1.0f, 64}, {2.0f, 64}, {0.01f, 0}, {0.0157f, 1}, {-0.25f, 64},
  };
  for (const caset& c : cases) EXPECT_EQ(c.weight, menuFadeWeight(c.fade)) << "fade " << c.fade;
}

// Each byte: ((S x G) >> 6) + ((D x (64 - G)) >> 6) with G = ((alpha >> 2) x C) >> 6.
// The expected values are worked out by hand from that rule.
TEST(MenuBlend, BytesMixByTheSixBitAlphaAndTheFade) {
  struct caset {
    const char* what;
    float fade;
    uint32_t source, destination, expected;
  };
  const caset cases[] = {
      // 500 ms: C = 32; an opaque pixel has G = 31 and mixes 31 : 33.
      {"half faded, opaque", 0.5f, bgra(200, 0, 255, 255), bgra(100, 64, 0, 0),
       bgra(96 + 51, 0 + 33, 123 + 0, 123 + 0)},
      // Fully faded in: G = 63, so even an opaque pixel keeps 1/64 of the desktop.
      {"faded in, opaque", 1.0f, bgra(255, 0, 255, 255), bgra(0, 255, 255, 255), bgra(251, 3, 251 + 3, 251 + 3)},
      {"faded in, half alpha", 1.0f, bgra(255, 255, 255, 128), bgra(0, 0, 0, 0), bgra(127, 127, 127, 64)},
      {"alpha below the sixth bit", 1.0f, bgra(255, 255, 255, 3), bgra(10, 20, 30, 40), bgra(10, 20, 30, 40)},
      {"not faded in yet", 0.0f, bgra(255, 255, 255, 255), bgra(10, 20, 30, 40), bgra(10, 20, 30, 40)},
      {"negative fade draws fully", -1.0f, bgra(255, 0, 255, 255), bgra(0, 255, 255, 255),
       bgra(251, 3, 251 + 3, 251 + 3)},
  };
  for (const caset& c : cases) {
    imaget one = picture(1, 1, {c.source});
    std::vector<uint32_t> bits = bitmapOf(c.destination);
    menuBlend(bits.data(), &one, 5, 7, 1, 1, c.fade);
    for (int i = 0; i < 4; i++) EXPECT_EQ(byteOf(c.expected, i), byteOf(at(bits, 5, 7), i)) << c.what << ", byte " << i;
    EXPECT_EQ(c.destination, at(bits, 4, 7)) << c.what << ": only the one pixel is drawn";
    platBlockFree(one.raw.get());
  }
}

// A 4 x 3 picture of opaque pixels that say where they come from: blue is
// the source column x 60, green the source row x 60. Drawn at fade 1 over
// black, a byte v becomes (v x 63) >> 6.
std::vector<uint32_t> labelledPixels(int w, int h) {
  std::vector<uint32_t> p;
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) p.push_back(bgra(uint8_t(x * 60), uint8_t(y * 60), 200, 255));
  return p;
}
uint32_t drawnFrom(int sx, int sy) {
  auto v = [](int s) { return uint8_t((s * 63) >> 6); };
  return bgra(v(sx * 60), v(sy * 60), v(200), v(255));
}

const uint32_t BLANK = 0x11111111;

// Draws the 4 x 3 picture at (x, y) with size (w, h) and checks every bitmap
// pixel: inside the clipped rectangle it shows the source pixel that the
// 16.16 stepping names, outside it is untouched.
void checkBlend(int x, int y, int w, int h) {
  imaget im = picture(4, 3, labelledPixels(4, 3));
  std::vector<uint32_t> bits = bitmapOf(BLANK);
  menuBlend(bits.data(), &im, x, y, w, h, 1.0f);
  int64_t stepX = (4LL << 16) / w, stepY = (3LL << 16) / h;
  for (int row = 0; row < MENU_HEIGHT; row++)
    for (int col = 0; col < MENU_WIDTH; col++) {
      bool inside = col >= x && col < x + w && row >= y && row < y + h;
      uint32_t expected = inside ? drawnFrom(int(((col - x) * stepX) >> 16), int(((row - y) * stepY) >> 16)) : BLANK;
      ASSERT_EQ(expected, at(bits, col, row)) << "drawn at " << x << "," << y << " size " << w << "x" << h
                                              << ": bitmap column " << col << ", row " << row;
    }
  platBlockFree(im.raw.get());
}

TEST(MenuBlend, ClipsAtEveryEdgeAndEntersTheSourceAtTheSkippedOffset) {
  struct caset {
    int x, y, w, h;
  };
  const caset cases[] = {
      {10, 20, 4, 3},                     // wholly inside, one to one
      {-2, 20, 4, 3},                     // left edge: source columns 2 and 3 remain
      {10, -1, 4, 3},                     // bottom edge (row 0 is the bottom row)
      {MENU_WIDTH - 3, 20, 4, 3},         // right edge
      {10, MENU_HEIGHT - 2, 4, 3},        // top edge
      {-3, -2, 8, 6},                     // stretched twice and clipped at the lower left corner
      {MENU_WIDTH - 5, MENU_HEIGHT - 4, 8, 6},  // stretched, upper right corner
      {-1, 30, 3, 2},                     // shrunk: steps of 4/3 and 3/2 cut towards zero
      {-4, 20, 4, 3},                     // just off the left: nothing left to draw
      {MENU_WIDTH, 20, 4, 3},             // just off the right
      {10, -3, 4, 3},                     // below
      {10, MENU_HEIGHT, 4, 3},            // above
      {-100, -100, 400, 400},             // larger than the bitmap on every side
  };
  for (const caset& c : cases) checkBlend(c.x, c.y, c.w, c.h);
}

TEST(MenuBlend, EmptyOrNegativeSizesDrawNothing) {
  imaget im = picture(4, 3, labelledPixels(4, 3));
  std::vector<uint32_t> bits = bitmapOf(BLANK);
  menuBlend(bits.data(), &im, 10, 10, 0, 3, 1.0f);
  menuBlend(bits.data(), &im, 10, 10, 4, -3, 1.0f);
  EXPECT_EQ(bitmapOf(BLANK), bits);
  platBlockFree(im.raw.get());
}

TEST(MenuOpacity, PointsOutsideArePointsTransparentAndRowsCountFromTheTop) {
  // 3 x 2, bottom-up: only the bottom-left pixel (first in memory) and the
  // top-right one have alpha.
  imaget im = picture(3, 2, {bgra(0, 0, 0, 1), 0, 0, /* top row */ 0, 0, bgra(9, 9, 9, 255)});
  struct caset {
    int x, y;
    bool opaque;
  };
  const caset cases[] = {
      {0, 1, true}, {2, 0, true}, {0, 0, false}, {2, 1, false}, {1, 1, false},
      {-1, 0, false}, {0, -1, false}, {3, 0, false}, {0, 2, false}, {-1000, 5000, false},
  };
  for (const caset& c : cases) EXPECT_EQ(c.opaque, menuOpaqueAt(&im, c.x, c.y)) << c.x << "," << c.y;
  platBlockFree(im.raw.get());
}

struct menuFixture : ::testing::Test {
  menuStatet* m = nullptr;
  int32_t settings[MENU_SETTINGS_FIELDS];
  void SetUp() override {
    m = static_cast<menuStatet*>(calloc(1, sizeof(menuStatet)));
    for (int i = 0; i < MENU_SETTINGS_FIELDS; i++) settings[i] = 1000 + i;
    m->settings = settings;
    m->wWidth = MENU_WIDTH;
    m->wHeight = MENU_HEIGHT;
  }
  void TearDown() override { free(m); }
};

typedef menuFixture MenuOptions;

TEST_F(MenuOptions, HoverMovesTheMarkerAndSetsTheOptionLeaveHidesIt) {
  // One pointer path; each step starts from the state the previous one left.
  struct stept {
    int x, y;
    int marker;
    int option;  // the settings option field afterwards
  };
  const stept path[] = {
      {10, 10, 0, 1008},    // over neither option: no marker, option untouched
      {60, 119, 109, -1},   // first option
      {60, 130, 120, 0},    // second: the first one's leave ran before the second's hover
      {60, 124, 0, 0},      // between the two: both leave
      {52, 116, 109, -1},   // first option's corner, just inside
      {51, 119, 0, -1},     // its left bound is excluded
      {87, 119, 0, -1},     // so is its right bound
      {60, 115, 0, -1},     // and its top
      {60, 123, 0, -1},     // and its bottom
      {89, 134, 120, 0},    // second option's far corner, just inside
      {90, 130, 0, 0},      // its right bound
      {60, 135, 0, 0},      // its bottom
      {60, 126, 0, 0},      // its top
      {-5, -5, 0, 0},       // outside the window
  };
  for (const stept& s : path) {
    menuHover(m, s.x, s.y);
    EXPECT_EQ(s.marker, m->markerRow) << "pointer at " << s.x << "," << s.y;
    EXPECT_EQ(s.option, settings[MENU_SETTING_OPTION]) << "pointer at " << s.x << "," << s.y;
  }
  for (int i = 0; i < MENU_SETTINGS_FIELDS; i++)
    EXPECT_TRUE(i == MENU_SETTING_OPTION || settings[i] == 1000 + i) << "hovering wrote field " << i + 1;
}

TEST_F(MenuOptions, AClickInsideEitherOptionClosesTheMenu) {
  struct caset {
    int x, y;
    bool closes;
  };
  const caset cases[] = {
      {60, 119, true}, {88, 130, true}, {52, 116, true}, {86, 122, true},  {51, 119, false}, {60, 123, false},
      {60, 125, false}, {90, 130, false}, {60, 135, false}, {5, 5, false}, {-60, -119, false},
  };
  for (const caset& c : cases) {
    m->done = 0;
    menuClick(m, c.x, c.y);
    EXPECT_EQ(c.closes ? 1u : 0u, m->done) << c.x << "," << c.y;
  }
  EXPECT_EQ(0, m->markerRow) << "a click alone does not hover";
}

typedef menuFixture MenuDrag;

TEST_F(MenuDrag, TheWindowFollowsTheCursorOnlyWhilePressedOnAnOpaquePixel) {
  // A background opaque only in its top-left quarter (window coordinates).
  std::vector<uint32_t> pixels(MENU_WIDTH * MENU_HEIGHT, 0);
  for (int y = 0; y < MENU_HEIGHT / 2; y++)
    for (int x = 0; x < MENU_WIDTH / 2; x++) pixels[size_t(MENU_HEIGHT - 1 - y) * MENU_WIDTH + x] = bgra(1, 2, 3, 255);
  m->backgroundImage = picture(MENU_WIDTH, MENU_HEIGHT, pixels);
  m->menuX = 400;
  m->menuY = 300;

  struct caset {
    const char* what;
    uint32_t buttons;
    int clickX, clickY, cursorX, cursorY;
    bool drags;
    int x, y;
  };
  const caset cases[] = {
      {"pressed on the picture", PLAT_MK_LBUTTON, 30, 40, 700, 120, true, 670, 80},
      {"with other buttons as well", PLAT_MK_LBUTTON | PLAT_MK_RBUTTON, 30, 40, 35, 45, true, 5, 5},
      {"onto the screen's far side", PLAT_MK_LBUTTON, 90, 108, 10, 10, true, -80, -98},
      {"left button up", PLAT_MK_RBUTTON, 30, 40, 700, 120, false, 0, 0},
      {"pressed on a transparent pixel", PLAT_MK_LBUTTON, 150, 40, 700, 120, false, 0, 0},
      {"pressed outside the picture", PLAT_MK_LBUTTON, -3, 40, 700, 120, false, 0, 0},
  };
  for (const caset& c : cases) {
    m->mouseButtons = c.buttons;
    m->clickX = c.clickX;
    m->clickY = c.clickY;
    int x = -1, y = -1;
    EXPECT_EQ(c.drags, menuDragPosition(m, c.cursorX, c.cursorY, &x, &y)) << c.what;
    if (c.drags) {
      EXPECT_EQ(c.x, x) << c.what;
      EXPECT_EQ(c.y, y) << c.what;
    }
  }
  platBlockFree(m->backgroundImage.raw.get());
}

typedef menuFixture MenuFrame;

// A desktop of 300 x 250 whose pixels tell their own position.
std::vector<uint32_t> labelledDesktop(int w, int h) {
  std::vector<uint32_t> d(size_t(w) * h);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) d[size_t(y) * w + x] = uint32_t(y) << 12 | uint32_t(x) | 0xFF000000u;
  return d;
}

TEST_F(MenuFrame, TheDesktopBlockIsTurnedBottomUpAndDarkBeyondTheScreen) {
  std::vector<uint32_t> desktop = labelledDesktop(300, 250);
  m->background = desktop.data();
  m->screenWidth = 300;
  m->screenHeight = 250;
  struct caset {
    int menuX, menuY;
  };
  const caset cases[] = {{50, 20}, {-40, 10}, {200, 100}, {-500, -500}};
  for (const caset& c : cases) {
    m->menuX = c.menuX;
    m->menuY = c.menuY;
    ASSERT_TRUE(menuCopyDesktopBlock(m));
    for (int row = 0; row < MENU_HEIGHT; row++)
      for (int col = 0; col < MENU_WIDTH; col++) {
        int sx = c.menuX + col, sy = c.menuY + MENU_HEIGHT - 1 - row;
        bool on = sx >= 0 && sy >= 0 && sx < 300 && sy < 250;
        ASSERT_EQ(on ? desktop[size_t(sy) * 300 + sx] : uint32_t(MENU_BACKDROP), m->menuBits[row * MENU_WIDTH + col])
            << "window at " << c.menuX << "," << c.menuY << ", bitmap column " << col << " row " << row;
      }
  }
  m->background = nullptr;
  EXPECT_FALSE(menuCopyDesktopBlock(m));
  EXPECT_FALSE(menuCompose(m, 1.0f));
}

TEST_F(MenuFrame, TheMarkerHangsFromItsRowAndTheFadeStopsAtOne) {
  std::vector<uint32_t> desktop = labelledDesktop(300, 250);
  m->background = desktop.data();
  m->screenWidth = 300;
  m->screenHeight = 250;
  m->backgroundImage = picture(MENU_WIDTH, MENU_HEIGHT, std::vector<uint32_t>(MENU_WIDTH * MENU_HEIGHT, 0));
  // A marker that is opaque white in its top row only.
  std::vector<uint32_t> marker(MARKER_WIDTH * MARKER_HEIGHT, 0);
  for (int x = 0; x < MARKER_WIDTH; x++) marker[(MARKER_HEIGHT - 1) * MARKER_WIDTH + x] = 0xFFFFFFFFu;
  m->markerImage = picture(MARKER_WIDTH, MARKER_HEIGHT, marker);

  for (int markerRow : {MARKER_ROW_FIRST, MARKER_ROW_SECOND}) {
    m->markerRow = markerRow;
    ASSERT_TRUE(menuCompose(m, 1.0f));
    // Window row markerRow is bitmap row wHeight - 1 - markerRow.
    for (int row = 0; row < MENU_HEIGHT; row++) {
      bool white = (m->menuBits[row * MENU_WIDTH + MARKER_X] & 0xFF) >= 251;
      EXPECT_EQ(row == MENU_HEIGHT - 1 - markerRow, white) << "marker row " << markerRow << ", bitmap row " << row;
    }
    EXPECT_LT(m->menuBits[(MENU_HEIGHT - 1 - markerRow) * MENU_WIDTH + MARKER_X - 1] & 0xFF, 251u) << "left of it";
    EXPECT_GE(m->menuBits[(MENU_HEIGHT - 1 - markerRow) * MENU_WIDTH + MARKER_X + MARKER_WIDTH - 1] & 0xFF, 251u);
    EXPECT_LT(m->menuBits[(MENU_HEIGHT - 1 - markerRow) * MENU_WIDTH + MARKER_X + MARKER_WIDTH] & 0xFF, 251u);
  }

  // No marker row, no marker.
  m->markerRow = 0;
  ASSERT_TRUE(menuCompose(m, 1.0f));
  std::vector<uint32_t> plain(m->menuBits, m->menuBits + MENU_WIDTH * MENU_HEIGHT);
  ASSERT_TRUE(menuCopyDesktopBlock(m));
  EXPECT_EQ(std::vector<uint32_t>(m->menuBits, m->menuBits + MENU_WIDTH * MENU_HEIGHT), plain);

  // Past one second the frame is the one drawn at one second; before, not.
  m->markerRow = MARKER_ROW_FIRST;
  ASSERT_TRUE(menuCompose(m, 1.0f));
  std::vector<uint32_t> atOne(m->menuBits, m->menuBits + MENU_WIDTH * MENU_HEIGHT);
  ASSERT_TRUE(menuCompose(m, 7.5f));
  EXPECT_EQ(atOne, std::vector<uint32_t>(m->menuBits, m->menuBits + MENU_WIDTH * MENU_HEIGHT));
  ASSERT_TRUE(menuCompose(m, 0.5f));
  EXPECT_NE(atOne, std::vector<uint32_t>(m->menuBits, m->menuBits + MENU_WIDTH * MENU_HEIGHT));

  m->background = nullptr;
  platBlockFree(m->backgroundImage.raw.get());
  platBlockFree(m->markerImage.raw.get());
}

TEST_F(MenuFrame, WithoutAScreenToReadTheDesktopCopyIsTheDarkBackdropSaidOnce) {
  // No window system runs in this process, so the screen cannot be read.
  std::vector<uint32_t> desktop = labelledDesktop(300, 250);
  m->background = desktop.data();
  m->screenWidth = 300;
  m->screenHeight = 250;
  m->menuX = 20;
  m->menuY = 10;
  ::testing::internal::CaptureStderr();
  menuCaptureDesktop(m, false);
  menuCaptureDesktop(m, true);
  std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(std::vector<uint32_t>(desktop.size(), MENU_BACKDROP), desktop);
  EXPECT_NE(std::string::npos, said.find("dark backdrop")) << said;
  EXPECT_EQ(said.find('\n'), said.rfind('\n')) << "said once: " << said;
  m->background = nullptr;
}

}  // namespace
