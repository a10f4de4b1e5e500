// The generated 2D animations as the demo meets them: all ten load and
// prepare into the demo's heaps through the engine's own loader and play
// over the stretch of their clock the demo shows, without an error box;
// the leading ones end on their part's bar line; what they draw lands on
// the screen in quads of real size; the loading screen loops without a
// jump; and the generators write the same bytes on every run.
#include <gtest/gtest.h>
#include <math.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "anim2d/dzn.h"
#include "content2d_support.h"

namespace {

using content2d::animations;
using content2d::animationUse;
using content2d::contentDir;

const animationUse& use(const char* member) {
  for (const animationUse& u : animations())
    if (std::string(u.member) == member) return u;
  static const animationUse none{};
  return none;
}

// ---- Through the engine, on a display ---------------------------------------------------

TEST(Animations, AllLoadIntoTheDemosHeapsAndPlayWithoutAnErrorBox) {
  content2d::startServices(contentDir());
  ASSERT_TRUE(content2d::openDisplay()) << "no display (run under xvfb-run)";
  boxes().clear();
  platSetMessageHook(captureBox);
  // Everything the demo loads goes into one static heap, the scenes and the
  // animations in the demo's order: the animations' clips and scenes must
  // leave the 3D parts room.
  const uint8_t* heapFrom = static_cast<uint8_t*>(interfaces.mem->malloc(16));
  const char* const scenes[] = {"s1_camera.q9x", "s1_star.q9x", "s1_dna.q9x", "s3_snow.q9x", "vrek.q9x", "s4_torus.q9x"};
  for (const char* member : scenes) {
    scenet* scene = interfaces.loader->loadScene(member);
    ASSERT_NE(nullptr, scene) << member;
    interfaces.loader->prepareScene(scene);
  }
  std::vector<designt*> designs;
  for (const animationUse& u : animations()) {
    designt* d = interfaces.anim2d->load(u.member);
    ASSERT_NE(nullptr, d) << u.member;
    interfaces.anim2d->prepare(d);
    designs.push_back(d);
  }
  const uint8_t* heapTo = static_cast<uint8_t*>(interfaces.mem->malloc(16));
  ASSERT_NE(nullptr, heapTo) << "the demo's members do not fit its static heap";
  printf("static heap used by the scenes and animations: %.1f MB of %.1f MB\n", double(heapTo - heapFrom) / 1e6,
         double(content2d::STATIC_HEAP) / 1e6);
  for (size_t i = 0; i < designs.size(); i++) {
    const animationUse& u = animations()[i];
    SCOPED_TRACE(u.member);
    anim2dInterpolation = u.stepped ? 0 : 1;
    const int32_t frames = designs[i]->movies[0]->numFrames;
    for (float p = u.shownFrom + 0.5f; p < u.shownTo; p += 7.25f) {
      interfaces.time = p / u.framesPerSecond;
      interfaces.renderer->clearColorBuffer();
      interfaces.renderer->clearDepthBuffer();
      const int ended = interfaces.anim2d->draw(designs[i], p);
      // A leading animation ends its part exactly when its last frame has passed.
      if (u.leadingFrames) {
        EXPECT_EQ(p > float(frames), ended != 0) << "position " << p;
      }
      interfaces.video->update();
    }
  }
  anim2dInterpolation = 1;
  platSetMessageHook(nullptr);
  EXPECT_EQ("", [] {
    std::string all;
    for (const boxt& b : boxes()) all += b.caption + ": " + b.text + "\n";
    return all;
  }());
}

// ---- Frame counts ------------------------------------------------------------------------

// Each part lasts a whole number of bars of the 125 BPM music; the opening
// screen and part 1 lose the 0.5 s the demo waits first. The leading
// animation's last frame must carry the part to its bar line: the frame
// count is that time at 25 frames a second, rounded up.
TEST(Animations, LeadingAnimationsEndOnTheirPartsBarLine) {
  struct partt {
    const char* member;
    int bars;
    double waits;
  };
  const partt parts[] = {{"license.dzn", 8, 0.5}, {"intro.dzn", 16, 0.5}, {"snowboard.dzn", 16, 0},
                         {"papa.dzn", 12, 0},     {"matrix.dzn", 16, 0},  {"end.dzn", 12, 0}};
  content2d::startServices(contentDir());
  for (const partt& p : parts) {
    SCOPED_TRACE(p.member);
    designt* d = interfaces.anim2d->load(p.member);
    ASSERT_NE(nullptr, d);
    const int expected = int(ceil((p.bars * 4 * 60.0 / 125 - p.waits) * 25 - 1e-9));
    EXPECT_EQ(expected, d->movies[0]->numFrames);
    EXPECT_EQ(expected, use(p.member).leadingFrames);
  }
}

// ---- What they draw (quelm dzn trace) ----------------------------------------------------

struct quadt {
  float x[4], y[4];
};

// The corners of every quad of one trace line.
std::vector<quadt> traceQuads(const std::string& line) {
  std::vector<quadt> quads;
  for (size_t at = line.find("\"corners\":"); at != std::string::npos; at = line.find("\"corners\":", at + 1)) {
    quadt q;
    if (sscanf(line.c_str() + at, "\"corners\":[[%f,%f],[%f,%f],[%f,%f],[%f,%f]]", &q.x[0], &q.y[0], &q.x[1], &q.y[1],
               &q.x[2], &q.y[2], &q.x[3], &q.y[3]) == 8)
      quads.push_back(q);
    else
      quads.push_back({{NAN, NAN, NAN, NAN}, {NAN, NAN, NAN, NAN}});
  }
  return quads;
}

float quadArea(const quadt& q) {
  float a = 0;
  for (int i = 0; i < 4; i++) a += q.x[i] * q.y[(i + 1) % 4] - q.x[(i + 1) % 4] * q.y[i];
  return fabsf(a) / 2;
}

bool quadOnScreen(const quadt& q) {
  float x0 = q.x[0], x1 = q.x[0], y0 = q.y[0], y1 = q.y[0];
  for (int i = 1; i < 4; i++) x0 = fminf(x0, q.x[i]), x1 = fmaxf(x1, q.x[i]), y0 = fminf(y0, q.y[i]), y1 = fmaxf(y1, q.y[i]);
  return x1 > 0 && x0 < 800 && y1 > 0 && y0 < 600;
}

std::vector<std::string> traceLines(const animationUse& u, const std::vector<float>& positions) {
  std::string command = "'" + quelmBinary() + "' dzn trace " + (u.stepped ? "--stepped " : "") + "'" + contentDir() +
                        "/" + u.member + "'";
  for (float p : positions) command += " " + std::to_string(p);
  commandResultt r = runCapture(command + " 2>&1");
  EXPECT_EQ(0, r.status) << r.output;
  std::vector<std::string> lines;
  for (size_t from = 0, end; (end = r.output.find('\n', from)) != std::string::npos; from = end + 1)
    lines.push_back(r.output.substr(from, end - from));
  EXPECT_EQ(positions.size(), lines.size()) << r.output;
  return lines;
}

TEST(Animations, EachDrawsRealQuadsOnTheScreenWhereTheDemoShowsIt) {
  for (const animationUse& u : animations()) {
    SCOPED_TRACE(u.member);
    std::vector<float> positions;
    // Moments spread over the stretch the demo shows; each animation has
    // something on the screen at all of them (the snowboarder between his
    // runs would not).
    for (float k : {0.12f, 0.45f, 0.62f, 0.88f}) positions.push_back(roundf(u.shownFrom + (u.shownTo - u.shownFrom) * k));
    std::vector<std::string> lines = traceLines(u, positions);
    for (size_t i = 0; i < lines.size(); i++) {
      SCOPED_TRACE("position " + std::to_string(positions[i]));
      std::vector<quadt> quads = traceQuads(lines[i]);
      size_t onScreen = 0;
      for (const quadt& q : quads) {
        for (int c = 0; c < 4; c++) ASSERT_TRUE(isfinite(q.x[c]) && isfinite(q.y[c])) << lines[i];
        EXPECT_GT(quadArea(q), 1.0f) << "a quad collapsed: " << lines[i];
        onScreen += quadOnScreen(q);
      }
      EXPECT_GT(onScreen, 0u) << "nothing drawn on the screen: " << lines[i];
    }
  }
}

// The loading screen runs past its end, so its end must meet its start:
// from a moment before the loop's end to a moment after, nothing moves
// further than it does over a moment as short anywhere else in the loop.
// (A picture that turns round to face the other way, like the spark at the
// ends of its rail, is left out: it mirrors about its anchor on purpose.)
struct pointt {
  float x, y, signedArea;
};
std::vector<pointt> traceCentres(const std::string& line) {
  std::vector<pointt> centres;
  for (const quadt& q : traceQuads(line)) {
    float a = 0;
    for (int i = 0; i < 4; i++) a += q.x[i] * q.y[(i + 1) % 4] - q.x[(i + 1) % 4] * q.y[i];
    centres.push_back({(q.x[0] + q.x[1] + q.x[2] + q.x[3]) / 4, (q.y[0] + q.y[1] + q.y[2] + q.y[3]) / 4, a});
  }
  return centres;
}

// How far the picture moved: each quad against the nearest quad of the
// other moment of the same size facing the same way (the crystal's six arms
// are one picture turned, so after a sixth of a turn each arm stands where
// the next one stood). A quad that turns round between the two moments is
// left out.
float largestMove(const std::string& a, const std::string& b) {
  std::vector<pointt> pa = traceCentres(a), pb = traceCentres(b);
  EXPECT_EQ(pa.size(), pb.size());
  float most = 0;
  for (size_t i = 0; i < pa.size() && i < pb.size(); i++) {
    if ((pa[i].signedArea > 0) != (pb[i].signedArea > 0)) continue;
    float nearest = INFINITY;
    for (const pointt& q : pb)
      if ((q.signedArea > 0) == (pa[i].signedArea > 0) && fabsf(q.signedArea - pa[i].signedArea) <= 0.1f * fabsf(pa[i].signedArea))
        nearest = fminf(nearest, hypotf(pa[i].x - q.x, pa[i].y - q.y));
    most = fmaxf(most, nearest);
  }
  return most;
}

TEST(Animations, TheLoadingScreenLoopsWithoutAJump) {
  const animationUse& u = use("load.dzn");
  content2d::startServices(contentDir());
  designt* d = interfaces.anim2d->load(u.member);
  ASSERT_NE(nullptr, d);
  const float loop = float(d->movies[0]->numFrames);
  std::vector<float> positions;
  for (float at = 1; at < loop - 1; at += 4) positions.insert(positions.end(), {at - 0.25f, at + 0.25f});
  positions.insert(positions.end(), {loop - 0.25f, loop + 0.25f});
  std::vector<std::string> lines = traceLines(u, positions);
  ASSERT_EQ(positions.size(), lines.size());
  float ordinary = 0;
  for (size_t i = 0; i + 2 < lines.size(); i += 2) ordinary = fmaxf(ordinary, largestMove(lines[i], lines[i + 1]));
  const float wrap = largestMove(lines[lines.size() - 2], lines.back());
  EXPECT_LE(wrap, ordinary + 0.5f) << "the loop jumps " << wrap << " pixels; elsewhere at most " << ordinary;
}

// ---- The generators ------------------------------------------------------------------------

struct generatort {
  const char* program;
  std::vector<std::string> members;
};

TEST(Animations, GeneratorsWriteTheSameBytesOnEveryRunAsTheBuild) {
  const generatort generators[] = {
      {"anim_loading", {"load.dzn"}},
      {"anim_opening", {"license.dzn"}},
      {"anim_part1", {"intro.dzn", "stars.dzn"}},
      {"anim_part2", {"sun.dzn", "snowboard.dzn"}},
      {"anim_part3", {"papa.dzn"}},
      {"anim_part4", {"matrixbg.dzn", "matrix.dzn"}},
      {"anim_part5", {"end.dzn"}},
  };
  size_t members = 0;
  for (const generatort& g : generators) {
    SCOPED_TRACE(g.program);
    const std::string program = "'" + contentDir() + "/" + g.program + "/" + g.program + "' ";
    scratchFolder first("content2d-a"), second("content2d-b");
    ASSERT_EQ(0, runStatus(program + first.dir()));
    ASSERT_EQ(0, runStatus(program + second.dir()));
    for (const std::string& m : g.members) {
      std::vector<uint8_t> a = readFileBytes(first / m), b = readFileBytes(second / m);
      ASSERT_FALSE(a.empty()) << m << " was written";
      EXPECT_TRUE(a == b) << m << " differs between two runs";
      EXPECT_TRUE(a == readFileBytes(contentDir() + "/" + m)) << m << " differs from the build's";
      members++;
    }
    EXPECT_EQ(2, runStatus(program + "extra-argument " + first.dir() + " 2>/dev/null")) << "a usage message";
  }
  EXPECT_EQ(animations().size(), members) << "every animation the demo loads has a generator here";
}

}  // namespace
