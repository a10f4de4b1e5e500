// TGA loading: files written by ImageMagick and by the tests, and headers
// that promise what the member does not hold.
#include "image_support.h"

namespace {

scratchFolder scratch("image");

bytest tgaHeader(int w, int h, int bits, int descriptor = 0) {
  bytest b(18, 0);
  b[2] = 2;  // uncompressed true colour
  b[12] = uint8_t(w);
  b[13] = uint8_t(w >> 8);
  b[14] = uint8_t(h);
  b[15] = uint8_t(h >> 8);
  b[16] = uint8_t(bits);
  b[17] = uint8_t(descriptor);
  return b;
}

class Tga : public ImageTest {};

TEST_F(Tga, ImageMagickFilesArriveInFileOrderAsRgba) {
  // Rows stay in file order (a bottom-left origin file arrives bottom-up);
  // the origin bit in the header is not consulted.
  const int w = 45, h = 31;
  std::string ppm = scratch.path("src.ppm");
  writeBytes(ppm, makePpm(w, h, 3));
  pnmt src = parsePnm(readFileBytes(ppm));
  ASSERT_EQ(0, runStatus("convert '" + ppm + "' '" + scratch.path("rgb.tga") + "'"));
  const bytest rgbFile = readFileBytes(scratch.path("rgb.tga"));
  serveMember("sky.Tga", rgbFile);
  imaget img{};
  img.id = 9;
  image->loadImage("sky.Tga", &img);
  ASSERT_EQ(w, img.width);
  ASSERT_EQ(h, img.height);
  EXPECT_EQ(uint32_t(IMAGE_LOADED), img.flags);
  EXPECT_EQ(9, img.id);
  EXPECT_EQ(inTgaFileOrder(rgbFile, rgbaOf(src), w, h), pixelsOf(img));
  EXPECT_EQ(img.raw.get() + 64 * 33 * 4, interfaces.tmem->malloc(0));

  // 32 bits: the alpha bytes come through (ImageMagick's own RGBA as truth).
  ASSERT_EQ(0, runStatus("convert '" + ppm + "' -alpha set -channel A -fx '(i*7+j*3)%256/255' +channel '" +
                   scratch.path("rgba.tga") + "'"));
  ASSERT_EQ(0, runStatus("convert '" + scratch.path("rgba.tga") + "' rgba:'" + scratch.path("rgba.raw") + "'"));
  const bytest rgbaFile = readFileBytes(scratch.path("rgba.tga"));
  ASSERT_EQ(32, rgbaFile[16]);
  serveMember("mask.tga", rgbaFile);
  imaget masked{};
  image->loadImage("mask.tga", &masked);
  ASSERT_EQ(w, masked.width);
  EXPECT_EQ(inTgaFileOrder(rgbaFile, readFileBytes(scratch.path("rgba.raw")), w, h), pixelsOf(masked));
  EXPECT_TRUE(boxes().empty());
}

TEST_F(Tga, HeaderFieldsAreReadAtFixedOffsetsOnly) {
  // A top-left origin bit, an image type and an identification length are
  // all ignored: pixels are read from byte 18 in file order.
  bytest f = tgaHeader(2, 2, 32, 0x28);
  f[0] = 5;
  f[2] = 10;
  const uint8_t pixels[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  f.insert(f.end(), pixels, pixels + 16);
  serveMember("t.tga", f);
  imaget img{};
  image->loadImage("t.tga", &img);
  ASSERT_EQ(2, img.width);
  EXPECT_EQ((bytest{3, 2, 1, 4, 7, 6, 5, 8, 11, 10, 9, 12, 15, 14, 13, 16}), pixelsOf(img));

  // 24 bits: three bytes a pixel, alpha 255; the file may end with the last
  // pixel.
  bytest g = tgaHeader(3, 1, 24);
  g.insert(g.end(), {10, 20, 30, 40, 50, 60, 70, 80, 90});
  serveMember("u.TGA", g);
  imaget rgb{};
  image->loadImage("u.TGA", &rgb);
  ASSERT_EQ(3, rgb.width);
  EXPECT_EQ((bytest{30, 20, 10, 255, 60, 50, 40, 255, 90, 80, 70, 255}), pixelsOf(rgb));
  EXPECT_TRUE(boxes().empty());
}

TEST_F(Tga, FilesThatDoNotHoldTheirPicturesAreRefused) {
  bytest shortData = tgaHeader(4, 4, 24);
  shortData.resize(18 + 4 * 4 * 3 - 1);
  bytest wide = tgaHeader(1025, 1, 32);
  wide.resize(18 + 1025 * 4);
  std::string grey = scratch.path("grey.tga");
  ASSERT_EQ(0, runStatus("convert -size 8x8 gradient: '" + grey + "'"));  // 8 bits a pixel
  const struct {
    const char* what;
    bytest file;
    const char* expression;
  } cases[] = {
      {"pixel data cut short", shortData, "(int)(TGA_HEADER + width*height*bytes <= size) (file tga("},
      {"greyscale file", readFileBytes(grey), "(int)(TGA_HEADER + width*height*bytes <= size) (file tga("},
      {"header cut short", bytest(17, 0), "(int)(size >= TGA_HEADER) (file tga("},
      {"no width", tgaHeader(0, 4, 32), "(int)(w = side2n(width))!=-1 (file tga("},
      {"negative height", tgaHeader(4, -3, 32), "(int)(h = side2n(height))!=-1 (file tga("},
      {"wider than 1024", wide, "(int)(w = side2n(width))!=-1 (file tga("},
      {"missing member", {}, "interfaces.file->loadFileToTemp(tgafile) (file tga("},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    boxes().clear();
    serveMembers({});
    if (!c.file.empty()) serveMember("bad.tga", c.file);
    imaget img{};
    img.width = 500;
    img.height = 500;
    image->loadImage("bad.tga", &img);
    ASSERT_EQ(1u, boxes().size());
    EXPECT_EQ("unexpected error!", boxes()[0].caption);
    EXPECT_EQ(0u, boxes()[0].text.find(c.expression)) << boxes()[0].text;
    EXPECT_NE(std::string::npos, boxes()[0].text.find(")) returned 0x0\n"));
    EXPECT_EQ("", boxLeadsToItsCheck(boxes()[0].text, "media"));
    EXPECT_EQ(1, img.width);
    EXPECT_EQ(1, img.height);
    EXPECT_EQ(uint32_t(IMAGE_LOADED), img.flags);
    EXPECT_EQ(bytest(4, 0), pixelsOf(img));
  }
}

}  // namespace
