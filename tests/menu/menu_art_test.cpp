// The menu's pictures as built into the program: TGA files laid out as the
// menu reads them, decoded alike by ffmpeg and by the engine's own TGA
// loader, and drawn to fit the option rectangles and the marker's place.
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "core/core.h"
#include "media/media.h"
#include "menu/menu_art.h"
#include "menu/menu_state.h"
#include "pack/pack.h"
#include "platform/platform.h"
#include "render/render_types.h"
#include "test_support.h"

namespace {

struct artt {
  const char* name;
  const uint8_t* tga;
  size_t bytes;
  int width, height;
};
const artt pictures[] = {
    {"menu_background.tga", menuBackgroundTga, sizeof menuBackgroundTga, MENU_WIDTH, MENU_HEIGHT},
    {"menu_marker.tga", menuMarkerTga, sizeof menuMarkerTga, MARKER_WIDTH, MARKER_HEIGHT},
};

int word16(const uint8_t* p) { return p[0] | p[1] << 8; }

TEST(MenuArt, BothPicturesAreUncompressed32BitBottomUpTgaWithTheFooter) {
  for (const artt& a : pictures) {
    SCOPED_TRACE(a.name);
    ASSERT_EQ(size_t(18 + a.width * a.height * 4 + 26), a.bytes);
    EXPECT_EQ(0, a.tga[0]) << "no identification field";
    EXPECT_EQ(0, a.tga[1]) << "no colour map";
    EXPECT_EQ(2, a.tga[2]) << "uncompressed true colour";
    EXPECT_EQ(a.width, word16(a.tga + 12));
    EXPECT_EQ(a.height, word16(a.tga + 14));
    EXPECT_EQ(32, a.tga[16]);
    EXPECT_EQ(8, a.tga[17] & 0x0F) << "8 alpha bits";
    EXPECT_EQ(0, a.tga[17] & 0x30) << "rows bottom-up, from the left";
    const uint8_t* footer = a.tga + a.bytes - 26;
    for (int i = 0; i < 8; i++) EXPECT_EQ(0, footer[i]) << "no extension area, no developer directory";
    EXPECT_EQ(0, memcmp(footer + 8, "TRUEVISION-XFILE.\0", 18));
  }
}

// What the build wrote beside the source is what the program holds, and
// ffmpeg, reading the files on its own, sees the same pixels the right way up.
TEST(MenuArt, FfmpegDecodesTheFilesToThePixelsTheProgramHolds) {
  for (const artt& a : pictures) {
    SCOPED_TRACE(a.name);
    std::string path = std::string(QUELM_BUILD_DIR) + "/src/menu/art/" + a.name;
    std::vector<uint8_t> file = readFileBytes(path);
    ASSERT_EQ(std::vector<uint8_t>(a.tga, a.tga + a.bytes), file) << path;
    commandResultt r =
        runCapture("ffmpeg -v error -i '" + path + "' -f rawvideo -pix_fmt bgra - 2>/dev/null");
    ASSERT_EQ(0, r.status);
    ASSERT_EQ(size_t(a.width * a.height * 4), r.output.size());
    for (int y = 0; y < a.height; y++) {
      // ffmpeg gives rows top-down; the file holds them bottom-up.
      const uint8_t* stored = a.tga + 18 + size_t(a.height - 1 - y) * a.width * 4;
      const char* decoded = r.output.data() + size_t(y) * a.width * 4;
      ASSERT_EQ(0, memcmp(stored, decoded, size_t(a.width) * 4)) << "row " << y << " from the top";
    }
  }
}

void ignoreBox(const char*, const char*) {}

TEST(MenuArt, TheEnginesTgaLoaderReadsThemWithTheirAlpha) {
  interfaces.log = getLogInterface();
  interfaces.mem = getMemInterface();
  interfaces.tmem = getTmemInterface();
  interfaces.image = getImageInterface();
  interfaces.mem->init(1 << 20);
  interfaces.tmem->init(4 << 20);
  platSetMessageHook(ignoreBox);
  for (const artt& a : pictures) {
    SCOPED_TRACE(a.name);
    packMembert member = {a.name, a.tga, uint32_t(a.bytes)};
    ASSERT_EQ(PACK_OK, packUseMembers(&member, 1));
    interfaces.file = getFileInterface();
    interfaces.file->init(nullptr);
    imaget image;
    memset(&image, 0, sizeof image);
    interfaces.image->loadImage(a.name, &image);
    ASSERT_EQ(a.width, image.width);
    ASSERT_EQ(a.height, image.height);
    // The loader keeps file row order and turns B, G, R, A into R, G, B, A.
    const uint8_t* in = a.tga + 18;
    const uint8_t* out = image.raw.get();
    for (int i = 0; i < a.width * a.height; i++, in += 4, out += 4)
      ASSERT_TRUE(out[0] == in[2] && out[1] == in[1] && out[2] == in[0] && out[3] == in[3]) << "pixel " << i;
    interfaces.file->close();
  }
  platSetMessageHook(nullptr);
  interfaces.tmem->close();
  interfaces.mem->close();
}

// A picture pixel at a window point (x, y down), as B, G, R, A bytes.
const uint8_t* pixelAt(const artt& a, int x, int y) { return a.tga + 18 + (size_t(a.height - 1 - y) * a.width + x) * 4; }

TEST(MenuArt, LabelsLieInTheOptionRectanglesAndTheMarkerStopsShortOfThem) {
  const artt& b = pictures[0];
  // Transparent around the splash, so the desktop shows and no drag starts there.
  for (int x = 0; x < MENU_WIDTH; x++) {
    EXPECT_EQ(0, pixelAt(b, x, 0)[3]);
    EXPECT_EQ(0, pixelAt(b, x, MENU_HEIGHT - 1)[3]);
  }
  for (int y = 0; y < MENU_HEIGHT; y++) {
    EXPECT_EQ(0, pixelAt(b, 0, y)[3]);
    EXPECT_EQ(0, pixelAt(b, MENU_WIDTH - 1, y)[3]);
  }
  EXPECT_GT(pixelAt(b, MENU_WIDTH / 2, MENU_HEIGHT / 2)[3], 160) << "the splash itself is mostly opaque";

  // Each option's label is bright ink inside its rectangle (bounds excluded)
  // and the rows between the two labels stay dark.
  struct rectt {
    int left, top, right, bottom;
  };
  const rectt options[] = {{51, 115, 87, 123}, {51, 126, 90, 135}};
  auto brightest = [&](int x0, int y0, int x1, int y1) {
    int best = 0;
    for (int y = y0; y < y1; y++)
      for (int x = x0; x < x1; x++) best = std::max(best, int(pixelAt(b, x, y)[1]));
    return best;
  };
  for (const rectt& r : options) EXPECT_GT(brightest(r.left + 1, r.top + 1, r.right, r.bottom), 200);
  EXPECT_LT(brightest(51, 124, 90, 126), 200) << "between the labels";
  EXPECT_LT(brightest(91, 115, 140, 135), 100) << "right of the labels";

  // The marker: a pointer whose ink is centred on its middle row and ends
  // left of the labels' first column.
  const artt& m = pictures[1];
  int right = -1, top = MARKER_HEIGHT, bottom = -1;
  for (int y = 0; y < MARKER_HEIGHT; y++)
    for (int x = 0; x < MARKER_WIDTH; x++)
      if (pixelAt(m, x, y)[3] >= 128 && pixelAt(m, x, y)[1] >= 200) {
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
  ASSERT_GE(right, 0) << "the marker has white ink";
  EXPECT_LT(MARKER_X + right, 51);
  EXPECT_NEAR(double(MARKER_HEIGHT) / 2, (top + bottom + 1) / 2.0, 1.0);
}

}  // namespace
