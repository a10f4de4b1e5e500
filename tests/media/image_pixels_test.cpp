// Loader dispatch by name, the power-of-two rule and the pixel operations.
#include "image_support.h"

namespace {

class Pixels : public ImageTest {};

TEST_F(Pixels, TheLetterAfterTheFirstDotPicksTheDecoder) {
  bytest tga(18, 0);
  tga[12] = tga[14] = 1;  // 1 x 1, 32 bits
  tga.insert(tga.end(), {1, 2, 3, 4});
  const struct {
    const char* name;
    bool asked;
  } cases[] = {
      {"sky.Tga", true}, {"sky.tga", true},   {"x.t", true},     {"logo.JPG", true}, {"logo.jpeg", true},
      {"sky.png", false}, {"noextension", false}, {"a.b.tga", false}, {"trailing.", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    serveMembers({});
    memberRequests().clear();
    boxes().clear();
    serveMember(c.name, tga);  // JPEG names fail to decode it: an empty picture
    imaget img{};
    img.flags = 0x2000;
    img.width = 77;
    image->loadImage(c.name, &img);
    EXPECT_EQ(c.asked, !memberRequests().empty());
    if (c.asked) {
      EXPECT_EQ(uint32_t(IMAGE_LOADED), img.flags);  // decoders store 0
      EXPECT_EQ(1, img.width);
    } else {
      EXPECT_EQ(uint32_t(0x2000 | IMAGE_LOADED), img.flags);
      EXPECT_EQ(77, img.width);
    }
    EXPECT_TRUE(boxes().empty());
  }
}

// The three loader slots share one type; each is called by its own name
// here. Only loadImage marks the record loaded; loadTga reads TGA files and
// leaves rows in file order; loadJpeg takes the same bytes for a broken JPEG
// and leaves its empty picture.
TEST_F(Pixels, EachLoaderSlotReadsItsOwnFormat) {
  bytest tga(18, 0);
  tga[2] = 2;            // uncompressed true colour
  tga[12] = tga[14] = 1;  // 1 x 1
  tga[16] = 32;
  tga.insert(tga.end(), {1, 2, 3, 4});  // B, G, R, A
  const struct {
    const char* slot;
    void (*const image_Interface::*load)(const char*, imaget*);
    uint32_t flags;
    bytest pixel;
  } cases[] = {
      {"loadTga", &image_Interface::loadTga, 0, {3, 2, 1, 4}},
      {"loadImage", &image_Interface::loadImage, IMAGE_LOADED, {3, 2, 1, 4}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.slot);
    serveMembers({{"dot.tga", tga}});
    imaget img{};
    (image->*c.load)("dot.tga", &img);
    EXPECT_EQ(1, img.width);
    EXPECT_EQ(c.flags, img.flags);
    EXPECT_EQ(c.pixel, pixelsOf(img));
  }
  serveMembers({{"dot.tga", tga}});
  imaget img{};
  img.width = 77;
  image->loadJpeg("dot.tga", &img);  // not a JPEG: an empty picture
  EXPECT_EQ(1, img.width);
  EXPECT_EQ(0u, img.flags & IMAGE_LOADED);
  EXPECT_NE((bytest{3, 2, 1, 4}), pixelsOf(img));
}

TEST_F(Pixels, Check2n) {
  const int cases[][2] = {{1, 0},   {2, 0},      {1024, 0}, {600, 1024}, {3, 4},       {0, 1},
                          {-5, 1},  {1025, -1},  {513, 1024}, {257, 512}, {0x7FFFFFFF, -1}, {int(0x80000000), 1}};
  for (const auto& c : cases) EXPECT_EQ(c[1], check2n(c[0])) << c[0];
}

TEST_F(Pixels, AlphaRedBlueAndInversion) {
  const bytest base = {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120};
  imaget img = makeImage(3, 1, base);

  image->setAlpha(&img, -1);
  EXPECT_EQ((bytest{10, 20, 30, 255, 50, 60, 70, 255, 90, 100, 110, 255}), pixelsOf(img));
  image->setAlpha(&img, 0x1234);
  EXPECT_EQ((bytest{10, 20, 30, 0x34, 50, 60, 70, 0x34, 90, 100, 110, 0x34}), pixelsOf(img));

  image->swapRedBlue(&img);
  EXPECT_EQ((bytest{30, 20, 10, 0x34, 70, 60, 50, 0x34, 110, 100, 90, 0x34}), pixelsOf(img));

  image->invertColors(&img);
  EXPECT_EQ((bytest{225, 235, 245, 0x34, 185, 195, 205, 0x34, 145, 155, 165, 0x34}), pixelsOf(img));
}

TEST_F(Pixels, AlphaFromASecondPictureTakesEachPixelsFirstByte) {
  imaget img = makeImage(2, 2, bytest(16, 7));
  imaget mask = makeImage(2, 2, {100, 1, 2, 3, 101, 4, 5, 6, 102, 7, 8, 9, 103, 10, 11, 12});
  image->setAlphaFromImage(&img, &mask);
  EXPECT_EQ((bytest{7, 7, 7, 100, 7, 7, 7, 101, 7, 7, 7, 102, 7, 7, 7, 103}), pixelsOf(img));

  // A smaller mask gives alpha only to the pixels it has.
  imaget small = makeImage(1, 1, {55, 0, 0, 0});
  image->setAlphaFromImage(&img, &small);
  EXPECT_EQ((bytest{7, 7, 7, 55, 7, 7, 7, 101, 7, 7, 7, 102, 7, 7, 7, 103}), pixelsOf(img));
}

TEST_F(Pixels, RecordsWithoutPixelsAreLeftAlone) {
  imaget none{};
  none.width = 4;
  none.height = 4;  // no buffer
  imaget negative = makeImage(2, 2, bytest(16, 9));
  negative.height = -2;
  imaget huge = makeImage(2, 2, bytest(16, 9));
  huge.width = huge.height = 30000;  // more than its buffer holds
  for (imaget* img : {&none, &negative, &huge}) {
    image->setAlpha(img, 1);
    image->swapRedBlue(img);
    image->invertColors(img);
    image->setAlphaFromImage(img, &negative);
  }
  negative.height = 2;
  huge.width = huge.height = 2;
  EXPECT_EQ(bytest(16, 9), pixelsOf(negative));
  EXPECT_EQ(bytest(16, 9), pixelsOf(huge));
}

}  // namespace
