// Bitmap decoding: each kind decoded by prepare and compared with its source
// pixels, JPEG against djpeg's decoding of the same stream; lossless data
// built by hand from the format's description; data that does not decode.
#include <zlib.h>

#include "anim2d_support.h"
#include "media/image_support.h"

using namespace at;

namespace {

// A picture with smooth colour, some noise and an alpha ramp.
dzn::Pixels picture(int w, int h, uint32_t seed) {
  // The red channel ramps across the row and green down the column with up to 3 bits of seeded
  // noise, blue alternates 200 and 40 as a checkerboard, and alpha cycles through (37x + 11y) mod
  // 256. A fixed seed repeats the picture. For a width or height of 1 the divisor becomes 1, so
  // the single column or row is 0 rather than a division by zero; with w = 37, x = 36 gives 36 *
  // 255 / 36 = 255.
  dzn::Pixels p(w, h);
  std::mt19937 rng(seed);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      uint8_t* c = p.at(x, y);
      c[0] = uint8_t(x * 255 / (w > 1 ? w - 1 : 1));
      c[1] = uint8_t(y * 255 / (h > 1 ? h - 1 : 1) ^ (rng() & 7));
      c[2] = uint8_t((x + y) & 1 ? 200 : 40);
      c[3] = uint8_t((x * 37 + y * 11) & 255);
    }
  return p;
}

std::vector<uint8_t> zlibOf(const std::vector<uint8_t>& in) {
  // compressBound gives the largest size level-9 compression can produce; compress2 writes the
  // real length back into n, and resize trims the vector to it.
  uLongf n = compressBound(uLong(in.size()));
  std::vector<uint8_t> out(n);
  compress2(out.data(), &n, in.data(), uLong(in.size()), 9);
  out.resize(n);
  return out;
}

// Lossless data written out by hand: format, width, height (and colour
// count - 1), then the stream.
dzn::Bitmap handLossless(int id, int kind, int format, int w, int h, int colourByte,
                         const std::vector<uint8_t>& payload) {
  dzn::Bitmap b;
  b.id = id;
  b.kind = kind;
  b.width = w, b.height = h;
  // Width and height go low byte first, so 640 is written as 0x80, 0x02. Only format 3 has the
  // extra colour byte, which is the palette size minus one.
  b.data = {uint8_t(format), uint8_t(w), uint8_t(w >> 8), uint8_t(h), uint8_t(h >> 8)};
  if (format == 3) b.data.push_back(uint8_t(colourByte));
  std::vector<uint8_t> z = zlibOf(payload);
  b.data.insert(b.data.end(), z.begin(), z.end());
  return b;
}

class Bitmaps : public Anim2d {
 protected:
  // The design's bitmaps after prepare, pixels as decoded (no resampling).
  designt* prepared(const std::vector<dzn::Bitmap>& bitmaps) {
    dzn::Design d;
    d.bitmaps = bitmaps;
    d.main();
    d.main().frame(0);
    rec().resample = false;
    return loadAndPrepare(d);
  }
  static std::vector<uint8_t> pixels(const imaget* b) {
    const uint8_t* p = b->raw;
    // The size is taken as size_t before multiplying, so large pictures do not overflow int.
    return std::vector<uint8_t>(p, p + size_t(b->width) * b->height * 4);
  }
  // djpeg's pixels for a JPEG stream, R, G, B, 255.
  std::vector<uint8_t> djpeg(const std::vector<uint8_t>& jpeg) {
    scratchFolder dir("anim2d-jpeg");
    writeFileBytes(dir / "in.jpg", jpeg);
    EXPECT_EQ(0, runStatus("djpeg -ppm -outfile " + dir / "out.ppm" + " " + dir / "in.jpg"));
    return rgbaOf(parsePnm(readFileBytes(dir / "out.ppm")));
  }
};

TEST_F(Bitmaps, JpegBitmapsDecodeAsDjpegDecodesTheirStream) {
  // A JPEG file made by cjpeg, stored as it is.
  scratchFolder dir("anim2d-cjpeg");
  dzn::Pixels source = picture(37, 21, 1);
  // A binary PPM of the source with its alpha dropped: 3 of each 4 RGBA bytes are copied.
  std::string ppm = "P6\n37 21\n255\n";
  std::vector<uint8_t> file(ppm.begin(), ppm.end());
  for (size_t i = 0; i < source.rgba.size(); i += 4) file.insert(file.end(), &source.rgba[i], &source.rgba[i] + 3);
  writeFileBytes(dir / "in.ppm", file);
  ASSERT_EQ(0, runStatus("cjpeg -quality 85 -outfile " + dir / "in.jpg " + dir / "in.ppm"));
  dzn::Bitmap b = dzn::jpegFileBitmap(3, (dir / "in.jpg").c_str());
  ASSERT_TRUE(b.problem.empty()) << b.problem;
  // The bitmap keeps the JPEG file byte for byte, and a missing file is reported through problem
  // rather than by throwing.
  EXPECT_EQ(readFileBytes(dir / "in.jpg"), b.data);
  EXPECT_FALSE(dzn::jpegFileBitmap(4, (dir / "absent.jpg").c_str()).problem.empty());
  designt* d = prepared({b});
  const imaget* got = d->bitmaps[0];
  EXPECT_EQ(37, got->width);
  EXPECT_EQ(21, got->height);
  EXPECT_EQ(uint32_t(BITMAP_DECODED), got->flags);
  EXPECT_EQ(djpeg(b.data), pixels(got));
  // The log names each bitmap with its decoded size.
  const std::vector<std::string> expected = {"vantle loading parsing bitmap:\n", "\tID: 3\n", "\twidth: 37\n",
                                             "\theight: 21\n"};
  // std::search needs the four lines one after another in the log, not just somewhere in it.
  EXPECT_NE(std::search(logLines().begin(), logLines().end(), expected.begin(), expected.end()), logLines().end());
}

TEST_F(Bitmaps, JpegWithAlphaTakesItsColourFromTheJpegAndItsAlphaFromThePlane) {
  dzn::Pixels source = picture(30, 17, 2);
  dzn::Bitmap b = dzn::jpegAlphaBitmap(4, source, 90);
  // The jpeg-with-alpha data starts with the JPEG stream's length as a 4-byte integer in host
  // order, followed by the stream; the alpha plane comes after it.
  int32_t jpegBytes;
  memcpy(&jpegBytes, b.data.data(), 4);
  std::vector<uint8_t> expected = djpeg(std::vector<uint8_t>(b.data.begin() + 4, b.data.begin() + 4 + jpegBytes));
  // Colour should match djpeg's decode, and alpha should match the source exactly.
  for (size_t i = 0; i < expected.size() / 4; i++) expected[4 * i + 3] = source.rgba[4 * i + 3];
  designt* d = prepared({b});
  EXPECT_EQ(expected, pixels(d->bitmaps[0]));
}

TEST_F(Bitmaps, LosslessFormatsGiveTheirSourcePixelsWithoutTheRowPadding) {
  struct {
    dzn::Lossless format;
    bool alpha;
  } cases[] = {{dzn::Lossless::Palette, false}, {dzn::Lossless::Palette, true}, {dzn::Lossless::Rgb16, false},
               {dzn::Lossless::Argb32, false}, {dzn::Lossless::Argb32, true}};
  // Widths 1 and 5 to 8 give row lengths that do and do not fall on padding boundaries, so any
  // leftover padding would shift later rows.
  for (auto& c : cases)
    for (int w : {1, 5, 6, 7, 8}) {
      // Few colours for the palettes.
      dzn::Pixels source = picture(w, 3, 3);
      if (c.format == dzn::Lossless::Palette)
        for (size_t i = 0; i < source.rgba.size(); i++) source.rgba[i] &= 0xC0;
      designt* d = prepared({dzn::losslessBitmap(5, source, c.format, c.alpha)});
      std::vector<uint8_t> expected = source.rgba;
      for (size_t i = 0; i < expected.size(); i += 4) {
        // 16-bit pixels keep 5, 6 and 5 bits of red, green and blue; for example 0xFF becomes
        // 0xF8, 0xFC and 0xF8.
        if (c.format == dzn::Lossless::Rgb16) expected[i] &= 0xF8, expected[i + 1] &= 0xFC, expected[i + 2] &= 0xF8;
        if (!c.alpha) expected[i + 3] = 255;
      }
      SCOPED_TRACE(testing::Message() << "format " << int(c.format) << ", alpha " << c.alpha << ", width " << w);
      EXPECT_EQ(w, d->bitmaps[0]->width);
      EXPECT_EQ(3, d->bitmaps[0]->height);
      EXPECT_EQ(uint32_t(BITMAP_DECODED), d->bitmaps[0]->flags);
      EXPECT_EQ(expected, pixels(d->bitmaps[0]));
    }
}

TEST_F(Bitmaps, HandWrittenLosslessExamplesDecodeAsTheFormatDescribes) {
  // 16-bit, 3 x 2, rows padded to 2 pixels: F8 1F is magenta, 07 E0 green.
  const std::vector<uint8_t> rgb16 = {0xF8, 0x1F, 0x07, 0xE0, 0x12, 0x34, 0xFF, 0xFF,   // row 0 and its padding
                                      0x00, 0x00, 0xAB, 0xCD, 0x56, 0x78, 0xFF, 0xFF};  // row 1
  // 32-bit A, R, G, B, 3 x 2.
  std::vector<uint8_t> argb;
  // Each source pixel is stored as A = 10i, R = i, G = 100 + i, B = 200 + i. A 3-pixel row of
  // 4-byte pixels is 12 bytes, so these rows need no padding.
  for (int i = 0; i < 6; i++) argb.insert(argb.end(), {uint8_t(10 * i), uint8_t(i), uint8_t(100 + i), uint8_t(200 + i)});
  // 256 palette entries A, R, G, B (count byte 255), then one row of 4 indices.
  auto entry = [](int i) { return std::vector<uint8_t>{uint8_t(255 - i), uint8_t(i), uint8_t(i / 2), 7}; };
  std::vector<uint8_t> palette;
  for (int i = 0; i < 256; i++) {
    std::vector<uint8_t> e = entry(i);
    palette.insert(palette.end(), e.begin(), e.end());
  }
  const uint8_t indices[4] = {0, 128, 255, 1};
  palette.insert(palette.end(), indices, indices + 4);
  // The 16-bit picture uses format 4, the 32-bit one format 5, and the palette picture format 3
  // with count byte 255, which means 256 entries.
  designt* d = prepared({handLossless(1, 4, 4, 3, 2, 0, rgb16), handLossless(2, 5, 5, 3, 2, 0, argb),
                         handLossless(3, 5, 3, 4, 1, 255, palette)});

  std::vector<uint8_t> got16 = pixels(d->bitmaps[0]);
  ASSERT_EQ(24u, got16.size());
  // Traced for F8 1F: red 0xF8 = 248; green (0 << 5) | (0x00 >> 3) = 0; blue 0x1F << 3 = 248. For
  // 07 E0: green (7 << 5) | (0xE0 >> 3) = 224 + 28 = 252.
  EXPECT_EQ((std::vector<uint8_t>{248, 0, 248, 255, 0, 252, 0, 255}), std::vector<uint8_t>(got16.begin(), got16.begin() + 8));
  std::vector<uint8_t> want16;
  // Three 2-byte pixels make 6 bytes, padded to 8, so each row holds a fourth, unused pixel.
  for (int i : {0, 1, 2, 4, 5, 6}) {  // data pixels 3 and 7 are padding
    uint8_t a = rgb16[2 * i], b = rgb16[2 * i + 1];
    want16.insert(want16.end(), {uint8_t(a & 0xF8), uint8_t((a & 7) << 5 | (b & 0xE0) >> 3), uint8_t((b & 0x1F) << 3), 255});
  }
  EXPECT_EQ(want16, got16);

  std::vector<uint8_t> wantArgb;
  for (int i = 0; i < 6; i++) wantArgb.insert(wantArgb.end(), {uint8_t(i), uint8_t(100 + i), uint8_t(200 + i), uint8_t(10 * i)});
  EXPECT_EQ(wantArgb, pixels(d->bitmaps[1]));

  std::vector<uint8_t> wantPalette;
  for (uint8_t i : indices) {
    std::vector<uint8_t> e = entry(i);
    // Palette entries are stored A, R, G, B, and the decoded pixel is R, G, B, A.
    wantPalette.insert(wantPalette.end(), {e[1], e[2], e[3], e[0]});
  }
  EXPECT_EQ(wantPalette, pixels(d->bitmaps[2]));
}

TEST_F(Bitmaps, A640By480PictureIsSkippedLikeAJpeg) {
  // Three payload bytes cannot fill 640 x 480. The 640 x 480 size alone sends the picture down the
  // skip path, which leaves a 1 x 1 picture pointing at the scratch area and logs a warning.
  designt* d = prepared({handLossless(1, 4, 5, 640, 480, 0, {1, 2, 3})});
  EXPECT_EQ(1, d->bitmaps[0]->width);
  EXPECT_EQ(1, d->bitmaps[0]->height);
  EXPECT_EQ(uint32_t(BITMAP_DECODED), d->bitmaps[0]->flags);
  EXPECT_EQ(interfaces.mem->temparea, d->bitmaps[0]->raw.get());
  EXPECT_NE(std::find(logLines().begin(), logLines().end(), "warning: skipping image!\n"), logLines().end());
}

TEST_F(Bitmaps, DataThatDoesNotDecodeLeavesAClearedPicture) {
  std::vector<uint8_t> full(4 * 6 * 5, 0x55);
  dzn::Bitmap garbage = handLossless(1, 5, 5, 6, 5, 0, full);
  // Flipping every byte from offset 8 on keeps the 5-byte header and the start of the zlib stream,
  // and ruins the rest.
  for (size_t i = 8; i < garbage.data.size(); i++) garbage.data[i] ^= 0xA5;
  dzn::Bitmap shortStream = handLossless(2, 5, 5, 6, 5, 0, std::vector<uint8_t>(full.begin(), full.begin() + 40));
  // Count byte 99 asks for 100 palette entries, but the payload has only 3 bytes.
  dzn::Bitmap shortPalette = handLossless(3, 4, 3, 6, 5, 99, {1, 2, 3});
  dzn::Bitmap tooWide = handLossless(4, 5, 5, 2000, 1, 0, full);
  dzn::Bitmap unknown = dzn::losslessBitmap(5, dzn::Pixels(6, 5, 0xFFFFFFFF));
  unknown.kind = 9;
  dzn::Bitmap noJpeg = dzn::jpegBitmap(6, std::vector<uint8_t>{1, 2, 3, 4, 5});
  noJpeg.problem.clear();  // stored anyway
  designt* d = prepared({garbage, shortStream, shortPalette, tooWide, unknown, noJpeg});
  const struct {
    int width, height;
    uint32_t flags;
  } want[] = {{6, 5, 5 | BITMAP_DECODED}, {6, 5, 5 | BITMAP_DECODED}, {6, 5, 4 | BITMAP_DECODED},
              {1, 1, 5 | BITMAP_DECODED}, {1, 1, 9 | BITMAP_DECODED}, {1, 1, BITMAP_DECODED}};
  for (int i = 0; i < 6; i++) {
    const imaget* b = d->bitmaps[i];
    EXPECT_EQ(want[i].width, b->width) << i;
    EXPECT_EQ(want[i].height, b->height) << i;
    EXPECT_EQ(want[i].flags, b->flags) << i;
    std::vector<uint8_t> got = pixels(b);
    EXPECT_EQ(std::vector<uint8_t>(got.size(), 0), got) << i;
    // Texture handles start at 1, so a handle of 0 would mean createTexture was never called.
    EXPECT_NE(0u, b->texture) << i;  // still a texture
  }
}

TEST_F(Bitmaps, AJpegWithADamagedAlphaPlaneStaysOpaque) {
  dzn::Bitmap b = dzn::jpegAlphaBitmap(4, picture(8, 8, 4), 90);
  // Both flipped bytes sit near the end of the data, which is the alpha plane behind the JPEG
  // stream.
  b.data[b.data.size() - 10] ^= 0xFF;
  b.data[b.data.size() - 20] ^= 0xFF;
  designt* d = prepared({b});
  std::vector<uint8_t> got = pixels(d->bitmaps[0]);
  for (size_t i = 3; i < got.size(); i += 4) ASSERT_EQ(255, got[i]) << i / 4;
}

TEST_F(Bitmaps, TexturesAreMadeFromBuffersThatHoldTheirPowerOfTwoSize) {
  // With resampling on, every bitmap goes through the image service's
  // resize to 64 x 32 or 8 x 4 in its own buffer.
  rec().resample = true;
  dzn::Design d;
  d.bitmaps = {dzn::losslessBitmap(1, picture(33, 17, 5), dzn::Lossless::Argb32, true),
               dzn::losslessBitmap(2, picture(5, 3, 6), dzn::Lossless::Palette, false),
               dzn::jpegAlphaBitmap(3, picture(60, 31, 7))};
  d.main().frame(0);
  designt* design = loadAndPrepare(d);
  // No decoding problem should reach a message box.
  EXPECT_TRUE(boxes().empty());
  ASSERT_EQ(3u, rec().created.size());
  // Textures are created in bitmap order, each from the bitmap's own record.
  for (int i = 0; i < 3; i++) EXPECT_EQ(design->bitmaps[i], rec().created[i]);
  EXPECT_EQ(33, design->bitmaps[0]->width);  // the record keeps its own size
}

}  // namespace
