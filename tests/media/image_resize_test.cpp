// The power-of-two resample: the scalar and SSE2 kernels against the
// arithmetic reference, byte for byte, and the edges the arithmetic defines.
#include "image_support.h"

namespace {

class Resize : public ImageTest {
 protected:
  // A w x h picture of random pixels with a random spare row, in a buffer
  // sized as the decoders size it.
  imaget randomImage(int w, int h, uint32_t seed, bytest* withSpare) {
    *withSpare = randomPixels(size_t(w) * (h + 1), seed);
    return makeImage(w, h, *withSpare);
  }
};

TEST_F(Resize, ResizingToTheSameSizeLowersEveryNonZeroChannelByOne) {
  for (bool scalar : {true, false}) {
    resizeForceScalar(scalar);
    bytest pixels = randomPixels(37 * 11, 5);
    pixels[0] = 0;
    pixels[1] = 1;
    pixels[2] = 255;
    imaget img = makeImage(37, 11, pixels);
    image->resizeImage(&img, 0, 0);
    ASSERT_EQ(37, img.width);
    ASSERT_EQ(11, img.height);
    bytest out = pixelsOf(img);
    for (size_t i = 0; i < out.size(); i++) ASSERT_EQ(pixels[i] ? pixels[i] - 1 : 0, out[i]) << i;
  }
  EXPECT_TRUE(logLines().empty());
}

TEST_F(Resize, PowerOfTwoSidesAreLeftAsTheyAre) {
  bytest spare;
  imaget img = randomImage(256, 64, 1, &spare);
  image->resizeTo2n(&img);
  EXPECT_EQ(256, img.width);
  EXPECT_EQ(64, img.height);
  EXPECT_EQ(bytest(spare.begin(), spare.begin() + 256 * 64 * 4), pixelsOf(img));
  EXPECT_TRUE(logLines().empty());
}

TEST_F(Resize, OnlyTheSideThatIsNoPowerOfTwoIsResampled) {
  bytest spare;
  imaget img = randomImage(300, 64, 2, &spare);
  image->resizeTo2n(&img);
  ASSERT_EQ(512, img.width);
  ASSERT_EQ(64, img.height);
  ASSERT_EQ(2u, logLines().size());
  EXPECT_EQ("warning! resizing picture! ", logLines()[0]);
  EXPECT_EQ("from 300x64 to 512x64\n", logLines()[1]);
  EXPECT_EQ(referenceResize(spare, 300, 64, 512, 64), pixelsOf(img));

  // Horizontal only: the spare row below the picture changes nothing except
  // through the right edge of the last row, whose neighbour it is.
  bytest other = spare;
  for (size_t i = 300 * 64 * 4 + 4; i < other.size(); i++) other[i] ^= 0x5A;
  imaget again = makeImage(300, 64, other);
  image->resizeTo2n(&again);
  EXPECT_EQ(pixelsOf(img), pixelsOf(again));
}

TEST_F(Resize, NeighboursAreTakenByPlainIndexWithoutClamping) {
  // Right edge: the last column of a 3 x 1 picture blends with the first
  // pixel of the next row, here the spare row.
  imaget row = makeImage(3, 1, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 200, 200, 200, 200});
  image->resizeTo2n(&row);
  ASSERT_EQ(4, row.width);
  // X = 3 * 24576: x = 2, fx = 8192; (2 * 200 * 8192) >> 16 = 50.
  EXPECT_EQ((bytest{50, 50, 50, 50}), bytest(row.raw.get() + 12, row.raw.get() + 16));

  // Bottom row: below the last row lies the spare row, and past it the
  // cleared pixels, whatever the buffer holds there.
  bytest pixels = randomPixels(3 * 4, 8);  // 3 x 3 and the spare row
  imaget square = makeImage(3, 3, pixels);
  memset(square.raw.get() + 12 * 4, 0xFF, 8 * 4);  // the buffer past the spare row
  image->resizeTo2n(&square);
  ASSERT_EQ(4, square.width);
  ASSERT_EQ(4, square.height);
  EXPECT_EQ(referenceResize(pixels, 3, 3, 4, 4), pixelsOf(square));
}

TEST_F(Resize, BothKernelsMatchTheReferenceOnRandomPictures) {
  std::mt19937 rng(2024);
  struct caset {
    int w, h, nw, nh;  // nw = 0: to powers of two
  };
  std::vector<caset> cases = {{1000, 700, 0, 0}, {1, 1, 0, 0},   {1, 3, 0, 0},   {5, 1, 0, 0},  {1023, 1, 0, 0},
                              {3, 1021, 0, 0},  {17, 9, 0, 0},  {640, 481, 0, 0}, {9, 9, 3, 2},  {100, 50, 333, 77},
                              {64, 64, 1, 1},   {2, 2, 1000, 3}, {33, 7, 7, 33}};
  for (int i = 0; i < 30; i++) cases.push_back({1 + int(rng() % 700), 1 + int(rng() % 300), 0, 0});
  for (int i = 0; i < 10; i++)
    cases.push_back({1 + int(rng() % 200), 1 + int(rng() % 200), 1 + int(rng() % 300), 1 + int(rng() % 300)});

  for (const caset& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.w << "x" << c.h << " -> " << c.nw << "x" << c.nh);
    int nw = c.nw ? c.nw : side2n(c.w), nh = c.nh ? c.nh : side2n(c.h);
    bytest spare = randomPixels(size_t(c.w) * (c.h + 1), uint32_t(c.w * 7919 + c.h));
    bool untouched = !c.nw && check2n(c.w) == 0 && check2n(c.h) == 0;  // already powers of two
    bytest expected = untouched ? bytest(spare.begin(), spare.begin() + size_t(c.w) * c.h * 4)
                                : referenceResize(spare, c.w, c.h, nw, nh);
    for (bool scalar : {true, false}) {
      resizeForceScalar(scalar);
      interfaces.tmem->mark();
      imaget img{};
      size_t bytes = std::max(size_t(c.w) * (c.h + 1), size_t(nw) * nh) * 4;
      uint8_t* raw = static_cast<uint8_t*>(interfaces.tmem->malloc(int(bytes)));
      memcpy(raw, spare.data(), spare.size());
      img.raw = raw;
      img.width = c.w;
      img.height = c.h;
      if (c.nw)
        image->resizeImage(&img, c.nw, c.nh);
      else
        image->resizeTo2n(&img);
      ASSERT_EQ(nw, img.width);
      ASSERT_EQ(nh, img.height);
      ASSERT_EQ(expected, pixelsOf(img)) << (scalar ? "scalar" : "SSE2");
      interfaces.tmem->release();
    }
  }
  EXPECT_TRUE(boxes().empty());
}

TEST_F(Resize, PicturesNoTextureCanHoldBecomeEmpty) {
  const struct {
    int w, h;
    std::vector<std::string> expressions;
  } cases[] = {
      {1025, 4, {"(int)(newWidth = check2n(image->width))!=-1 (file image("}},
      {4, 2000, {"(int)(newHeight = check2n(image->height))!=-1 (file image("}},
      {1500, 1500,
       {"(int)(newWidth = check2n(image->width))!=-1 (file image(",
        "(int)(newHeight = check2n(image->height))!=-1 (file image("}},
      {0, 5, {"(int)(count = imagePixels(image)) (file image("}},
      {7, -3, {"(int)(count = imagePixels(image)) (file image("}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.w << "x" << c.h);
    boxes().clear();
    logLines().clear();
    imaget img = makeImage(4, 4, bytest(64, 0x77));
    img.width = c.w;
    img.height = c.h;
    image->resizeTo2n(&img);
    ASSERT_EQ(c.expressions.size(), boxes().size());
    for (size_t i = 0; i < boxes().size(); i++) {
      EXPECT_EQ(0u, boxes()[i].text.find(c.expressions[i])) << boxes()[i].text;
      EXPECT_NE(std::string::npos, boxes()[i].text.find(")) returned 0x0\n"));
    }
    EXPECT_EQ(1, img.width);
    EXPECT_EQ(1, img.height);
    EXPECT_EQ(bytest(4, 0), pixelsOf(img));
    EXPECT_TRUE(logLines().empty());
  }
}

TEST_F(Resize, ResizesThatCannotBeDoneSafelyAreRefused) {
  imaget img = makeImage(4, 4, bytest(64, 0x77));  // the temporary heap's first block
  imaget inTemp = img;
  inTemp.raw = static_cast<uint8_t*>(interfaces.mem->temparea);  // where the source copy goes
  imaget atHeapEnd = img;  // holds 4 x 4 and the spare row, not 8 x 8
  atHeapEnd.raw = img.raw.get() + (64 << 20) - 80;
  memset(atHeapEnd.raw.get(), 1, 80);
  const struct {
    imaget* record;
    int nw, nh;
  } cases[] = {{&img, -4, 0}, {&img, 0, 70000}, {&inTemp, 8, 8}, {&atHeapEnd, 8, 8}};
  for (const auto& c : cases) {
    boxes().clear();
    imaget before = *c.record;
    image->resizeImage(c.record, c.nw, c.nh);
    ASSERT_EQ(1u, boxes().size());
    EXPECT_EQ(0u, boxes()[0].text.find("(int)resizeFits(image, nw, nh) (file resize("));
    EXPECT_EQ(0, memcmp(&before, c.record, sizeof before));
  }
  EXPECT_EQ(bytest(64, 0x77), pixelsOf(img));
  EXPECT_EQ(bytest(64, 1), pixelsOf(atHeapEnd));
}

}  // namespace
