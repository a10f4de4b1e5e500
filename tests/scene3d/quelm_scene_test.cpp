// quelm scene eval and render, run as a user runs them. The JSON lines are
// read back by Python's json module and the pictures by ffmpeg, not by our
// own code; expected matrices come from the reference in the test.
#include <gtest/gtest.h>
#include <math.h>

#include <sstream>
#include <string>
#include <vector>

#include "showcase.h"
#include "test_support.h"

namespace {

std::string quelm(const std::string& args) { return "'" + quelmBinary() + "' " + args; }

// Each JSON line of eval's output as "T|time|frame|eye...|target...|fov|roll|
// camera" and one "N|name|m0|...|m15" line per node, printed by Python from
// its own parse of the text.
std::vector<std::vector<std::string>> parsedByPython(const std::string& jsonPath) {
  std::string script =
      "import json,sys\n"
      "for line in open(sys.argv[1]):\n"
      "  o=json.loads(line)\n"
      "  c=o['camera']\n"
      "  print('T',o['time'],o['frame'],*c['eye'],*c['target'],c['fov'],c['roll'],c['name'],sep='|')\n"
      "  for n in o['nodes']: print('N',n['name'],*n['matrix'],sep='|')\n";
  commandResultt r = runCapture("python3 -c \"" + script + "\" '" + jsonPath + "'");
  EXPECT_EQ(0, r.status) << r.output;
  std::vector<std::vector<std::string>> rows;
  std::istringstream in(r.output);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::vector<std::string> row;
    std::string w;
    while (std::getline(words, w, '|')) row.push_back(w);
    rows.push_back(row);
  }
  return rows;
}

q9x::Key key(int frame, float a, float b, float c, float d) { return showcase::key(frame, a, b, c, d); }

// The usual rotation matrix of a unit quaternion, transposed (the engine
// turns by the conjugate), times a translation first, in column order.
void expectNode(const std::vector<std::string>& row, const char* name, double tx, double ty, double tz,
                const double q[4]) {
  ASSERT_EQ(18u, row.size());
  EXPECT_EQ(name, row[1]);
  double w = q[0], x = q[1], y = q[2], z = q[3];
  double r[3][3] = {{1 - 2 * (y * y + z * z), 2 * (x * y - w * z), 2 * (x * z + w * y)},
                    {2 * (x * y + w * z), 1 - 2 * (x * x + z * z), 2 * (y * z - w * x)},
                    {2 * (x * z - w * y), 2 * (y * z + w * x), 1 - 2 * (x * x + y * y)}};
  double m[16] = {};
  for (int row3 = 0; row3 < 3; row3++)
    for (int col = 0; col < 3; col++) m[4 * col + row3] = r[col][row3];
  m[12] = tx;
  m[13] = ty;
  m[14] = tz;
  m[15] = 1;
  for (int i = 0; i < 16; i++) EXPECT_NEAR(m[i], atof(row[2 + i].c_str()), 1e-5) << name << " element " << i;
}

TEST(QuelmScene, EvalGivesFramesCameraAndMatricesAsJson) {
  scratchFolder dir("qscene");
  const double S = sqrt(0.5);
  q9x::Scene s;
  s.length = 90 * 160;
  s.meshes.push_back(showcase::quad(0));
  s.materials.resize(1);
  s.add(q9x::Node::group("root"), -1);
  q9x::Node arm = q9x::Node::group("arm \"one\"");
  arm.rotation[0] = float(S);
  arm.rotation[3] = float(S);  // a quarter turn about z, at rest
  arm.tracks.resize(3);
  arm.tracks[0].type = TRACK_LINEAR;
  arm.tracks[0].keys = {key(0, 0, 0, 0, 0), key(30, 0, 3, 0, 0)};
  int a = s.add(arm, 0);
  q9x::Node hand = q9x::Node::meshNode("hand", 0);
  hand.position[0] = 1;
  s.add(hand, a);
  q9x::Node hidden = q9x::Node::meshNode("hidden", 0);
  hidden.visible = 0;
  s.add(hidden, 0);
  const float eye[3] = {0, -10, 0}, target[3] = {0, 0, 0};
  q9x::Node cam = q9x::Node::camera("Camera01", eye, target, 0.5f);
  cam.tracks.resize(4);
  cam.tracks[0].type = TRACK_LINEAR;
  cam.tracks[0].keys = {key(0, 0, 0, -10, 0), key(60, 0, 6, -10, 0)};
  s.add(cam, 0);
  s.add(q9x::Node::camera("Side", eye, target, 0.7f), 0);
  std::string error;
  ASSERT_TRUE(q9x::writeFile(s, (dir / "hand.q9x").c_str(), &error)) << error;

  commandResultt r = runCapture(
      quelm("scene eval '" + (dir / "hand.q9x") + "' --time 0 --time 0.5 --time 4 > '" + (dir / "out.json") + "'"));
  ASSERT_EQ(0, r.status) << r.output;
  std::vector<std::vector<std::string>> rows = parsedByPython(dir / "out.json");
  ASSERT_EQ(9u, rows.size()) << "three times, each a camera and two nodes (the hidden one is not walked)";
  struct {
    double time, frame, along;                           // along: the arm's and the eye's position on their keys
  } expect[] = {{0, 0, 0}, {0.5, 15, 0.5}, {4, 30, 1}};  // 4 s is frame 120, wrapped to 30
  const double q[4] = {S, 0, 0, S};
  for (int i = 0; i < 3; i++) {
    const std::vector<std::string>& t = rows[3 * i];
    ASSERT_EQ(12u, t.size());
    EXPECT_DOUBLE_EQ(expect[i].time, atof(t[1].c_str()));
    EXPECT_NEAR(expect[i].frame, atof(t[2].c_str()), 1e-4);
    EXPECT_NEAR(6 * atof(t[2].c_str()) / 60, atof(t[3].c_str()), 1e-4) << "eye x";
    EXPECT_EQ("0.5", t[9]);
    EXPECT_EQ("Camera01", t[11]);
    double x = 3 * expect[i].along;
    expectNode(rows[3 * i + 1], "arm \"one\"", x, 0, 0, q);
    // The hand's rest position (1, 0, 0) turned by the arm's quarter turn.
    const double turned[3] = {0, -1, 0};
    std::vector<std::string> hand = rows[3 * i + 2];
    ASSERT_EQ(18u, hand.size());
    EXPECT_EQ("hand", hand[1]);
    EXPECT_NEAR(x + turned[0], atof(hand[14].c_str()), 1e-5);
    EXPECT_NEAR(turned[1], atof(hand[15].c_str()), 1e-5);
  }

  // Another camera by name; one that does not exist names those there are.
  r = runCapture(quelm("scene eval '" + (dir / "hand.q9x") + "' --camera Side"));
  EXPECT_EQ(0, r.status);
  EXPECT_NE(std::string::npos, r.output.find("\"fov\":0.699999988")) << r.output;
  r = runCapture(quelm("scene eval '" + (dir / "hand.q9x") + "' --camera Top 2>&1"));
  EXPECT_EQ(1, r.status);
  EXPECT_NE(std::string::npos, r.output.find("no camera named \"Top\" (its cameras: \"Camera01\", \"Side\")"))
      << r.output;
}

TEST(QuelmScene, MisuseAndDamagedFilesGiveAClearMessage) {
  scratchFolder dir("qscene");
  ASSERT_TRUE(writeFileBytes(dir / "bad.q9x", {'Q', '9', 'X', '!', 0xFF, 0xFF, 0, 0, 1, 2, 3}));
  ASSERT_TRUE(writeFileBytes(dir / "not.q9x", {'D', 'V', '!', '!'}));
  struct {
    std::string args;
    int status;
    const char* says;
  } cases[] = {
      {"scene", 2, "usage: quelm scene eval"},
      {"scene eval", 2, "eval needs FILE"},
      {"scene eval x.q9x --time", 2, "--time needs a value"},
      {"scene eval x.q9x --time soon", 2, "--time takes seconds"},
      {"scene eval x.q9x --size 10x10", 2, "unknown option --size"},
      {"scene render x.q9x out.png --size 10x10", 2, "--size takes WxH"},
      {"scene eval '" + (dir / "missing.q9x") + "'", 1, "cannot open"},
      {"scene eval '" + (dir / "bad.q9x") + "'", 255, "Q9X error: bad.q9x is damaged"},
      {"scene eval '" + (dir / "not.q9x") + "'", 255, "Q9X error: not.q9x not a Q9X file!"},
  };
  for (auto& c : cases) {
    commandResultt r = runCapture(quelm(c.args + " 2>&1"));
    EXPECT_EQ(c.status, r.status) << c.args << ": " << r.output;
    EXPECT_NE(std::string::npos, r.output.find(c.says)) << c.args << ": " << r.output;
  }
  commandResultt r = runCapture("env -u DISPLAY -u WAYLAND_DISPLAY " + quelm("scene render x.q9x y.png 2>&1"));
  EXPECT_EQ(1, r.status);
  EXPECT_NE(std::string::npos, r.output.find("needs a display")) << r.output;
}

// The picture's pixels as ffmpeg decodes them: R, G, B rows from the top.
std::vector<uint8_t> decodedPng(const std::string& path, int* w, int* h) {
  commandResultt r =
      runCapture("ffprobe -v error -select_streams v:0 -show_entries stream=width,height -of csv=p=0 '" + path + "'");
  if (r.status != 0 || sscanf(r.output.c_str(), "%d,%d", w, h) != 2) return {};
  std::string raw = path + ".rgb";
  if (runStatus("ffmpeg -nostdin -loglevel error -y -i '" + path + "' -f rawvideo -pix_fmt rgb24 '" + raw + "'") != 0)
    return {};
  return readFileBytes(raw);
}

TEST(QuelmScene, RenderDrawsWhatTheCameraSees) {
  if (!getenv("DISPLAY")) GTEST_SKIP() << "no display (run under xvfb-run)";
  scratchFolder dir("qscene");
  std::string error;
  ASSERT_TRUE(showcase::write(dir.dir(), &error)) << error;
  const std::string shot = dir / "shot.png";
  commandResultt r = runCapture(quelm("scene render '" + (dir / "showcase.q9x") + "' '" + shot + "' --time 2 2>&1"));
  ASSERT_EQ(0, r.status) << r.output;
  EXPECT_NE(std::string::npos, r.output.find("800x600, time 2, frame 60, camera \"Camera01\"")) << r.output;
  EXPECT_EQ(std::string::npos, r.output.find("error")) << "every picture was found: " << r.output;
  int w = 0, h = 0;
  std::vector<uint8_t> px = decodedPng(shot, &w, &h);
  ASSERT_EQ(800, w);
  ASSERT_EQ(600, h);
  ASSERT_EQ(size_t(800 * 600 * 3), px.size());
  auto at = [&](int x, int y) { return &px[(size_t(y) * 800 + x) * 3]; };
  // Night above the floor's far edge; the cube's lit, cyan-tinted face in
  // the middle; the floor's two checker colours below.
  EXPECT_LT(at(400, 20)[0] + at(400, 20)[1] + at(400, 20)[2], 10);
  const uint8_t* face = at(420, 250);
  EXPECT_GT(face[2], 150);
  EXPECT_GT(face[2], face[0] + 40);
  int dark = 0, light = 0;
  for (int x = 0; x < 800; x += 4) {
    const uint8_t* p = at(x, 560);
    if (p[2] < 80) dark++;
    if (p[2] > 120) light++;
  }
  EXPECT_GT(dark, 40);
  EXPECT_GT(light, 40);
  // Kept beside the build to look at.
  const char* build = getenv("QUELM_BUILD_DIR");
  if (build) writeFileBytes(std::string(build) + "/scene_screenshot.png", readFileBytes(shot));

  // The same scene from a pack: the same picture.
  ASSERT_EQ(0, runStatus(quelm("pack create '" + (dir / "data.rar") + "' '" + (dir / "showcase.q9x") + "' '" +
                               (dir / "floor.tga") + "' '" + (dir / "ice.tga") + "' '" + (dir / "glow.tga") + "' '" +
                               (dir / "GlowMask.tga") + "' '" + (dir / "pane.tga") + "' '" + (dir / "aurora.dv") +
                               "' > /dev/null")));
  r = runCapture(quelm("scene render showcase.q9x '" + (dir / "packed.png") + "' --time 2 --pack '" +
                       (dir / "data.rar") + "' 2>&1"));
  ASSERT_EQ(0, r.status) << r.output;
  int pw = 0, ph = 0;
  EXPECT_EQ(px, decodedPng(dir / "packed.png", &pw, &ph));

  // Another size keeps the 4:3 picture, with bars at the sides.
  r = runCapture(
      quelm("scene render '" + (dir / "showcase.q9x") + "' '" + (dir / "wide.png") + "' --time 2 --size 640x360 2>&1"));
  ASSERT_EQ(0, r.status) << r.output;
  std::vector<uint8_t> wide = decodedPng(dir / "wide.png", &pw, &ph);
  EXPECT_EQ(640, pw);
  EXPECT_EQ(360, ph);
  ASSERT_EQ(size_t(640 * 360 * 3), wide.size());
  EXPECT_EQ(0, wide[(size_t(300) * 640 + 5) * 3 + 2]) << "a bar at the left";
}

}  // namespace
