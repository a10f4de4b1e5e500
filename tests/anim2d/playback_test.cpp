// Playback: frames, fractions and jumps, blending of transforms and colours,
// nested sprites, what is drawn and how it maps onto the screen. Expected
// positions are worked out by hand from the stage mapping (1.6 pixels per
// unit) and the placements' transforms.
#include "anim2d_support.h"

using namespace at;

namespace {

class AnimationPlayback : public Anim2d {
 protected:
  // Shape 10 placed on layer 1 at x = 100 k in frame k.
  designt* sliding(int frames) {
    dzn::Design d = squareDesign(frames);
    for (int k = 0; k < frames; k++) d.main().add(k, dzn::Command::placeShape(1, 10, move(100.0f * k, 0)));
    return loadAndPrepare(d);
  }
};

TEST_F(AnimationPlayback, EachDrawShowsThePreviousPositionsFrameBlendedByItsFraction) {
  designt* d = sliding(3);
  // Calls at 0, 0.4, 0.8 and 1.2 show frame 0 with fractions 0, 0, 0.4, 0.8.
  const float positions[] = {0, 0.4f, 0.8f, 1.2f};
  const float shownX[] = {0, 0, 40, 80};
  for (int i = 0; i < 4; i++) {
    std::vector<quadt> q = drawAt(d, positions[i]);
    ASSERT_EQ(1u, q.size()) << positions[i];
    EXPECT_NEAR(1.6f * shownX[i], q[0].corners[0][0], 1e-3) << positions[i];
    EXPECT_NEAR(1.6f * (shownX[i] + 10), q[0].corners[1][0], 1e-3) << positions[i];
  }
  EXPECT_FLOAT_EQ(1.2f, d->movies[0]->time);
}

TEST_F(AnimationPlayback, AJumpReplaysTheSkippedFramesWithoutDrawingThem) {
  dzn::Design d = squareDesign(20);
  for (int k = 3; k <= 9; k++) d.main().add(k, dzn::Command::placeShape(k, 10, move(10.0f * k, 0)));
  d.main().add(10, dzn::Command::placeShape(50, 10, move(300, 200)));
  d.main().add(11, dzn::Command::placeShape(50, 10, move(400, 200)));
  designt* design = loadAndPrepare(d);
  for (float f : {0.0f, 1.0f, 2.0f, 3.0f, 3.5f}) drawAt(design, f);

  std::vector<quadt> q = drawAt(design, 10.2f);
  // Frames 3 to 9 were replayed (their layers are all there), each quad is
  // drawn once, and frame 10 shows with fraction 0.
  ASSERT_EQ(8u, q.size());
  for (int i = 0; i < 7; i++) EXPECT_FLOAT_EQ(1.6f * 10 * (i + 3), q[i].corners[0][0]);
  EXPECT_FLOAT_EQ(1.6f * 300, q[7].corners[0][0]);
  EXPECT_FLOAT_EQ(10.2f, design->movies[0]->time);
}

TEST_F(AnimationPlayback, ASingleFrameDesignAlwaysShowsFrameZeroUnblended) {
  dzn::Design d = squareDesign(1);
  d.main().add(0, dzn::Command::placeShape(1, 10, move(50, 60)));
  designt* design = loadAndPrepare(d);
  for (float f : {0.0f, 0.5f, 0.99f, 1.0f, 3.7f}) {
    int ended;
    std::vector<quadt> q = drawAt(design, f, &ended);
    ASSERT_EQ(1u, q.size()) << f;
    EXPECT_FLOAT_EQ(1.6f * 50, q[0].corners[0][0]) << f;
    EXPECT_EQ(f > 1 ? 1 : 0, ended) << f;
  }
}

TEST_F(AnimationPlayback, WithInterpolationOffTransformsStepWhileColoursStillBlend) {
  dzn::Design d = squareDesign(2);
  d.main().add(0, dzn::Command::placeShape(1, 10, move(0, 0), dzn::ColourTransform::alpha(0)));
  d.main().add(1, dzn::Command::placeShape(1, 10, move(100, 0), dzn::ColourTransform::alpha(1)));
  for (int interpolate : {1, 0}) {
    designt* design = loadAndPrepare(d);
    anim2dInterpolation = interpolate;
    drawAt(design, 0);
    drawAt(design, 0.5f);
    std::vector<quadt> q = drawAt(design, 0.9f);  // frame 0 with fraction 0.5
    ASSERT_EQ(1u, q.size());
    EXPECT_FLOAT_EQ(interpolate ? 1.6f * 50 : 0, q[0].corners[0][0]) << interpolate;
    EXPECT_FLOAT_EQ(0.5f, q[0].colour[3]) << interpolate;
  }
  anim2dInterpolation = 1;
}

TEST_F(AnimationPlayback, PastTheEndTheDesignEndsAndLoops) {
  designt* d = sliding(4);
  int ended = 0;
  for (float f = 0; f <= 4.0f; f += 0.5f) {
    drawAt(d, f, &ended);
    EXPECT_EQ(0, ended) << "at " << f << " (the last frame still counts)";
  }
  for (float f : {4.5f, 5.0f, 5.5f, 6.0f, 9.25f}) {
    std::vector<quadt> q = drawAt(d, f, &ended);
    EXPECT_EQ(1, ended) << f;
    ASSERT_EQ(1u, q.size());
    // The shown frame is the previous position's, modulo the length.
    EXPECT_LT(d->movies[0]->time, 4.0f);
    EXPECT_FLOAT_EQ(fmodf(f, 4), d->movies[0]->time) << f;
  }
  // From 9.25 (time 1.25) to 9.5 the test compares the unwrapped position
  // with the wrapped time: 9 frames are replayed, from frame 1 round to
  // frame 1 again, and frame 2 shows.
  std::vector<quadt> q = drawAt(d, 9.5f);
  ASSERT_EQ(1u, q.size());
  EXPECT_FLOAT_EQ(1.6f * 200, q[0].corners[0][0]);
}

TEST_F(AnimationPlayback, OnlyShapesWithAFivePointOutlineAndABitmapAreDrawn) {
  dzn::Design d = squareDesign(1);
  dzn::Shape four = d.shapes[0], six = d.shapes[0], bare = d.shapes[0], unknown = d.shapes[0];
  four.id = 11, four.points.resize(8);
  six.id = 12, six.points.insert(six.points.end(), {5, 5});
  bare.id = 13, bare.bitmap = 0;
  unknown.id = 14, unknown.bitmap = 99;  // names no bitmap
  d.shapes.insert(d.shapes.end(), {four, six, bare, unknown});
  for (int id = 10; id <= 14; id++) d.main().add(0, dzn::Command::placeShape(id, id, move(0, 0)));
  std::vector<quadt> q = drawAt(loadAndPrepare(d), 0);
  ASSERT_EQ(1u, q.size());
  EXPECT_EQ(rec().created[0]->texture, q[0].texture);
}

TEST_F(AnimationPlayback, APlacementWithoutTransformInTheMainTimelineCollapsesToAPoint) {
  dzn::Design d = squareDesign(1);
  d.main().add(0, dzn::Command::placeShape(1, 10));
  std::vector<quadt> q = drawAt(loadAndPrepare(d), 0);
  ASSERT_EQ(1u, q.size());
  for (int j = 0; j < 4; j++) {
    EXPECT_EQ(0, q[0].corners[j][0]);
    EXPECT_EQ(0, q[0].corners[j][1]);
    EXPECT_EQ(0, q[0].uv[j][0]);  // a transform without inverse maps the texture to its corner
  }
}

TEST_F(AnimationPlayback, QuadsMapTheBitmapOntoTheOutlineAtTheStageScale) {
  // A 64 x 32 bitmap on a 100 x 50 rectangle at (20, 30), placed turned by
  // 90 degrees about the origin and moved to (300, 100).
  dzn::Design d;
  d.bitmaps.push_back(dzn::losslessBitmap(5, dzn::Pixels(64, 32, 0xFF0000FF)));
  d.shapes.push_back(dzn::Shape::rect(10, 20, 30, 100, 50, 5, 64, 32));
  d.main().add(0, dzn::Command::placeShape(7, 10, move(300, 100) * dzn::Matrix::rotate(90)));
  std::vector<quadt> q = drawAt(loadAndPrepare(d), 0);
  ASSERT_EQ(1u, q.size());
  // (x, y) turns to (-y, x), then moves.
  const float corners[4][2] = {{270, 120}, {270, 220}, {220, 220}, {220, 120}};
  const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  for (int j = 0; j < 4; j++) {
    EXPECT_NEAR(1.6f * corners[j][0], q[0].corners[j][0], 1e-3) << j;
    EXPECT_NEAR(1.6f * corners[j][1], q[0].corners[j][1], 1e-3) << j;
    EXPECT_NEAR(uv[j][0], q[0].uv[j][0], 1e-5) << j;
    EXPECT_NEAR(uv[j][1], q[0].uv[j][1], 1e-5) << j;
  }
  EXPECT_EQ(1.0f, q[0].colour[3]);  // no colour: white, premultiplied blending
}

TEST_F(AnimationPlayback, ColourTransformsBecomeClampedDrawingColours) {
  struct {
    dzn::ColourTransform c;
    float rgba[4];
  } cases[] = {
      {{.mulA = 1, .mulR = 0, .mulG = 0, .mulB = 0, .addR = 255, .addG = 255, .addB = 255}, {1, 1, 1, 1}},
      {{.mulA = 0.5f, .mulR = 1.5f, .mulG = -1, .mulB = 0.25f, .addB = 51}, {1, 0, 0.45f, 0.5f}},
      {{.mulA = 0, .mulR = NAN, .addA = 128}, {0, 1, 1, 128 / 255.0f}},
  };
  for (auto& c : cases) {
    dzn::Design d = squareDesign(1);
    d.main().add(0, dzn::Command::placeShape(1, 10, move(0, 0), c.c));
    std::vector<quadt> q = drawAt(loadAndPrepare(d), 0);
    ASSERT_EQ(1u, q.size());
    for (int i = 0; i < 4; i++) EXPECT_NEAR(c.rgba[i], q[0].colour[i], 1e-6) << i;
  }
}

TEST_F(AnimationPlayback, SpritesDrawInsideTheirParentsTransformAndColour) {
  dzn::Design d = squareDesign(1);
  dzn::Movie& inner = d.sprite(20);
  inner.add(0, dzn::Command::placeShape(0, 10, move(5, 0), dzn::ColourTransform::tint(0, 1, 0)));
  dzn::Movie& outer = d.sprite(21);
  outer.add(0, dzn::Command::placeSprite(3, 20, dzn::Matrix::scale(2, 2)));
  d.main().add(0, dzn::Command::placeSprite(9, 21, move(100, 50), dzn::ColourTransform::alpha(0.5f)));
  std::vector<quadt> q = drawAt(loadAndPrepare(d), 0);
  ASSERT_EQ(1u, q.size());
  // (0, 0) -> (5, 0) -> (10, 0) -> (110, 50); the parent's colour wins.
  EXPECT_FLOAT_EQ(1.6f * 110, q[0].corners[0][0]);
  EXPECT_FLOAT_EQ(1.6f * 50, q[0].corners[0][1]);
  EXPECT_FLOAT_EQ(1.6f * (110 + 20), q[0].corners[1][0]);
  const float white[4] = {1, 1, 1, 0.5f};
  for (int i = 0; i < 4; i++) EXPECT_FLOAT_EQ(white[i], q[0].colour[i]);
}

TEST_F(AnimationPlayback, SpritesRunOnTheGlobalPositionModuloTheirOwnLength) {
  dzn::Design d = squareDesign(10);
  dzn::Movie& blink = d.sprite(20);  // 3 frames: at x 0, 10, 20
  for (int k = 0; k < 3; k++) blink.add(k, dzn::Command::placeShape(0, 10, move(10.0f * k, 0)));
  d.main().add(4, dzn::Command::placeSprite(2, 20, move(0, 0)));
  designt* design = loadAndPrepare(d);
  for (int f = 0; f <= 7; f++) {
    std::vector<quadt> q = drawAt(design, float(f));
    if (f < 4) {
      EXPECT_TRUE(q.empty()) << f;
      continue;
    }
    if (f == 4) {
      // The following frame's placement shows the sprite one frame early,
      // before any placement has given its layer a transform.
      ASSERT_EQ(1u, q.size());
      EXPECT_EQ(0, q[0].corners[2][0]);
      continue;
    }
    ASSERT_EQ(1u, q.size()) << f;
    EXPECT_FLOAT_EQ(1.6f * 10 * ((f - 1) % 3), q[0].corners[0][0]) << f;  // the previous position's frame
  }
}

TEST_F(AnimationPlayback, RemovedLayersDisappearAndAMoveKeepsTheSpriteOfItsLayer) {
  dzn::Design d = squareDesign(4);
  d.sprite(20).add(0, dzn::Command::placeShape(0, 10, move(0, 0)));
  d.main().add(0, dzn::Command::placeSprite(5, 20, move(10, 10)));
  d.main().add(1, dzn::Command::moveSprite(5, move(20, 10)));
  d.main().add(2, dzn::Command::remove(5));
  designt* design = loadAndPrepare(d);
  anim2dInterpolation = 0;
  EXPECT_FLOAT_EQ(16, drawAt(design, 0)[0].corners[0][0]);
  EXPECT_FLOAT_EQ(16, drawAt(design, 1)[0].corners[0][0]);
  EXPECT_FLOAT_EQ(32, drawAt(design, 2)[0].corners[0][0]);
  EXPECT_TRUE(drawAt(design, 3).empty());
  anim2dInterpolation = 1;
}

TEST_F(AnimationPlayback, ALayerNeverReadsAShapeAsATimelineOrBack) {
  // Frame 2 puts a shape where a sprite was, so during frame 1 the layer
  // already has the shape's kind but still the sprite as its object; frame
  // 3 moves "the sprite" of a layer that shows a shape. Each layer shows
  // what a placement of its own kind placed, or nothing.
  dzn::Design d = squareDesign(4);
  d.sprite(20).add(0, dzn::Command::placeShape(0, 10, move(0, 0)));
  d.main().add(0, dzn::Command::placeSprite(5, 20, move(10, 0)));
  d.main().add(2, dzn::Command::placeShape(5, 10, move(30, 0)));
  d.main().add(3, dzn::Command::moveSprite(5, move(50, 0)));
  designt* design = loadAndPrepare(d);
  anim2dInterpolation = 0;
  const size_t quads[] = {1, 1, 0, 1, 0};
  const float x[] = {10, 10, 0, 30, 0};
  for (int f = 0; f < 5; f++) {
    std::vector<quadt> q = drawAt(design, float(f));
    ASSERT_EQ(quads[f], q.size()) << f;
    if (!q.empty()) {
      EXPECT_FLOAT_EQ(1.6f * x[f], q[0].corners[0][0]) << f;
    }
  }
  anim2dInterpolation = 1;
}

TEST_F(AnimationPlayback, PositionsOutsideTheFramesAreHarmless) {
  designt* d = sliding(3);
  int ended;
  for (float f : {-5.0f, NAN, -INFINITY}) {
    std::vector<quadt> q = drawAt(d, f, &ended);
    EXPECT_EQ(0, ended) << f;
    ASSERT_EQ(1u, q.size()) << f;
    EXPECT_EQ(0, q[0].corners[0][0]) << f;
  }
  drawAt(d, INFINITY, &ended);
  EXPECT_EQ(1, ended);
  drawAt(d, 1e30f, &ended);
  EXPECT_EQ(1, ended);
  EXPECT_LT(d->movies[0]->time, 3.0f);
}

TEST_F(AnimationPlayback, ADesignThatWasNeverPreparedDrawsNothing) {
  designt* d = load(squareDesign(2));
  int ended;
  EXPECT_TRUE(drawAt(d, 1, &ended).empty());
  EXPECT_EQ(0, ended);
  EXPECT_EQ(0, interfaces.anim2d->draw(nullptr, 5));
}

}  // namespace
