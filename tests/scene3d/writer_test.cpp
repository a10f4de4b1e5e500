// The Q9X writer: what it writes loads with loadScene into the records the
// engine uses, reads back to the same description, and writes again to the
// same bytes.
#include <gtest/gtest.h>

#include "q9xwrite.h"
#include "scene3d/q9x.h"
#include "scene_support.h"

// Declared at namespace scope, ahead of the anonymous namespace, so the sampleScene defined
// further down has external linkage rather than being private to this file.
q9x::Scene sampleScene();

namespace {

// Sets only the frame and the four values. Every other Key field keeps q9x::Key's own initialiser,
// and the sample sets tension and ease on single keys afterwards.
q9x::Key key(int frame, float v0, float v1, float v2, float v3) {
  q9x::Key k;
  k.frame = frame;
  k.value[0] = v0, k.value[1] = v1, k.value[2] = v2, k.value[3] = v3;
  return k;
}

// A scene using every kind of record: groups, meshes with and without
// texture faces, a camera with spline, linear and empty tracks, a light, a
// node of a type the walk does not know, two-layer, missing and plain
// materials.
}  // namespace

q9x::Scene sampleScene() {
  q9x::Scene s;
  s.camera = "Camera01";
  s.speed = 1.5f;
  s.length = 4800;
  // add returns the new node's index, and nodes are numbered in add order: Scene Root 0, Camera01
  // 1, Omni01 2, Arm 3, Box 4, Nothing 5, Helper 6, Floor 7. The failure cases below and their
  // expected messages rely on these numbers.
  int root = s.add(q9x::Node::group("Scene Root"), -1);
  const float eye[3] = {0, -10, 3}, target[3] = {0, 0, 0}, lightAt[3] = {5, 5, 10};
  q9x::Node cam = q9x::Node::camera("Camera01", eye, target, 0.8f);
  cam.roll = 0.1f;
  // A camera carries four tracks, where the group Arm carries three. The loaded checks read track
  // 0 as eye keys and track 1 as target keys.
  cam.tracks.resize(4);
  cam.tracks[0].type = TRACK_SPLINE;
  cam.tracks[0].keys = {key(0, 0, 0, -10, 3), key(30, 0, 5, -8, 4)};
  // Tension and ease are set on single keys so the round trip proves that these per-key fields
  // survive writing and loading.
  cam.tracks[0].keys[1].tension = 0.5f;
  cam.tracks[0].keys[0].easeStart = 0.25f;
  cam.tracks[1].type = TRACK_LINEAR;
  // With keys (0,0,0) at frame 0 and (1,1,0) at frame 15, frame 7.5 is halfway, which the loaded
  // test evaluates as 0.5 and 0.5.
  cam.tracks[1].keys = {key(0, 0, 0, 0, 0), key(15, 0, 1, 1, 0), key(30, 0, 2, 0, 0)};
  cam.tracks[2].type = TRACK_SPLINE;
  // A single spline key, at frame 10 rather than 0, on the third track.
  cam.tracks[2].keys = {key(10, 0.8f, 0, 0, 0)};
  cam.tracks[3].type = 0;  // roll not animated
  s.add(cam, root);
  s.add(q9x::Node::light("Omni01", lightAt), root);
  q9x::Node arm = q9x::Node::group("Arm");
  arm.pivot[0] = 1;
  arm.position[2] = 2;
  arm.tracks.resize(3);
  arm.tracks[0].type = TRACK_LINEAR4;
  arm.tracks[0].keys = {key(0, 0, 0, 0, 0), key(20, 0, 4, 0, 2)};
  arm.tracks[1].type = TRACK_SPLINE;
  // In the (cos half-angle, 0, 0, sin half-angle) form that turning() in showcase.h builds, these
  // keys go from no turn to a quarter turn about z.
  arm.tracks[1].keys = {key(0, 1, 0, 0, 0), key(20, 0.7071068f, 0, 0, 0.7071068f)};
  int armAt = s.add(arm, root);
  q9x::Node box = q9x::Node::meshNode("Box", 0);
  box.flags = BLEND_ALPHA | FLAT;
  s.add(box, armAt);
  // Mesh -1 means no mesh, and the loaded node's data address is then 0.
  s.add(q9x::Node::meshNode("Nothing", -1), armAt);
  q9x::Node odd = q9x::Node::group("Helper");
  odd.kind = q9x::Kind::Other;
  odd.type = 7;
  odd.visible = 0;
  odd.matrix[12] = 3;
  s.add(odd, root);
  s.add(q9x::Node::meshNode("Floor", 1), root);

  q9x::Mesh quad;  // two triangles, texture faces into four coordinates
  quad.verts = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
  quad.faces = {0, 1, 2, 0, 2, 3};
  quad.fnormals = {0, 0, 1, 0, 0, 1};
  // Texture faces index uvs separately from faces and in reverse order, so the round trip cannot
  // pass if the two index lists are confused.
  quad.tfaces = {3, 2, 1, 3, 1, 0};
  quad.uvs = {0, 0, 1, 0, 1, 1, 0, 1};
  quad.material = 0;
  s.meshes.push_back(quad);
  q9x::Mesh tri;  // vertex normals only, no texture coordinates
  // Three vertices, so a face index of 3 is the first out of range, as both refusal tests use.
  tri.verts = {0, 0, 0, 2, 0, 0, 0, 2, 0};
  tri.faces = {0, 1, 2};
  tri.vnormals = {0, 0, 1, 0, 0, 1, 0, 0, 1};
  // Material 2 is the default one. Pointing the mesh at material 1, the missing one, is refused as
  // "does not exist".
  tri.material = 2;
  s.meshes.push_back(tri);

  q9x::Material water;
  water.layers = {"maps\\water.avi", "alpha.jpg"};
  water.diffuse[0] = 0.1f;
  q9x::Material missing;
  // A missing material loads as a null entry in the scene's material table.
  missing.missing = true;
  s.materials = {water, missing, q9x::Material()};
  return s;
}

namespace {

class SceneWriting : public SceneLoading {};

TEST_F(SceneWriting, WrittenSceneLoadsReadsBackAndWritesTheSameBytes) {
  q9x::Scene s = sampleScene();
  std::string error;
  // write returns no bytes when it refuses a description, with the reason in error.
  std::vector<uint8_t> bytes = q9x::write(s, &error);
  ASSERT_FALSE(bytes.empty()) << error;
  scenet* scene = load("sample.q9x", bytes);
  q9x::Scene back;
  // read is given the file size less 8 bytes. The refusal test bounds its out-of-range records by
  // the same count.
  ASSERT_TRUE(q9x::read(scene, uint32_t(bytes.size() - 8), &back, &error)) << error;
  EXPECT_TRUE(back == s);
  // Writing what was read back must reproduce the file byte for byte.
  EXPECT_EQ(bytes, q9x::write(back, &error));

  // A second generation through the loader is the same again.
  scenet* again = load("again.q9x", q9x::write(back, &error));
  q9x::Scene third;
  // Reusing bytes.size() is valid because the line above proved the second write has the same
  // bytes.
  ASSERT_TRUE(q9x::read(again, uint32_t(bytes.size() - 8), &third, &error)) << error;
  EXPECT_TRUE(third == s);
}

TEST_F(SceneWriting, LoadedRecordsHoldWhatWasWritten) {
  std::string error;
  scenet* scene = load("sample.q9x", q9x::write(sampleScene(), &error));
  EXPECT_STREQ("Camera01", scene->camera.get());
  EXPECT_EQ(1.5f, scene->speed);
  // sampleScene never sets a start time, so -1 is the value the written and loaded scene carries
  // by default.
  EXPECT_EQ(-1.0f, scene->startTime);
  contentst* c = scene->contents;
  ASSERT_EQ(2, c->numMeshes);
  ASSERT_EQ(8, c->numNodes);
  ASSERT_EQ(1, c->numCameras);
  ASSERT_EQ(1, c->numLights);

  nodet* root = scene->root;
  EXPECT_EQ(c->nodes[0].get(), root);
  // Five root children: Camera01, Omni01, Arm, Helper and Floor, in add order.
  ASSERT_EQ(5, root->numChildren);
  nodet* cam = root->children[0];
  EXPECT_EQ(c->cameras[0].get(), cam);
  EXPECT_EQ(NODE_CAMERA, cam->type);
  const camerat* cd = static_cast<const camerat*>(platFromSys(cam->data));
  EXPECT_EQ(-10.0f, cd->eye[1]);
  EXPECT_EQ(0.8f, cd->fov);
  trackt* tracks = cam->tracks;
  EXPECT_EQ(TRACK_SPLINE, tracks[0].type);
  EXPECT_EQ(0, tracks[0].prepared);
  ASSERT_EQ(2, tracks[0].numKeys);
  const tcbkeyt* eyeKeys = static_cast<const tcbkeyt*>(platFromSys(tracks[0].keys));
  EXPECT_EQ(30, eyeKeys[1].frame);
  EXPECT_EQ(0.5f, eyeKeys[1].tension);
  EXPECT_EQ(0.25f, eyeKeys[0].easeStart);
  // The unanimated roll track is written with no keys and a null keys address.
  EXPECT_EQ(0, tracks[3].numKeys);
  EXPECT_EQ(0u, tracks[3].keys);

  // The engine evaluates a loaded linear track directly: the target at
  // frame 7.5 lies halfway to the second key.
  float target[3];
  getEngineInterface()->interpolateLinear(static_cast<linkeyt*>(platFromSys(tracks[1].keys)), tracks[1].numKeys,
                                          7.5f, target, 3);
  EXPECT_FLOAT_EQ(0.5f, target[0]);
  EXPECT_FLOAT_EQ(0.5f, target[1]);

  const lightt* light = static_cast<const lightt*>(platFromSys(c->lights[0]->data));
  EXPECT_EQ(10.0f, light->position[2]);

  // Root child 2 is Arm, whose first child is Box.
  nodet* box = root->children[2]->children[0];
  EXPECT_STREQ("Box", box->name.get());
  EXPECT_EQ(unsigned(BLEND_ALPHA | FLAT), box->flags);
  objt* mesh = static_cast<objt*>(platFromSys(box->data));
  EXPECT_EQ(c->meshes[0].get(), mesh);
  EXPECT_EQ(2, mesh->numFaces);
  EXPECT_EQ(4, mesh->numVerts);
  EXPECT_EQ(3, mesh->faces[5]);
  // uvs[5] is the v of the third coordinate (1,1). verts[3] is (0,1,0).
  EXPECT_EQ(1.0f, mesh->uvs[5]);
  EXPECT_EQ(1.0f, mesh->verts[3].y);
  // The quad has only face normals, so no vertex normal array is loaded.
  EXPECT_EQ(nullptr, mesh->vnormals.get());
  EXPECT_EQ(0u, root->children[2]->children[1]->data);

  ASSERT_EQ(3, scene->numMaterials);
  materialt* water = scene->materials[mesh->material];
  ASSERT_EQ(2, water->numLayers);
  EXPECT_STREQ("maps\\water.avi", water->layers[0]->fileName.get());
  EXPECT_STREQ("alpha.jpg", water->layers[1]->fileName.get());
  EXPECT_EQ(0u, water->layers[1]->texHandle);
  EXPECT_EQ(nullptr, scene->materials[1].get());
  EXPECT_EQ(0, scene->materials[2]->numLayers);
}

TEST_F(SceneWriting, ReadingRefusesRecordsThatRunOutsideTheData) {
  std::string error;
  std::vector<uint8_t> bytes = q9x::write(sampleScene(), &error);
  uint32_t dataBytes = uint32_t(bytes.size() - 8);
  q9x::Scene back;
  scenet* scene = load("a.q9x", bytes);
  // 100000 children push the child table past the end of the data, although the root record itself
  // stays intact.
  scene->root->numChildren = 100000;
  EXPECT_FALSE(q9x::read(scene, dataBytes, &back, &error));
  EXPECT_EQ("node 0 (Scene Root): its children lie outside the data", error);

  scene = load("b.q9x", bytes);
  objt* mesh = scene->contents->meshes[1];
  // Mesh 1 has three vertices, so index 3 is one past the last.
  mesh->faces[2] = 3;
  EXPECT_FALSE(q9x::read(scene, dataBytes, &back, &error));
  EXPECT_EQ("mesh 1: vertex index 3, it has 3 vertices", error);

  scene = load("m.q9x", bytes);
  scene->root->children.addr += 2;  // inside the data, but between two words
  EXPECT_FALSE(q9x::read(scene, dataBytes, &back, &error));
  EXPECT_EQ("node 0 (Scene Root): its children lie off a 4-byte boundary", error);

  scene = load("c.q9x", bytes);
  scene->camera = reinterpret_cast<char*>(scene) + dataBytes - 1;  // the last byte of the table is 0
  EXPECT_TRUE(q9x::read(scene, dataBytes, &back, &error)) << error;
  EXPECT_EQ("", back.camera);
  // One byte on, the name starts outside the data, and read refuses it.
  scene->camera.addr += 1;
  EXPECT_FALSE(q9x::read(scene, dataBytes, &back, &error));
}

TEST(SceneWriterCheck, RefusesDescriptionsTheEngineCannotDraw) {
  struct Case {
    const char* what;
    void (*change)(q9x::Scene&);
    const char* error;
  };
  // Each case edits a fresh sample. "Two parents" adds Box (4), already Arm's child, to the root.
  // "Keys out of order" gives Arm's key 1 frame -1, below key 0's frame 0. "Keys on an empty kind"
  // adds a key to Arm's third track, whose type stayed 0. Resizing uvs to 6 floats leaves three
  // coordinates while the texture faces reach index 3.
  const Case cases[] = {
      {"no nodes", [](q9x::Scene& s) { s.nodes.clear(); }, "a scene needs at least its root node"},
      {"root out of range", [](q9x::Scene& s) { s.root = 99; }, "the root 99 is not a node"},
      {"child out of range", [](q9x::Scene& s) { s.nodes[0].children.push_back(42); },
       "node 0 (Scene Root): child 42 is not a node below the root"},
      {"root as a child", [](q9x::Scene& s) { s.nodes[3].children.push_back(0); },
       "node 3 (Arm): child 0 is not a node below the root"},
      {"two parents", [](q9x::Scene& s) { s.nodes[0].children.push_back(4); }, "node 4 (Box) has more than one parent"},
      {"cycle", [](q9x::Scene& s) {
         // A is added with no parent, so it lies outside root 0's tree. B goes under A, then A
         // under B closes the loop.
         int a = s.add(q9x::Node::group("A"), -1);
         s.add(q9x::Node::group("B"), a);
         s.nodes[a + 1].children.push_back(a);
       }, "is part of a cycle"},
      {"missing mesh", [](q9x::Scene& s) { s.nodes[4].mesh = 5; }, "node 4 (Box): mesh 5 does not exist"},
      {"type against kind", [](q9x::Scene& s) { s.nodes[4].type = 0; }, "node 4 (Box): type 0 does not fit its kind"},
      {"two tracks", [](q9x::Scene& s) { s.nodes[3].tracks.resize(2); }, "node 3 (Arm): 2 tracks, a node has 3"},
      {"keys out of order", [](q9x::Scene& s) { s.nodes[3].tracks[0].keys[1].frame = -1; },
       "node 3 track 0: keys must be in ascending frame order (key 1)"},
      {"keys on an empty kind", [](q9x::Scene& s) { s.nodes[3].tracks[2].keys.resize(1); },
       "node 3 track 2: kind 0 holds no keys, but 1 are given"},
      {"nine lights", [](q9x::Scene& s) {
         // Eight more lights plus Omni01 make nine.
         const float at[3] = {0, 0, 0};
         for (int i = 0; i < 8; i++) s.add(q9x::Node::light("L", at), 0);
       }, "9 lights, a scene holds at most 8"},
      {"vertex index", [](q9x::Scene& s) { s.meshes[1].faces[1] = 3; }, "mesh 1: vertex index 3, it has 3 vertices"},
      {"normals count", [](q9x::Scene& s) { s.meshes[0].fnormals.pop_back(); }, "mesh 0: one normal per face and per vertex"},
      {"no normals", [](q9x::Scene& s) { s.meshes[1].vnormals.clear(); }, "mesh 1: needs face normals or vertex normals"},
      {"coordinates count", [](q9x::Scene& s) { s.meshes[0].uvs.resize(6); },
       "mesh 0: 3 texture coordinates, its faces use 4"},
      {"missing material", [](q9x::Scene& s) { s.meshes[1].material = 1; }, "mesh 1: material 1 does not exist"},
  };
  for (const Case& c : cases) {
    q9x::Scene s = sampleScene();
    c.change(s);
    std::string error;
    // Only a substring of the error is matched, so messages may carry more text, as the cycle case
    // expects only its tail.
    EXPECT_TRUE(q9x::write(s, &error).empty()) << c.what;
    EXPECT_NE(std::string::npos, error.find(c.error)) << c.what << ": " << error;
  }
}

}  // namespace
