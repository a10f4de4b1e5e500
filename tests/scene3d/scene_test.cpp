// Scene preparation and drawing, with a renderer that writes down its calls.
// Expected node matrices, camera values and frame numbers come from a small
// reference evaluation written here from the definitions (double precision,
// plain column-major matrices), not from the engine's own output.
#include <gtest/gtest.h>
#include <math.h>

#include <string>
#include <vector>

#include "dv_support.h"
#include "dvwrite.h"
#include "media/dv.h"
#include "scene3d/loadq9x.h"
#include "scene_engine_support.h"

namespace {

using namespace st;

// ---- The reference ----------------------------------------------------------------

namespace ref {

struct mat {
  double m[16];  // element 4 * column + row
};

mat identity() {
  mat r{};
  for (int i = 0; i < 4; i++) r.m[5 * i] = 1;
  return r;
}
mat operator*(const mat& a, const mat& b) {
  mat r{};
  for (int row = 0; row < 4; row++)
    for (int col = 0; col < 4; col++)
      for (int k = 0; k < 4; k++) r.m[4 * col + row] += a.m[4 * k + row] * b.m[4 * col + k];
  return r;
}
mat translate(double x, double y, double z) {
  mat r = identity();
  r.m[12] = x;
  r.m[13] = y;
  r.m[14] = z;
  return r;
}
mat scale(double x, double y, double z) {
  mat r = identity();
  r.m[0] = x;
  r.m[5] = y;
  r.m[10] = z;
  return r;
}
// The usual rotation matrix of q = (w, x, y, z), transposed: the engine's
// node rotation is the rotation by q's conjugate. q need not be unit.
mat rotation(const double q[4]) {
  double w = q[0], x = q[1], y = q[2], z = q[3];
  double usual[3][3] = {{1 - 2 * (y * y + z * z), 2 * (x * y - w * z), 2 * (x * z + w * y)},
                        {2 * (x * y + w * z), 1 - 2 * (x * x + z * z), 2 * (y * z - w * x)},
                        {2 * (x * z - w * y), 2 * (y * z + w * x), 1 - 2 * (x * x + y * y)}};
  mat r = identity();
  for (int row = 0; row < 3; row++)
    for (int col = 0; col < 3; col++) r.m[4 * col + row] = usual[col][row];
  return r;
}

double lerp(double a, double b, double u) { return a + (b - a) * u; }

// Ease curve of a segment: speeds up over `start`, slows down over `end`.
double ease(double u, double start, double end) {
  double s = start + end;
  if (s == 0) return u;
  if (s > 1) {
    start /= s;
    end /= s;
  }
  double r = 1 / (2 - start - end);
  if (u < start) return u * u * r / start;
  if (u < 1 - end) return r * (2 * u - start);
  return 1 - (1 - u) * (1 - u) * r / end;
}

void slerp(const double p[4], const double q[4], double u, double out[4]) {
  double c = p[0] * q[0] + p[1] * q[1] + p[2] * q[2] + p[3] * q[3];
  double sign = c < 0 ? -1 : 1;
  c = fabs(c);
  double a = acos(c > 1 ? 1 : c);
  double k0 = a < 1e-9 ? 1 - u : sin((1 - u) * a) / sin(a);
  double k1 = a < 1e-9 ? u : sin(u * a) / sin(a);
  for (int i = 0; i < 4; i++) out[i] = k0 * p[i] + sign * k1 * q[i];
}

// Segment parameter of frame f between two keys, held outside them.
double along(double f, double f0, double f1) { return f <= f0 ? 0 : f >= f1 ? 1 : (f - f0) / (f1 - f0); }

}  // namespace ref

void expectMatrix(const ref::mat& expected, const float* actual, const std::string& what) {
  for (int i = 0; i < 16; i++) EXPECT_NEAR(expected.m[i], actual[i], 2e-4) << what << " element " << i;
}

uint32_t rt(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  return uint32_t(r) | uint32_t(g) << 8 | uint32_t(b) << 16 | uint32_t(a) << 24;
}

q9x::Key key(int frame, float a, float b, float c, float d) {
  q9x::Key k;
  k.frame = frame;
  k.value[0] = a;
  k.value[1] = b;
  k.value[2] = c;
  k.value[3] = d;
  return k;
}
q9x::Track track(int type, std::vector<q9x::Key> keys) {
  q9x::Track t;
  t.type = type;
  t.keys = std::move(keys);
  return t;
}

// ---- Evaluation -----------------------------------------------------------------------

class SceneEvaluation : public SceneEngine {};

// A hierarchy with every kind of track (spline with ease, linear of both
// kinds, rotation spline and component-wise linear rotation), pivots, rest
// values, a node of another type passing on its stored matrix, and a camera
// whose four tracks are spline, linear and a kind that gives no value.
TEST_F(SceneEvaluation, NodeTransformsAndCameraTracksMatchTheReference) {
  const double S = sqrt(0.5);
  q9x::Scene s;
  s.length = 60 * 160;
  s.meshes.push_back(square());
  s.materials.resize(1);
  s.add(q9x::Node::group("root"), -1);
  q9x::Node arm = q9x::Node::group("arm");
  arm.pivot[0] = 0.5f;
  arm.tracks = {track(TRACK_LINEAR, {key(0, 0, 1, 2, 3), key(30, 0, 4, -2, 0)}),
                track(TRACK_SPLINE, {key(0, 1, 0, 0, 0), key(30, float(S), 0, 0, float(S))}),
                track(TRACK_LINEAR4, {key(0, 0, 1, 1, 1), key(30, 0, 2, 1, 0.5f)})};
  int armAt = s.add(arm, 0);
  q9x::Node hand = q9x::Node::meshNode("hand", 0);
  hand.position[1] = 1;
  hand.rotation[0] = float(S);
  hand.rotation[1] = float(S);
  hand.scale[1] = 2;
  hand.pivot[2] = 0.25f;
  s.add(hand, armAt);
  q9x::Node eased = q9x::Node::meshNode("eased", 0);
  q9x::Key e0 = key(6, 0, 0, 0, 0);
  e0.easeStart = 0.3f;
  e0.easeEnd = 0.2f;
  eased.tracks = {track(TRACK_SPLINE, {e0, key(36, 0, 10, 0, -5)}),
                  track(TRACK_LINEAR, {key(0, 1, 0, 0, 0), key(30, 0, 0, 1, 0)}),  // not renormalised
                  q9x::Track{}};
  s.add(eased, armAt);
  q9x::Node holder;
  holder.kind = q9x::Kind::Other;
  holder.type = 7;
  holder.name = "holder";
  holder.matrix[12] = 7;  // a stored matrix, passed on as it is
  int holderAt = s.add(holder, 0);
  s.add(q9x::Node::meshNode("inheritor", 0), holderAt);
  q9x::Node cam = camera("Camera01", 0, -10, 0, 0, 0, 0, 0.5f);
  cam.tracks = {track(TRACK_SPLINE, {key(0, 0, 0, -10, 0), key(30, 0, 10, -10, 5)}),
                track(TRACK_LINEAR4, {key(0, 0, 0, 0, 0), key(30, 0, 1, 1, 1)}),
                track(TRACK_LINEAR, {key(0, 2, 0, 0, 0), key(30, 3, 0, 0, 0)}),  // scalar: linear gives nothing
                track(TRACK_SPLINE, {key(0, 0, 0, 0, 0), key(30, 0.6f, 0, 0, 0)})};
  s.add(cam, 0);
  scenet* scene = load(s);
  scene->startTime = 0;

  for (double t : {0.0, 0.25, 0.5, 0.9, 1.5}) {
    calls().clear();
    draw(scene, float(t));
    const double f = t * 30;
    SCOPED_TRACE("time " + std::to_string(t));
    const double u = ref::along(f, 0, 30);

    const double q0[4] = {1, 0, 0, 0}, q1[4] = {S, 0, 0, S};
    double q[4];
    ref::slerp(q0, q1, u, q);
    ref::mat armM = ref::translate(ref::lerp(1, 4, u), ref::lerp(2, -2, u), ref::lerp(3, 0, u)) *
                    ref::scale(ref::lerp(1, 2, u), 1, ref::lerp(1, 0.5, u)) * ref::rotation(q) *
                    ref::translate(-0.5, 0, 0);
    expectMatrix(armM, node(scene, "arm")->matrix, "arm");
    const double handQ[4] = {S, S, 0, 0};
    ref::mat handM =
        armM * ref::translate(0, 1, 0) * ref::scale(1, 2, 1) * ref::rotation(handQ) * ref::translate(0, 0, -0.25);
    double ue = ref::ease(ref::along(f, 6, 36), 0.3, 0.2);
    double lq[4] = {ref::lerp(1, 0, u), 0, ref::lerp(0, 1, u), 0};
    ref::mat easedM = armM * ref::translate(ref::lerp(0, 10, ue), 0, ref::lerp(0, -5, ue)) * ref::rotation(lq);
    ref::mat inheritorM = ref::translate(7, 0, 0);
    // Mesh nodes are drawn with the matrix the walk gave them.
    bool seen[3] = {};
    for (const callt& c : calls()) {
      if (c.what != "draw") continue;
      if (c.name == "hand") expectMatrix(handM, c.matrix, "hand"), seen[0] = true;
      if (c.name == "eased") expectMatrix(easedM, c.matrix, "eased"), seen[1] = true;
      if (c.name == "inheritor") expectMatrix(inheritorM, c.matrix, "inheritor"), seen[2] = true;
    }
    EXPECT_TRUE(seen[0] && seen[1] && seen[2]);

    camerat* data = static_cast<camerat*>(platFromSys(node(scene, "Camera01")->data));
    EXPECT_NEAR(ref::lerp(0, 10, u), data->eye[0], 1e-4);
    EXPECT_NEAR(-10, data->eye[1], 1e-4);
    EXPECT_NEAR(ref::lerp(0, 5, u), data->eye[2], 1e-4);
    for (int i = 0; i < 3; i++) EXPECT_NEAR(u, data->target[i], 1e-4);
    EXPECT_FLOAT_EQ(0.5f, data->fov) << "a linear scalar track gives no value";
    EXPECT_NEAR(ref::lerp(0, 0.6, u), data->roll, 1e-5);
    ASSERT_FALSE(calls().empty());
    EXPECT_EQ("camera", calls()[0].what);
    EXPECT_EQ(data, calls()[0].record);
  }
}

TEST_F(SceneEvaluation, SceneClock) {
  struct {
    int32_t length;
    float speed, offset, start;
    std::vector<std::pair<float, float>> nowAndFrame;
  } cases[] = {
      {4800, 1, 0, 0, {{0.999f, 29.97f}, {1.0f, 0}, {1.25f, 7.5f}}},
      {4800, 1.5f, 0, 0, {{0.5f, 22.5f}, {0.9f, 40.5f}}},  // past the keys: they hold their last values
      {4800, 1, 10, 0, {{0.5f, 25}}},
      {4800, 1, 0, -1, {{2, 0}, {2.5f, 15}}},  // the first draw starts the clock
      {4800, 1, 0, 3, {{2.5f, -15}}},          // before the start: fmod keeps the sign
      {0, 1, 0, 0, {{100, 3000}}},             // no length: no wrap
  };
  q9x::Scene s;
  s.add(q9x::Node::group("root"), -1);
  s.add(camera("Camera01", 0, -10, 0, 0, 0, 0), 0);
  for (auto& c : cases) {
    s.length = c.length;
    s.speed = c.speed;
    s.frameOffset = c.offset;
    s.startTime = c.start;
    scenet* scene = load(s);
    for (auto [now, frame] : c.nowAndFrame) {
      draw(scene, now);
      EXPECT_NEAR(frame, sceneCurrentFrame(), 1e-3) << "length " << c.length << " speed " << c.speed << " now " << now;
    }
  }
}

// ---- The walk and the deferred list -------------------------------------------------

// A mesh node at rest position y (the camera looks along +y from y = -10).
q9x::Node at(const std::string& name, float y, uint32_t flags = 0) {
  q9x::Node n = q9x::Node::meshNode(name, 0);
  n.position[1] = y;
  n.flags = flags;
  return n;
}

TEST_F(SceneEvaluation, WalkDrawsOpaqueNodesAtOnceAndDefersBlendedOnesFarToNear) {
  q9x::Scene s;
  s.meshes.push_back(square());
  s.materials.resize(1);
  s.add(q9x::Node::group("root"), -1);
  s.add(at("blendNear", -5, BLEND_ADD), 0);
  s.add(at("opaque1", 0), 0);
  q9x::Node hidden = at("hidden", 0);
  hidden.visible = 0;
  int h = s.add(hidden, 0);
  s.add(at("hiddenChild", 0), h);  // visible itself, but under a hidden node
  q9x::Node far = at("blendFar", 5, BLEND_ALPHA);
  // Animated towards the camera; the rest position still decides the order.
  far.tracks = {track(TRACK_LINEAR, {key(0, 0, 0, -20, 0), key(10, 0, 0, -20, 0)}), q9x::Track{}, q9x::Track{}};
  s.add(far, 0);
  s.add(at("same1", 2, BLEND_ALPHA), 0);
  s.add(at("wire", 0, WIREFRAME), 0);
  int o = s.add(at("opaque2", 0), 0);
  s.add(at("same2", 2, BLEND_ALPHA), o);
  s.add(camera("Camera01", 0, -10, 0, 0, 0, 0), 0);
  const float lightAt[3] = {1, 2, 3};
  s.add(q9x::Node::light("lamp", lightAt), 0);
  s.add(q9x::Node::light("lamp2", lightAt), 0);
  scenet* scene = load(s);
  calls().clear();

  draw(scene, 0.1f);
  std::vector<std::string> expected = {"opaque1", "opaque2", "blendFar", "same1", "same2", "wire", "blendNear"};
  EXPECT_EQ(expected, drawn());
  // Camera, then every light by its number, the nodes, then all lights off.
  ASSERT_GE(calls().size(), 4u);
  EXPECT_EQ("camera", calls()[0].what);
  EXPECT_EQ("light", calls()[1].what);
  EXPECT_EQ(0, calls()[1].number);
  EXPECT_EQ(1, calls()[2].number);
  EXPECT_EQ(1.0f, static_cast<const lightt*>(calls()[1].record)->position[0]);
  EXPECT_EQ("lights off", calls().back().what);
  // The deferred list is empty again: the next draw collects afresh.
  calls().clear();
  draw(scene, 0.2f);
  EXPECT_EQ(expected, drawn());
}

TEST_F(SceneEvaluation, ACameraNameThatMatchesNothingDrawsNothing) {
  q9x::Scene s;
  s.meshes.push_back(square());
  s.materials.resize(1);
  s.add(q9x::Node::group("root"), -1);
  s.add(at("box", 0), 0);
  s.add(camera("Camera01", 0, -10, 0, 0, 0, 0), 0);
  q9x::Node empty = camera("Empty", 0, -10, 0, 0, 0, 0);
  empty.hasData = false;
  s.add(empty, 0);
  const float lightAt[3] = {1, 2, 3};
  s.add(q9x::Node::light("lamp", lightAt), 0);

  scenet* scene = load(s, "camera01");  // names are compared exactly
  calls().clear();
  draw(scene, 0.5f);
  EXPECT_TRUE(calls().empty());
  // A camera without data: no view is set, the rest is drawn.
  scene->camera = const_cast<char*>(keep("Empty"));
  draw(scene, 0.5f);
  EXPECT_EQ(0, count("camera"));
  EXPECT_EQ(std::vector<std::string>{"box"}, drawn());
}

// ---- Preparation ------------------------------------------------------------------------

TEST_F(SceneEvaluation, PreparationComputesMissingVertexNormalsAndPreparesEveryMeshNode) {
  q9x::Scene s;
  q9x::Mesh two;  // vertex 1 is shared by a face facing +z and one facing +x
  two.verts = {0, 0, 0, 1, 0, 0, 1, 1, 0, 1, 0, -1};
  two.faces = {0, 1, 2, 1, 3, 2};
  two.fnormals = {0, 0, 1, 1, 0, 0};
  q9x::Mesh given = two;
  given.vnormals = {0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0};
  s.meshes = {two, given};
  s.materials.resize(1);
  s.add(q9x::Node::group("root"), -1);
  q9x::Node hidden = q9x::Node::meshNode("a", 0);
  hidden.visible = 0;
  int a = s.add(hidden, 0);
  s.add(q9x::Node::meshNode("a1", 1), a);
  s.add(q9x::Node::group("g"), 0);
  s.add(q9x::Node::meshNode("b", 1), 0);
  s.add(q9x::Node::meshNode("none", -1), 0);  // no mesh: nothing to prepare
  scenet* scene = load(s);

  const objt* m0 = scene->contents->meshes[0].get();
  ASSERT_TRUE(m0->vnormals);
  const pointt* n = m0->vnormals.get();
  EXPECT_FLOAT_EQ(0.5f, n[1].x);
  EXPECT_FLOAT_EQ(0.0f, n[1].y);
  EXPECT_FLOAT_EQ(0.5f, n[1].z);
  EXPECT_FLOAT_EQ(1.0f, n[0].z);  // one face: its own normal
  EXPECT_FLOAT_EQ(1.0f, n[3].x);
  EXPECT_FLOAT_EQ(1.0f, scene->contents->meshes[1]->vnormals.get()[0].y) << "normals in the file are kept";

  std::vector<std::string> prepared;
  for (const callt& c : calls())
    if (c.what == "prepare") prepared.push_back(c.name);
  EXPECT_EQ((std::vector<std::string>{"a", "a1", "b"}), prepared);
}

TEST_F(SceneEvaluation, PreparingTwiceChangesNothing) {
  q9x::Scene s;
  s.meshes.push_back(square());
  s.meshes[0].vnormals.clear();
  s.materials.resize(1);
  s.add(q9x::Node::group("root"), -1);
  s.add(q9x::Node::meshNode("a", 0), 0);
  scenet* scene = load(s);
  const pointt* normals = scene->contents->meshes[0]->vnormals.get();
  calls().clear();
  interfaces.loader->prepareScene(scene);
  EXPECT_TRUE(calls().empty());
  EXPECT_EQ(normals, scene->contents->meshes[0]->vnormals.get());
  EXPECT_EQ(2, scene->contents->meshes[0]->numFaces);
  EXPECT_TRUE(boxes().empty());
}

// Sphere-map coordinates written into the mesh from the view-space normals,
// as the definition builds them: the view's first column replaced by the
// direction to the origin, times the node's matrix.
TEST_F(SceneEvaluation, EnvmapNodesWriteTheirTextureCoordinates) {
  q9x::Scene s;
  q9x::Mesh m = square();
  const float r = float(sqrt(1.0 / 3));
  m.vnormals = {r, -r, r, 0, -1, 0, 1, 0, 0, 0, 0, 1};
  s.meshes.push_back(m);
  s.materials.resize(1);
  s.add(q9x::Node::group("root"), -1);
  q9x::Node n = q9x::Node::meshNode("shiny", 0);
  n.flags = ENVMAP;
  n.position[0] = 1;
  n.rotation[0] = float(cos(0.3));
  n.rotation[3] = float(sin(0.3));
  s.add(n, 0);
  s.add(camera("Camera01", 3, -8, 4, 0, 1, 0), 0);
  scenet* scene = load(s);
  draw(scene, 0);

  double v[16];
  for (int i = 0; i < 16; i++) v[i] = recordedView()[i];
  double len = sqrt(v[12] * v[12] + v[13] * v[13] + v[14] * v[14]);
  v[0] = v[12] / len;
  v[4] = v[13] / len;
  v[8] = v[14] / len;
  const float* world = node(scene, "shiny")->matrix;
  double rm[16] = {};  // world * V with column vectors
  for (int row = 0; row < 4; row++)
    for (int col = 0; col < 4; col++)
      for (int k = 0; k < 4; k++) rm[4 * col + row] += world[4 * k + row] * v[4 * col + k];
  const objt* mesh = scene->contents->meshes[0].get();
  for (int i = 0; i < 4; i++) {
    const pointt& nv = mesh->vnormals.get()[i];
    double x = rm[0] * nv.x + rm[4] * nv.y + rm[8] * nv.z;
    double y = rm[1] * nv.x + rm[5] * nv.y + rm[9] * nv.z;
    EXPECT_NEAR((x + 1) / 2, mesh->uvs.get()[2 * i], 1e-5) << "vertex " << i;
    EXPECT_NEAR((y + 1) / 2, mesh->uvs.get()[2 * i + 1], 1e-5) << "vertex " << i;
  }
}

// ---- Texture layers ------------------------------------------------------------------------

class SceneTextures : public SceneEngine {
 protected:
  // A DV clip of `frames` frames of ffmpeg's test pattern, served as member.
  std::vector<uint8_t> clip(const std::string& member, int frames, int w = 48, int h = 32) {
    std::string source = dir / "src.mp4";
    EXPECT_TRUE(run("ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc2=size=" + std::to_string(w) + "x" +
                    std::to_string(h) + ":rate=30 -frames:v " + std::to_string(frames) + " -c:v mpeg4 -q:v 2 '" +
                    source + "'"));
    dvMakeResult made;
    std::string error;
    EXPECT_TRUE(dvMake(source.c_str(), (dir / member).c_str(), dvMakeOptions{}, &made, &error)) << error;
    std::vector<uint8_t> bytes = readFileBytes(dir / member);
    serveMember(member, bytes);
    return bytes;
  }
  q9x::Scene textured(const std::vector<std::string>& layers) {
    q9x::Scene s;
    s.meshes.push_back(square());
    s.materials.resize(1);
    s.materials[0].layers = layers;
    s.add(q9x::Node::group("root"), -1);
    s.add(q9x::Node::meshNode("box", 0), 0);
    s.add(camera("Camera01", 0, -10, 0, 0, 0, 0), 0);
    return s;
  }
  static texturet* layer(scenet* scene, int k) { return scene->materials[0]->layers[k].get(); }
  scratchFolder dir{"scene"};
};

TEST_F(SceneTextures, PicturesAndTwoLayerMaterials) {
  serveMember("stone.tga", tga(2, 1, {rt(10, 20, 30, 255), rt(40, 50, 60, 255)}));
  serveMember("mask.tga", tga(2, 1, {rt(7, 0, 0, 0), rt(200, 0, 0, 0)}));
  scenet* scene = load(textured({"c:\\art\\maps\\stone.tga", "maps\\mask.tga"}));
  texturet* colour = layer(scene, 0);
  const imaget* im = colour->image.get();
  ASSERT_TRUE(im);
  EXPECT_EQ(2, im->width);
  EXPECT_EQ(30, im->raw.get()[2]);
  // Layer 1's picture became layer 0's opacity; layer 0 was uploaded again.
  EXPECT_EQ(7, im->raw.get()[3]);
  EXPECT_EQ(200, im->raw.get()[7]);
  std::vector<const void*> uploads;
  for (const callt& c : calls())
    if (c.what == "texture") {
      EXPECT_EQ(1, c.number) << "scene pictures are mipmapped";
      uploads.push_back(c.record);
    }
  ASSERT_EQ(3u, uploads.size());
  EXPECT_EQ(im, uploads[2]);
  EXPECT_EQ(im->texture, colour->texHandle);
  // Drawing makes and deletes nothing for pictures.
  calls().clear();
  draw(scene, 1);
  draw(scene, 2);
  EXPECT_EQ(0, count("texture"));
  EXPECT_EQ(0, count("delete"));
  EXPECT_EQ(2, count("draw"));
}

TEST_F(SceneTextures, AviLayersOpenTheDvClipOfThatName) {
  clip("water.dv", 3);
  scenet* scene = load(textured({"maps\\water.avi"}));
  texturet* l = layer(scene, 0);
  EXPECT_STREQ("maps\\water.dv", l->fileName.get());
  EXPECT_EQ(uint32_t(VIDEO_LAYER), l->flags & 0xFF);
  ASSERT_TRUE(l->clip);
  EXPECT_EQ(3, l->clip->numFrames);
  EXPECT_EQ(0, count("texture")) << "a video layer has no texture until it is drawn";
}

TEST_F(SceneTextures, LayersThatDoNotLoadLeaveTheNodeUntextured) {
  // A missing clip (the clip service reports it), a name too short to be
  // renamed, a layer without a file name.
  q9x::Scene s = textured({"gone.avi", ""});
  s.materials.push_back(q9x::Material{});
  s.materials[1].layers = {"x.a"};
  s.meshes.push_back(square());
  s.meshes[1].material = 1;
  s.add(q9x::Node::meshNode("other", 1), 0);
  scenet* scene = load(s);
  EXPECT_EQ(0u, layer(scene, 0)->flags);
  EXPECT_FALSE(layer(scene, 0)->clip);
  EXPECT_STREQ("x.a", scene->materials[1]->layers[0]->fileName.get());
  calls().clear();
  draw(scene, 1);
  EXPECT_EQ(2, count("draw"));
  EXPECT_EQ(0, count("texture"));
}

TEST_F(SceneTextures, VideoLayersFollowTheClockAndLoop) {
  std::vector<uint8_t> bytes = clip("water.dv", 10);
  scenet* scene = load(textured({"water.avi"}));
  clipt* c = layer(scene, 0)->clip.get();
  // A second copy of the clip, decoded straight through the clip service.
  serveMember("again.dv", bytes);
  clipt* reference = interfaces.dv->loadClip("again.dv");
  ASSERT_TRUE(reference);
  interfaces.dv->openClip(reference, &reference->frameImage);
  auto referenceFrame = [&](int n) {
    for (int i = 0; i <= n; i++) interfaces.dv->decodeFrame(reference, i, &reference->frameImage);
    const uint8_t* p = reference->frameImage.raw.get();
    return std::vector<uint8_t>(p, p + 48 * 32 * 4);
  };

  struct {
    float now;
    int current;  // frames decoded so far in this cycle
  } steps[] = {{1.0f, 0}, {1.2f, 6}, {1.25f, 7}, {1.5f, 5}, {1.6f, 8}};
  for (auto& step : steps) {
    calls().clear();
    draw(scene, step.now);
    SCOPED_TRACE("time " + std::to_string(step.now));
    EXPECT_EQ(1.0f, c->startTime) << "the clip's clock started at its first draw";
    EXPECT_EQ(step.current, c->current);
    // One texture of the frame image, made before the draw, deleted after it.
    ASSERT_EQ(5u, calls().size());  // camera ... lights off around it
    EXPECT_EQ("texture", calls()[1].what);
    EXPECT_EQ(0, calls()[1].number);
    EXPECT_EQ(&c->frameImage, calls()[1].record);
    EXPECT_EQ("draw", calls()[2].what);
    EXPECT_EQ("delete", calls()[3].what);
    EXPECT_EQ(&c->frameImage, calls()[3].record);
    EXPECT_EQ(c->frameImage.texture, layer(scene, 0)->texHandle);
    if (step.current > 0) {
      std::vector<uint8_t> expect = referenceFrame(step.current - 1);
      const uint8_t* got = c->frameImage.raw.get();
      for (size_t i = 0; i < expect.size(); i++)
        ASSERT_EQ(i % 4 == 3 ? 255 : expect[i], got[i]) << "byte " << i << " (alpha: frames are drawn opaque)";
    }
  }
}

// ---- Damaged scenes, limits --------------------------------------------------------------

// A scene whose records are damaged in memory after loading, before
// preparation: the damage a file could carry past the loader's checks.
class DamagedScenes : public SceneEngine {
 protected:
  scenet* loadUnprepared(const q9x::Scene& s) {
    std::string error;
    std::vector<uint8_t> bytes = q9x::write(s, &error);
    EXPECT_FALSE(bytes.empty()) << error;
    serveMember("d.q9x", bytes);
    return interfaces.loader->loadScene("d.q9x");
  }
};

TEST_F(DamagedScenes, AreReportedOnceAndDrawOnlyWhatIsSound) {
  q9x::Scene s;
  s.meshes = {square(), square()};
  s.materials.resize(1);
  s.add(q9x::Node::group("root"), -1);
  int g = s.add(q9x::Node::group("group"), 0);
  q9x::Node moving = at("moving", 3);
  moving.tracks = {track(TRACK_SPLINE, {key(0, 0, 1, 1, 1), key(10, 0, 2, 2, 2)}), q9x::Track{}, q9x::Track{}};
  s.add(moving, g);
  s.add(at("sound", 0), g);
  q9x::Node broken = q9x::Node::meshNode("broken", 1);
  s.add(broken, 0);
  s.add(camera("Camera01", 0, -10, 0, 0, 0, 0), 0);

  struct {
    const char* what;
    void (*damage)(scenet*);
    std::vector<std::string> drawn;
  } cases[] = {
      {"a face index past the vertices",
       [](scenet* sc) { sc->contents->meshes[1]->faces.get()[4] = 4; },
       {"moving", "sound", "broken"}},
      {"keys past the end of the scene",
       [](scenet* sc) { node(sc, "moving")->tracks->numKeys = 1 << 24; },
       {"moving", "sound", "broken"}},
      {"a child outside the scene",
       [](scenet* sc) { node(sc, "group")->children.get()[0].addr = sc->memory - 4096; },
       {"sound", "broken"}},
      {"a loop back to an ancestor",
       [](scenet* sc) { node(sc, "group")->children.get()[1] = node(sc, "group"); },
       {"moving", "broken"}},
      {"a second parent", [](scenet* sc) { sc->root->children.get()[1] = node(sc, "sound"); }, {"moving", "sound"}},
      {"materials past the end", [](scenet* sc) { sc->numMaterials = 1 << 28; }, {"moving", "sound", "broken"}},
      {"a mesh record outside the scene",
       [](scenet* sc) { node(sc, "broken")->data = sc->memory + (1u << 23); },
       {"moving", "sound"}},
      {"face indices where drawing writes a node's matrix",
       [](scenet* sc) {
         objt* m = sc->contents->meshes[0].get();
         m->faces.addr = platToSys(&node(sc, "moving")->matrix[1]);  // three zeros: valid until drawn over
         m->numFaces = 1;
       },
       {}},
      {"a misaligned track array",
       [](scenet* sc) { node(sc, "moving")->tracks.addr += 2; },
       {"moving", "sound", "broken"}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    boxes().clear();
    calls().clear();
    scenet* scene = loadUnprepared(s);
    c.damage(scene);
    interfaces.loader->prepareScene(scene);
    ASSERT_EQ(1u, boxes().size());
    EXPECT_EQ(0u, boxes()[0].text.find("Q9X error: a scene is damaged: ")) << boxes()[0].text;
    if (c.drawn.empty()) {
      EXPECT_NE(std::string::npos, boxes()[0].text.find("overlap")) << boxes()[0].text;
    }
    scene->camera = const_cast<char*>(keep("Camera01"));
    calls().clear();
    draw(scene, 0.2f);
    draw(scene, 0.4f);
    std::vector<std::string> twice = c.drawn;
    twice.insert(twice.end(), c.drawn.begin(), c.drawn.end());
    EXPECT_EQ(twice, drawn());
    EXPECT_EQ(1u, boxes().size()) << "drawing says nothing more";
  }
  // What the first cases left: the bad mesh has no triangles, the track
  // without room for its keys gives no value (the rest position holds).
  scenet* scene = loadUnprepared(s);
  scene->contents->meshes[1]->faces.get()[4] = 4;
  node(scene, "moving")->tracks->numKeys = 1 << 24;
  interfaces.loader->prepareScene(scene);
  EXPECT_EQ(0, scene->contents->meshes[1]->numFaces);
  EXPECT_EQ(2, scene->contents->meshes[0]->numFaces);
  scene->camera = const_cast<char*>(keep("Camera01"));
  draw(scene, 0.2f);
  EXPECT_FLOAT_EQ(3.0f, node(scene, "moving")->matrix[13]);
}

TEST_F(DamagedScenes, AnUnpreparedSceneIsNotDrawn) {
  q9x::Scene s;
  s.add(q9x::Node::group("root"), -1);
  s.add(camera("Camera01", 0, -10, 0, 0, 0, 0), 0);
  scenet* scene = loadUnprepared(s);
  scene->camera = const_cast<char*>(keep("Camera01"));
  draw(scene, 1);
  draw(scene, 2);
  EXPECT_TRUE(calls().empty());
  ASSERT_EQ(1u, boxes().size());
  EXPECT_NE(std::string::npos, boxes()[0].text.find("did not prepare"));
  // A copy of the record, as the 2D player makes for a scene insert, draws
  // once the scene is prepared.
  interfaces.loader->prepareScene(scene);
  scenet* copy = static_cast<scenet*>(interfaces.mem->malloc(sizeof(scenet)));
  memcpy(copy, scene, sizeof(scenet));
  copy->camera = const_cast<char*>(keep("Camera01"));  // set after preparation, as callers do
  draw(copy, 3);
  EXPECT_EQ(1, count("camera"));
}

TEST_F(DamagedScenes, LimitsDrawAndComputeWhatFitsAndSaySoOnce) {
  q9x::Scene s;
  s.meshes.push_back(square());
  q9x::Mesh big;  // more vertices than the normal counters cover, no vertex normals
  for (int i = 0; i < MAX_NORMAL_VERTS + 2; i++) big.verts.insert(big.verts.end(), {float(i), 0, 0});
  big.faces = {0, 1, MAX_NORMAL_VERTS, MAX_NORMAL_VERTS, MAX_NORMAL_VERTS + 1, 1};
  big.fnormals = {0, 0, 1, 0, 1, 0};
  s.meshes.push_back(big);
  s.materials.resize(1);
  s.add(q9x::Node::group("root"), -1);
  for (int i = 0; i < MAX_DEFERRED + 3; i++) s.add(at("b" + std::to_string(i), float(i % 7), BLEND_ADD), 0);
  s.add(camera("Camera01", 0, -10, 0, 0, 0, 0), 0);
  scenet* scene = load(s);
  ASSERT_EQ(1u, boxes().size());
  EXPECT_NE(std::string::npos, boxes()[0].text.find("50000")) << boxes()[0].text;
  const pointt* n = scene->contents->meshes[1]->vnormals.get();
  EXPECT_FLOAT_EQ(0.5f, n[1].z);  // faces (0, 0, 1) and (0, 1, 0) meet at vertex 1
  EXPECT_FLOAT_EQ(0.5f, n[1].y);
  EXPECT_FLOAT_EQ(0.0f, n[MAX_NORMAL_VERTS].y) << "past the counters: left at zero";

  draw(scene, 0);
  draw(scene, 1);
  EXPECT_EQ(2 * MAX_DEFERRED, count("draw"));
  ASSERT_EQ(2u, boxes().size());
  EXPECT_NE(std::string::npos, boxes()[1].text.find("5000")) << boxes()[1].text;
}

}  // namespace
