// Part 1: the star field from the shared random sequence, the stars'
// motion and re-entry, and the cut from the DNA scene to the stars.
#include <gtest/gtest.h>

#include "demo_fakes.h"

namespace {

class Stars : public ::testing::Test {
 protected:
  void SetUp() override {
    fake::install();
    demo.s1Star = fake::makeScene("s1_star.q9x");
    demo.s1Camera = fake::makeScene("s1_camera.q9x");
    demo.s1Dna = fake::makeScene("s1_dna.q9x");
    demo.stars = fake::makeDesign("stars.dzn");
    demo.intro = fake::makeDesign("intro.dzn");
  }
  // One frame of part 1's content step at `time`, then the frame's end as
  // the play loop makes it.
  int frame(float time) {
    interfaces.time = time;
    const int ended = demoParts[1].step();
    demo.previousTime = interfaces.time;
    return ended;
  }
};

TEST_F(Stars, TheFieldComesFromTheSharedSequenceInOrder) {
  seedRandom(0);
  demoMakeStarField();
  // Expected values worked out apart from the code, from the generator's
  // formula (state * 1103515245 + 12345, bits 16..30): the first three values
  // after seed 0 are 0, 21468, 9988 and the last three of 1500 are 11236,
  // 32311, 32266.
  EXPECT_FLOAT_EQ(250.0f, demo.starField[0][0]);
  EXPECT_FLOAT_EQ(-155.1513671875f, demo.starField[0][1]);
  EXPECT_FLOAT_EQ(97.59521484375f, demo.starField[0][2]);
  EXPECT_FLOAT_EQ(78.55224609375f, demo.starField[499][0]);
  EXPECT_FLOAT_EQ(-486.053466796875f, demo.starField[499][1]);
  EXPECT_FLOAT_EQ(-242.340087890625f, demo.starField[499][2]);
  for (const auto& s : demo.starField) {
    EXPECT_TRUE(s[0] > -250 && s[0] <= 250);
    EXPECT_TRUE(s[1] > -500 && s[1] <= 500);
    EXPECT_TRUE(s[2] > -250 && s[2] <= 250);
  }
}

TEST_F(Stars, AStarPassing1000IsDrawnWhereItWasThenReentersAtMinus100) {
  demoMakeStarField();
  demo.starField[0][1] = 990;
  demo.previousTime = 11.0f;
  frame(11.01f);  // rises by about 20: past 1000
  ASSERT_EQ(size_t(DEMO_STARS), fake::starDraws().size());
  EXPECT_FLOAT_EQ(990, fake::starDraws()[0].y) << "drawn at its old place in the frame it passes the top";
  EXPECT_FLOAT_EQ(demo.starStart[0][0], fake::starDraws()[0].x);
  EXPECT_FLOAT_EQ(-100, demo.starField[0][1]);
  frame(11.02f);
  EXPECT_FLOAT_EQ(-100, fake::starDraws()[DEMO_STARS].y) << "and at -100 in the next";
  EXPECT_NEAR(demo.starStart[1][1] + 0.01 * 2000, fake::starDraws()[DEMO_STARS + 1].y, 0.01)
      << "the others rise at 2000 units a second of music, drawn before each frame's move";
  EXPECT_NEAR(demo.starStart[1][1] + 0.02 * 2000, demo.starField[1][1], 0.01);
  nodet* star = fake::starNode(demo.s1Star);
  EXPECT_EQ(1.0f, star->matrix[0]) << "the star node's matrix is identity plus the position";
  EXPECT_EQ(0.0f, star->matrix[1]);
  EXPECT_EQ(1.0f, star->matrix[15]);
}

TEST_F(Stars, TheCutAtTenPointFourIsStrict) {
  demoMakeStarField();
  struct caset {
    float time;
    std::vector<std::string> drawn;
  } cases[] = {
      {0.0f, {}},
      {0.02f, {"scene s1_dna.q9x", "draw intro.dzn"}},
      {10.39f, {"scene s1_dna.q9x", "draw intro.dzn"}},
      {10.4f, {"draw intro.dzn"}},
      {10.41f, {"draw stars.dzn", "scene s1_camera.q9x", "draw intro.dzn"}},
  };
  for (const caset& c : cases) {
    const size_t from = fake::calls().size();
    fake::starDraws().clear();
    frame(c.time);
    std::vector<std::string> drawn;
    for (const std::string& call : fake::since(from, {"draw", "scene"}))
      drawn.push_back(call.substr(0, call.find(' ', call.find(' ') + 1)));
    EXPECT_EQ(c.drawn, drawn) << "time " << c.time;
    EXPECT_EQ(c.time > 10.4f ? size_t(DEMO_STARS) : 0u, fake::starDraws().size()) << "time " << c.time;
  }
}

TEST_F(Stars, AFieldMovedOnWithoutDrawingMatchesFramesOfASixtiethOfASecond) {
  demoMakeStarField();
  demoAdvanceStars(10.4f, 10.9f);
  float moved[DEMO_STARS][3];
  memcpy(moved, demo.starField, sizeof moved);
  memcpy(demo.starField, demo.starStart, sizeof moved);
  demo.previousTime = 10.4f;
  for (int k = 1; k <= 30; k++) frame(10.4f + k / 60.0f);
  for (int i = 0; i < DEMO_STARS; i++) EXPECT_NEAR(moved[i][1], demo.starField[i][1], 0.05) << "star " << i;
}

}  // namespace
