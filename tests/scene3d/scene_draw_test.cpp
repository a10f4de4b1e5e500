// Scenes drawn for real through the OpenGL renderer on an 800 x 600 display
// (under Xvfb) and read back: what the camera looks at, lit and textured;
// blended nodes composited far to near; a video texture of a clip whose
// frames are not power-of-two sized.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dv_support.h"
#include "dvwrite.h"
#include "media/dv.h"
#include "q9xwrite.h"
#include "render/render_fixture.h"
#include "served_members.h"

namespace {

using namespace rt;

class SceneDrawing : public ::testing::Test {
 protected:
  void SetUp() override {
    r = openDisplay();
    ASSERT_NE(nullptr, r) << "no display (run under xvfb-run)";
    static bool once;
    if (!once) {
      interfaces.tmem = getTmemInterface();
      interfaces.tmem->init(16 << 20);
      interfaces.loader = getLoaderInterface();
      interfaces.dv = getDvInterface();
      once = true;
    }
    serveMembers({});
    r->clearColorBuffer();
    r->clearDepthBuffer();
  }

  scenet* load(const q9x::Scene& s, const std::string& member) {
    std::string error;
    std::vector<uint8_t> bytes = q9x::write(s, &error);
    EXPECT_FALSE(bytes.empty()) << error;
    serveMember(member, bytes);
    scenet* scene = interfaces.loader->loadScene(member.c_str());
    interfaces.loader->prepareScene(scene);
    static const char name[] = "Camera01";
    char* text = static_cast<char*>(interfaces.mem->malloc(sizeof name));
    memcpy(text, name, sizeof name);
    scene->camera = text;
    return scene;
  }
  void draw(scenet* scene, float time) {
    interfaces.time = time;
    r->clearColorBuffer();
    r->clearDepthBuffer();
    interfaces.loader->drawScene(scene);
  }

  const renderer_Interface* r = nullptr;
};

// A square of side `side` facing the camera on -y, at depth y, with material m.
q9x::Node square(q9x::Scene& s, const std::string& name, float side, float y, int material, uint32_t flags = 0) {
  q9x::Mesh m;
  float h = side / 2;
  m.verts = {-h, 0, -h, h, 0, -h, h, 0, h, -h, 0, h};
  m.faces = {0, 1, 2, 0, 2, 3};
  m.fnormals = {0, -1, 0, 0, -1, 0};
  m.vnormals = {0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0};
  m.uvs = {0, 0, 1, 0, 1, 1, 0, 1};
  m.material = material;
  s.meshes.push_back(m);
  q9x::Node n = q9x::Node::meshNode(name, int32_t(s.meshes.size() - 1));
  n.position[1] = y;
  n.flags = flags;
  return n;
}

q9x::Material material(float r, float g, float b, std::vector<std::string> layers = {}) {
  q9x::Material m;
  m.ambient[0] = m.diffuse[0] = r;
  m.ambient[1] = m.diffuse[1] = g;
  m.ambient[2] = m.diffuse[2] = b;
  m.layers = std::move(layers);
  return m;
}

std::vector<uint8_t> tga(int w, int h, const std::vector<uint32_t>& rgba) {
  std::vector<uint8_t> f(18, 0);
  f[2] = 2;
  f[12] = uint8_t(w);
  f[14] = uint8_t(h);
  f[16] = 32;
  for (uint32_t p : rgba) f.insert(f.end(), {uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p), uint8_t(p >> 24)});
  return f;
}

// The camera of the fixture's scenes: on -y at distance 10, 90 degrees
// vertically, so a side of 1 at the origin is 30 pixels.
q9x::Node viewer() {
  const float eye[3] = {0, -10, 0}, target[3] = {0, 0, 0};
  return q9x::Node::camera("Camera01", eye, target, float(90.0 / 43.60936687437331));
}

TEST_F(SceneDrawing, ALitTexturedMeshWhereTheCameraLooks) {
  serveMember("duo.tga", tga(2, 1, {rgba(255, 0, 0), rgba(0, 255, 0)}));
  q9x::Scene s;
  s.add(q9x::Node::group("root"), -1);
  s.materials = {material(1, 1, 1, {"maps\\duo.tga"})};
  s.add(square(s, "panel", 4, 0, 0), 0);
  s.add(viewer(), 0);
  const float lamp[3] = {0, -10, 0};
  s.add(q9x::Node::light("lamp", lamp), 0);
  scenet* scene = load(s, "lit.q9x");
  draw(scene, 0.5f);
  // Lit by the 0.2 global ambient and the lamp's 0.2 diffuse, head on:
  // 0.4 of the texture's colour, red on the left half, green on the right.
  // The panel is 120 pixels wide; its texels' centres are 30 pixels either
  // side of the middle.
  EXPECT_TRUE(near(pixel(400 - 30, 300), 102, 0, 0, 4)) << pixel(370, 300).r;
  EXPECT_TRUE(near(pixel(400 + 30, 300), 0, 102, 0, 4)) << pixel(430, 300).g;
  EXPECT_TRUE(near(pixel(400, 300 - 100), 0, 0, 0)) << "outside the panel";
  EXPECT_FALSE(glIsEnabled(GL_LIGHTING)) << "lights are off after the scene";
  // A scene without lights leaves lighting off: the texture's own colour.
  scene->contents->numLights = 0;
  draw(scene, 0.5f);
  EXPECT_TRUE(near(pixel(400 - 30, 300), 255, 0, 0, 4));
}

TEST_F(SceneDrawing, BlendedNodesAreCompositedFarToNear) {
  serveMember("red.tga", tga(1, 1, {rgba(255, 0, 0, 128)}));
  serveMember("blue.tga", tga(1, 1, {rgba(0, 0, 255, 128)}));
  q9x::Scene s;
  s.add(q9x::Node::group("root"), -1);
  s.materials = {material(1, 1, 1), material(1, 1, 1, {"red.tga"}), material(1, 1, 1, {"blue.tga"})};
  // In the file the nearest comes first; drawing sorts them.
  s.add(square(s, "near", 3, -3, 2, BLEND_ALPHA), 0);
  s.add(square(s, "middle", 3, 0, 1, BLEND_ALPHA), 0);
  s.add(square(s, "wall", 30, 5, 0), 0);
  s.add(viewer(), 0);
  scenet* scene = load(s, "glass.q9x");
  draw(scene, 0.5f);
  // White, then half red over it, then half blue over that.
  colour c = pixel(400, 300);
  EXPECT_TRUE(near(c, 128, 64, 191, 4)) << c.r << "," << c.g << "," << c.b;
  // The near square is larger on screen (64 pixels to its edge against 45):
  // between the two edges, half blue over the wall; beyond both, the wall.
  EXPECT_TRUE(near(pixel(400 + 55, 300), 128, 128, 255, 4));
  EXPECT_TRUE(near(pixel(400 + 200, 300), 255, 255, 255));
}

// A clip of 48 x 32 frames becomes a 64 x 32 texture at every draw; drawing
// the same clip frame again gives the same picture, and the clip keeps
// decoding into its own frame image.
TEST_F(SceneDrawing, AVideoTextureOfAnyFrameSizePlays) {
  scratchFolder dir("scenedraw");
  std::string source = dir / "src.mp4";
  ASSERT_TRUE(
      run("ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc2=size=48x32:rate=30 -frames:v 20 "
          "-c:v mpeg4 -q:v 2 '" +
          source + "'"));
  dvMakeResult made;
  std::string error;
  ASSERT_TRUE(dvMake(source.c_str(), (dir / "tv.dv").c_str(), dvMakeOptions{}, &made, &error)) << error;
  serveMember("tv.dv", readFileBytes(dir / "tv.dv"));
  q9x::Scene s;
  s.add(q9x::Node::group("root"), -1);
  s.materials = {material(1, 1, 1, {"tv.avi"})};
  s.add(square(s, "screen", 6, 0, 0), 0);
  s.add(viewer(), 0);
  scenet* scene = load(s, "tv.q9x");
  clipt* clip = scene->materials[0]->layers[0]->clip.get();
  ASSERT_NE(nullptr, clip);

  auto shot = [] {
    std::vector<uint8_t> px(360 * 360 * 4);
    glReadPixels(220, 120, 360, 360, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    return px;
  };
  draw(scene, 1.0f);   // the clip's clock starts
  draw(scene, 1.25f);  // frames 0 to 6 decoded
  EXPECT_EQ(7, clip->current);
  std::vector<uint8_t> first = shot();
  draw(scene, 1.25f);  // nothing new to decode: the same frame again
  EXPECT_EQ(first, shot()) << "the same frame draws the same picture";
  draw(scene, 1.5f);
  EXPECT_EQ(15, clip->current) << "the clip went on decoding into its frame image";
  EXPECT_NE(first, shot());
  EXPECT_EQ(48, clip->frameImage.width);
  EXPECT_EQ(0, interfaces.dv->decodeFrame(clip, 15, &clip->frameImage));
}

}  // namespace
