// quelm q9x import, run as an artist runs it, on files the tests write: a
// glTF scene (JSON and a buffer file) with a node tree, a camera, a light and
// an animation, an OBJ with its material and picture, and damaged or
// hostile files. What comes out is read back with the engine's loader and
// evaluated by quelm scene eval; the expected placements come from a
// reference evaluation of the glTF nodes written in the tests.
#include <gtest/gtest.h>
#include <math.h>

#include <algorithm>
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

// Builds a shell command: the binary's path is wrapped in single quotes, but args go in as given,
// so every caller quotes its own paths the same way and adds redirections such as 2>&1 itself.
std::string quelm(const std::string& args) { return "'" + quelmBinary() + "' " + args; }

// Quaternion (x, y, z, w) for a turn of degrees about the axis (ax, ay, az), which must have
// length 1 for a unit result; h is half the angle in radians. Example: 90 about (0, 1, 0) gives h
// = PI/4 and (0, 0.7071, 0, 0.7071).
std::array<double, 4> axisTurn(double ax, double ay, double az, double degrees) {  // glTF order x, y, z, w
  double h = degrees * PI / 360;
  return {ax * sin(h), ay * sin(h), az * sin(h), cos(h)};
}
// Hamilton product a * b with w stored last, as glTF stores it; as a rotation the result applies b
// first and then a, so camTurn below turns 10 degrees about Z first and then -15 about X.
std::array<double, 4> quatMul(const std::array<double, 4>& a, const std::array<double, 4>& b) {
  return {a[3] * b[0] + a[0] * b[3] + a[1] * b[2] - a[2] * b[1], a[3] * b[1] - a[0] * b[2] + a[1] * b[3] + a[2] * b[0],
          a[3] * b[2] + a[0] * b[1] - a[1] * b[0] + a[2] * b[3], a[3] * b[3] - a[0] * b[0] - a[1] * b[1] - a[2] * b[2]};
}

// JSON array text for a glTF translation or scale; quat below does the same for a four-number
// rotation, both formatting through GltfBuffer::num as the eval times do.
std::string vec(const std::array<double, 3>& v) {
  return "[" + importref::GltfBuffer::num(v[0]) + "," + importref::GltfBuffer::num(v[1]) + "," +
         importref::GltfBuffer::num(v[2]) + "]";
}
std::string quat(const std::array<double, 4>& q) {
  return "[" + importref::GltfBuffer::num(q[0]) + "," + importref::GltfBuffer::num(q[1]) + "," +
         importref::GltfBuffer::num(q[2]) + "," + importref::GltfBuffer::num(q[3]) + "]";
}

// Small vector helpers for the checks below; unit divides by the length, so it needs a vector that
// is not zero.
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
// below that moves along keys at 24 per second; Mirror is scaled by -1 and
// turns; Squash turns about its up axis while it stretches along it; the
// camera rides on Rig, which travels; a lamp stands apart.
struct HierarchyScene {
  // The reference node tree; its order is the order of the glTF nodes array written below, and
  // each node's parent field holds an index into it, -1 for a scene root.
  std::vector<importref::RefNode> nodes;
  // Box meshes in source (Y-up) coordinates; tip is drawn by both Tip and Squash, which the JSON
  // points at glTF mesh 0.
  importref::BoxMesh tip = importref::box(0.2f, 0.3f, 0.4f), mirror = importref::box(0.5f, 0.25f, 0.25f);
  // Index of each node both here and in the written glTF: the children lists [1,3,7], [2], [5] and
  // the roots [0,4,6] in write rely on this order.
  enum { BASE, ARM, TIP, MIRROR, RIG, CAM, LAMP, SQUASH };
  // The camera's rotation: 10 degrees about Z applied first, then -15 about X, which tilts its -Z
  // view downwards.
  std::array<double, 4> camTurn = quatMul(axisTurn(1, 0, 0, -15), axisTurn(0, 0, 1, 10));

  // Fills the eight nodes, each as name, parent index, translation, scale, rotation and animation
  // samplers; a Sampler holds the path (0 translation, 1 rotation, 2 scale, matching paths in
  // write), key times in seconds and four-number values of which translation and scale use only
  // the first three.
  HierarchyScene() {
    nodes.resize(8);
    nodes[BASE] = {"Base", -1, {1, 0, 0}, {1, 1, 1}, {0, 0, 0, 1}, {}};
    // Keys at 0, 1 and 2 seconds turning about Y by 0, 90 and 180 degrees; the test expects the 1
    // s key on frame 30.
    importref::Sampler spin{1, {0, 1, 2}, {axisTurn(0, 1, 0, 0), axisTurn(0, 1, 0, 90), axisTurn(0, 1, 0, 180)}};
    nodes[BASE].samplers = {spin};
    nodes[ARM] = {"Arm", BASE, {0, 1, 0}, {2, 0.5, 1}, axisTurn(1, 0, 0, 30), {}};
    nodes[TIP] = {"Tip", ARM, {0, 0, 0}, {1, 1, 1}, {0, 0, 0, 1}, {}};
    // Tip's translation at 24 keys a second for two seconds: k = 0 to 48 gives t = k / 24 and (0.5
    // sin(PI t), 0.3, 0.1 t), e.g. k = 12 is t = 0.5 and (0.5, 0.3, 0.05). Most of these times
    // fall between 30-per-second frames, so the import has to resample them.
    importref::Sampler path{0, {}, {}};
    for (int k = 0; k <= 48; k++) {
      double t = k / 24.0;
      path.times.push_back(t);
      path.values.push_back({0.5 * sin(PI * t), 0.3, 0.1 * t, 0});
    }
    nodes[TIP].samplers = {path};
    // Scale -1 on X mirrors the node, so its faces must come out turned; its turn about Z runs 20,
    // 50 and 80 degrees over the keys.
    nodes[MIRROR] = {"Mirror", BASE, {0, 0, 2}, {-1, 1, 1}, axisTurn(0, 0, 1, 20), {}};
    nodes[MIRROR].samplers = {
        importref::Sampler{1, {0, 1, 2}, {axisTurn(0, 0, 1, 20), axisTurn(0, 0, 1, 50), axisTurn(0, 0, 1, 80)}}};
    // Squash turns about Y (0, 60, 120 degrees) while its Y scale goes 1, 2, 1 on the same keys,
    // the case the import is expected to report as sampled every frame.
    nodes[SQUASH] = {"Squash", BASE, {0, 0, -2}, {1, 1, 1}, {0, 0, 0, 1}, {}};
    nodes[SQUASH].samplers = {
        importref::Sampler{1, {0, 1, 2}, {axisTurn(0, 1, 0, 0), axisTurn(0, 1, 0, 60), axisTurn(0, 1, 0, 120)}},
        importref::Sampler{2, {0, 1, 2}, {{1, 1, 1, 0}, {1, 2, 1, 0}, {1, 1, 1, 0}}}};
    // Rig travels from (0, 2, 8) at 0 s to (4, 3, 8) at 2 s, carrying the camera with it.
    nodes[RIG] = {"Rig", -1, {0, 2, 8}, {1, 1, 1}, {0, 0, 0, 1}, {}};
    nodes[RIG].samplers = {importref::Sampler{0, {0, 2}, {{0, 2, 8, 0}, {4, 3, 8, 0}}}};
    // Cam sits a little above and in front of Rig, turned by camTurn; it is the scene's only
    // camera.
    nodes[CAM] = {"Cam", RIG, {0, 0.5, 0.3}, {1, 1, 1}, camTurn, {}};
    // After the turn to Z up, (x, y, z) becomes (x, -z, y), so the test expects this lamp at (3,
    // -2, 5).
    nodes[LAMP] = {"Lamp", -1, {3, 5, 2}, {1, 1, 1}, {0, 0, 0, 1}, {}};
  }

  // Writes scene.gltf and scene.bin into dir.
  void write(const std::string& dir) const {
    // Collects every accessor into one buffer; each floats or indices call returns the accessor
    // index the JSON cites. The last argument of floats is true only for positions and key times.
    importref::GltfBuffer b;
    int tipP = b.floats(tip.positions, "VEC3", 3, true), tipN = b.floats(tip.normals, "VEC3", 3);
    int tipI = b.indices(tip.indices);
    int mirP = b.floats(mirror.positions, "VEC3", 3, true), mirN = b.floats(mirror.normals, "VEC3", 3);
    int mirI = b.indices(mirror.indices);
    // One sampler and one channel per node sampler, in node order, so channel n always points at
    // sampler n; the shared counter n also decides the leading comma.
    std::string samplers, channels;
    const char* paths[] = {"translation", "rotation", "scale"};
    int n = 0;
    for (int node = 0; node < int(nodes.size()); node++)
      for (const importref::Sampler& s : nodes[node].samplers) {
        std::vector<float> times(s.times.begin(), s.times.end()), values;
        // Rotation keys keep all four numbers; translation and scale keep three, dropping the
        // unused fourth.
        for (const auto& v : s.values) values.insert(values.end(), v.begin(), v.begin() + (s.path == 1 ? 4 : 3));
        int in = b.floats(times, "SCALAR", 1, true), out = b.floats(values, s.path == 1 ? "VEC4" : "VEC3", s.path == 1 ? 4 : 3);
        samplers += std::string(n ? "," : "") + "{\"input\":" + std::to_string(in) + ",\"output\":" + std::to_string(out) + "}";
        channels += std::string(n ? "," : "") + "{\"sampler\":" + std::to_string(n) + ",\"target\":{\"node\":" +
                    std::to_string(node) + ",\"path\":\"" + paths[s.path] + "\"}}";
        n++;
      }
    // One node's JSON: name, translation, rotation and scale are always written, and extra is
    // appended for children, mesh, camera or light.
    auto node = [&](int i, const std::string& extra) {
      const importref::RefNode& r = nodes[i];
      return "{\"name\":\"" + r.name + "\",\"translation\":" + vec(r.t) + ",\"rotation\":" + quat(r.r) +
             ",\"scale\":" + vec(r.s) + extra + "}";
    };
    // The full glTF text: roots Base, Rig and Lamp; one point light used by Lamp; a perspective
    // camera with yfov 0.7 radians; both meshes share the Steel material; every channel belongs to
    // the single animation Take.
    std::string json =
        "{\"asset\":{\"version\":\"2.0\"},\"scene\":0,\"scenes\":[{\"nodes\":[0,4,6]}],"
        "\"extensionsUsed\":[\"KHR_lights_punctual\"],"
        "\"extensions\":{\"KHR_lights_punctual\":{\"lights\":[{\"type\":\"point\",\"color\":[1,0.9,0.8]}]}},"
        "\"nodes\":[" +
        node(BASE, ",\"children\":[1,3,7]") + "," + node(ARM, ",\"children\":[2]") + "," + node(TIP, ",\"mesh\":0") +
        "," + node(MIRROR, ",\"mesh\":1") + "," + node(RIG, ",\"children\":[5]") + "," + node(CAM, ",\"camera\":0") +
        "," + node(LAMP, ",\"extensions\":{\"KHR_lights_punctual\":{\"light\":0}}") + "," +
        node(SQUASH, ",\"mesh\":0") +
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
    // gltfBufferJson named scene.bin, so the buffer has to be written under that name beside the
    // JSON.
    writeFileBytes(dir + "/scene.gltf", std::vector<uint8_t>(json.begin(), json.end()));
    writeFileBytes(dir + "/scene.bin", b.bin);
  }
};

// The engine's world matrix from eval (16 numbers, element 4 x column + row)
// applied to a point.
Vec engineApply(const std::vector<std::string>& row, const Vec& p) {
  // row holds a tag, a node name and then 16 numbers, 18 fields in all; column-major, so m[12],
  // m[13], m[14] are the translation and the point's w is taken as 1.
  double m[16];
  for (int i = 0; i < 16; i++) m[i] = atof(row[2 + i].c_str());
  return {m[0] * p[0] + m[4] * p[1] + m[8] * p[2] + m[12], m[1] * p[0] + m[5] * p[1] + m[9] * p[2] + m[13],
          m[2] * p[0] + m[6] * p[1] + m[10] * p[2] + m[14]};
}

// Rows after the time row at from that start with N belong to that time; the search stops at the
// first other row, so a node row of another time is never returned. The pointer points into rows
// and is valid only as long as rows is.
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

// Imports the hierarchy scene, checks the messages, the node tree and the keys read back, compares
// eval placements at six times with the reference, and finally imports again without renaming the
// camera.
TEST(QuelmImport, GltfNodesCameraAndAnimationLandWhereTheSourcePutsThem) {
  scratchFolder dir("qimport");
  HierarchyScene src;
  src.write(dir.dir());
  const std::string out = dir / "scene.q9x";
  // --camera-name renames the glTF camera in the output; 2>&1 brings the import's messages into
  // r.output for the checks below.
  commandResultt r =
      runCapture(quelm("q9x import '" + (dir / "scene.gltf") + "' '" + out + "' --camera-name Camera01 2>&1"));
  ASSERT_EQ(0, r.status) << r.output;
  // The import reports the axis turn, the camera's new name, a note on the light's colours and
  // strengths, and Squash being sampled per frame.
  EXPECT_NE(std::string::npos, r.output.find("Y up turned to Z up")) << r.output;
  EXPECT_NE(std::string::npos, r.output.find("camera \"Cam\" written as \"Camera01\"")) << r.output;
  EXPECT_NE(std::string::npos, r.output.find("colours and strengths")) << r.output;
  EXPECT_NE(std::string::npos, r.output.find("node \"Squash\": turns while it scales unevenly; sampled every frame"))
      << r.output;

  // The tree, with its names and kinds.
  q9x::Scene s;
  std::string error;
  ASSERT_TRUE(importref::readScene(out, &s, &error)) << error;
  EXPECT_EQ("Camera01", s.camera);
  // 60 frames is the 2-second take at 30 frames per second; the stored length is that count times
  // 160.
  EXPECT_EQ(60 * 160, s.length) << "2 seconds at 30 frames per second";
  // Expected name, parent and kind of each node: the glTF roots hang under a node named ROOT, the
  // camera appears under its new name, and nodes without a mesh, camera or light are groups.
  struct {
    const char* name;
    const char* parent;
    q9x::Kind kind;
  } tree[] = {{"Base", "ROOT", q9x::Kind::Group},  {"Arm", "Base", q9x::Kind::Group},
              {"Tip", "Arm", q9x::Kind::Mesh},     {"Mirror", "Base", q9x::Kind::Mesh},
              {"Rig", "ROOT", q9x::Kind::Group},   {"Camera01", "Rig", q9x::Kind::Camera},
              {"Lamp", "ROOT", q9x::Kind::Light},  {"Squash", "Base", q9x::Kind::Mesh}};
  for (const auto& t : tree) {
    int i = importref::nodeNamed(s, t.name);
    ASSERT_GE(i, 0) << t.name;
    EXPECT_EQ(t.kind, s.nodes[i].kind) << t.name;
    int p = importref::parentOf(s, i);
    ASSERT_GE(p, 0) << t.name;
    EXPECT_EQ(t.parent, s.nodes[p].name) << t.name;
  }
  // ROOT is also the scene's root node.
  EXPECT_EQ(s.root, importref::nodeNamed(s, "ROOT"));

  // The keys: Base's turn on its own whole frames, as rotation keys (the
  // engine stores the conjugate: +90 degrees about Z reads w, 0, 0, -z);
  // Tip's keys at 24 per second resampled on whole frames; Rig's two keys.
  const q9x::Node& base = s.nodes[importref::nodeNamed(s, "Base")];
  // Each node carries three tracks; the checks here put translation keys in track 0 and rotation
  // keys in track 1, and Base has only rotation keys.
  ASSERT_EQ(3u, base.tracks.size());
  EXPECT_EQ(TRACK_SPLINE, base.tracks[1].type);
  ASSERT_EQ(3u, base.tracks[1].keys.size());
  // 1 s at 30 frames per second is frame 30.
  EXPECT_EQ(30, base.tracks[1].keys[1].frame);
  const float* q30 = base.tracks[1].keys[1].value;
  // At 90 degrees the two nonzero numbers are both sqrt(0.5); a quaternion's overall sign is free,
  // so only the magnitude and the relation value[3] = -value[0] are checked, value[0] being w and
  // value[3] the Z part of the conjugate.
  EXPECT_NEAR(sqrt(0.5), fabs(q30[0]), 1e-5);
  EXPECT_NEAR(-q30[0], q30[3], 1e-5);
  EXPECT_TRUE(base.tracks[0].keys.empty() && base.tracks[2].keys.empty());
  const q9x::Node& tip = s.nodes[importref::nodeNamed(s, "Tip")];
  ASSERT_EQ(3u, tip.tracks.size());
  // Linear keys; anything from 10 keys to 61 (one per frame 0 to 60) is accepted, with the last on
  // frame 60, the 2 s end.
  EXPECT_EQ(TRACK_LINEAR, tip.tracks[0].type);
  EXPECT_GE(tip.tracks[0].keys.size(), 10u);
  EXPECT_LE(tip.tracks[0].keys.size(), 61u);
  EXPECT_EQ(60, tip.tracks[0].keys.back().frame);
  const q9x::Node& rig = s.nodes[importref::nodeNamed(s, "Rig")];
  ASSERT_EQ(3u, rig.tracks.size());
  // Rig's two source keys are kept as they are, the second at 2 s, frame 60.
  ASSERT_EQ(2u, rig.tracks[0].keys.size());
  EXPECT_EQ(60, rig.tracks[0].keys[1].frame);
  const q9x::Node& lamp = s.nodes[importref::nodeNamed(s, "Lamp")];
  EXPECT_NEAR(3, lamp.lightPosition[0], 1e-5);
  EXPECT_NEAR(-2, lamp.lightPosition[1], 1e-5);
  EXPECT_NEAR(5, lamp.lightPosition[2], 1e-5);

  // Placements at several times (2.5 s is past the end: the scene wraps to
  // 0.5 s), as the engine evaluates them, against the reference.
  const double times[] = {0, 0.5, 1.0, 1.37, 2.0, 2.5};
  // A single eval run for all times; the loop below reads one T row per time, in the order given,
  // followed by that time's N rows.
  std::string args = "scene eval '" + out + "'";
  for (double t : times) args += " --time " + importref::GltfBuffer::num(t);
  ASSERT_EQ(0, runStatus(quelm(args + " > '" + (dir / "eval.json") + "'")));
  std::vector<std::vector<std::string>> rows = importref::evalRows(dir / "eval.json");
  size_t row = 0;
  for (double t : times) {
    while (row < rows.size() && rows[row][0] != "T") row++;
    ASSERT_LT(row, rows.size()) << t;
    const std::vector<std::string>& head = rows[row];
    // The source time the engine should show, as the take wraps every 60 frames: 2.5 s is frame
    // 75, 75 mod 60 = 15, so 0.5 s; 2.0 s wraps to 0 s.
    const double at = fmod(t * 30, 60) / 30;  // source seconds
    SCOPED_TRACE("time " + std::to_string(t));

    // Mesh nodes: their vertices in the world, as sets.
    struct {
      const char* name;
      int node;
      const importref::BoxMesh* mesh;
    } meshes[] = {{"Tip", HierarchyScene::TIP, &src.tip},
                  {"Mirror", HierarchyScene::MIRROR, &src.mirror},
                  {"Squash", HierarchyScene::SQUASH, &src.tip}};
    for (const auto& m : meshes) {
      const std::vector<std::string>* nr = nodeRow(rows, row, m.name);
      ASSERT_NE(nullptr, nr) << m.name;
      // Tag, name and the 16 matrix numbers.
      ASSERT_EQ(18u, nr->size());
      const q9x::Mesh& mesh = s.meshes[s.nodes[importref::nodeNamed(s, m.name)].mesh];
      std::vector<Vec> engine, reference;
      // Imported vertices are already Z up, so the engine matrix takes them straight to the world;
      // the reference takes the source positions through the glTF world matrix and turns the
      // result to Z up afterwards.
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
      // mesh.faces indexes mesh.verts, and engine was filled in that same order, so the same
      // indices pick the world points.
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
    // A glTF camera looks along its local -Z with +Y as up; both are carried through the camera's
    // world matrix and turned to Z up.
    Vec refLook = unit(importref::zUp(importref::turn(cw, {0, 0, -1})));
    Vec refUp = unit(importref::zUp(importref::turn(cw, {0, 1, 0})));
    for (int k = 0; k < 3; k++) EXPECT_NEAR(refEye[k], eye[k], 1e-4);
    Vec look = unit(sub(target, eye));
    EXPECT_GT(dot(look, refLook), 1 - 1e-6);
    // Builds the renderer's up from the roll and removes its part along the view, leaving up
    // perpendicular to look.
    Vec w0{sin(-r), 0, cos(-r)};
    Vec up = unit(sub(w0, {look[0] * dot(w0, look), look[1] * dot(w0, look), look[2] * dot(w0, look)}));
    EXPECT_GT(dot(up, refUp), 1 - 1e-5);
    // 0.7 radians is about 40.107 degrees; the engine's value times this factor must match it.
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

// ---- Drawn from its camera ---------------------------------------------------------

// A picture's pixels as ffmpeg decodes them: R, G, B, A rows from the top.
std::vector<uint8_t> ffmpegPixels(const std::string& path, int* w, int* h) {
  commandResultt r =
      runCapture("ffprobe -v error -select_streams v:0 -show_entries stream=width,height -of csv=p=0 '" + path + "'");
  if (r.status != 0 || sscanf(r.output.c_str(), "%d,%d", w, h) != 2) return {};
  std::string raw = path + ".rgba";
  if (runStatus("ffmpeg -nostdin -loglevel error -y -i '" + path + "' -f rawvideo -pix_fmt rgba '" + raw + "'") != 0)
    return {};
  return readFileBytes(raw);
}


// Standard base64 with = padding: each 3 bytes make 4 digits from 6-bit groups; with only one byte
// left, as for "M", two digits and two = are written, giving TQ==.
std::string base64(const std::vector<uint8_t>& in) {
  static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (size_t i = 0; i < in.size(); i += 3) {
    const size_t left = in.size() - i;
    // Bytes past the end count as zero, so v always holds 24 bits.
    uint32_t v = uint32_t(in[i]) << 16 | (left > 1 ? in[i + 1] << 8 : 0) | (left > 2 ? in[i + 2] : 0);
    out += digits[v >> 18 & 63];
    out += digits[v >> 12 & 63];
    out += left > 1 ? digits[v >> 6 & 63] : '=';
    out += left > 2 ? digits[v & 63] : '=';
  }
  return out;
}

// A floor with a picture of four coloured quarters (a PNG inside the glTF
// file), an orange box that slides from left to right while it spins, a
// camera looking down at the middle and a lamp.
struct StageScene {
  // yfov is the camera's vertical angle in radians, written into the glTF and used again by
  // project.
  const double camHeight = 3, camDistance = 6, yfov = 0.7;
  // At (0, 3, 6), turned about X by -atan2(3, 6), about -26.57 degrees, so its -Z view points down
  // at the origin.
  importref::RefNode camera{"Camera", -1, {0, 3, 6}, {1, 1, 1}, axisTurn(1, 0, 0, -atan2(3, 6) * 180 / PI), {}};

  // The box's translation at t seconds, also used for its keys: x is -1, 0 and 1 at 0, 1 and 2 s.
  Vec boxAt(double t) const { return {-1 + t, 1.6, 0}; }

  void write(const std::string& dir, const std::vector<uint8_t>& png) const {
    importref::GltfBuffer b;
    // A 4 x 4 floor at y = 0: uv (0, 0), the picture's top left in glTF, sits at (-2, 0, -2), the
    // far left corner as the camera sees it.
    const std::vector<float> fp = {-2, 0, -2, 2, 0, -2, 2, 0, 2, -2, 0, 2}, fn = {0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0},
                             ft = {0, 0, 1, 0, 1, 1, 0, 1};
    int floorP = b.floats(fp, "VEC3", 3, true), floorN = b.floats(fn, "VEC3", 3), floorT = b.floats(ft, "VEC2", 2);
    // Winds so the floor faces up: the first triangle's edges (4, 0, 4) and (4, 0, 0) cross to (0,
    // 16, 0).
    int floorI = b.indices({0, 2, 1, 0, 3, 2});
    importref::BoxMesh box = importref::box(0.4f, 0.25f, 0.3f);
    int boxP = b.floats(box.positions, "VEC3", 3, true), boxN = b.floats(box.normals, "VEC3", 3);
    int boxI = b.indices(box.indices);
    // Keys at 0, 1 and 2 s: the slide from boxAt and a turn about Y of 90 degrees a second; both
    // channels share one input accessor.
    std::vector<float> times = {0, 1, 2}, slide, spin;
    for (float t : times) {
      Vec p = boxAt(t);
      slide.insert(slide.end(), {float(p[0]), float(p[1]), float(p[2])});
      std::array<double, 4> q = axisTurn(0, 1, 0, 90 * t);
      spin.insert(spin.end(), {float(q[0]), float(q[1]), float(q[2]), float(q[3])});
    }
    int in = b.floats(times, "SCALAR", 1, true), slideOut = b.floats(slide, "VEC3", 3), spinOut = b.floats(spin, "VEC4", 4);
    auto n = [](int v) { return std::to_string(v); };
    // The picture goes in as a base64 data URI, so the glTF needs no picture file beside it; the
    // aspect ratio 1.333 is 800 / 600.
    std::string json =
        "{\"asset\":{\"version\":\"2.0\"},\"scene\":0,\"scenes\":[{\"nodes\":[0,1,2,3]}],"
        "\"extensionsUsed\":[\"KHR_lights_punctual\"],"
        "\"extensions\":{\"KHR_lights_punctual\":{\"lights\":[{\"type\":\"point\"}]}},"
        "\"nodes\":[{\"name\":\"Floor\",\"mesh\":0},{\"name\":\"Box\",\"mesh\":1,\"translation\":" + vec(boxAt(0)) +
        "},{\"name\":\"Camera\",\"camera\":0,\"translation\":" + vec(camera.t) + ",\"rotation\":" + quat(camera.r) +
        "},{\"name\":\"Lamp\",\"translation\":[2,4,3],\"extensions\":{\"KHR_lights_punctual\":{\"light\":0}}}],"
        "\"cameras\":[{\"type\":\"perspective\",\"perspective\":{\"yfov\":" + importref::GltfBuffer::num(yfov) +
        ",\"aspectRatio\":1.333,\"znear\":0.1}}],"
        "\"materials\":[{\"name\":\"Quarters\",\"pbrMetallicRoughness\":{\"baseColorTexture\":{\"index\":0}}},"
        "{\"name\":\"Orange\",\"pbrMetallicRoughness\":{\"baseColorFactor\":[1,0.5,0.1,1]}}],"
        "\"textures\":[{\"source\":0}],\"images\":[{\"name\":\"quarters\",\"uri\":\"data:image/png;base64," +
        base64(png) + "\"}],"
        "\"meshes\":[{\"primitives\":[{\"attributes\":{\"POSITION\":" + n(floorP) + ",\"NORMAL\":" + n(floorN) +
        ",\"TEXCOORD_0\":" + n(floorT) + "},\"indices\":" + n(floorI) + ",\"material\":0}]},"
        "{\"primitives\":[{\"attributes\":{\"POSITION\":" + n(boxP) + ",\"NORMAL\":" + n(boxN) + "},\"indices\":" +
        n(boxI) + ",\"material\":1}]}],"
        "\"animations\":[{\"name\":\"Slide\",\"channels\":[{\"sampler\":0,\"target\":{\"node\":1,\"path\":"
        "\"translation\"}},{\"sampler\":1,\"target\":{\"node\":1,\"path\":\"rotation\"}}],\"samplers\":[{\"input\":" +
        n(in) + ",\"output\":" + n(slideOut) + "},{\"input\":" + n(in) + ",\"output\":" + n(spinOut) + "}]}]," +
        importref::gltfBufferJson(b, "stage.bin") + "}";
    // gltfBufferJson named stage.bin, so the buffer has to be written under that name.
    writeFileBytes(dir + "/stage.gltf", std::vector<uint8_t>(json.begin(), json.end()));
    writeFileBytes(dir + "/stage.bin", b.bin);
  }

  // Where a point of the source (Y up) lands in the 800 x 600 picture,
  // seen through the source's camera with its vertical angle on a 4:3 screen.
  std::array<int, 2> project(const Vec& p) const {
    Mat4 w = importref::localAt(camera, 0);
    Vec right = importref::turn(w, {1, 0, 0}), up = importref::turn(w, {0, 1, 0}), back = importref::turn(w, {0, 0, 1});
    Vec d = sub(p, camera.t);
    double x = dot(d, right), y = dot(d, up), z = -dot(d, back), f = 1 / tan(yfov / 2);
    return {int(lround(400 + 400 * (x / z) * f * 0.75)), int(lround(300 - 300 * (y / z) * f))};
  }
};

// Renders the imported stage at 0 s and 1 s and samples pixels where the source camera would see
// the floor's quarters and the box.
TEST(QuelmImport, ImportedSceneRendersFromItsCamera) {
  // The render needs an X display; without DISPLAY the test is skipped.
  if (!getenv("DISPLAY")) GTEST_SKIP() << "no display (run under xvfb-run)";
  scratchFolder dir("qimport");
  StageScene stage;
  // ImageMagick draws 64 x 64: red top left, lime top right, blue bottom left, the rest left
  // white.
  ASSERT_EQ(0, runStatus("convert -size 64x64 xc:white -fill red -draw 'rectangle 0,0 31,31' -fill lime -draw "
                         "'rectangle 32,0 63,31' -fill blue -draw 'rectangle 0,32 31,63' '" +
                         (dir / "quarters.png") + "'"));
  stage.write(dir.dir(), readFileBytes(dir / "quarters.png"));
  // With the PNG gone, the import can only use the copy embedded in the glTF.
  ASSERT_EQ(0, runStatus("rm '" + (dir / "quarters.png") + "'"));
  // A folder of its own for the scene and whatever the import writes with it.
  ASSERT_EQ(0, runStatus("mkdir '" + (dir / "demo") + "'"));
  const std::string scene = dir / "demo/stage.q9x";
  commandResultt r = runCapture(
      quelm("q9x import '" + (dir / "stage.gltf") + "' '" + scene + "' --camera-name Camera01 --brightness 3 2>&1"));
  ASSERT_EQ(0, r.status) << r.output;
  // The embedded picture is converted and written as a TGA under the image's name, quarters.
  EXPECT_NE(std::string::npos, r.output.find("quarters.tga (from embedded picture 0, converted): written")) << r.output;

  struct {
    double time;
    const char* shot;
  } frames[] = {{0, "import_screenshot_t0.png"}, {1, "import_screenshot_t1.png"}};
  for (const auto& f : frames) {
    SCOPED_TRACE(f.shot);
    const std::string png = dir / f.shot;
    r = runCapture(quelm("scene render '" + scene + "' '" + png + "' --time " + importref::GltfBuffer::num(f.time) +
                         " 2>&1"));
    ASSERT_EQ(0, r.status) << r.output;
    EXPECT_NE(std::string::npos, r.output.find("camera \"Camera01\"")) << r.output;
    // Any error message, such as a picture that could not be found, fails this.
    EXPECT_EQ(std::string::npos, r.output.find("error")) << "the picture was found: " << r.output;
    int w = 0, h = 0;
    std::vector<uint8_t> px = ffmpegPixels(png, &w, &h);
    ASSERT_EQ(800, w);
    ASSERT_EQ(600, h);
    ASSERT_EQ(size_t(800 * 600 * 4), px.size());
    // Looks up the RGBA pixel at a projected point; a point outside the picture fails the
    // expectation and is clamped to the edge, so the read stays inside px.
    auto at = [&](const std::array<int, 2>& p) {
      EXPECT_TRUE(p[0] >= 0 && p[0] < 800 && p[1] >= 0 && p[1] < 600);
      return &px[(size_t(std::clamp(p[1], 0, 599)) * 800 + size_t(std::clamp(p[0], 0, 799))) * 4];
    };
    // The floor's quarters where the source has them: its picture's top
    // left (red) at the far left corner.
    struct {
      Vec point;
      int channel;  // the strong one, or -1 for white
    } quarters[] = {{{-1.5, 0, -1.5}, 0}, {{1.5, 0, -1.5}, 1}, {{-1.5, 0, 1.2}, 2}, {{1.5, 0, 1.2}, -1}};
    for (const auto& q : quarters) {
      const uint8_t* p = at(stage.project(q.point));
      for (int c = 0; c < 3; c++)
        if (q.channel < 0 || c == q.channel)
          EXPECT_GT(p[c], 120) << "quarter " << q.channel << " channel " << c;
        else
          EXPECT_LT(p[c], 60) << "quarter " << q.channel << " channel " << c;
    }
    // The box where the animation has it at this time, and not where it was.
    const uint8_t* box = at(stage.project(stage.boxAt(f.time)));
    EXPECT_GT(box[0], 150);
    EXPECT_GT(box[0], box[1] + 30);
    EXPECT_GT(box[1], box[2] + 20);
    // Where the box is at the other time: at 0 s it is at x = -1 and at 1 s at x = 0, so each
    // frame looks at the other's place.
    const uint8_t* other = at(stage.project(stage.boxAt(1 - f.time)));
    EXPECT_FALSE(other[0] > 150 && other[0] > other[1] + 30 && other[1] > other[2] + 20) << "no box there";
    // Near the top middle nothing is drawn, so the pixel must be almost black.
    EXPECT_LT(at({400, 10})[0] + at({400, 10})[1] + at({400, 10})[2], 10) << "nothing above";
    // If QUELM_BUILD_DIR is set, the render is also copied there under the same name.
    const char* build = getenv("QUELM_BUILD_DIR");
    if (build) writeFileBytes(std::string(build) + "/" + f.shot, readFileBytes(png));
  }
}

// ---- Misuse and hostile files ---------------------------------------------------------

// A glTF of the given nodes (JSON objects) and buffer, no meshes unless the
// extra text adds them.
void writeGltf(const std::string& path, const std::string& nodes, const std::string& roots, const std::string& extra) {
  std::string json = "{\"asset\":{\"version\":\"2.0\"},\"scene\":0,\"scenes\":[{\"nodes\":[" + roots +
                     "]}],\"nodes\":[" + nodes + "]" + extra + "}";
  writeFileBytes(path, std::vector<uint8_t>(json.begin(), json.end()));
}

// Each case runs the import and must end with its status, 2 for wrong arguments and 1 for files
// that cannot be read or written, and print its text; the damaged files are written first.
TEST(QuelmImport, MisuseAndHostileFilesEndWithAClearMessage) {
  scratchFolder dir("qimport");
  // scene.gltf serves the cases that need a good source.
  HierarchyScene().write(dir.dir());
  writeFileBytes(dir / "garbage.gltf", {'n', 'o', 't', ' ', 'j', 's', 'o', 'n'});
  writeFileBytes(dir / "empty.obj", {});
  // 300 nodes, each the child of the one before.
  std::string chain;
  // Each node names the next as its only child, so the tree is 300 deep, beyond the 256 the import
  // allows.
  for (int i = 0; i < 300; i++)
    chain += std::string(i ? "," : "") + "{\"name\":\"n" + std::to_string(i) + "\"" +
             (i < 299 ? ",\"children\":[" + std::to_string(i + 1) + "]" : "") + "}";
  writeGltf(dir / "deep.gltf", chain, "0", "");
  // A key four thousand seconds in.
  {
    importref::GltfBuffer b;
    // Key times 0 and 4000 s, the second past an hour, for a translation from (0, 0, 0) to (1, 0,
    // 0).
    int in = b.floats({0, 4000}, "SCALAR", 1, true), out = b.floats({0, 0, 0, 1, 0, 0}, "VEC3", 3);
    writeGltf(dir / "long.gltf", "{\"name\":\"slow\"}", "0",
              ",\"animations\":[{\"channels\":[{\"sampler\":0,\"target\":{\"node\":0,\"path\":\"translation\"}}],"
              "\"samplers\":[{\"input\":" + std::to_string(in) + ",\"output\":" + std::to_string(out) + "}]}]," +
                  importref::gltfBufferJson(b, "long.bin"));
    writeFileBytes(dir / "long.bin", b.bin);
  }
  // A triangle with a corner that is not a number.
  {
    importref::GltfBuffer b;
    // The third vertex, vertex 2 counting from 0, has NaN for y; the primitive has no indices.
    int p = b.floats({0, 0, 0, 1, 0, 0, 0, NAN, 0}, "VEC3", 3, false);
    writeGltf(dir / "nan.gltf", "{\"name\":\"bad\",\"mesh\":0}", "0",
              ",\"meshes\":[{\"primitives\":[{\"attributes\":{\"POSITION\":" + std::to_string(p) + "}}]}]," +
                  importref::gltfBufferJson(b, "nan.bin"));
    writeFileBytes(dir / "nan.bin", b.bin);
  }
  // Ten lights.
  std::string lights, lamps, roots;
  // Ten point lights, each on its own root node L0 to L9 at (i, 1, 0).
  for (int i = 0; i < 10; i++) {
    lights += std::string(i ? "," : "") + "{\"type\":\"point\"}";
    lamps += std::string(i ? "," : "") + "{\"name\":\"L" + std::to_string(i) + "\",\"translation\":[" +
             std::to_string(i) + ",1,0],\"extensions\":{\"KHR_lights_punctual\":{\"light\":" + std::to_string(i) + "}}}";
    roots += std::string(i ? "," : "") + std::to_string(i);
  }
  writeGltf(dir / "lights.gltf", lamps, roots,
            ",\"extensionsUsed\":[\"KHR_lights_punctual\"],\"extensions\":{\"KHR_lights_punctual\":{\"lights\":[" +
                lights + "]}}");

  // Both paths are quoted for the shell here.
  const std::string out = "'" + (dir / "out.q9x") + "'";
  const std::string scene = "'" + (dir / "scene.gltf") + "'";
  struct {
    std::string args;
    int status;
    const char* says;
  } cases[] = {
      {"q9x import", 2, "usage: quelm q9x info FILE"},
      {"q9x import " + scene, 2, "usage:"},
      {"q9x import " + scene + " " + out + " --colour red", 2, "unknown option --colour"},
      {"q9x import " + scene + " " + out + " --camera", 2, "--camera needs a value"},
      {"q9x import " + scene + " " + out + " --brightness 0", 2, "--brightness takes a number above 0"},
      {"q9x import '" + (dir / "missing.gltf") + "' " + out, 1, "missing.gltf: cannot open it"},
      {"q9x import '" + (dir / "garbage.gltf") + "' " + out, 1, "garbage.gltf: "},
      {"q9x import '" + (dir / "empty.obj") + "' " + out, 1, "empty.obj: "},
      {"q9x import '" + (dir / "deep.gltf") + "' " + out, 1, "nodes nested more than 256 deep"},
      {"q9x import '" + (dir / "long.gltf") + "' " + out, 1, "are not finite or lie beyond an hour"},
      {"q9x import '" + (dir / "nan.gltf") + "' " + out, 1, "vertex 2 is not a finite point"},
      {"q9x import " + scene + " " + out + " --camera Top", 1, "no camera \"Top\" (its cameras: \"Cam\")"},
      {"q9x import " + scene + " " + out + " --animation Walk", 1, "no animation \"Walk\" (its animations: 0 \"Take\")"},
      {"q9x import " + scene + " '" + (dir / "no/such/folder.q9x") + "'", 1, "cannot write"},
      {"q9x import '" + (dir / "lights.gltf") + "' " + out, 0, "light \"L9\": the engine switches on 8 lights at most"},
  };
  // Only the lights case expects success; it writes out.q9x, which is read back after the loop.
  for (const auto& c : cases) {
    commandResultt r = runCapture(quelm(c.args + " 2>&1"));
    EXPECT_EQ(c.status, r.status) << c.args << ": " << r.output;
    EXPECT_NE(std::string::npos, r.output.find(c.says)) << c.args << ": " << r.output;
  }
  q9x::Scene s;
  std::string error;
  ASSERT_TRUE(importref::readScene(dir / "out.q9x", &s, &error)) << error;
  int lit = 0;
  for (const q9x::Node& n : s.nodes) lit += n.kind == q9x::Kind::Light;
  // Ten lights in the source, but at most 8 come out as light nodes.
  EXPECT_EQ(8, lit);
}

// ---- Z up ------------------------------------------------------------------------

// An FBX file in text form: one triangle (0, 0, 0), (1, 0, 0), (0, 0, 2) on
// a node at (5, 6, 7), with the given up axis.
std::string fbxSpike(int upAxis) {
  return "; FBX 7.4.0 project file\nFBXHeaderExtension:  {\n FBXHeaderVersion: 1003\n FBXVersion: 7400\n}\n"
         "GlobalSettings:  {\n Version: 1000\n Properties70:  {\n"
         "  P: \"UpAxis\", \"int\", \"Integer\", \"\"," + std::to_string(upAxis) + "\n"
         "  P: \"UpAxisSign\", \"int\", \"Integer\", \"\",1\n"
         "  P: \"FrontAxis\", \"int\", \"Integer\", \"\"," + std::to_string(upAxis == 2 ? 1 : 2) + "\n"
         "  P: \"FrontAxisSign\", \"int\", \"Integer\", \"\",1\n"
         "  P: \"CoordAxis\", \"int\", \"Integer\", \"\",0\n"
         "  P: \"CoordAxisSign\", \"int\", \"Integer\", \"\",1\n }\n}\n"
         "Objects:  {\n Geometry: 1001, \"Geometry::tri\", \"Mesh\" {\n  Vertices: *9 {\n   a: 0,0,0,1,0,0,0,0,2\n  }\n"
         "  PolygonVertexIndex: *3 {\n   a: 0,1,-3\n  }\n  GeometryVersion: 124\n }\n"
         " Model: 2001, \"Model::Spike\", \"Mesh\" {\n  Version: 232\n  Properties70:  {\n"
         "   P: \"Lcl Translation\", \"Lcl Translation\", \"\", \"A\",5,6,7\n  }\n }\n}\n"
         "Connections:  {\n C: \"OO\",1001,2001\n C: \"OO\",2001,0\n}\n";
}

// The same triangle in Collada, made with Z up.
const char SPIKE_DAE[] =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
    "<COLLADA xmlns=\"http://www.collada.org/2005/11/COLLADASchema\" version=\"1.4.1\">\n"
    "<asset><unit name=\"meter\" meter=\"1\"/><up_axis>Z_UP</up_axis></asset>\n"
    "<library_geometries><geometry id=\"tri\" name=\"tri\"><mesh>\n"
    "<source id=\"p\"><float_array id=\"pa\" count=\"9\">0 0 0 1 0 0 0 0 2</float_array><technique_common>"
    "<accessor source=\"#pa\" count=\"3\" stride=\"3\"><param name=\"X\" type=\"float\"/><param name=\"Y\" "
    "type=\"float\"/><param name=\"Z\" type=\"float\"/></accessor></technique_common></source>\n"
    "<vertices id=\"v\"><input semantic=\"POSITION\" source=\"#p\"/></vertices>\n"
    "<triangles count=\"1\"><input semantic=\"VERTEX\" source=\"#v\" offset=\"0\"/><p>0 1 2</p></triangles>\n"
    "</mesh></geometry></library_geometries>\n"
    "<library_visual_scenes><visual_scene id=\"Scene\" name=\"Scene\">"
    "<node id=\"Spike\" name=\"Spike\"><translate>5 6 7</translate><instance_geometry url=\"#tri\"/></node>"
    "</visual_scene></library_visual_scenes>\n"
    "<scene><instance_visual_scene url=\"#Scene\"/></scene></COLLADA>\n";

// Files made with Z up keep their axes (Assimp turns a Collada file to Y up
// under its root, and the import turns it back; an FBX file says which axis
// is up); a Y-up file is turned.
TEST(QuelmImport, ZUpSourcesKeepTheirAxesAndYUpOnesAreTurned) {
  scratchFolder dir("qimport");
  struct {
    const char* file;
    std::string text;
    const char* says;
    Vec position, spike;  // where the node lands, where the corner (0, 0, 2) points
  } cases[] = {
      {"spike.dae", SPIKE_DAE, "Z up as it is", {5, 6, 7}, {0, 0, 2}},
      {"zup.fbx", fbxSpike(2), "Z up as it is", {5, 6, 7}, {0, 0, 2}},
      {"yup.fbx", fbxSpike(1), "Y up turned to Z up", {5, -7, 6}, {0, -2, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    writeFileBytes(dir / c.file, std::vector<uint8_t>(c.text.begin(), c.text.end()));
    const std::string out = dir / (std::string(c.file) + ".q9x");
    commandResultt r = runCapture(quelm("q9x import '" + (dir / c.file) + "' '" + out + "' 2>&1"));
    ASSERT_EQ(0, r.status) << r.output;
    EXPECT_NE(std::string::npos, r.output.find(c.says)) << r.output;
    q9x::Scene s;
    std::string error;
    ASSERT_TRUE(importref::readScene(out, &s, &error)) << error;
    const int spike = importref::nodeNamed(s, "Spike");
    ASSERT_GE(spike, 0);
    // Whatever node the import uses to turn the axes must be the scene root itself, so Spike's
    // parent is ROOT.
    EXPECT_EQ(s.root, importref::parentOf(s, spike)) << "a root that only turns the axes is the scene's root";
    for (int k = 0; k < 3; k++) EXPECT_FLOAT_EQ(float(c.position[k]), s.nodes[spike].position[k]);
    const q9x::Mesh& m = s.meshes[s.nodes[spike].mesh];
    bool found = false;
    // Looks for the corner by summed absolute difference under 1e-6, in any vertex.
    for (size_t v = 0; v < m.verts.size(); v += 3)
      found = found || (fabs(m.verts[v] - c.spike[0]) + fabs(m.verts[v + 1] - c.spike[1]) +
                            fabs(m.verts[v + 2] - c.spike[2]) < 1e-6);
    EXPECT_TRUE(found) << "the spike's tip";
  }
}

// ---- OBJ ---------------------------------------------------------------------

TEST(QuelmImport, ObjKeepsItsMaterialPictureAndShape) {
  scratchFolder dir("qimport");
  // The picture's path in the MTL is relative, tex/grid.png; the scene goes to a separate out
  // folder, where the TGA is expected.
  ASSERT_EQ(0, runStatus("mkdir -p '" + (dir / "tex") + "' '" + (dir / "out") + "'"));
  // A 32 x 16 picture: red, green / blue, white quarters (top row first).
  ASSERT_EQ(0, runStatus("convert -size 32x16 xc:white -fill red -draw 'rectangle 0,0 15,7' -fill lime -draw "
                         "'rectangle 16,0 31,7' -fill blue -draw 'rectangle 0,8 15,15' '" +
                         (dir / "tex/grid.png") + "'"));
  // Painted has diffuse, ambient and a picture; Glass has d 0.5, its opacity, and no picture.
  const std::string mtl =
      "newmtl Painted\nKd 0.9 0.6 0.3\nKa 0.1 0.1 0.1\nmap_Kd tex/grid.png\n"
      "newmtl Glass\nKd 0.2 0.4 0.9\nd 0.5\n";
  // OBJ indices count from 1 over the whole file, so Pane's f 5 6 7 uses its own three vertices;
  // Wire holds only a line.
  const std::string obj =
      "mtllib sign.mtl\n"
      "o Sign\nv -1 0 0\nv 1 0 0\nv 1 2 0\nv -1 2 0\nvt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nvn 0 0 1\n"
      "usemtl Painted\nf 1/1/1 2/2/1 3/3/1 4/4/1\n"
      "o Wire\nl 1 3\n"
      "o Pane\nv 0 0 1\nv 1 0 1\nv 0 1 1\nusemtl Glass\nf 5 6 7\n";
  writeFileBytes(dir / "sign.mtl", std::vector<uint8_t>(mtl.begin(), mtl.end()));
  writeFileBytes(dir / "sign.obj", std::vector<uint8_t>(obj.begin(), obj.end()));

  const std::string out = dir / "out/sign.q9x";
  commandResultt r = runCapture(quelm("q9x import '" + (dir / "sign.obj") + "' '" + out + "' 2>&1"));
  ASSERT_EQ(0, r.status) << r.output;
  EXPECT_NE(std::string::npos, r.output.find("mesh \"Wire\": 1 lines (the engine draws triangles)")) << r.output;
  EXPECT_NE(std::string::npos, r.output.find("grid.tga (from tex/grid.png, converted): written")) << r.output;

  q9x::Scene s;
  std::string error;
  ASSERT_TRUE(importref::readScene(out, &s, &error)) << error;
  const int sign = importref::nodeNamed(s, "Sign"), pane = importref::nodeNamed(s, "Pane");
  ASSERT_GE(sign, 0);
  ASSERT_GE(pane, 0);
  ASSERT_EQ(q9x::Kind::Mesh, s.nodes[sign].kind);
  // Wire's line is dropped, leaving a group with nothing to draw.
  EXPECT_EQ(q9x::Kind::Group, s.nodes[importref::nodeNamed(s, "Wire")].kind) << "its lines are dropped";

  // The quad: two triangles, its corners turned to Z up, the normal too,
  // each corner with its texture coordinates.
  const q9x::Mesh& m = s.meshes[s.nodes[sign].mesh];
  // The quad becomes two triangles, 6 indices; its 4 corners keep one vertex each, 12 floats, with
  // 8 uv numbers.
  EXPECT_EQ(6u, m.faces.size());
  ASSERT_EQ(12u, m.verts.size());
  ASSERT_EQ(8u, m.uvs.size());
  const double corners[4][5] = {{-1, 0, 0, 0, 0}, {1, 0, 0, 1, 0}, {1, 2, 0, 1, 1}, {-1, 2, 0, 0, 1}};
  for (const auto& c : corners) {
    Vec want = importref::zUp({c[0], c[1], c[2]});
    bool found = false;
    // The order of the vertices is free, so each corner is looked up by position.
    for (size_t v = 0; v < 4; v++)
      if (fabs(m.verts[3 * v] - want[0]) + fabs(m.verts[3 * v + 1] - want[1]) + fabs(m.verts[3 * v + 2] - want[2]) <
          1e-6) {
        found = true;
        EXPECT_FLOAT_EQ(float(c[3]), m.uvs[2 * v]);
        EXPECT_FLOAT_EQ(float(c[4]), m.uvs[2 * v + 1]);
        // +Z in a Y-up file becomes -Y after the turn, at every corner.
        EXPECT_NEAR(-1, m.vnormals[3 * v + 1], 1e-6) << "the normal +Z of a Y-up file is -Y";
      }
    EXPECT_TRUE(found) << want[0] << " " << want[1] << " " << want[2];
  }
  // Front faces wind counter-clockwise seen from where their normal points.
  for (size_t f = 0; f < 2; f++) {
    auto at = [&](int k) {
      int v = m.faces[3 * f + k];
      return Vec{m.verts[3 * v], m.verts[3 * v + 1], m.verts[3 * v + 2]};
    };
    // A negative Y cross product shows the triangle faces -Y, the same way as its turned normal,
    // so the turn kept the winding.
    EXPECT_LT(cross(sub(at(1), at(0)), sub(at(2), at(0)))[1], 0);
    EXPECT_NEAR(-1, m.fnormals[3 * f + 1], 1e-6);
  }

  // Its material: the colours, and the picture converted to an uncompressed
  // TGA beside the scene, holding the same pixels.
  const q9x::Material& painted = s.materials[m.material];
  EXPECT_FLOAT_EQ(0.9f, painted.diffuse[0]);
  EXPECT_FLOAT_EQ(0.3f, painted.diffuse[2]);
  EXPECT_FLOAT_EQ(0.1f, painted.ambient[1]);
  ASSERT_EQ(std::vector<std::string>{"grid.tga"}, painted.layers);
  int pw = 0, ph = 0, tw = 0, th = 0;
  // Both pictures are decoded by ffmpeg to RGBA, so the PNG and the TGA compare byte for byte.
  std::vector<uint8_t> png = ffmpegPixels(dir / "tex/grid.png", &pw, &ph);
  std::vector<uint8_t> tga = ffmpegPixels(dir / "out/grid.tga", &tw, &th);
  ASSERT_EQ(32, pw);
  ASSERT_EQ(16, ph);
  ASSERT_EQ(pw, tw);
  ASSERT_EQ(ph, th);
  EXPECT_EQ(png, tga);
  std::vector<uint8_t> head = readFileBytes(dir / "out/grid.tga");
  ASSERT_GE(head.size(), 18u);
  // TGA header: byte 2 is the image type, 2 for uncompressed true colour; bit 0x20 of byte 17, if
  // set, would put the top row first.
  EXPECT_EQ(2, head[2]) << "uncompressed true colour";
  EXPECT_EQ(0, head[17] & 0x20) << "bottom row first";

  // The half-transparent glass: a one-pixel picture of its opacity, drawn
  // blended.
  const q9x::Material& glass = s.materials[s.meshes[s.nodes[pane].mesh].material];
  ASSERT_EQ(1u, glass.layers.size());
  EXPECT_EQ(BLEND_ALPHA, s.nodes[pane].flags & BLEND_ALPHA);
  std::vector<uint8_t> pixel = readFileBytes(dir / ("out/" + glass.layers[0]));
  // 18 header bytes and one 4-byte pixel stored B, G, R, A, so byte 21 is alpha: 0.5 x 255 =
  // 127.5, rounded to 128.
  ASSERT_EQ(22u, pixel.size());
  EXPECT_EQ(128, pixel[21]) << "alpha 0.5";
}

}  // namespace
