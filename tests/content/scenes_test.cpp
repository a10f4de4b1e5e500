// The generated 3D members as the demo meets them: every scene loads,
// prepares and draws through the engine on an 800 x 600 OpenGL display
// without an error box and shows something; every picture reads the same in
// the engine as in independent decoders (djpeg, ffmpeg), the right way
// up; the glyph rain clip loops without a seam.
#include <GL/gl.h>
#include <gtest/gtest.h>
#include <math.h>

#include <string>
#include <vector>

#include "media/dv.h"
#include "render/render_fixture.h"
#include "scenes_support.h"

namespace {

using content3d::contentDir;

class ContentScenes : public ::testing::Test {
 protected:
  void SetUp() override {
    r = rt::openDisplay();
    ASSERT_NE(nullptr, r) << "no display (run under xvfb-run)";
    static bool once;
    if (!once) {
      interfaces.tmem = getTmemInterface();
      interfaces.tmem->init(32 << 20);
      interfaces.loader = getLoaderInterface();
      interfaces.dv = getDvInterface();
      once = true;
    }
    content3d::serveContent();
    boxes().clear();
    platSetMessageHook(captureBox);
  }
  void TearDown() override { platSetMessageHook(nullptr); }

  scenet* open(const char* member) {
    scenet* scene = interfaces.loader->loadScene(member);
    interfaces.loader->prepareScene(scene);
    static const char name[] = "Camera01";
    char* text = static_cast<char*>(interfaces.mem->malloc(sizeof name));
    memcpy(text, name, sizeof name);
    scene->camera = text;
    return scene;
  }

  // The share of the frame's pixels that are not black.
  double litShare() {
    std::vector<uint8_t> px(800 * 600 * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, 800, 600, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    size_t lit = 0;
    for (size_t i = 0; i < px.size(); i += 4) lit += px[i] + px[i + 1] + px[i + 2] > 24;
    return double(lit) / (800.0 * 600.0);
  }

  const renderer_Interface* r = nullptr;
};

std::string boxTexts() {
  std::string all;
  for (const boxt& b : boxes()) all += b.caption + ": " + b.text + "\n";
  return all;
}

TEST_F(ContentScenes, EverySceneLoadsPreparesAndDrawsWithoutAnErrorBox) {
  for (const content3d::sceneUse& use : content3d::scenes()) {
    if (use.shownSeconds == 0) continue;  // the star is drawn by the program, below
    SCOPED_TRACE(use.member);
    scenet* scene = open(use.member);
    scene->speed = use.speed;
    // Drawn as its part draws it, the clock starting at the first draw.
    for (float t : {0.01f, use.shownSeconds / 2, use.shownSeconds - 0.1f}) {
      interfaces.time = t;
      r->clearColorBuffer();
      r->clearDepthBuffer();
      interfaces.loader->drawScene(scene);
      if (strcmp(use.member, "s1_camera.q9x") != 0) {
        EXPECT_GT(litShare(), 0.04) << "at " << t << " s";
      }
    }
    EXPECT_EQ("", boxTexts());
  }
}

TEST_F(ContentScenes, TheStarIsTheFirstNodeAnAdditiveBillboardWithAGlow) {
  scenet* camera = open("s1_camera.q9x");
  scenet* star = open("s1_star.q9x");
  const contentst* lists = star->contents.get();
  ASSERT_GE(lists->numNodes, 1);
  nodet* node = lists->nodes.get()[0].get();
  ASSERT_EQ(NODE_MESH, node->type);
  EXPECT_EQ(uint32_t(BILLBOARD | BLEND_ADD | NO_DEPTH_WRITE), node->flags & (BILLBOARD | BLEND_ADD | NO_DEPTH_WRITE));
  const objt* mesh = static_cast<const objt*>(platFromSys(node->data));
  ASSERT_NE(nullptr, mesh);
  EXPECT_LE(mesh->numFaces, 2) << "a small quad";
  // Its picture is a TGA whose opacity falls from the middle to nothing.
  const materialt* m = star->materials.get()[mesh->material].get();
  ASSERT_GE(m->numLayers, 1);
  const texturet* layer = m->layers.get()[0].get();
  EXPECT_STREQ("star.tga", layer->fileName.get());
  const imaget* picture = layer->image.get();
  ASSERT_NE(nullptr, picture);
  const uint8_t* px = picture->raw.get();
  const int w = picture->width, h = picture->height;
  EXPECT_EQ(255, px[((h / 2) * w + w / 2) * 4 + 3]);
  EXPECT_EQ(0, px[3]);

  // Drawn as part 1 draws its stars: the camera scene, then the star node
  // at places down the stars' course.
  interfaces.time = 0.01f;
  r->clearColorBuffer();
  r->clearDepthBuffer();
  interfaces.loader->drawScene(camera);
  for (float y : {-100.0f, 200.0f, 600.0f, 900.0f}) {
    interfaces.engine->identityMatrix(node->matrix);
    node->matrix[13] = y;
    r->drawObject(node, star);
  }
  EXPECT_GT(litShare(), 0.0005);
  EXPECT_EQ("", boxTexts());
}

// The pixels as the engine loads a picture: R, G, B, A, rows bottom up.
std::vector<uint8_t> engineRgba(const std::string& member, int* w, int* h) {
  imaget image{};
  interfaces.image->loadImage(member.c_str(), &image);
  *w = image.width, *h = image.height;
  const uint8_t* raw = image.raw.get();
  if (!raw) return {};
  return std::vector<uint8_t>(raw, raw + size_t(*w) * size_t(*h) * 4);
}

TEST_F(ContentScenes, PicturesReadTheSameInTheEngineAsInOtherDecoders) {
  scratchFolder tmp("content3d-pictures");
  std::vector<std::string> pictures = content3d::membersEndingIn({".jpg", ".tga"});
  ASSERT_FALSE(pictures.empty());
  for (const std::string& name : pictures) {
    SCOPED_TRACE(name);
    int w = 0, h = 0;
    std::vector<uint8_t> ours = engineRgba(name, &w, &h);
    ASSERT_FALSE(ours.empty());
    EXPECT_EQ(0, w & (w - 1)) << "width " << w << " is a power of two";
    EXPECT_EQ(0, h & (h - 1)) << "height " << h << " is a power of two";
    const std::string path = contentDir() + "/" + name;
    const bool jpeg = name.compare(name.size() - 4, 4, ".jpg") == 0;
    // The other program's pixels, rows top down: R, G, B (and A for TGA).
    const std::string out = tmp / (name + ".raw");
    const std::string command = jpeg ? "djpeg -pnm '" + path + "' > '" + out + "'"
                                     : "ffmpeg -v error -i '" + path + "' -f rawvideo -pix_fmt rgba -y '" + out + "'";
    ASSERT_EQ(0, runStatus(command)) << command;
    std::vector<uint8_t> theirs = readFileBytes(out);
    int channels = 4;
    bool grey = false;
    if (jpeg) {
      // PNM: "P5" (grey) or "P6" (colour), width, height, 255, one blank.
      ASSERT_GT(theirs.size(), 2u);
      grey = theirs[1] == '5';
      channels = grey ? 1 : 3;
      int fields = 0;
      size_t at = 2;
      while (fields < 3 && at < theirs.size()) {
        while (at < theirs.size() && isspace(theirs[at])) at++;
        while (at < theirs.size() && isdigit(theirs[at])) at++;
        fields++;
      }
      theirs.erase(theirs.begin(), theirs.begin() + long(at + 1));
    }
    ASSERT_EQ(size_t(w) * size_t(h) * size_t(channels), theirs.size());
    size_t differing = 0;
    for (int y = 0; y < h; y++)
      for (int x = 0; x < w; x++) {
        const uint8_t* a = &ours[(size_t(h - 1 - y) * w + x) * 4];  // the engine's rows run bottom up
        const uint8_t* b = &theirs[(size_t(y) * w + x) * size_t(channels)];
        // A greyscale JPEG reaches the engine as Y, 255, 255, 255.
        bool same = a[0] == b[0] && (grey || (a[1] == b[1] && a[2] == b[2])) && (channels < 4 || a[3] == b[3]);
        differing += !same;
      }
    EXPECT_EQ(0u, differing) << "of " << w * h << " pixels";
  }
  EXPECT_EQ("", boxTexts());
}

TEST_F(ContentScenes, TheGlyphRainLoopsWithoutASeam) {
  clipt* clip = interfaces.dv->loadClip("rain.dv");
  ASSERT_NE(nullptr, clip);
  ASSERT_EQ(0, interfaces.dv->openClip(clip, &clip->frameImage));
  EXPECT_EQ(256, clip->width);
  EXPECT_EQ(256, clip->height);
  const int n = clip->numFrames;
  ASSERT_GE(n, 30) << "a second or more";
  const size_t bytes = size_t(clip->width) * size_t(clip->height) * 4;
  std::vector<std::vector<uint8_t>> frames;
  for (int i = 0; i < n; i++) {
    interfaces.dv->decodeFrame(clip, i, &clip->frameImage);
    const uint8_t* px = clip->frameImage.raw.get();
    frames.emplace_back(px, px + bytes);
  }
  // How much a frame differs from the next, as the mean difference of the
  // green channel, the rain's colour.
  auto change = [&](const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    double sum = 0;
    for (size_t i = 1; i < bytes; i += 4) sum += fabs(double(a[i]) - double(b[i]));
    return sum / double(bytes / 4);
  };
  double largest = 0, total = 0;
  for (int i = 0; i + 1 < n; i++) {
    double c = change(frames[size_t(i)], frames[size_t(i) + 1]);
    largest = std::max(largest, c);
    total += c;
  }
  const double seam = change(frames.back(), frames.front());
  EXPECT_GT(total / (n - 1), 0.5) << "the rain moves";
  EXPECT_LE(seam, largest * 1.2) << "the step from the last frame to the first is no larger than the others";
  EXPECT_EQ("", boxTexts());
}

}  // namespace
