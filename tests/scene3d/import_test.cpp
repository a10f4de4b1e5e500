// quelm q9x import, run as an artist runs it, on files the tests write: a
// glTF scene (JSON and a buffer file) with a node tree, a camera, a light and
// an animation, an OBJ with its material and picture, and damaged or
// hostile files. What comes out is read back with the engine's loader and
// evaluated by quelm scene eval; the expected placements come from a
// reference evaluation of the glTF nodes written in the tests.
#include <gtest/gtest.h>
#include <math.h>

#include <string>
#include <vector>

#include "import_support.h"
#include "render/render_types.h"
#include "scene3d/q9x.h"
#include "test_support.h"

namespace {

using importref::Mat4;
using Vec = std::array<double, 3>;
const double PI = 3.14159265358979323846;

std::string quelm(const std::string& args) { return "'" + quelmBinary() + "' " + args; }

std::array<double, 4> axisTurn(double ax, double ay, double az, double degrees) {  // glTF order x, y, z, w
  double h = degrees * PI / 360;
  return {ax * sin(h), ay * sin(h), az * sin(h), cos(h)};
}
std::array<double, 4> quatMul(const std::array<double, 4>& a, const std::array<double, 4>& b) {
  return {a[3] * b[0] + a[0] * b[3] + a[1] * b[2] - a[2] * b[1], a[3] * b[1] - a[0] * b[2] + a[1] * b[3] + a[2] * b[0],
          a[3] * b[2] + a[0] * b[1] - a[1] * b[0] + a[2] * b[3], a[3] * b[3] - a[0] * b[0] - a[1] * b[1] - a[2] * b[2]};
}

std::string vec(const std::array<double, 3>& v) {
  return "[" + importref::GltfBuffer::num(v[0]) + "," + importref::GltfBuffer::num(v[1]) + "," +
         importref::GltfBuffer::num(v[2]) + "]";
}
std::string quat(const std::array<double, 4>& q) {
  return "[" + importref::GltfBuffer::num(q[0]) + "," + importref::GltfBuffer::num(q[1]) + "," +
         importref::GltfBuffer::num(q[2]) + "," + importref::GltfBuffer::num(q[3]) + "]";
}

double dot(const Vec& a, const Vec& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
Vec sub(const Vec& a, const Vec& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
Vec cross(const Vec& a, const Vec& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
Vec unit(const Vec& a) {
  double l = sqrt(dot(a, a));
  return {a[0] / l, a[1] / l, a[2] / l};
}

// ---- The hierarchy scene -------------------------------------------------------

// Base turns about the up axis (keys on whole frames); Arm below it is
// turned and scaled unevenly (a form the engine's nodes cannot hold); Tip
// below that moves along keys at 24 per second; Mirror is scaled by -1; the
// camera rides on Rig, which travels; a lamp stands apart.
struct HierarchyScene {
  std::vector<importref::RefNode> nodes;
  importref::BoxMesh tip = importref::box(0.2f, 0.3f, 0.4f), mirror = importref::box(0.5f, 0.25f, 0.25f);
  enum { BASE, ARM, TIP, MIRROR, RIG, CAM, LAMP };
  std::array<double, 4> camTurn = quatMul(axisTurn(1, 0, 0, -15), axisTurn(0, 0, 1, 10));

  HierarchyScene() {
    nodes.resize(7);
    nodes[BASE] = {"Base", -1, {1, 0, 0}, {1, 1, 1}, {0, 0, 0, 1}, {}};
    importref::Sampler spin{1, {0, 1, 2}, {axisTurn(0, 1, 0, 0), axisTurn(0, 1, 0, 90), axisTurn(0, 1, 0, 180)}};
    nodes[BASE].samplers = {spin};
    nodes[ARM] = {"Arm", BASE, {0, 1, 0}, {2, 0.5, 1}, axisTurn(1, 0, 0, 30), {}};
    nodes[TIP] = {"Tip", ARM, {0, 0, 0}, {1, 1, 1}, {0, 0, 0, 1}, {}};
    importref::Sampler path{0, {}, {}};
    for (int k = 0; k <= 48; k++) {
      double t = k / 24.0;
      path.times.push_back(t);
      path.values.push_back({0.5 * sin(PI * t), 0.3, 0.1 * t, 0});
    }
    nodes[TIP].samplers = {path};
    nodes[MIRROR] = {"Mirror", BASE, {0, 0, 2}, {-1, 1, 1}, axisTurn(0, 0, 1, 20), {}};
    nodes[RIG] = {"Rig", -1, {0, 2, 8}, {1, 1, 1}, {0, 0, 0, 1}, {}};
    nodes[RIG].samplers = {importref::Sampler{0, {0, 2}, {{0, 2, 8, 0}, {4, 3, 8, 0}}}};
    nodes[CAM] = {"Cam", RIG, {0, 0.5, 0.3}, {1, 1, 1}, camTurn, {}};
    nodes[LAMP] = {"Lamp", -1, {3, 5, 2}, {1, 1, 1}, {0, 0, 0, 1}, {}};
  }

  // Writes scene.gltf and scene.bin into dir.
  void write(const std::string& dir) const {
    importref::GltfBuffer b;
    int tipP = b.floats(tip.positions, "VEC3", 3, true), tipN = b.floats(tip.normals, "VEC3", 3);
    int tipI = b.indices(tip.indices);
    int mirP = b.floats(mirror.positions, "VEC3", 3, true), mirN = b.floats(mirror.normals, "VEC3", 3);
    int mirI = b.indices(mirror.indices);
    std::string samplers, channels;
    const char* paths[] = {"translation", "rotation", "scale"};
    int n = 0;
    for (int node = 0; node < int(nodes.size()); node++)
      for (const importref::Sampler& s : nodes[node].samplers) {
        std::vector<float> times(s.times.begin(), s.times.end()), values;
        for (const auto& v : s.values) values.insert(values.end(), v.begin(), v.begin() + (s.path == 1 ? 4 : 3));
        int in = b.floats(times, "SCALAR", 1, true), out = b.floats(values, s.path == 1 ? "VEC4" : "VEC3", s.path == 1 ? 4 : 3);
        samplers += std::string(n ? "," : "") + "{\"input\":" + std::to_string(in) + ",\"output\":" + std::to_string(out) + "}";
        channels += std::string(n ? "," : "") + "{\"sampler\":" + std::to_string(n) + ",\"target\":{\"node\":" +
                    std::to_string(node) + ",\"path\":\"" + paths[s.path] + "\"}}";
        n++;
      }
    auto node = [&](int i, const std::string& extra) {
      const importref::RefNode& r = nodes[i];
      return "{\"name\":\"" + r.name + "\",\"translation\":" + vec(r.t) + ",\"rotation\":" + quat(r.r) +
             ",\"scale\":" + vec(r.s) + extra + "}";
    };
    std::string json =
        "{\"asset\":{\"version\":\"2.0\"},\"scene\":0,\"scenes\":[{\"nodes\":[0,4,6]}],"
        "\"extensionsUsed\":[\"KHR_lights_punctual\"],"
        "\"extensions\":{\"KHR_lights_punctual\":{\"lights\":[{\"type\":\"point\",\"color\":[1,0.9,0.8]}]}},"
        "\"nodes\":[" +
        node(BASE, ",\"children\":[1,3]") + "," + node(ARM, ",\"children\":[2]") + "," + node(TIP, ",\"mesh\":0") +
        "," + node(MIRROR, ",\"mesh\":1") + "," + node(RIG, ",\"children\":[5]") + "," + node(CAM, ",\"camera\":0") +
        "," + node(LAMP, ",\"extensions\":{\"KHR_lights_punctual\":{\"light\":0}}") +
        "],"
        "\"cameras\":[{\"type\":\"perspective\",\"perspective\":{\"yfov\":0.7,\"aspectRatio\":1.5,\"znear\":0.1}}],"
        "\"materials\":[{\"name\":\"Steel\",\"pbrMetallicRoughness\":{\"baseColorFactor\":[0.5,0.6,0.7,1]}}],"
        "\"meshes\":[{\"name\":\"tip\",\"primitives\":[{\"attributes\":{\"POSITION\":" + std::to_string(tipP) +
        ",\"NORMAL\":" + std::to_string(tipN) + "},\"indices\":" + std::to_string(tipI) +
        ",\"material\":0}]},{\"name\":\"mirror\",\"primitives\":[{\"attributes\":{\"POSITION\":" +
        std::to_string(mirP) + ",\"NORMAL\":" + std::to_string(mirN) + "},\"indices\":" + std::to_string(mirI) +
        ",\"material\":0}]}],"
        "\"animations\":[{\"name\":\"Take\",\"channels\":[" + channels + "],\"samplers\":[" + samplers + "]}]," +
        importref::gltfBufferJson(b, "scene.bin") + "}";
    writeFileBytes(dir + "/scene.gltf", std::vector<uint8_t>(json.begin(), json.end()));
    writeFileBytes(dir + "/scene.bin", b.bin);
  }
};

// The engine's world matrix from eval (16 numbers, element 4 x column + row)
// applied to a point.
Vec engineApply(const std::vector<std::string>& row, const Vec& p) {
  double m[16];
  for (int i = 0; i < 16; i++) m[i] = atof(row[2 + i].c_str());
  return {m[0] * p[0] + m[4] * p[1] + m[8] * p[2] + m[12], m[1] * p[0] + m[5] * p[1] + m[9] * p[2] + m[13],
          m[2] * p[0] + m[6] * p[1] + m[10] * p[2] + m[14]};
}

const std::vector<std::string>* nodeRow(const std::vector<std::vector<std::string>>& rows, size_t from,
                                        const std::string& name) {
  for (size_t i = from + 1; i < rows.size() && rows[i][0] == "N"; i++)
    if (rows[i][1] == name) return &rows[i];
  return nullptr;
}

// Every point of one set lies within tolerance of a point of the other.
double setDistance(const std::vector<Vec>& a, const std::vector<Vec>& b) {
  double worst = 0;
  for (int pass = 0; pass < 2; pass++) {
    const std::vector<Vec>& from = pass ? b : a;
    const std::vector<Vec>& to = pass ? a : b;
    for (const Vec& p : from) {
      double best = 1e300;
      for (const Vec& q : to) best = fmin(best, sqrt(dot(sub(p, q), sub(p, q))));
      worst = fmax(worst, best);
    }
  }
  return worst;
}

TEST(QuelmImport, GltfNodesCameraAndAnimationLandWhereTheSourcePutsThem) {
  scratchFolder dir("qimport");
  HierarchyScene src;
  src.write(dir.dir());
  const std::string out = dir / "scene.q9x";
  commandResultt r =
      runCapture(quelm("q9x import '" + (dir / "scene.gltf") + "' '" + out + "' --camera-name Camera01 2>&1"));
  ASSERT_EQ(0, r.status) << r.output;
  EXPECT_NE(std::string::npos, r.output.find("Y up turned to Z up")) << r.output;
  EXPECT_NE(std::string::npos, r.output.find("camera \"Cam\" written as \"Camera01\"")) << r.output;
  EXPECT_NE(std::string::npos, r.output.find("colours and strengths")) << r.output;

  // The tree, with its names and kinds.
  q9x::Scene s;
  std::string error;
  ASSERT_TRUE(importref::readScene(out, &s, &error)) << error;
  EXPECT_EQ("Camera01", s.camera);
  EXPECT_EQ(60 * 160, s.length) << "2 seconds at 30 frames per second";
  struct {
    const char* name;
    const char* parent;
    q9x::Kind kind;
  } tree[] = {{"Base", "ROOT", q9x::Kind::Group},  {"Arm", "Base", q9x::Kind::Group},
              {"Tip", "Arm", q9x::Kind::Mesh},     {"Mirror", "Base", q9x::Kind::Mesh},
              {"Rig", "ROOT", q9x::Kind::Group},   {"Camera01", "Rig", q9x::Kind::Camera},
              {"Lamp", "ROOT", q9x::Kind::Light}};
  for (const auto& t : tree) {
    int i = importref::nodeNamed(s, t.name);
    ASSERT_GE(i, 0) << t.name;
    EXPECT_EQ(t.kind, s.nodes[i].kind) << t.name;
    int p = importref::parentOf(s, i);
    ASSERT_GE(p, 0) << t.name;
    EXPECT_EQ(t.parent, s.nodes[p].name) << t.name;
  }
  EXPECT_EQ(s.root, importref::nodeNamed(s, "ROOT"));

  // The keys: Base's turn on its own whole frames, as rotation keys (the
  // engine stores the conjugate: +90 degrees about Z reads w, 0, 0, -z);
  // Tip's keys at 24 per second resampled on whole frames; Rig's two keys.
  const q9x::Node& base = s.nodes[importref::nodeNamed(s, "Base")];
  ASSERT_EQ(3u, base.tracks.size());
  EXPECT_EQ(TRACK_SPLINE, base.tracks[1].type);
  ASSERT_EQ(3u, base.tracks[1].keys.size());
  EXPECT_EQ(30, base.tracks[1].keys[1].frame);
  const float* q30 = base.tracks[1].keys[1].value;
  EXPECT_NEAR(sqrt(0.5), fabs(q30[0]), 1e-5);
  EXPECT_NEAR(-q30[0], q30[3], 1e-5);
  EXPECT_TRUE(base.tracks[0].keys.empty() && base.tracks[2].keys.empty());
  const q9x::Node& tip = s.nodes[importref::nodeNamed(s, "Tip")];
  ASSERT_EQ(3u, tip.tracks.size());
  EXPECT_EQ(TRACK_LINEAR, tip.tracks[0].type);
  EXPECT_GE(tip.tracks[0].keys.size(), 10u);
  EXPECT_LE(tip.tracks[0].keys.size(), 61u);
  EXPECT_EQ(60, tip.tracks[0].keys.back().frame);
  const q9x::Node& rig = s.nodes[importref::nodeNamed(s, "Rig")];
  ASSERT_EQ(3u, rig.tracks.size());
  ASSERT_EQ(2u, rig.tracks[0].keys.size());
  EXPECT_EQ(60, rig.tracks[0].keys[1].frame);
  const q9x::Node& lamp = s.nodes[importref::nodeNamed(s, "Lamp")];
  EXPECT_NEAR(3, lamp.lightPosition[0], 1e-5);
  EXPECT_NEAR(-2, lamp.lightPosition[1], 1e-5);
  EXPECT_NEAR(5, lamp.lightPosition[2], 1e-5);

  // Placements at several times (2.5 s is past the end: the scene wraps to
  // 0.5 s), as the engine evaluates them, against the reference.
  const double times[] = {0, 0.5, 1.0, 1.37, 2.0, 2.5};
  std::string args = "scene eval '" + out + "'";
  for (double t : times) args += " --time " + importref::GltfBuffer::num(t);
  ASSERT_EQ(0, runStatus(quelm(args + " > '" + (dir / "eval.json") + "'")));
  std::vector<std::vector<std::string>> rows = importref::evalRows(dir / "eval.json");
  size_t row = 0;
  for (double t : times) {
    while (row < rows.size() && rows[row][0] != "T") row++;
    ASSERT_LT(row, rows.size()) << t;
    const std::vector<std::string>& head = rows[row];
    const double at = fmod(t * 30, 60) / 30;  // source seconds
    SCOPED_TRACE("time " + std::to_string(t));

    // Mesh nodes: their vertices in the world, as sets.
    struct {
      const char* name;
      int node;
      const importref::BoxMesh* mesh;
    } meshes[] = {{"Tip", HierarchyScene::TIP, &src.tip}, {"Mirror", HierarchyScene::MIRROR, &src.mirror}};
    for (const auto& m : meshes) {
      const std::vector<std::string>* nr = nodeRow(rows, row, m.name);
      ASSERT_NE(nullptr, nr) << m.name;
      ASSERT_EQ(18u, nr->size());
      const q9x::Mesh& mesh = s.meshes[s.nodes[importref::nodeNamed(s, m.name)].mesh];
      std::vector<Vec> engine, reference;
      for (size_t v = 0; v + 2 < mesh.verts.size(); v += 3)
        engine.push_back(engineApply(*nr, {mesh.verts[v], mesh.verts[v + 1], mesh.verts[v + 2]}));
      Mat4 w = importref::worldAt(src.nodes, m.node, at);
      for (size_t v = 0; v + 2 < m.mesh->positions.size(); v += 3)
        reference.push_back(importref::zUp(
            importref::apply(w, {m.mesh->positions[v], m.mesh->positions[v + 1], m.mesh->positions[v + 2]})));
      // Tip's keys lie between frames; between two frames its straight path
      // differs slightly from the source's.
      const bool onFrame = fabs(t * 30 - nearbyint(t * 30)) < 1e-6;
      EXPECT_LT(setDistance(engine, reference), onFrame || m.node != HierarchyScene::TIP ? 1e-4 : 3e-3) << m.name;
      // Faces show their outside: mirrored nodes have their faces turned.
      Vec centre{0, 0, 0};
      for (const Vec& p : engine) centre = {centre[0] + p[0], centre[1] + p[1], centre[2] + p[2]};
      centre = {centre[0] / engine.size(), centre[1] / engine.size(), centre[2] / engine.size()};
      for (size_t f = 0; f + 2 < mesh.faces.size(); f += 3) {
        const Vec &a = engine[mesh.faces[f]], &b = engine[mesh.faces[f + 1]], &c = engine[mesh.faces[f + 2]];
        Vec mid{(a[0] + b[0] + c[0]) / 3, (a[1] + b[1] + c[1]) / 3, (a[2] + b[2] + c[2]) / 3};
        EXPECT_GT(dot(cross(sub(b, a), sub(c, a)), sub(mid, centre)), 0) << m.name << " face " << f / 3;
      }
    }

    // A group without a stretch of its own: its whole transform.
    const std::vector<std::string>* br = nodeRow(rows, row, "Base");
    ASSERT_NE(nullptr, br);
    Mat4 w = importref::worldAt(src.nodes, HierarchyScene::BASE, at);
    const Vec probes[] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (const Vec& p : probes) {
      Vec e = engineApply(*br, importref::zUp(p)), ref = importref::zUp(importref::apply(w, p));
      for (int k = 0; k < 3; k++) EXPECT_NEAR(ref[k], e[k], 1e-5);
    }

    // The camera: its eye, where it looks, and the picture's up as the
    // renderer makes it from the roll: up (sin(-roll), 0, cos(-roll)) made
    // perpendicular to the view.
    ASSERT_EQ(11u, head.size());
    Mat4 cw = importref::worldAt(src.nodes, HierarchyScene::CAM, at);
    Vec eye{atof(head[3].c_str()), atof(head[4].c_str()), atof(head[5].c_str())};
    Vec target{atof(head[6].c_str()), atof(head[7].c_str()), atof(head[8].c_str())};
    const double fov = atof(head[9].c_str()), r = atof(head[10].c_str());
    Vec refEye = importref::zUp(importref::apply(cw, {0, 0, 0}));
    Vec refLook = unit(importref::zUp(importref::turn(cw, {0, 0, -1})));
    Vec refUp = unit(importref::zUp(importref::turn(cw, {0, 1, 0})));
    for (int k = 0; k < 3; k++) EXPECT_NEAR(refEye[k], eye[k], 1e-4);
    Vec look = unit(sub(target, eye));
    EXPECT_GT(dot(look, refLook), 1 - 1e-6);
    Vec w0{sin(-r), 0, cos(-r)};
    Vec up = unit(sub(w0, {look[0] * dot(w0, look), look[1] * dot(w0, look), look[2] * dot(w0, look)}));
    EXPECT_GT(dot(up, refUp), 1 - 1e-5);
    EXPECT_NEAR(0.7 * 180 / PI, fov * 43.60936687437331, 1e-3) << "the source's vertical angle";
    row++;
  }

  // Without --camera-name the camera keeps its source name.
  r = runCapture(quelm("q9x import '" + (dir / "scene.gltf") + "' '" + (dir / "plain.q9x") + "'"));
  ASSERT_EQ(0, r.status) << r.output;
  q9x::Scene plain;
  ASSERT_TRUE(importref::readScene(dir / "plain.q9x", &plain, &error)) << error;
  EXPECT_EQ("Cam", plain.camera);
  EXPECT_GE(importref::nodeNamed(plain, "Cam"), 0);
}

}  // namespace
