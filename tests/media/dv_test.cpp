// The clip service and its decoder: loading and relocation, damaged files,
// decoding compared with ffmpeg, stepping, alternating clips, and the DV
// writer's copy and encode paths.
#include <gtest/gtest.h>
#include <string.h>

#include <random>
#include <regex>
#include <string>
#include <vector>

#include "core/core.h"
#include "dv_support.h"
#include "dvwrite.h"
#include "media/media.h"
#include "served_members.h"
#include "test_support.h"

namespace {

class Clips : public ::testing::Test {
 protected:
  void SetUp() override {
    logLines().clear();
    boxes().clear();
    logSetCapture(captureLogButLoads);
    platSetMessageHook(captureBox);
    interfaces.log = getLogInterface();
    interfaces.mem = getMemInterface();
    serveMembers({});
    interfaces.dv = getDvInterface();
    interfaces.mem->init(24 << 20);
    dv = interfaces.dv;
  }
  void TearDown() override {
    interfaces.mem->close();
    serveMembers({});
    platSetMessageHook(nullptr);
    logSetCapture(nullptr);
  }

  // An MPEG-4 clip made by ffmpeg from one of its test sources.
  std::string makeSource(const std::string& name, const std::string& source, int frames, const std::string& extra) {
    std::string path = dir / name;
    EXPECT_TRUE(run("ffmpeg -nostdin -loglevel error -y -f lavfi -i '" + source + "' -frames:v " +
                    std::to_string(frames) + " -c:v mpeg4 " + extra + " '" + path + "'"));
    return path;
  }
  // A DV clip made from a file with the writer, registered as a member.
  std::vector<uint8_t> makeClip(const std::string& member, const std::string& input, dvMakeOptions o = {},
                                dvMakeResult* result = nullptr) {
    dvMakeResult r;
    std::string error;
    EXPECT_TRUE(dvMake(input.c_str(), (dir / member).c_str(), o, &r, &error)) << error;
    if (result) *result = r;
    return readFileBytes(dir / member);
  }
  // Decodes frames 0 .. n - 1 in order and keeps each picture.
  std::vector<std::vector<uint8_t>> decodeAll(clipt* clip, int n) {
    std::vector<std::vector<uint8_t>> out;
    for (int i = 0; i < n; i++) {
      EXPECT_EQ(0, dv->decodeFrame(clip, i, &clip->frameImage));
      const uint8_t* px = clip->frameImage.raw.get();
      out.emplace_back(px, px + size_t(clip->width) * clip->height * 4);
    }
    return out;
  }
  static void expectSamePictures(const std::vector<std::vector<uint8_t>>& ours,
                                 const std::vector<std::vector<uint8_t>>& theirs, double minDb) {
    ASSERT_EQ(theirs.size(), ours.size());
    for (size_t i = 0; i < ours.size(); i++) {
      ASSERT_EQ(theirs[i].size(), ours[i].size());
      double db = psnr(ours[i].data(), theirs[i].data(), ours[i].size() / 4);
      EXPECT_GE(db, minDb) << "frame " << i;
    }
  }

  scratchFolder dir{"dv"};
  const dv_Interface* dv = nullptr;
};

// A DV file with the given frame sizes; frame bytes are filler.
std::vector<uint8_t> dvWithSizes(const std::vector<int>& sizes, int width = 16, int height = 16) {
  std::vector<std::vector<uint8_t>> frames;
  for (int s : sizes) frames.emplace_back(size_t(s), uint8_t(0x5A));
  return dvBuild(width, height, frames);
}

void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; i++) b[at + i] = uint8_t(v >> (8 * i));
}

TEST_F(Clips, TableWalkPlacesFrameDataBehindTheTable) {
  std::vector<uint8_t> plain = dvWithSizes({100, 50, 75});
  // The same clip with its stored table moved behind the frame data: the
  // data still begins behind the 24 bytes at offset 64.
  std::vector<uint8_t> moved = plain;
  moved.resize((plain.size() + 3) / 4 * 4);
  moved.insert(moved.end(), plain.begin() + 64, plain.begin() + 88);
  memset(&moved[64], 0xEE, 24);
  size_t movedAt = moved.size() - 24;
  put32(moved, 32, uint32_t(movedAt - 64));
  serveMembers({{"walk.dv", plain}, {"moved.dv", moved}});

  struct caset {
    const char* name;
    size_t tableAt;
  } cases[] = {{"walk.dv", 64}, {"moved.dv", movedAt}};
  for (const caset& c : cases) {
    SCOPED_TRACE(c.name);
    clipt* clip = dv->loadClip(c.name);
    ASSERT_NE(nullptr, clip);
    const uint8_t* raw = reinterpret_cast<const uint8_t*>(clip) - 4;
    EXPECT_EQ(0, memcmp(raw, "DV!!", 4));
    EXPECT_EQ(16, clip->width);
    EXPECT_EQ(3, clip->numFrames);
    ASSERT_EQ(raw + c.tableAt, reinterpret_cast<const uint8_t*>(clip->frames.get()));
    const size_t expected[] = {88, 188, 238};
    const int sizes[] = {100, 50, 75};
    for (int i = 0; i < 3; i++) {
      EXPECT_EQ(sizes[i], clip->frames.get()[i].size);
      EXPECT_EQ(raw + expected[i], clip->frames.get()[i].data.get()) << "frame " << i;
    }
  }
  EXPECT_TRUE(boxes().empty());
  ASSERT_EQ(2u, logLines().size());
  EXPECT_EQ("video: walk.dv\n", logLines()[0]);
}

TEST_F(Clips, DamagedFilesAreRefusedWithABox) {
  std::vector<uint8_t> good = dvWithSizes({100, 50, 75});
  struct caset {
    const char* what;
    std::vector<uint8_t> bytes;
    const char* text;  // expected box text
  };
  auto with = [&](size_t at, uint32_t v) {
    std::vector<uint8_t> b = good;
    put32(b, at, v);
    return b;
  };
  std::vector<uint8_t> wrongMagic = good;
  wrongMagic[3] = '?';
  std::vector<uint8_t> cut = good;
  cut.resize(200);
  std::vector<caset> cases = {
      {"fourth magic byte", wrongMagic, "DV error: bad.dv not a DV file!"},
      {"three bytes", {'D', 'V', '!'}, "DV error: bad.dv not a DV file!"},
      {"header cut short", std::vector<uint8_t>(good.begin(), good.begin() + 40), "DV error: bad.dv has a bad header!"},
      {"width 0", with(8, 0), "DV error: bad.dv has a bad header!"},
      {"height 5000", with(12, 5000), "DV error: bad.dv has a bad header!"},
      {"no frames", with(20, 0), "DV error: bad.dv has a bad header!"},
      {"negative frame count", with(20, 0xFFFFFFFF), "DV error: bad.dv has a bad header!"},
      {"frame count beyond the file", with(20, 0x7FFFFFFF), "DV error: bad.dv has a bad header!"},
      {"table offset negative", with(32, 0xFFFFFFF0), "DV error: bad.dv frame table out of bounds!"},
      {"table offset past the end", with(32, 1000), "DV error: bad.dv frame table out of bounds!"},
      {"table offset not a multiple of 4", with(32, 2), "DV error: bad.dv frame table misaligned!"},
      {"frame size negative", with(72, 0xFFFFFFFF), "DV error: bad.dv frame table out of bounds!"},
      {"frame size past the end", with(80, 0x7FFFFFFF), "DV error: bad.dv frame table out of bounds!"},
      {"frame data cut", cut, "DV error: bad.dv frame table out of bounds!"},
  };
  for (const caset& c : cases) {
    SCOPED_TRACE(c.what);
    boxes().clear();
    serveMembers({{"bad.dv", c.bytes}});
    EXPECT_EQ(nullptr, dv->loadClip("bad.dv"));
    ASSERT_EQ(1u, boxes().size());
    EXPECT_EQ("unexpected error!", boxes()[0].caption);
    EXPECT_EQ(c.text, boxes()[0].text);
  }

  // A member the pack does not hold: the file service's size 0 is reported
  // and no clip comes back.
  boxes().clear();
  EXPECT_EQ(nullptr, dv->loadClip("missing.dv"));
  ASSERT_EQ(1u, boxes().size());
  EXPECT_EQ("unexpected error!", boxes()[0].caption);
  EXPECT_TRUE(std::regex_match(
      boxes()[0].text,
      std::regex("size = interfaces\\.file->loadFileToTemp\\(dvfile\\) \\(file dv\\([0-9]+\\)\\) returned 0x0\n")))
      << boxes()[0].text;
}

TEST_F(Clips, OpenClipPreparesFrameImageAndDecoderBlock) {
  serveMembers({{"a.dv", makeClip("a.dv", makeSource("a.m4v", "testsrc=s=64x48:r=30", 4, "-q:v 3"))}});
  clipt* clip = dv->loadClip("a.dv");
  ASSERT_NE(nullptr, clip);
  EXPECT_EQ(0, dv->openClip(clip, &clip->frameImage));

  const imaget& img = clip->frameImage;
  EXPECT_EQ(64, img.width);
  EXPECT_EQ(48, img.height);
  EXPECT_EQ(uint32_t(IMAGE_BGRA), img.flags);
  EXPECT_TRUE(platInRegion(img.raw.get(), 64 * 48 * 4));

  const decoderParamt* block = reinterpret_cast<const decoderParamt*>(clip->decoder.get());
  ASSERT_NE(nullptr, block);
  EXPECT_EQ(64, block->width);
  EXPECT_EQ(48, block->height);
  EXPECT_EQ(8, block->outputFormat);
  // The six buffers were taken from the static heap in order (the last
  // four are empty); the bitstream buffer holds the largest frame plus its
  // zero padding.
  uint32_t last = platToSys(block);
  for (int i = 0; i < DEC_BUFFERS; i++) {
    if (i < 2) {
      EXPECT_GT(block->state.buffers[i].addr, last) << "buffer " << i;
    }
    EXPECT_GE(block->state.buffers[i].addr, last) << "buffer " << i;
    last = block->state.buffers[i].addr;
  }
  EXPECT_TRUE(platInRegion(block->state.buffers[0].get(), size_t(dvMaxFrameBytes(64, 48)) + DEC_PADDING));
  EXPECT_EQ(dvMaxFrameBytes(64, 48), block->state.bitstreamBytes);

  EXPECT_EQ(0, dv->decodeFrame(clip, 0, &clip->frameImage));
  EXPECT_EQ(1, block->state.framesDecoded);
  EXPECT_EQ(DEC_OK, block->state.lastResult);

  // A null clip: -1 everywhere, but openClip has taken its 100 bytes.
  uint8_t* top = static_cast<uint8_t*>(interfaces.mem->malloc(0));
  EXPECT_EQ(-1, dv->openClip(nullptr, &clip->frameImage));
  EXPECT_EQ(top + 112, interfaces.mem->malloc(0));
  EXPECT_EQ(-1, dv->decodeFrame(nullptr, 0, &clip->frameImage));
  EXPECT_EQ(-1, dv->nextFrame(nullptr, &clip->frameImage));
  EXPECT_EQ(0, dv->closeClip(clip));
}

TEST_F(Clips, DecodesEveryFrameAsFfmpegDoes) {
  // Key frames every 5 frames; P-frames in between.
  std::string src = makeSource("a.m4v", "testsrc=s=64x48:r=30", 12, "-g 5 -q:v 3");
  dvMakeResult made;
  serveMembers({{"a.dv", makeClip("a.dv", src, {}, &made)}});
  EXPECT_TRUE(made.copied);
  EXPECT_EQ(3, made.keyFrames);
  clipt* clip = dv->loadClip("a.dv");
  ASSERT_NE(nullptr, clip);
  ASSERT_EQ(0, dv->openClip(clip, &clip->frameImage));
  expectSamePictures(decodeAll(clip, 12), ffmpegFrames(src, 64, 48), 45);
}

TEST_F(Clips, NextFrameStepsThroughAndWraps) {
  std::string src = makeSource("s.m4v", "testsrc=s=32x32:r=30", 3, "-q:v 3");
  serveMembers({{"s.dv", makeClip("s.dv", src)}});
  auto reference = ffmpegFrames(src, 32, 32);
  ASSERT_EQ(3u, reference.size());
  clipt* clip = dv->loadClip("s.dv");
  ASSERT_NE(nullptr, clip);
  dv->openClip(clip, &clip->frameImage);
  const int results[] = {0, 0, 1, 0, 0};
  const int shown[] = {0, 1, 2, 0, 1};
  for (int step = 0; step < 5; step++) {
    SCOPED_TRACE(step);
    EXPECT_EQ(results[step], dv->nextFrame(clip, &clip->frameImage));
    EXPECT_EQ((step + 1) % 3, clip->current);
    EXPECT_GE(psnr(clip->frameImage.raw.get(), reference[shown[step]].data(), 32 * 32), 45);
  }
}

TEST_F(Clips, AlternatingClipsEachContinueFromTheirOwnFrame) {
  std::string a = makeSource("a.m4v", "testsrc=s=64x48:r=30", 10, "-g 4 -q:v 3");
  std::string b = makeSource("b.m4v", "mandelbrot=s=48x32:r=30", 10, "-g 100 -q:v 3");
  serveMembers({{"a.dv", makeClip("a.dv", a)}, {"b.dv", makeClip("b.dv", b)}});

  clipt* alone[2] = {dv->loadClip("a.dv"), dv->loadClip("b.dv")};
  ASSERT_TRUE(alone[0] && alone[1]);
  std::vector<std::vector<uint8_t>> solo[2];
  for (int c = 0; c < 2; c++) {
    dv->openClip(alone[c], &alone[c]->frameImage);
    solo[c] = decodeAll(alone[c], 10);
  }

  clipt* both[2] = {dv->loadClip("a.dv"), dv->loadClip("b.dv")};
  ASSERT_TRUE(both[0] && both[1]);
  for (clipt* c : both) dv->openClip(c, &c->frameImage);
  for (int i = 0; i < 10; i++)
    for (int c = 0; c < 2; c++) {
      SCOPED_TRACE(testing::Message() << "clip " << c << " frame " << i);
      dv->decodeFrame(both[c], i, &both[c]->frameImage);
      ASSERT_EQ(0, memcmp(both[c]->frameImage.raw.get(), solo[c][i].data(), solo[c][i].size()));
    }
  // And both agree with ffmpeg.
  expectSamePictures(solo[0], ffmpegFrames(a, 64, 48), 45);
  expectSamePictures(solo[1], ffmpegFrames(b, 48, 32), 45);
}

TEST_F(Clips, BadFramesAndRequestsStayInsideTheClip) {
  std::string src = makeSource("a.m4v", "testsrc=s=64x48:r=30", 6, "-q:v 3");
  std::vector<uint8_t> good = makeClip("a.dv", src);
  // Frames of noise, frames cut in half, and frames of another size than
  // the header's (a 32x32 bitstream in a 64x48 clip).
  std::mt19937 rng(7);
  std::vector<std::vector<uint8_t>> noise;
  for (int i = 0; i < 4; i++) {
    std::vector<uint8_t> f(1 + rng() % 3000);
    for (auto& x : f) x = uint8_t(rng());
    if (i == 1) memcpy(f.data(), good.data() + 64 + 6 * 8, std::min<size_t>(f.size(), 40));  // a real start
    noise.push_back(f);
  }
  std::vector<std::vector<uint8_t>> halves;
  {
    std::vector<uint8_t> stream = good;
    size_t at = 64 + 6 * 8;
    for (int i = 0; i < 6; i++) {
      uint32_t size =
          uint32_t(stream[64 + i * 8]) | uint32_t(stream[65 + i * 8]) << 8 | uint32_t(stream[66 + i * 8]) << 16;
      halves.emplace_back(stream.begin() + at, stream.begin() + at + size / 2 + 1);
      at += size;
    }
  }
  std::string other = makeSource("o.m4v", "testsrc=s=32x32:r=30", 3, "-q:v 3");
  std::vector<uint8_t> otherDv = makeClip("o.dv", other);
  put32(otherDv, 8, 64);
  put32(otherDv, 12, 48);
  serveMembers({{"noise.dv", dvBuild(64, 48, noise)},
              {"half.dv", dvBuild(64, 48, halves)},
              {"other.dv", otherDv},
              {"a.dv", good}});

  for (const char* name : {"noise.dv", "half.dv", "other.dv"}) {
    SCOPED_TRACE(name);
    clipt* clip = dv->loadClip(name);
    ASSERT_NE(nullptr, clip);
    dv->openClip(clip, &clip->frameImage);
    for (int i = 0; i < clip->numFrames; i++) EXPECT_EQ(0, dv->decodeFrame(clip, i, &clip->frameImage));
    for (int i = 0; i < 7; i++) dv->nextFrame(clip, &clip->frameImage);
  }

  // Requests the clip cannot honour leave the picture as it was.
  clipt* clip = dv->loadClip("a.dv");
  ASSERT_NE(nullptr, clip);
  EXPECT_EQ(-1, dv->decodeFrame(clip, 0, &clip->frameImage));  // not opened: no picture yet
  clipt* unopened = dv->loadClip("a.dv");
  ASSERT_NE(nullptr, unopened);
  dv->openClip(clip, &clip->frameImage);
  // An unopened clip handed a picture of its size decodes nothing into it.
  memset(clip->frameImage.raw.get(), 0xAB, 64 * 48 * 4);
  EXPECT_EQ(-1, dv->decodeFrame(unopened, 0, &clip->frameImage));
  for (int i = 0; i < 64 * 48 * 4; i++) ASSERT_EQ(0xAB, clip->frameImage.raw.get()[i]);
  uint8_t* px = clip->frameImage.raw.get();
  memset(px, 0xAB, 64 * 48 * 4);
  imaget small = clip->frameImage;
  small.width = 32;
  struct requestt {
    int index;
    imaget* image;
    int result;
  } requests[] = {
      {-1, &clip->frameImage, -1}, {6, &clip->frameImage, -1}, {1 << 30, &clip->frameImage, -1}, {0, &small, -1}};
  for (const requestt& r : requests) EXPECT_EQ(r.result, dv->decodeFrame(clip, r.index, r.image)) << r.index;
  for (int i = 0; i < 64 * 48 * 4; i++) ASSERT_EQ(0xAB, px[i]);
  // A closed clip decodes nothing any more, not even with the instance of
  // the clip decoded last.
  EXPECT_EQ(0, dv->closeClip(clip));
  clipt* peer = dv->loadClip("a.dv");
  ASSERT_NE(nullptr, peer);
  dv->openClip(peer, &peer->frameImage);
  dv->decodeFrame(peer, 0, &peer->frameImage);
  EXPECT_EQ(0, dv->decodeFrame(clip, 0, &clip->frameImage));
  for (int i = 0; i < 64 * 48 * 4; i++) ASSERT_EQ(0xAB, px[i]);
  // A current position the players left out of range is stepped back in.
  dv->openClip(clip, &clip->frameImage);
  clip->current = 0x7FFFFFFF;
  EXPECT_EQ(0, dv->nextFrame(clip, &clip->frameImage));
  EXPECT_GE(clip->current, 0);
  EXPECT_LT(clip->current, 6);
  EXPECT_TRUE(boxes().empty());
}

// The bitstream names its own picture size. A frame whose pictures are
// larger than the clip's header says (a damaged or hostile clip: 1024 x 1024
// behind a 64 x 48 header) is refused by the codec before it allocates
// pictures of that size; one smaller than the clip is decoded and scaled.
TEST_F(Clips, APictureLargerThanTheClipIsRefused) {
  std::string big = makeSource("big.m4v", "testsrc=s=1024x1024:r=30", 2, "-q:v 5");
  std::vector<uint8_t> bigDv = makeClip("big.dv", big);
  put32(bigDv, 8, 64);
  put32(bigDv, 12, 48);
  std::string small = makeSource("small.m4v", "testsrc=s=32x32:r=30", 2, "-q:v 3");
  std::vector<uint8_t> smallDv = makeClip("small.dv", small);
  put32(smallDv, 8, 64);
  put32(smallDv, 12, 48);
  serveMembers({{"big.dv", bigDv}, {"small.dv", smallDv}});
  const struct {
    const char* name;
    bool decoded;
  } cases[] = {{"big.dv", false}, {"small.dv", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    clipt* clip = dv->loadClip(c.name);
    ASSERT_NE(nullptr, clip);
    ASSERT_EQ(0, dv->openClip(clip, &clip->frameImage));
    uint8_t* px = clip->frameImage.raw.get();
    memset(px, 0xAB, 64 * 48 * 4);
    dv->decodeFrame(clip, 0, &clip->frameImage);
    const decoderParamt* block = reinterpret_cast<const decoderParamt*>(clip->decoder.get());
    EXPECT_EQ(c.decoded ? 1 : 0, block->state.framesDecoded);
    EXPECT_EQ(c.decoded, block->state.lastResult == DEC_OK) << block->state.lastResult;
    int untouched = 0;
    for (int i = 0; i < 64 * 48 * 4; i++) untouched += px[i] == 0xAB;
    if (c.decoded)
      EXPECT_LT(untouched, 64 * 48);
    else
      EXPECT_EQ(64 * 48 * 4, untouched);
  }
}

TEST_F(Clips, ReorderedInputIsEncodedInDisplayOrder) {
  // B-frames come out of a decoder one frame late; such input (separate
  // B-frames, or DivX-style packed ones) is encoded again instead of copied,
  // and the clip shows the source's pictures in order. The hue turns 30
  // degrees a frame, so each picture is most like its own source picture.
  struct caset {
    const char* file;
    const char* codec;
  } cases[] = {{"b.m4v", "-bf 2 -q:v 2"}, {"p.avi", "-c:v libxvid -bf 2 -q:v 2"}};
  for (const caset& c : cases) {
    SCOPED_TRACE(c.file);
    std::string src = makeSource(c.file, "testsrc=s=64x48:r=30,hue=h=t*900", 9, c.codec);
    auto reference = ffmpegFrames(src, 64, 48);
    ASSERT_GE(reference.size(), 6u);
    dvMakeResult made;
    serveMembers({{"b.dv", makeClip("b.dv", src, {}, &made)}});
    EXPECT_FALSE(made.copied);
    ASSERT_EQ(int(reference.size()), made.frames);
    clipt* clip = dv->loadClip("b.dv");
    ASSERT_NE(nullptr, clip);
    dv->openClip(clip, &clip->frameImage);
    auto ours = decodeAll(clip, made.frames);
    for (size_t i = 0; i < ours.size(); i++) {
      size_t best = 0;
      double bestDb = -1;
      for (size_t j = 0; j < reference.size(); j++) {
        double db = psnr(ours[i].data(), reference[j].data(), 64 * 48);
        if (db > bestDb) bestDb = db, best = j;
      }
      EXPECT_EQ(i, best) << "frame " << i;
      EXPECT_GE(bestDb, 30) << "frame " << i;
    }
  }
}

TEST_F(Clips, EncodedClipsDecodeAsFfmpegDecodesTheirFrames) {
  // An image sequence scaled to another size, and a 25 fps video sampled at
  // 30 frames per second of clip time.
  ASSERT_TRUE(run("ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc=s=40x30:r=5 -frames:v 7 '" +
                  (dir / "i%02d.png") + "'"));
  ASSERT_TRUE(run("ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc=s=64x48:r=25 -t 1 -c:v ffv1 '" +
                  (dir / "v.mkv") + "'"));
  struct caset {
    const char* input;
    dvMakeOptions options;
    int frames;
    std::vector<int> keys;
  } cases[] = {
      {"i%02d.png", {32, 24, 0, 3}, 7, {0, 3, 6}},
      {"v.mkv", {0, 0, 0, 0}, 30, {0}},
      {"v.mkv", {0, 0, 12, 5}, 12, {0, 5, 10}},
  };
  for (const caset& c : cases) {
    SCOPED_TRACE(c.input);
    dvMakeResult made;
    std::vector<uint8_t> bytes = makeClip("e.dv", dir / c.input, c.options, &made);
    EXPECT_FALSE(made.copied);
    ASSERT_EQ(c.frames, made.frames);
    serveMembers({{"e.dv", bytes}});
    clipt* clip = dv->loadClip("e.dv");
    ASSERT_NE(nullptr, clip);
    std::vector<int> keys;
    for (int i = 0; i < clip->numFrames; i++)
      if (dvIsKeyFrame(clip->frames.get()[i].data.get(), size_t(clip->frames.get()[i].size))) keys.push_back(i);
    EXPECT_EQ(c.keys, keys);
    dv->openClip(clip, &clip->frameImage);
    std::string stream = dir / "e.m4v";
    writeFileBytes(stream, dvFramesAsStream(bytes));
    expectSamePictures(decodeAll(clip, c.frames), ffmpegFrames(stream, clip->width, clip->height), 45);
  }
}

}  // namespace
