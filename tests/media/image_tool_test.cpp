// quelm image decode: what a texture receives, compared with djpeg's decode
// turned bottom-up and with the resampler's reference arithmetic.
#include "image_support.h"

namespace {

// Every input, reference and output path below is built from this folder, so each case's files sit
// side by side under its name.
scratchFolder scratch("image");

// The R, G, B, A bytes of a PNG, top row of the file first, as ImageMagick
// reads it.
bytest pngPixels(const std::string& png) {
  // The raw RGBA dump goes beside the PNG; if convert fails an empty vector comes back, which
  // fails the comparison with the expected picture rather than stopping the test.
  std::string raw = png + ".rgba";
  if (runStatus("convert '" + png + "' rgba:'" + raw + "'") != 0) return {};
  return readFileBytes(raw);
}

// encode is a shell command in which %in stands for the PPM source and %out for the JPEG it
// writes.
struct toolCaset {
  const char* name;
  int width, height;
  const char* encode;
};
// Lets gtest show a failing parameter as its name and size instead of raw bytes.
void PrintTo(const toolCaset& c, std::ostream* os) { *os << c.name << " " << c.width << "x" << c.height; }

class ImageTool : public ::testing::TestWithParam<toolCaset> {};

TEST_P(ImageTool, DecodeEqualsDjpegBottomUpAndPow2EqualsTheReference) {
  const toolCaset& c = GetParam();
  std::string base = scratch.path(c.name);
  writeBytes(base + ".ppm", makePpm(c.width, c.height, 11));
  std::string encode = c.encode;
  // Every occurrence is replaced, so "cjpeg -quality 85 -outfile '%out' '%in'" becomes a command
  // reading base.ppm and writing base.jpg.
  for (size_t at; (at = encode.find("%in")) != std::string::npos;) encode.replace(at, 3, base + ".ppm");
  for (size_t at; (at = encode.find("%out")) != std::string::npos;) encode.replace(at, 4, base + ".jpg");
  ASSERT_EQ(0, runStatus(encode));
  // djpeg's decode of the same JPEG is the reference; its rows are top-down, as stored.
  ASSERT_EQ(0, runStatus("djpeg -outfile '" + base + ".djpeg.ppm' '" + base + ".jpg'"));
  pnmt ref = parsePnm(readFileBytes(base + ".djpeg.ppm"));
  ASSERT_EQ(c.width, ref.width);
  // Flipped once here and reused by the PNG and --pow2 checks; greyscale samples become Y, 255,
  // 255, 255 through rgbaOf.
  const bytest bottomUp = flipRows(rgbaOf(ref), c.width, c.height);

  // PPM: R, G, B of the buffer in buffer order.
  ASSERT_EQ(0, runStatus(quelmBinary() + " image decode '" + base + ".jpg' '" + base + ".ppm' >/dev/null"));
  pnmt ppm = parsePnm(readFileBytes(base + ".ppm"));
  ASSERT_EQ(c.width, ppm.width);
  ASSERT_EQ(c.height, ppm.height);
  // The PPM holds only the three colour channels, so djpeg's RGB samples are flipped with 3 bytes
  // a pixel rather than compared in RGBA form.
  EXPECT_EQ(flipRows(ref.pixels, c.width, c.height, 3), ppm.pixels);

  // PNG: with alpha 255.
  ASSERT_EQ(0, runStatus(quelmBinary() + " image decode '" + base + ".jpg' '" + base + ".png' >/dev/null"));
  EXPECT_EQ(bottomUp, pngPixels(base + ".png"));

  // --pow2: the resample of the bottom-up picture with its (cleared) spare row.
  ASSERT_EQ(0, runStatus(quelmBinary() + " image decode --pow2 '" + base + ".jpg' '" + base + "_2n.png' >/dev/null 2>&1"));
  // One extra row of zero bytes stands for the cleared spare row the resampler reads below the
  // last row; referenceResize appends the cleared pixels past it.
  bytest withSpare = bottomUp;
  withSpare.resize(withSpare.size() + size_t(c.width) * 4, 0);
  EXPECT_EQ(referenceResize(withSpare, c.width, c.height, side2n(c.width), side2n(c.height)),
            pngPixels(base + "_2n.png"));
}

// Sizes that are not powers of two, baseline and progressive, from both cjpeg and ImageMagick; the
// last argument names each instance after its name field.
INSTANTIATE_TEST_SUITE_P(
    Jpegs, ImageTool,
    ::testing::Values(toolCaset{"baseline", 300, 200, "cjpeg -quality 85 -outfile '%out' '%in'"},
                      toolCaset{"progressive", 211, 97, "cjpeg -progressive -outfile '%out' '%in'"},
                      toolCaset{"magick_progressive", 130, 64, "convert '%in' -interlace Plane '%out'"},
                      toolCaset{"magick_baseline", 1000, 700, "convert '%in' -quality 70 '%out'"}),
    [](const ::testing::TestParamInfo<toolCaset>& info) { return std::string(info.param.name); });

TEST(ImageToolUse, TgaAndErrors) {
  std::string ppm = scratch.path("pic.ppm");
  writeBytes(ppm, makePpm(20, 10, 4));
  ASSERT_EQ(0, runStatus("convert '" + ppm + "' '" + scratch.path("pic.tga") + "'"));
  // A TGA input goes through the same decode command.
  ASSERT_EQ(0, runStatus(quelmBinary() + " image decode '" + scratch.path("pic.tga") + "' '" + scratch.path("tga.png") +
                   "' >/dev/null"));
  // The PNG holds the TGA's rows in file order.
  EXPECT_EQ(inTgaFileOrder(readFileBytes(scratch.path("pic.tga")), rgbaOf(parsePnm(readFileBytes(ppm))), 20, 10),
            pngPixels(scratch.path("tga.png")));

  // cut.tga's header fields all read 0x1010, 4112 wide and high, far more than its 12 remaining
  // bytes hold.
  writeBytes(scratch.path("bad.jpg"), {'n', 'o', 'p', 'e'});
  writeBytes(scratch.path("cut.tga"), bytest(30, 0x10));
  const struct {
    std::string args;
    // Status 1 means the input could not be loaded; 2 marks a usage error.
    int status;
    const char* message;
  } cases[] = {
      {"decode '" + scratch.path("none.jpg") + "' o.png", 1, "none.jpg: no such file"},
      {"decode '" + ppm + "' o.png", 1, "the letter after the first '.' must be J"},
      {"decode '" + scratch.path("bad.jpg") + "' o.png", 1, "Not a JPEG file"},
      {"decode '" + scratch.path("cut.tga") + "' o.png", 1, "not loaded"},
      {"decode '" + scratch.path("pic.tga") + "' o.gif", 2, "a picture's name ends in .png or .ppm"},
      {"decode only-one.jpg", 2, "decode takes IN and OUT"},
      {"decode a.jpg b.png --bogus", 2, "unknown option --bogus"},
  };
  // Only a fragment of stderr is matched, so the rest of each message may change freely; stdout is
  // discarded.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    std::string err = scratch.path("stderr.txt");
    EXPECT_EQ(c.status, runStatus(quelmBinary() + " image " + c.args + " >/dev/null 2>'" + err + "'"));
    bytest text = readFileBytes(err);
    EXPECT_NE(std::string::npos, std::string(text.begin(), text.end()).find(c.message))
        << std::string(text.begin(), text.end());
  }
}

}  // namespace
