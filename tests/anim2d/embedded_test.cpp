// Embedded commands: sprites named "video(", "scene(" or "effect(" put a
// clip, a 3D scene or a plug-in effect on the surface their first placement
// shows, through stand-ins for the clip service, the scene loader and the
// effects manager that record what they are asked.
#include "anim2d_support.h"

using namespace at;

namespace {

class Embedded : public Anim2d {
 protected:
  // Sprite `sprite` shows surface shape `shape`, a 100 x 50 rectangle at
  // (10, 20) for a 256 x 128 picture; the main timeline places the sprite on
  // `layer` at (x, 0) with the command as its name.
  static void addMedia(dzn::Design& d, int sprite, int shape, int layer, float x, const std::string& command) {
    d.shapes.push_back(dzn::Shape::rect(shape, 10, 20, 100, 50, 0, 256, 128));
    d.surface(sprite, shape);
    d.main().add(0, dzn::Command::placeSprite(layer, sprite, move(x, 0), {}, command));
  }
  static bool logged(const std::vector<std::string>& pieces) {
    return std::search(logLines().begin(), logLines().end(), pieces.begin(), pieces.end()) != logLines().end();
  }
};

TEST_F(Embedded, VideoSurfacesPlayTheirClipAtTheCommandsRate) {
  dzn::Design d;
  d.main().frame(0);
  addMedia(d, 30, 40, 1, 0, "video(a.dv,64)");
  addMedia(d, 31, 41, 2, 200, "video(b.dv,256)");
  designt* design = loadAndPrepare(d);
  ASSERT_EQ((std::vector<std::string>{"a.dv", "b.dv"}), clips().loaded);
  ASSERT_EQ(2u, clips().opened.size());
  clipt* a = clips().opened[0];
  clipt* b = clips().opened[1];
  EXPECT_EQ(0.5f, a->speed);
  EXPECT_EQ(2.0f, b->speed);
  EXPECT_TRUE(logged({"vantle loading video: ", "a.dv", "\n"}));
  EXPECT_EQ(SHAPE_VIDEO, design->shapes[0]->kind);
  EXPECT_EQ(platToSys(a), design->shapes[0]->bitmap);

  // The clocks start at the first draw; one second later clip a (half rate)
  // has reached frame 15 mod 10 and decoded 0 to 4; clip b (double rate)
  // reached 60 mod 10 = 0 and decoded nothing.
  interfaces.time = 10;
  std::vector<quadt> q = drawAt(design, 0);
  EXPECT_EQ(10.0f, a->startTime);
  interfaces.time = 11;
  rec().created.clear();
  rec().deleted.clear();
  q = drawAt(design, 1);
  EXPECT_EQ(5, a->current);
  EXPECT_EQ(0, b->current);
  std::vector<std::pair<clipt*, int>> wanted;
  for (int i = 0; i < 5; i++) wanted.push_back({a, i});
  EXPECT_EQ(wanted, clips().decoded);
  // Each surface uploads its frame, draws it opaque, and deletes it again.
  ASSERT_EQ(2u, q.size());
  EXPECT_EQ(-1.0f, q[0].colour[3]);
  ASSERT_EQ(2u, rec().created.size());
  EXPECT_EQ(&a->frameImage, rec().created[0]);
  EXPECT_EQ((std::vector<uint32_t>{rec().created[0]->texture, rec().created[1]->texture}), rec().deleted);
  EXPECT_EQ(rec().created[0]->texture, q[0].texture);
}

TEST_F(Embedded, OneSceneFileServesEveryInsertThroughItsOwnRecord) {
  dzn::Design d;
  d.main().frame(0);
  addMedia(d, 30, 40, 1, 0, "scene(s.q9x,Camera01,10,128)");
  addMedia(d, 31, 41, 2, 100, "scene(s.q9x,Camera01,10,128)");
  designt* design = loadAndPrepare(d);
  EXPECT_EQ(std::vector<std::string>{"s.q9x"}, scenes().loaded);
  ASSERT_EQ(1u, scenes().prepared.size());
  EXPECT_TRUE(logged({"vantle loading scene: ", "s.q9x", "\n"}));
  EXPECT_TRUE(logged({"vantle scene: ", "s.q9x", "\n"}));

  drawAt(design, 0);
  ASSERT_EQ(2u, scenes().drawn.size());
  EXPECT_NE(scenes().drawnAt[0], scenes().drawnAt[1]);
  EXPECT_EQ(scenes().prepared[0], scenes().drawnAt[0]);
  for (int i = 0; i < 2; i++) {
    EXPECT_EQ("Camera01", scenes().drawnCameras[i]);
    EXPECT_EQ(10.0f, scenes().drawn[i].frameOffset);
    EXPECT_EQ(1.0f, scenes().drawn[i].speed);
    EXPECT_EQ(-1.0f, scenes().drawn[i].startTime);
    EXPECT_EQ(4800, scenes().drawn[i].length);
  }
  // A viewport at the shape's corner, moved by the placement; a cleared
  // depth buffer before the scene and the full viewport after it.
  ASSERT_EQ(2u, rec().viewports.size());
  EXPECT_FLOAT_EQ(1.6f * 110, rec().viewports[1].x);
  EXPECT_FLOAT_EQ(1.6f * 20, rec().viewports[1].y);
  EXPECT_FLOAT_EQ(1.6f * 100, rec().viewports[1].w);
  EXPECT_FLOAT_EQ(1.6f * 50, rec().viewports[1].h);
  EXPECT_EQ(2, rec().depthClears);
  EXPECT_EQ(2, rec().viewportResets);

  // Another design naming the file uses the same loaded scene.
  loadAndPrepare(d);
  EXPECT_EQ(1u, scenes().loaded.size());
}

TEST_F(Embedded, AViewportFollowsOnlyTheCornerOfItsLayersTransform) {
  dzn::Design d;
  d.shapes.push_back(dzn::Shape::rect(40, 10, 20, 100, 50, 0, 256, 128));
  d.surface(30, 40);
  d.main().add(0, dzn::Command::placeSprite(1, 30, move(30, 40) * dzn::Matrix::scale(3, 3), {},
                                            dzn::sceneCommand("s.q9x", "Camera01")));
  drawAt(loadAndPrepare(d), 0);
  ASSERT_EQ(1u, rec().viewports.size());
  EXPECT_FLOAT_EQ(1.6f * 60, rec().viewports[0].x);
  EXPECT_FLOAT_EQ(1.6f * 100, rec().viewports[0].y);
  EXPECT_FLOAT_EQ(1.6f * 100, rec().viewports[0].w);  // not scaled
  EXPECT_FLOAT_EQ(1.6f * 50, rec().viewports[0].h);
}

TEST_F(Embedded, EffectSurfacesDrawTheEffectsTextureLikeABitmap) {
  dzn::Design d;
  d.main().frame(0);
  addMedia(d, 30, 40, 1, 0, "effect(plasma)");
  addMedia(d, 31, 41, 2, 0, "effect(nope)");
  designt* design = loadAndPrepare(d);
  EXPECT_EQ(1, setupCalls());
  ASSERT_EQ(1u, boxes().size());
  EXPECT_EQ("effect \"nope\" not found!", boxes()[0].text);
  EXPECT_EQ(SHAPE_EFFECT, design->shapes[1]->kind);
  EXPECT_EQ(0u, design->shapes[1]->bitmap);

  plasma()->texture = 91;  // the plug-in may change its texture at any time
  std::vector<quadt> q = drawAt(design, 0);
  ASSERT_EQ(1u, q.size());
  EXPECT_EQ(91u, q[0].texture);
  const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  for (int j = 0; j < 4; j++) {
    EXPECT_NEAR(uv[j][0], q[0].uv[j][0], 1e-6);
    EXPECT_NEAR(uv[j][1], q[0].uv[j][1], 1e-6);
  }
  plasma()->texture = 77;
}

TEST_F(Embedded, CommandsThatCannotBeCarriedOutLeaveTheSurfaceWithoutMedia) {
  dzn::Design d;
  d.bitmaps.push_back(dzn::losslessBitmap(1, dzn::Pixels(4, 4, 0xFFFFFFFF)));
  d.main().frame(0);
  const char* names[] = {"video(a.dv",          "video(a.dv,6x)",  "video(,64)",        "scene(s.q9x,Camera01,10)",
                         "scene(s.q9x,,0,128)", "effect(plasma",   "video(missing.dv,128)"};
  int n = 0;
  for (const char* name : names) addMedia(d, 30 + n, 40 + n, n, 0, name), n++;
  // A plain name is no command: its sprite draws its shape as it is.
  d.shapes.push_back(dzn::Shape::rect(60, 0, 0, 10, 10, 1, 4, 4));
  d.surface(70, 60);
  d.main().add(0, dzn::Command::placeSprite(50, 70, move(0, 0), {}, std::string("videoclip")));
  // Commands on a sprite that does not exist, or whose first frame is empty.
  d.main().add(0, dzn::Command::placeSprite(51, 999, move(0, 0), {}, std::string("video(a.dv,128)")));
  d.sprite(71).frame(1);
  d.main().add(0, dzn::Command::placeSprite(52, 71, move(0, 0), {}, std::string("scene(s.q9x,Camera01,0,128)")));

  designt* design = loadAndPrepare(d);
  EXPECT_EQ(std::vector<std::string>{"missing.dv"}, clips().loaded);
  EXPECT_TRUE(scenes().loaded.empty());
  EXPECT_EQ(0, setupCalls());
  for (int i = 0; i < n; i++) {
    EXPECT_NE(SHAPE_BITMAP, design->shapes[i]->kind) << names[i];
    EXPECT_EQ(0u, design->shapes[i]->bitmap) << names[i];
  }
  EXPECT_TRUE(logged({"vantle: malformed command: ", "video(a.dv", "\n"}));
  std::vector<quadt> q = drawAt(design, 0);
  ASSERT_EQ(1u, q.size()) << "only the plain sprite";
  EXPECT_TRUE(rec().viewports.empty());
}

TEST_F(Embedded, CommandTextsAreTakenApartCharacterByCharacter) {
  struct {
    const char* text;
    int kind;
    bool wellFormed;
    const char* file;
    const char* camera;
    int32_t offset;
    float speed;
  } cases[] = {
      {"video(a.dv,64)", EMBEDDED_VIDEO, true, "a.dv", "", 0, 0.5f},
      {"video(clips\\b.dv,0128)", EMBEDDED_VIDEO, true, "clips\\b.dv", "", 0, 1},
      {"video(a.dv,)", EMBEDDED_VIDEO, true, "a.dv", "", 0, 0},
      {"video(a.dv,64)trailing", EMBEDDED_VIDEO, true, "a.dv", "", 0, 0.5f},
      {"scene(s.q9x,Camera01,-25,192)", EMBEDDED_SCENE, true, "s.q9x", "Camera01", -25, 1.5f},
      {"effect(tunnel)", EMBEDDED_EFFECT, true, "tunnel", "", 0, 0},
      {"effect()", EMBEDDED_EFFECT, false, "", "", 0, 0},
      {"scene(s.q9x,Camera01,1O,128)", EMBEDDED_SCENE, false, "s.q9x", "Camera01", 0, 0},
      {"video(a.dv,1.5)", EMBEDDED_VIDEO, false, "a.dv", "", 0, 0},
      {"Video(a.dv,64)", EMBEDDED_NONE, false, "", "", 0, 0},
      {"video", EMBEDDED_NONE, false, "", "", 0, 0},
  };
  for (auto& c : cases) {
    embeddedt e;
    anim2dParseEmbedded(c.text, &e);
    EXPECT_EQ(c.kind, e.kind) << c.text;
    EXPECT_EQ(c.wellFormed, e.wellFormed) << c.text;
    if (!c.wellFormed) continue;
    EXPECT_STREQ(c.file, e.file) << c.text;
    EXPECT_STREQ(c.camera, e.camera) << c.text;
    EXPECT_EQ(c.offset, e.offset) << c.text;
    EXPECT_EQ(c.speed, e.speed) << c.text;
  }
  std::string longName = "video(" + std::string(300, 'x') + ",128)";
  embeddedt e;
  anim2dParseEmbedded(longName.c_str(), &e);
  EXPECT_FALSE(e.wellFormed);
}

using EmbeddedDeathTest = Embedded;

TEST_F(EmbeddedDeathTest, ACommandOnASpriteThatDoesNotStartWithAShapeEndsTheProgram) {
  dzn::Design d;
  d.shapes.push_back(dzn::Shape::rect(40, 0, 0, 10, 10, 0, 4, 4));
  d.sprite(30).add(0, dzn::Command::remove(3));
  d.main().add(0, dzn::Command::placeSprite(1, 30, move(0, 0), {}, std::string("video(a.dv,128)")));
  std::string error;
  EXPECT_FALSE(dzn::check(d, &error));  // the writer refuses it ...
  EXPECT_NE(std::string::npos, error.find("does not place a shape")) << error;
  // ... so it is written past the check, as a damaged file would be.
  d.movies[1].frames[0].commands[0] = dzn::Command::placeShape(0, 40);
  std::vector<uint8_t> bytes = dzn::write(d, &error);
  ASSERT_FALSE(bytes.empty());
  // The sprite's first command becomes a remove: type 0, layer 3, no data.
  designt* loaded = load(d, "probe.dzn");
  const commandt* first = loaded->movies[1]->frames[0].first;
  size_t at = size_t(reinterpret_cast<const uint8_t*>(first) - reinterpret_cast<const uint8_t*>(loaded)) + 8;
  const uint8_t remove[8] = {0, 0, 0, 0, 3, 0, 0, 0};
  memcpy(&bytes[at], remove, sizeof remove);
  for (uint32_t k = 0;; k++) {  // the data field is no pointer now: take it off the relocation table
    uint32_t table, n, entry;
    memcpy(&table, &bytes[4], 4);
    memcpy(&n, &bytes[8 + table], 4);
    ASSERT_LT(k, n);
    memcpy(&entry, &bytes[12 + table + 4 * k], 4);
    if (entry == at - 8 + 4) {
      memset(&bytes[12 + table + 4 * k], 0, 4);
      memcpy(&bytes[12 + table + 4 * k], &bytes[12 + table + 4 * (n - 1)], 4);
      n--;
      memcpy(&bytes[8 + table], &n, 4);
      break;
    }
  }
  serveMember("fuck.dzn", bytes);
  EXPECT_EXIT(
      {
        captureBoxesToStderr();
        interfaces.anim2d->prepare(interfaces.anim2d->load("fuck.dzn"));
      },
      ::testing::ExitedWithCode(255), "fatal error!\nfuck up!");
}

TEST_F(EmbeddedDeathTest, TheTwentiethSceneFileEndsTheProgram) {
  dzn::Design d;
  d.main().frame(0);
  for (int i = 0; i < 19; i++) addMedia(d, 30 + i, 40 + i, i, 0, dzn::sceneCommand("s" + std::to_string(i) + ".q9x", "C"));
  loadAndPrepare(d);
  EXPECT_EQ(19u, scenes().loaded.size());
  dzn::Design more;
  more.main().frame(0);
  addMedia(more, 30, 40, 0, 0, dzn::sceneCommand("s0.q9x", "C"));
  addMedia(more, 31, 41, 1, 0, dzn::sceneCommand("another.q9x", "C"));
  designt* design = load(more, "more.dzn");
  EXPECT_EXIT(
      {
        captureBoxesToStderr();
        interfaces.anim2d->prepare(design);
      },
      ::testing::ExitedWithCode(255), "fatal error!\nmax scenes number reached!!");
}

}  // namespace
