// quelm dzn: trace prints what the player draws, info what a design holds,
// decode a bitmap as prepare decodes it, render a frame through OpenGL;
// damaged files end with the engine's message.
#include <png.h>

#include "anim2d_support.h"
#include "q9xwrite.h"

using namespace at;

namespace {

// Each test gets its own scratch folder; the helpers write designs into it and run the quelm
// binary on them, so every check reads what the tool prints and the status it exits with.
class DznTool : public ::testing::Test {
 protected:
  scratchFolder dir{"anim2d-tool"};

  // A failed write is only recorded as a failed expectation, so the path is still returned and the
  // later quelm call reports the missing file too.
  std::string write(const dzn::Design& d, const std::string& name) {
    std::string error;
    EXPECT_TRUE(dzn::writeFile(d, (dir / name).c_str(), &error)) << error;
    return dir / name;
  }
  // Stderr is merged into the captured output, which is why the error-message checks below can
  // search r.output.
  static commandResultt quelm(const std::string& args) { return runCapture(quelmBinary() + " " + args + " 2>&1"); }

  // The lines of a trace, one per position.
  static std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    size_t at = 0;
    // Splits on newlines without keeping them: "a\nb\n" and "a\nb" both give {"a", "b"}, empty
    // text gives no lines, and a blank line in the middle gives an empty entry.
    while (at < text.size()) {
      size_t end = text.find('\n', at);
      out.push_back(text.substr(at, end - at));
      // When no newline is left, find returns npos, the substr above took the rest, and jumping to
      // the end stops the loop.
      at = end == std::string::npos ? text.size() : end + 1;
    }
    return out;
  }
};

TEST_F(DznTool, TraceGivesThePlaybackOfEachPositionAsJson) {
  dzn::Design d = squareDesign(20);
  for (int k = 0; k < 20; k++) d.main().add(k, dzn::Command::placeShape(1, 10, move(100.0f * (k % 3), 0)));
  d.main().add(10, dzn::Command::placeShape(2, 10, move(0, 200)));
  std::string path = write(d, "slide.dzn");
  // Seven positions give seven lines; the 10 unit square is 16 pixels wide, so frame 0 at fraction
  // 0.4 puts its left edge at 1.6 × 40 = 64 and at fraction 0.8 at 1.6 × 80 = 128.
  commandResultt r = quelm("dzn trace " + path + " 0 0.4 0.8 1.2 3.5 10.2 21");
  ASSERT_EQ(0, r.status) << r.output;
  std::vector<std::string> l = lines(r.output);
  ASSERT_EQ(7u, l.size()) << r.output;
  // Frame 0 at fractions 0, 0, 0.4 and 0.8 of the way to x = 100.
  const char* first[] = {"\"corners\":[[0,0],[16,0]", "\"corners\":[[0,0],[16,0]", "\"corners\":[[64,0],[80,0]",
                         "\"corners\":[[128,0],[144,0]"};
  for (int i = 0; i < 4; i++) {
    EXPECT_NE(std::string::npos, l[size_t(i)].find(first[i])) << l[size_t(i)];
    EXPECT_NE(std::string::npos, l[size_t(i)].find("\"ended\":0,\"quads\":[{\"texture\":1,\"bitmap\":1,")) << l[size_t(i)];
  }
  EXPECT_EQ(0u, l[0].find("{\"position\":0,")) << l[0];
  EXPECT_EQ(0u, l[1].find("{\"position\":0.4,")) << l[1];
  EXPECT_NE(std::string::npos, l[0].find("\"uv\":[[0,0],[1,0],[1,1],[0,1]],\"colour\":[1,1,1,1]}],\"viewports\":[]}"));
  // 3.5 to 10.2 replays frames 3 to 9 and shows frame 10 with fraction 0:
  // layer 1 at x = 100 (10 mod 3 = 1), layer 2 placed by frame 10.
  EXPECT_NE(std::string::npos, l[5].find("[[160,0],[176,0]")) << l[5];
  // Layer 2 was first placed in frame 10 at y = 200, which the stage scale turns into 320.
  EXPECT_NE(std::string::npos, l[5].find("[[0,320],[16,320]")) << l[5];
  // Position 21 lies past the 20 frames, so the trace reports the design as ended.
  EXPECT_EQ(0u, l[6].find("{\"position\":21,\"ended\":1,")) << l[6];

  // Stepped, as parts 2 and 3 play: frame 0 stays where it is at 0.8.
  r = quelm("dzn trace --stepped " + path + " 0 0.4 0.8");
  ASSERT_EQ(0, r.status) << r.output;
  EXPECT_NE(std::string::npos, lines(r.output)[2].find("\"corners\":[[0,0],[16,0]")) << r.output;
}

TEST_F(DznTool, TraceShowsSceneViewportsAndMediaFoundBesideTheDesign) {
  // A scene written beside the design, and a clip that is not there.
  q9x::Scene scene;
  int root = scene.add(q9x::Node::group("Scene Root"), -1);
  const float eye[3] = {0, -5, 0}, target[3] = {0, 0, 0};
  scene.add(q9x::Node::camera("Camera01", eye, target, 0.8f), root);
  std::string error;
  ASSERT_TRUE(q9x::writeFile(scene, (dir / "gem.q9x").c_str(), &error)) << error;
  dzn::Design d;
  d.shapes.push_back(dzn::Shape::rect(40, 10, 20, 100, 50, 0, 64, 64));
  d.shapes.push_back(dzn::Shape::rect(41, 0, 0, 100, 50, 0, 64, 64));
  d.surface(30, 40);
  d.surface(31, 41);
  // The viewport's corner follows the whole placement: (10, 20) scaled by 3 is (30, 60), moved is
  // (60, 100), and at 1.6 pixels per unit that is (96, 160); its size stays the shape's 100 × 50
  // at the stage scale, 160 × 80, as the expected line shows.
  d.main().add(0, dzn::Command::placeSprite(1, 30, move(30, 40) * dzn::Matrix::scale(3, 3), {},
                                            dzn::sceneCommand("gem.q9x", "Camera01")));
  d.main().add(0, dzn::Command::placeSprite(2, 31, move(0, 0), {}, dzn::videoCommand("absent.dv")));
  commandResultt r = quelm("dzn trace " + write(d, "scene.dzn") + " 0");
  ASSERT_EQ(0, r.status) << r.output;
  // The clip that is not beside the design only adds this message; the trace still exits with 0.
  EXPECT_NE(std::string::npos, r.output.find("loadFileToTemp(dvfile)")) << "the clip service says so";
  EXPECT_NE(std::string::npos,
            r.output.find("{\"position\":0,\"ended\":0,\"quads\":[],\"viewports\":[{\"x\":96,\"y\":160,\"w\":160,\"h\":80}]}"))
      << r.output;

  // An effect of the plug-in beside quelm draws as a quad of no bitmap.
  dzn::Design e;
  e.shapes.push_back(dzn::Shape::rect(40, 0, 0, 100, 50, 0, 256, 256, true));
  e.surface(30, 40);
  e.main().add(0, dzn::Command::placeSprite(1, 30, move(0, 0), {}, dzn::effectCommand("plasma")));
  r = quelm("dzn trace " + write(e, "effect.dzn") + " 0 1");
  ASSERT_EQ(0, r.status) << r.output;
  // The effect quad's uv rows run from v = 1 down to 0, the reverse of a bitmap quad's.
  EXPECT_NE(std::string::npos, r.output.find("\"bitmap\":-1,\"corners\":[[0,0],[160,0],[160,80],[0,80]],\"uv\":[[0,1],[1,1],[1,0],[0,0]]"))
      << r.output;
}

TEST_F(DznTool, InfoListsWhatTheDesignHolds) {
  dzn::Design d = squareDesign(3);
  d.bitmaps.push_back(dzn::jpegBitmap(2, dzn::Pixels(40, 30, 0xFF806040)));
  d.shapes.push_back(dzn::Shape::rect(11, 0, 0, 10, 10, 2, 40, 30));
  d.shapes.back().points.resize(8);
  d.surface(30, 11);
  // Shape 11 has 8 coordinates, which info reports as 4 points and also warns about, since a shape
  // is only drawn with a five-point outline.
  d.main().add(0, dzn::Command::placeSprite(1, 30, move(0, 0), {}, dzn::videoCommand("clip.dv", 2)));
  d.main().add(1, dzn::Command::remove(1));
  commandResultt r = quelm("dzn info " + write(d, "info.dzn"));
  ASSERT_EQ(0, r.status) << r.output;
  // Three frames taking 0.12 s means 0.04 s a frame.
  for (const char* want : {"DZN design", "3 frames (0.12 s", "1: lossless, palette of 1 colour", "4 x 4",
                           "2: JPEG", "40 x 30", "11: (0, 0) to (10, 10), outline of 4 points, bitmap 2",
                           "main: 3 frames (0.12 s), 2 commands (1 sprite placement, 1 remove)",
                           "sprite 30: 1 frame", "embedded commands: 1",
                           "video(clip.dv,256) on sprite 30: clip clip.dv at 2 x its rate",
                           "shape 11 has an outline of 4 points"})
    EXPECT_NE(std::string::npos, r.output.find(want)) << want << "\n" << r.output;

  // The same design as a member of a pack, named as the demo names it.
  ASSERT_EQ(0, runStatus("cd " + dir.dir() + " && " + quelmBinary() + " pack create packed.rar info.dzn >/dev/null"));
  r = quelm("dzn info --pack " + dir / "packed.rar" + " info.dzn");
  ASSERT_EQ(0, r.status) << r.output;
  EXPECT_NE(std::string::npos, r.output.find("info.dzn: DZN design")) << r.output;
  EXPECT_NE(std::string::npos, r.output.find("embedded commands: 1")) << r.output;
  r = quelm("dzn info --pack " + dir / "packed.rar" + " other.dzn");
  EXPECT_EQ(1, r.status);
  // The doubled backslash is C++ escaping; the tool prints a single backslash in the member path.
  EXPECT_NE(std::string::npos, r.output.find("holds no member data\\other.dzn")) << r.output;
}

TEST_F(DznTool, DecodeWritesTheBitmapAsPrepareDecodesIt) {
  dzn::Pixels p(5, 3);
  // The products are truncated to a byte, so i = 20 gives 260, stored as 4; the bytes vary across
  // all four channels, alpha included.
  for (size_t i = 0; i < p.rgba.size(); i++) p.rgba[i] = uint8_t(i * 13);
  dzn::Design d = squareDesign(1);
  d.bitmaps.push_back(dzn::losslessBitmap(7, p, dzn::Lossless::Argb32, true));
  std::string path = write(d, "decode.dzn");
  commandResultt r = quelm("dzn decode " + path + " 7 " + dir / "b7.png");
  ASSERT_EQ(0, r.status) << r.output;
  png_image png;
  memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_file(&png, (dir / "b7.png").c_str()));
  png.format = PNG_FORMAT_RGBA;
  std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(png));
  ASSERT_TRUE(png_image_finish_read(&png, nullptr, pixels.data(), 0, nullptr));
  EXPECT_EQ(5u, png.width);
  EXPECT_EQ(3u, png.height);
  // The PNG must match the source pixels byte for byte, alpha included.
  EXPECT_EQ(p.rgba, pixels);

  r = quelm("dzn decode " + path + " 8 " + dir / "b8.png");
  EXPECT_EQ(1, r.status);
  // The message lists the ids the design does hold.
  EXPECT_NE(std::string::npos, r.output.find("has no bitmap 8 (its bitmaps: 1, 7)")) << r.output;
}

TEST_F(DznTool, DamagedFilesAndMisuseEndWithAReason) {
  std::string error;
  std::vector<uint8_t> bytes = dzn::write(squareDesign(2), &error);
  // Zeroing this byte in the written bytes makes the engine read 0 timelines, as the expected
  // message below shows.
  bytes[8 + offsetof(designt, numMovies)] = 0;
  writeFileBytes(dir / "bad.dzn", bytes);
  commandResultt r = quelm("dzn info " + dir / "bad.dzn");
  // Status 255 marks a file the engine rejects, 1 a file or pack member that is absent, 2 misuse,
  // and 0 the help text.
  EXPECT_EQ(255, r.status);
  EXPECT_NE(std::string::npos, r.output.find("Vantle error: bad.dzn is damaged: it has 0 timelines")) << r.output;
  writeFileBytes(dir / "no.dzn", {'Q', '9', 'X', '!', 0, 0, 0, 0});
  r = quelm("dzn trace " + dir / "no.dzn 0");
  EXPECT_EQ(255, r.status);
  EXPECT_NE(std::string::npos, r.output.find("Vantle error: no.dzn not a DZN file!")) << r.output;
  EXPECT_EQ(1, quelm("dzn info " + dir / "absent.dzn").status);
  // Misuse gives 2 even though no.dzn would be rejected with 255, so arguments are checked before
  // the file is read.
  EXPECT_EQ(2, quelm("dzn trace " + dir / "no.dzn x").status);
  EXPECT_EQ(2, quelm("dzn render " + dir / "no.dzn out.png").status);
  // A --from past --position is misuse, while --from 0 with --position 5 renders below.
  EXPECT_EQ(2, quelm("dzn render " + dir / "no.dzn out.png --position 3 --from 5").status);
  EXPECT_EQ(2, quelm("dzn frobnicate").status);
  EXPECT_EQ(0, quelm("dzn --help").status);
}

TEST_F(DznTool, RenderDrawsTheDesignThroughOpenGL) {
  if (!getenv("DISPLAY")) GTEST_SKIP() << "needs a display";
  // A red square on a blue one, the red one fading in additively.
  dzn::Design d;
  // Under 0xAABBGGRR this is red FF, green 20, blue 10.
  d.bitmaps.push_back(dzn::losslessBitmap(1, dzn::Pixels(8, 8, 0xFF1020FF)));  // red (0xAABBGGRR)
  d.bitmaps.push_back(dzn::losslessBitmap(2, dzn::Pixels(8, 8, 0xFFFF0000)));  // blue
  d.shapes.push_back(dzn::Shape::rect(10, 0, 0, 100, 100, 1, 8, 8));
  d.shapes.push_back(dzn::Shape::rect(11, 0, 0, 500, 375, 2, 8, 8));
  d.main().add(0, dzn::Command::placeShape(0, 11, move(0, 0)));
  dzn::Tween t;
  t.layer = 1;
  t.shape = 10;
  t.keys = {{.frame = 0, .x = 200, .y = 100, .alpha = 0, .ease = dzn::Ease::Linear}, {.frame = 10, .x = 200, .y = 100}};
  dzn::tween(d.main(), t);
  std::string path = write(d, "render.dzn");
  // At position 5 frame 4 shows, where the linear fade from alpha 0 at frame 0 to 1 at frame 10
  // gives 0.4.
  commandResultt r = quelm("dzn render " + path + " " + dir / "r.png --position 5 --from 0");
  ASSERT_EQ(0, r.status) << r.output;
  png_image png;
  memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_file(&png, (dir / "r.png").c_str()));
  png.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> px(PNG_IMAGE_SIZE(png));
  ASSERT_TRUE(png_image_finish_read(&png, nullptr, px.data(), 0, nullptr));
  // 500 stage units at 1.6 pixels each make 800 pixels.
  ASSERT_EQ(800u, png.width);
  auto pixel = [&](int x, int y) { return &px[(size_t(y) * 800 + x) * 3]; };
  // Outside the square: the blue background; inside: blue plus red at
  // the alpha of frame 4, 0.4.
  EXPECT_EQ((std::vector<uint8_t>{0, 0, 255}), std::vector<uint8_t>(pixel(100, 100), pixel(100, 100) + 3));
  // The square covers pixels 320 to 480 across and 160 to 320 down, so (400, 240) is inside it.
  const uint8_t* in = pixel(400, 240);
  // Red 255 × 0.4 gives about 102 and green 32 × 0.4 about 13, added onto the blue background,
  // whose blue channel stays at 255.
  EXPECT_NEAR(102, in[0], 3);
  EXPECT_NEAR(13, in[1], 3);
  EXPECT_EQ(255, in[2]);
}

}  // namespace
