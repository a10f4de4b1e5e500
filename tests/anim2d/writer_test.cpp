// The DZN writer: what it writes loads with the engine's load, reads back to
// the same description and writes again to the same bytes; what it refuses
// and warns about; the bitmap builders' choices; the keyframe tween, played
// through the engine.
#include "anim2d_support.h"
#include "fontrender.h"

using namespace at;

namespace {

// Every kind of record and field the format holds.
dzn::Design everything() {
  // Alpha x * y is cut to a byte, so the far corner (23, 15) gives 345, which is stored as 89; the
  // photo covers the whole range of each channel.
  dzn::Design d;
  dzn::Pixels photo(24, 16);
  for (int y = 0; y < 16; y++)
    for (int x = 0; x < 24; x++) {
      uint8_t* c = photo.at(x, y);
      c[0] = uint8_t(x * 10), c[1] = uint8_t(y * 15), c[2] = 128, c[3] = uint8_t(x * y);
    }
  // Each builder is used once: JPEG at quality 80, JPEG with alpha, and lossless in two forced
  // formats. The last lossless bitmap, a flat 3 x 3 picture, is left to the builder's own choice.
  d.bitmaps = {dzn::jpegBitmap(1, photo, 80), dzn::jpegAlphaBitmap(2, photo),
               dzn::losslessBitmap(3, photo, dzn::Lossless::Rgb16, false),
               dzn::losslessBitmap(4, photo, dzn::Lossless::Argb32, true),
               dzn::losslessBitmap(5, dzn::Pixels(3, 3, 0x80402010))};
  dzn::Bitmap odd;
  odd.id = 6;
  odd.kind = 9;  // not a kind that decodes: kept as it is
  odd.data = {1, 2, 3};
  d.bitmaps.push_back(odd);
  // The sixth argument is the fill bitmap: shape 10 is filled with bitmap 1 and shape 11 with
  // bitmap 4. Shape 11 also has negative and fractional coordinates.
  d.shapes = {dzn::Shape::rect(10, 0, 0, 24, 16, 1, 24, 16), dzn::Shape::rect(11, -5, 2.5f, 7, 9, 4, 24, 16)};
  dzn::Shape bare;
  bare.id = 12;
  // A NaN bound goes through the round trip, and the read-back design must still compare equal to
  // this one.
  bare.xMax = NAN;
  d.shapes.push_back(bare);

  // A command type with no builder, carrying raw data; the first test checks that the engine's
  // frame 3 begins with it unchanged.
  dzn::Command other;
  other.type = 7;
  other.data = 0xDEADBEEF;
  // The aux value and the negative blue offset show that the fields set after building are written
  // too.
  dzn::Command withAux = dzn::Command::placeShape(3, 11, dzn::Matrix::rotate(30), dzn::ColourTransform::tint(1, 0.5f, 0, 0.25f));
  withAux.aux = 42;
  withAux.cxform->addB = -17;
  // Order within a frame matters: the first test expects the layer 3 shape placement as the second
  // command of frame 0.
  d.main().add(0, dzn::Command::placeShape(1, 10));
  d.main().add(0, withAux);
  d.main().add(0, dzn::Command::placeSprite(2, 20, move(1, 2), {}, std::string("runner")));
  d.main().add(0, dzn::Command::placeSprite(4, 21, {}, dzn::ColourTransform::alpha(0), dzn::videoCommand("a.dv", 0.5f)));
  d.main().add(3, other);
  d.main().add(3, dzn::Command::moveSprite(2, move(3, 4)));
  // Frame 5 is the last, so the main timeline has 6 frames; frames 1, 2 and 4 stay empty. The
  // empty name here must stay apart from having no name.
  d.main().add(5, dzn::Command::remove(1));
  d.main().add(5, dzn::Command::placeSprite(6, 20, {}, {}, std::string("")));
  d.sprite(20).add(1, dzn::Command::placeShape(0, 12));
  // Sprite 21 is the one the video command of layer 4 is attached to.
  d.surface(21, 11);
  return d;
}

class Writer : public Anim2d {};

TEST_F(Writer, WrittenDesignLoadsReadsBackAndWritesTheSameBytes) {
  const dzn::Design d = everything();
  std::string error;
  std::vector<uint8_t> bytes = dzn::write(d, &error);
  ASSERT_FALSE(bytes.empty()) << error;
  designt* loaded = load(d);
  dzn::Design back;
  // The engine's design record starts 8 bytes into the file, after the header, so the length
  // handed to read leaves those 8 bytes out.
  ASSERT_TRUE(dzn::read(loaded, uint32_t(bytes.size() - 8), &back, &error)) << error;
  EXPECT_TRUE(back == d);
  // A second write of the read-back design must give the very same bytes, not just an equal
  // design.
  EXPECT_EQ(bytes, dzn::write(back, &error));

  dzn::Design fromBytes;
  ASSERT_TRUE(dzn::readBytes(bytes, &fromBytes, &error)) << error;
  EXPECT_TRUE(fromBytes == d);

  // The records the engine uses hold what was written.
  EXPECT_EQ(6, loaded->numBitmaps);
  // The undecodable kind 9 reaches the engine as the bitmap's flags.
  EXPECT_EQ(9u, loaded->bitmaps[5]->flags);
  // If the second command of frame 0 is not a shape placement, the ternary yields -1, so a wrong
  // order fails the check.
  EXPECT_EQ(3, loaded->movies[0]->frames[0].first->next->type == COMMAND_PLACE_SHAPE
                   ? static_cast<placet*>(platFromSys(loaded->movies[0]->frames[0].first->next->data))->layer
                   : -1);
  EXPECT_EQ(6, loaded->movies[0]->numFrames);
  EXPECT_EQ(7, loaded->movies[0]->frames[3].first->type);
  EXPECT_EQ(0xDEADBEEFu, loaded->movies[0]->frames[3].first->data);
  // An empty frame holds a null command list in the engine.
  EXPECT_EQ(0u, loaded->movies[0]->frames[1].first.addr);
}

TEST_F(Writer, ReadingRefusesWhatIsNotAValidDesign) {
  std::string error;
  dzn::Design out;
  // Three bytes are too short to hold a design.
  EXPECT_FALSE(dzn::readBytes({'D', 'Z', 'N'}, &out, &error));
  std::vector<uint8_t> bytes = dzn::write(everything(), &error);
  // Zeroing numMovies in the record just after the 8-byte header removes the main timeline.
  bytes[8 + offsetof(designt, numMovies)] = 0;
  EXPECT_FALSE(dzn::readBytes(bytes, &out, &error));
  EXPECT_NE(std::string::npos, error.find("main timeline is missing")) << error;
}

TEST_F(Writer, CheckRefusesWhatTheLoaderWouldRefuse) {
  struct {
    const char* what;
    void (*change)(dzn::Design&);
    const char* error;
  } cases[] = {
      {"no main timeline", [](dzn::Design& d) { d.movies.clear(); }, "needs its main timeline"},
      {"no frames", [](dzn::Design& d) { d.sprite(5); }, "has no frames"},
      {"layer 100", [](dzn::Design& d) { d.main().add(0, dzn::Command::remove(100)); }, "layer 100"},
      {"layer -1", [](dzn::Design& d) { d.main().add(0, dzn::Command::placeShape(-1, 10)); }, "layer -1"},
      {"a builder's problem",
       [](dzn::Design& d) { d.bitmaps.push_back(dzn::jpegBitmap(9, std::vector<uint8_t>{1, 2})); },
       "not a JPEG stream"},
      {"JPEG with alpha too short",
       [](dzn::Design& d) {
         dzn::Bitmap b;
         b.kind = dzn::KIND_JPEG_ALPHA;
         b.data = {200, 0, 0, 0, 1};
         d.bitmaps.push_back(b);
       },
       "JPEG length"},
      {"lossless format",
       [](dzn::Design& d) {
         dzn::Bitmap b = dzn::losslessBitmap(9, dzn::Pixels(2, 2));
         // The first data byte is the lossless format; 6 lies outside 3 to 5.
         b.data[0] = 6;
         d.bitmaps.push_back(b);
       },
       "format of 3, 4 or 5"},
      {"sprite in itself", [](dzn::Design& d) { d.sprite(30).add(0, dzn::Command::placeSprite(0, 30)); },
       "placed inside itself"},
      {"deep nesting",
       [](dzn::Design& d) {
         // Sprites 100 to 169 each place the next, a chain of 70, more than the allowed 64.
         for (int i = 0; i < 70; i++) d.sprite(100 + i).add(0, dzn::Command::placeSprite(0, 101 + i));
       },
       "nest more than 64"},
      {"media on a sprite that does not start with a shape",
       [](dzn::Design& d) {
         // Sprite 31's first command is a remove, so media have no shape to show on.
         d.sprite(31).add(0, dzn::Command::remove(0));
         d.main().add(0, dzn::Command::placeSprite(0, 31, {}, {}, dzn::effectCommand("plasma")));
       },
       "does not place a shape"},
      {"NUL in a name",
       [](dzn::Design& d) { d.main().add(0, dzn::Command::placeSprite(0, 20, {}, {}, std::string("a\0b", 3))); },
       "NUL character"},
  };
  for (auto& c : cases) {
    // Sprite 20 gets an empty frame 0 so the base design passes check. Any refusal then comes from
    // the case's change alone.
    dzn::Design d = squareDesign(1);
    d.sprite(20).frame(0);
    std::string error;
    ASSERT_TRUE(dzn::check(d, &error)) << error;
    c.change(d);
    EXPECT_FALSE(dzn::check(d, &error)) << c.what;
    EXPECT_NE(std::string::npos, error.find(c.error)) << c.what << ": " << error;
    // A refused design also makes write return no bytes, and the error is set.
    EXPECT_TRUE(dzn::write(d, &error).empty()) << c.what;
  }
}

TEST_F(Writer, LintNamesWhatLoadsButWouldNotShowAsMeant) {
  dzn::Design d = squareDesign(1);
  // The warnings arrive in the order of the expected list: bitmaps, shapes, timeline ids, then
  // commands.
  d.bitmaps.push_back(dzn::losslessBitmap(1, dzn::Pixels(2, 2)));  // a second id 1
  d.shapes.push_back(dzn::Shape::rect(11, 0, 0, 5, 5, 8, 2, 2));   // bitmap 8 does not exist
  // Eight values hold four x, y points.
  d.shapes.back().points.resize(8);
  d.sprite(10).frame(0);                                        // the id of shape 10
  d.main().add(0, dzn::Command::placeShape(0, 77));
  d.main().add(0, dzn::Command::placeSprite(1, 78));
  // The closing parenthesis is missing.
  d.main().add(0, dzn::Command::placeSprite(2, 10, {}, {}, std::string("video(a.dv")));
  // With no level given, the command becomes "video(a.dv,128)". Sprite 10 has only an empty frame,
  // so there is no shape for it to show on.
  d.main().add(0, dzn::Command::placeSprite(3, 10, {}, {}, dzn::videoCommand("a.dv")));
  const std::vector<std::string> expected = {
      "bitmaps 0 and 1 share the id 1",
      "shape 11 is filled with bitmap 8, which does not exist",
      "shape 11 has an outline of 4 points; only outlines of 5 are drawn",
      "timeline 1 has the id 10 of shape 0",
      "timeline 0 frame 0 places shape 77, which does not exist",
      "timeline 0 frame 0 places sprite 78, which does not exist",
      "timeline 0 frame 0: the command \"video(a.dv\" is malformed",
      "timeline 0 frame 0: \"video(a.dv,128)\" names no sprite whose first placement shows a shape",
  };
  EXPECT_EQ(expected, dzn::lint(d));
  // The design that holds every kind of record raises no warning.
  EXPECT_TRUE(dzn::lint(everything()).empty()) << dzn::lint(everything())[0];
}

TEST_F(Writer, BuildersChooseTheKindAndFormatThePixelsNeed) {
  dzn::Pixels opaque(20, 20, 0xFF102030), translucent(20, 20, 0x80102030), many(20, 20);
  // Each pixel takes its first two bytes from i, giving 400 distinct opaque colours, more than the
  // 256 a palette holds.
  for (int i = 0; i < 400; i++) memcpy(&many.rgba[4 * size_t(i)], &i, 2), many.rgba[4 * size_t(i) + 3] = 255;
  struct {
    const dzn::Pixels* p;
    int kind;
    int format;
  } cases[] = {{&opaque, 4, 3}, {&translucent, 5, 3}, {&many, 4, 5}};
  for (auto& c : cases) {
    dzn::Bitmap b = dzn::losslessBitmap(1, *c.p);
    EXPECT_EQ(c.kind, b.kind);
    EXPECT_EQ(c.format, b.data[0]);
    EXPECT_TRUE(b.problem.empty());
  }
  dzn::Bitmap tooMany = dzn::losslessBitmap(1, many, dzn::Lossless::Palette, false);
  EXPECT_EQ("the picture has 400 colours, a palette holds 256", tooMany.problem);
  EXPECT_FALSE(dzn::jpegBitmap(1, dzn::Pixels(0, 5)).problem.empty());
  // The level is stored times 128: 0.5 becomes 64, and 1.5 in the scene command becomes 192.
  EXPECT_EQ("video(clip.dv,64)", dzn::videoCommand("clip.dv", 0.5f));
  EXPECT_EQ("scene(s.q9x,Camera01,-3,192)", dzn::sceneCommand("s.q9x", "Camera01", -3, 1.5f));
  EXPECT_EQ("effect(plasma)", dzn::effectCommand("plasma"));

  dzn::Pixels p(1, 1, 0x80FF8040);
  p.premultiply();
  // The colour is read as bytes 40 80 FF with alpha 80 (hex). Scaling each by 128/255 gives 64 to
  // 32, 128 to 64 and 255 to 128.
  EXPECT_EQ((std::vector<uint8_t>{32, 64, 128, 128}), p.rgba);
}

TEST_F(Writer, EasingCurvesRunFromZeroToOne) {
  EXPECT_FLOAT_EQ(0.5f, dzn::ease(dzn::Ease::Linear, 0.5f));
  // At 0.5, In gives 0.125 and Out gives 1 - 0.125. Hold stays at 0 until its end, so it is left
  // out of the loop's endpoint and rising checks.
  EXPECT_FLOAT_EQ(0.125f, dzn::ease(dzn::Ease::In, 0.5f));
  EXPECT_FLOAT_EQ(0.875f, dzn::ease(dzn::Ease::Out, 0.5f));
  EXPECT_FLOAT_EQ(0.5f, dzn::ease(dzn::Ease::InOut, 0.5f));
  EXPECT_FLOAT_EQ(0.0f, dzn::ease(dzn::Ease::Hold, 0.99f));
  for (dzn::Ease e : {dzn::Ease::Linear, dzn::Ease::In, dzn::Ease::Out, dzn::Ease::InOut}) {
    EXPECT_EQ(0.0f, dzn::ease(e, 0));
    EXPECT_EQ(1.0f, dzn::ease(e, 1));
    float last = 0;
    for (int i = 1; i <= 100; i++) {
      float v = dzn::ease(e, i / 100.0f);
      EXPECT_GE(v, last);
      last = v;
    }
  }
}

TEST_F(Writer, ATweenPlacesTheObjectAlongItsKeysEveryFrame) {
  dzn::Design d = squareDesign(1);
  dzn::Tween t;
  t.layer = 4;
  t.shape = 10;
  t.anchorX = 5, t.anchorY = 5;  // the square's centre
  // From frame 2 to frame 12 the tween runs linearly: x from 100 to 200, y from 100 to 150, scale
  // from 1 to 2, rotation from 0 to 90 and alpha from 1 to 0.5.
  t.keys = {{.frame = 2, .x = 100, .y = 100, .ease = dzn::Ease::Linear},
            {.frame = 12, .x = 200, .y = 150, .scaleX = 2, .scaleY = 2, .rotation = 90, .alpha = 0.5f}};
  t.removeAfter = true;
  dzn::tween(d.main(), t);
  // The last key at frame 12 plus the remove in frame 13 gives 14 frames. Frames 0 and 1 stay
  // empty.
  ASSERT_EQ(14u, d.main().frames.size());
  EXPECT_TRUE(d.main().frames[1].commands.empty());
  for (int f = 2; f <= 12; f++) {
    ASSERT_EQ(1u, d.main().frames[size_t(f)].commands.size());
    const dzn::Command& c = d.main().frames[size_t(f)].commands[0];
    EXPECT_EQ(dzn::COMMAND_PLACE_SHAPE, c.type);
    ASSERT_TRUE(c.cxform.has_value());  // a key fades, so every frame carries its alpha
    // At frame 7, half way, mulA is 1 - 0.5 x 5 / 10 = 0.75.
    EXPECT_FLOAT_EQ(1 - 0.5f * (f - 2) / 10, c.cxform->mulA);
  }
  EXPECT_EQ(dzn::COMMAND_REMOVE, d.main().frames[13].commands[0].type);

  // Played by the engine without interpolation: the square's centre sits on
  // the keyed path, half way at frame 7.
  anim2dInterpolation = 0;
  designt* design = loadAndPrepare(d);
  // Every earlier position is drawn first, so the measured draw follows the frames in order.
  for (int f = 0; f <= 7; f++) drawAt(design, float(f));
  std::vector<quadt> q = drawAt(design, 8.0f);  // shows frame 7
  ASSERT_EQ(1u, q.size());
  float cx = 0, cy = 0;
  // The centre is the mean of the four corners; at frame 7 it is (150, 125) before the common
  // factor.
  for (int j = 0; j < 4; j++) cx += q[0].corners[j][0] / 4, cy += q[0].corners[j][1] / 4;
  EXPECT_NEAR(1.6f * 150, cx, 1e-3);
  EXPECT_NEAR(1.6f * 125, cy, 1e-3);
  // Scaled by 1.5 and turned by 45 degrees: the first corner lies 1.5 x 5 x sqrt 2 from the centre, straight up.
  EXPECT_NEAR(1.6f * 150, q[0].corners[0][0], 1e-2);
  // The first corner sits 7.5 x sqrt 2, about 10.61, above the centre.
  EXPECT_NEAR(1.6f * (125 - 7.5f * sqrtf(2)), q[0].corners[0][1], 1e-2);
  for (int f = 9; f <= 13; f++) drawAt(design, float(f));
  EXPECT_TRUE(drawAt(design, 14).empty()) << "removed in frame 13";
  // The interpolation switch is global, so it is put back for the tests that follow.
  anim2dInterpolation = 1;
}

TEST_F(Writer, ASpriteTweenPlacesItOnceAndThenMovesIt) {
  dzn::Design d = squareDesign(1);
  d.sprite(20).add(0, dzn::Command::placeShape(0, 10, move(0, 0)));
  dzn::Tween t;
  t.layer = 1;
  t.sprite = 20;
  t.name = "walker";
  // Key 3 holds: frame 4 keeps x = 30, and frame 5 jumps straight to 90.
  t.keys = {{.frame = 0, .x = 0}, {.frame = 3, .x = 30, .ease = dzn::Ease::Hold}, {.frame = 5, .x = 90}};
  dzn::tween(d.main(), t);
  const std::vector<dzn::Frame>& f = d.main().frames;
  // No removeAfter is set, so the frames end at the last key, frame 5.
  ASSERT_EQ(6u, f.size());
  EXPECT_EQ(20, f[0].commands[0].id);
  EXPECT_EQ("walker", f[0].commands[0].name.value());
  for (size_t k = 1; k < 6; k++) {
    // An id of -1 marks a move of what is already on the layer, not a new placement.
    EXPECT_EQ(-1, f[k].commands[0].id) << k;
    EXPECT_FALSE(f[k].commands[0].cxform.has_value()) << k;  // nothing fades
  }
  // m[4] carries the key's x.
  EXPECT_FLOAT_EQ(30, f[3].commands[0].matrix->m[4]);
  EXPECT_FLOAT_EQ(30, f[4].commands[0].matrix->m[4]);  // held
  EXPECT_FLOAT_EQ(90, f[5].commands[0].matrix->m[4]);
}

TEST_F(Writer, TextBecomesAPremultipliedBitmapWithAlpha) {
  dzn::TextStyle style;
  style.pixelSize = 24;
  style.colour = 0x9fd8ff;
  // A value the call must overwrite, so the comparison with fontrender's baseline proves it was
  // set.
  int32_t baseline = -1;
  dzn::Bitmap b = dzn::textBitmap(3, "_vREEEK", style, &baseline);
  ASSERT_TRUE(b.problem.empty()) << b.problem;
  EXPECT_EQ(dzn::KIND_LOSSLESS_ALPHA, b.kind);

  // The same line set by fontrender itself gives the alpha; the colour is
  // the text colour times it.
  fontrender::TextStyle font;
  font.pixelSize = 24;
  fontrender::Coverage cover;
  std::string error;
  ASSERT_TRUE(fontrender::renderLine("_vREEEK", font, &cover, &error)) << error;
  EXPECT_EQ(cover.width, b.width);
  EXPECT_EQ(cover.height, b.height);
  EXPECT_EQ(cover.baseline, baseline);

  dzn::Design d;
  d.bitmaps.push_back(b);
  d.main().frame(0);
  // The pixels are kept as they are, so raw is read below at the text's own width and height.
  rec().resample = false;
  designt* design = loadAndPrepare(d);
  const uint8_t* px = design->bitmaps[0]->raw;
  int inked = 0;
  for (int y = 0; y < cover.height; y++)
    for (int x = 0; x < cover.width; x++) {
      const uint8_t a = cover.at(x, y);
      const uint8_t* p = px + (size_t(y) * cover.width + x) * 4;
      ASSERT_EQ(a, p[3]) << x << ", " << y;
      // Red and blue are 9F and FF (hex) times coverage, rounded. For example, coverage 128 gives
      // (159 x 128 + 127) / 255 = 80.
      ASSERT_EQ((0x9f * a + 127) / 255, p[0]);
      ASSERT_EQ((0xff * a + 127) / 255, p[2]);
      inked += a == 255;
    }
  // More than 50 fully inked pixels show that the exact checks above did not pass over blank
  // coverage.
  EXPECT_GT(inked, 50);

  style.weight = 99;  // clamped to black
  EXPECT_TRUE(dzn::textBitmap(4, "x", style).problem.empty());
}

}  // namespace
