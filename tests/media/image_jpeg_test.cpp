// JPEG decoding, checked against djpeg on files made by cjpeg and
// ImageMagick.
#include <sys/resource.h>
#include <sys/wait.h>

#include "image_support.h"

namespace {

scratchFolder scratch("image");

struct jpegCaset {
  const char* name;
  int width, height;
  const char* encode;  // shell command: %in is the PPM, %out the JPEG
};
void PrintTo(const jpegCaset& c, std::ostream* os) { *os << c.name << " " << c.width << "x" << c.height; }

std::string expand(std::string s, const std::string& in, const std::string& out) {
  for (size_t at; (at = s.find("%in")) != std::string::npos;) s.replace(at, 3, in);
  for (size_t at; (at = s.find("%out")) != std::string::npos;) s.replace(at, 4, out);
  return s;
}

// Encodes a test picture with the case's command; returns the JPEG and
// djpeg's decode of it.
void makeJpeg(const jpegCaset& c, bytest* jpeg, pnmt* reference) {
  std::string ppm = scratch.path(std::string(c.name) + ".ppm");
  std::string jpg = scratch.path(std::string(c.name) + ".jpg");
  std::string out = scratch.path(std::string(c.name) + ".djpeg.pnm");
  writeBytes(ppm, makePpm(c.width, c.height, 7));
  ASSERT_EQ(0, runStatus(expand(c.encode, ppm, jpg)));
  ASSERT_EQ(0, runStatus("djpeg -outfile '" + out + "' '" + jpg + "'"));
  *jpeg = readFileBytes(jpg);
  *reference = parsePnm(readFileBytes(out));
  ASSERT_EQ(c.width, reference->width);
}

class JpegAgainstDjpeg : public ImageTest, public ::testing::WithParamInterface<jpegCaset> {};

TEST_P(JpegAgainstDjpeg, DecodesTopDownAndLoadsBottomUp) {
  const jpegCaset& c = GetParam();
  bytest jpeg;
  pnmt ref;
  makeJpeg(c, &jpeg, &ref);
  const bytest expected = rgbaOf(ref);

  // decodeJpeg on a stream in memory: rows as stored, in a buffer sized for
  // the power-of-two picture plus a spare row; the sample row goes back.
  uint8_t* stream = static_cast<uint8_t*>(interfaces.mem->malloc(int(jpeg.size())));
  memcpy(stream, jpeg.data(), jpeg.size());
  uint8_t* staticTop = static_cast<uint8_t*>(interfaces.mem->malloc(0));
  imaget img{};
  img.id = 77;
  img.flags = 0xFFFF;
  img.texture = 5;
  img.raw = stream;
  img.size = int(jpeg.size());
  image->decodeJpeg(&img);
  ASSERT_EQ(c.width, img.width);
  ASSERT_EQ(c.height, img.height);
  EXPECT_EQ(0u, img.flags);
  EXPECT_EQ(77, img.id);
  EXPECT_EQ(5u, img.texture);
  EXPECT_EQ(expected, pixelsOf(img));
  EXPECT_STREQ("", jpegLastMessage());
  int bufferBytes = side2n(c.width) * (side2n(c.height) + 1) * 4;
  EXPECT_EQ(img.raw.get() + ((bufferBytes + 15) & ~15), interfaces.tmem->malloc(0));
  EXPECT_EQ(staticTop, interfaces.mem->malloc(0));

  // loadImage by member name: the same picture, last row first.
  serveMember("logo.JPG", jpeg);
  imaget loaded{};
  image->loadImage("logo.JPG", &loaded);
  ASSERT_EQ(c.width, loaded.width);
  ASSERT_EQ(c.height, loaded.height);
  EXPECT_EQ(uint32_t(IMAGE_LOADED), loaded.flags);
  EXPECT_EQ(flipRows(expected, c.width, c.height), pixelsOf(loaded));
  EXPECT_TRUE(boxes().empty());
  EXPECT_TRUE(logLines().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Encoders, JpegAgainstDjpeg,
    ::testing::Values(
        jpegCaset{"baseline", 37, 23, "cjpeg -quality 90 -outfile '%out' '%in'"},
        jpegCaset{"progressive", 300, 200, "cjpeg -progressive -outfile '%out' '%in'"},
        jpegCaset{"greyscale", 64, 33, "cjpeg -grayscale -outfile '%out' '%in'"},
        jpegCaset{"restarts", 50, 41, "cjpeg -quality 60 -restart 1 -outfile '%out' '%in'"},
        jpegCaset{"full_chroma", 17, 9, "cjpeg -sample 1x1 -outfile '%out' '%in'"},
        jpegCaset{"one_pixel", 1, 1, "cjpeg -outfile '%out' '%in'"},
        jpegCaset{"widest", 1024, 3, "cjpeg -quality 75 -outfile '%out' '%in'"},
        jpegCaset{"magick_progressive", 129, 65, "convert '%in' -interlace Plane -quality 80 '%out'"},
        jpegCaset{"magick_422", 96, 7, "convert '%in' -sampling-factor 2x1 -quality 95 '%out'"},
        jpegCaset{"magick_grey_progressive", 33, 20, "convert '%in' -colorspace Gray -interlace JPEG '%out'"}),
    [](const ::testing::TestParamInfo<jpegCaset>& info) { return std::string(info.param.name); });

class JpegEdges : public ImageTest {
 protected:
  // A JPEG of the given size from cjpeg, and djpeg's pixels for it.
  static bytest encode(int w, int h, const char* name, bytest* rgba = nullptr) {
    bytest jpeg;
    pnmt ref;
    makeJpeg({name, w, h, "cjpeg -outfile '%out' '%in'"}, &jpeg, &ref);
    if (rgba) *rgba = rgbaOf(ref);
    return jpeg;
  }
  imaget decode(const bytest& stream) {
    uint8_t* raw = static_cast<uint8_t*>(interfaces.mem->malloc(int(stream.size()) + 1));
    if (!stream.empty()) memcpy(raw, stream.data(), stream.size());
    imaget img{};
    img.width = 3000;  // stale sizes a failed decode must not keep
    img.height = 3000;
    img.raw = raw;
    img.size = int(stream.size());
    image->decodeJpeg(&img);
    return img;
  }
  static void expectEmpty(const imaget& img) {
    EXPECT_EQ(1, img.width);
    EXPECT_EQ(1, img.height);
    EXPECT_EQ(0u, img.flags);
    ASSERT_EQ(1u, imagePixels(&img));
    EXPECT_EQ(bytest(4, 0), pixelsOf(img));
  }
};

TEST_F(JpegEdges, A640x480PictureIsSkippedAnd640x481IsNot) {
  serveMember("title.jpg", encode(640, 480, "skip"));
  uint8_t* tmemTop = static_cast<uint8_t*>(interfaces.tmem->malloc(0));
  imaget img{};
  image->loadImage("title.jpg", &img);
  EXPECT_EQ(1, img.width);
  EXPECT_EQ(1, img.height);
  EXPECT_EQ(uint32_t(IMAGE_LOADED), img.flags);
  EXPECT_EQ(interfaces.mem->temparea, img.raw.get());
  EXPECT_EQ(tmemTop, interfaces.tmem->malloc(0));
  ASSERT_EQ(1u, logLines().size());
  EXPECT_EQ("warning: skipping image!\n", logLines()[0]);

  serveMember("tall.jpg", encode(640, 481, "noskip"));
  imaget tall{};
  image->loadImage("tall.jpg", &tall);
  EXPECT_EQ(640, tall.width);
  EXPECT_EQ(481, tall.height);
  EXPECT_EQ(tall.raw.get() + 1024 * 513 * 4, interfaces.tmem->malloc(0));
}

TEST_F(JpegEdges, LeadingEndOfImageMarkerBecomesAnEmptyTablesDatastream) {
  bytest rgba;
  bytest jpeg = encode(40, 30, "eoi", &rgba);
  bytest stream = {0xFF, 0xD9, 0xFF, 0xD8};
  stream.insert(stream.end(), jpeg.begin(), jpeg.end());
  imaget img = decode(stream);
  ASSERT_EQ(40, img.width);
  EXPECT_EQ(rgba, pixelsOf(img));
}

TEST_F(JpegEdges, TruncatedStreamEndsWhereTheDataEndsAsDjpegDoes) {
  bytest jpeg = encode(120, 90, "cut");
  bytest cut(jpeg.begin(), jpeg.begin() + jpeg.size() * 6 / 10);
  std::string path = scratch.path("cut_short.jpg");
  writeBytes(path, cut);
  // djpeg warns of the premature end (exit status 2) and inserts an
  // end-of-image marker there too.
  runStatus("djpeg -outfile '" + scratch.path("cut_short.ppm") + "' '" + path + "' 2>/dev/null");
  pnmt ref = parsePnm(readFileBytes(scratch.path("cut_short.ppm")));
  uint8_t* staticTop = static_cast<uint8_t*>(interfaces.mem->malloc(0));
  imaget img = decode(cut);
  ASSERT_EQ(120, img.width);
  ASSERT_EQ(90, img.height);
  EXPECT_EQ(rgbaOf(ref), pixelsOf(img));
  EXPECT_EQ(staticTop + ((cut.size() + 1 + 15) & ~size_t(15)), interfaces.mem->malloc(0));
}

TEST_F(JpegEdges, UndecodableStreamsLeaveAnEmptyPicture) {
  bytest jpeg = encode(20, 20, "bad");
  const bytest streams[] = {
      {},                                              // nothing at all
      {'n', 'o', 't', ' ', 'a', ' ', 'j', 'p', 'e', 'g'},  // not a JPEG
      bytest(jpeg.begin(), jpeg.begin() + 30),         // cut inside the header
      {0xFF, 0xD8, 0xFF, 0xD9},                        // tables only, no image
  };
  for (const bytest& s : streams) {
    uint8_t* staticTop = static_cast<uint8_t*>(interfaces.mem->malloc(0));
    imaget img = decode(s);
    expectEmpty(img);
    EXPECT_STRNE("", jpegLastMessage());
    // Only the stream's own block was taken from the static heap.
    EXPECT_EQ(staticTop + ((s.size() + 1 + 15) & ~size_t(15)), interfaces.mem->malloc(0));
  }
  // A size that runs past the stream's heap block reads nothing.
  imaget past{};
  past.raw = static_cast<uint8_t*>(interfaces.mem->malloc(16));
  memcpy(past.raw.get(), jpeg.data(), 16);
  past.size = 64 << 20;
  image->decodeJpeg(&past);
  expectEmpty(past);
  EXPECT_TRUE(boxes().empty());
}

TEST_F(JpegEdges, PicturesWiderOrTallerThan1024AreReportedAndLeftEmpty) {
  const struct {
    int w, h;
    const char* expression;
  } cases[] = {
      {1025, 8, "(int)(w = side2n(cinfo.output_width))!=-1 (file jpeg("},
      {8, 1100, "(int)(h = side2n(cinfo.output_height))!=-1 (file jpeg("},
  };
  for (const auto& c : cases) {
    boxes().clear();
    imaget img = decode(encode(c.w, c.h, "huge"));
    expectEmpty(img);
    ASSERT_EQ(1u, boxes().size());
    EXPECT_EQ("unexpected error!", boxes()[0].caption);
    EXPECT_EQ(0u, boxes()[0].text.find(c.expression)) << boxes()[0].text;
    EXPECT_NE(std::string::npos, boxes()[0].text.find(")) returned 0x0\n"));
  }
}

// The sizes a stream declares are checked from its header: a few hundred
// bytes that declare 65500 x 65500 pixels are refused before anything is
// allocated for the picture. The decode runs in a child process whose
// address space may grow by 256 MiB at most; decoding the declared picture
// would take gigabytes, and would end in an out-of-memory message instead
// of the size report.
TEST_F(JpegEdges, AHugeDeclaredSizeIsRefusedFromTheHeaderWithinSmallMemory) {
  bytest bomb;
  pnmt ref;
  makeJpeg({"bomb", 16, 16, "cjpeg -progressive -outfile '%out' '%in'"}, &bomb, &ref);
  size_t sof = 0;
  for (size_t i = 0; i + 9 < bomb.size() && !sof; i++)
    if (bomb[i] == 0xFF && bomb[i + 1] == 0xC2) sof = i;
  ASSERT_NE(0u, sof) << "a progressive frame header";
  for (size_t at : {sof + 5, sof + 7}) {  // height, then width, big-endian
    bomb[at] = 65500 >> 8;
    bomb[at + 1] = 65500 & 0xFF;
  }

  fflush(stdout);
  fflush(stderr);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    long pages = 0;
    FILE* statm = fopen("/proc/self/statm", "r");
    if (!statm || fscanf(statm, "%ld", &pages) != 1) _exit(10);
    fclose(statm);
    rlimit limit;
    limit.rlim_cur = limit.rlim_max = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + (rlim_t(256) << 20);
    if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(11);
    boxes().clear();
    imaget img = decode(bomb);
    if (img.width != 1 || img.height != 1 || !imagePixels(&img)) _exit(12);
    if (jpegLastMessage()[0]) {
      fprintf(stderr, "decoder message: %s\n", jpegLastMessage());
      _exit(13);
    }
    if (boxes().size() != 2 || boxes()[0].text.find("(int)(w = side2n(cinfo.output_width))!=-1") != 0 ||
        boxes()[1].text.find("(int)(h = side2n(cinfo.output_height))!=-1") != 0)
      _exit(14);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(pid, waitpid(pid, &status, 0));
  ASSERT_TRUE(WIFEXITED(status)) << "the child died (signal " << WTERMSIG(status) << ")";
  EXPECT_EQ(0, WEXITSTATUS(status)) << "10-11: no limit set; 12: not an empty picture; 13: the decoder failed "
                                       "(out of memory?) instead of the size check; 14: not the size reports";
}

// A progressive stream is decoded once per scan over the whole picture, and
// nothing in the format bounds the number of scans: hundreds of them are
// refused (real encoders write about ten, as in the cases above).
TEST_F(JpegEdges, AProgressiveStreamWithHundredsOfScansIsRefused) {
  // cjpeg's own progression, with its last scan repeated 600 times (the
  // decoder warns of the bogus progression and goes on).
  bytest jpeg;
  pnmt ref;
  makeJpeg({"many_scans", 24, 16, "cjpeg -grayscale -progressive -outfile '%out' '%in'"}, &jpeg, &ref);
  size_t lastScan = 0;
  for (size_t i = 0; i + 1 < jpeg.size(); i++)
    if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xDA) lastScan = i;
  ASSERT_NE(0u, lastScan);
  ASSERT_EQ(0xD9, jpeg.back());
  bytest scan(jpeg.begin() + lastScan, jpeg.end() - 2);
  for (int i = 0; i < 600; i++) jpeg.insert(jpeg.end() - 2, scan.begin(), scan.end());
  imaget img = decode(jpeg);
  expectEmpty(img);
  EXPECT_NE(nullptr, strstr(jpegLastMessage(), "scans")) << jpegLastMessage();
  EXPECT_TRUE(boxes().empty());
}

TEST_F(JpegEdges, MissingMemberIsReported) {
  imaget img{};
  image->loadImage("gone.jpg", &img);
  ASSERT_EQ(1u, boxes().size());
  EXPECT_EQ(0u, boxes()[0].text.find("size = interfaces.file->loadFileToTemp(jpegfile) (file jpeg("));
  EXPECT_NE(std::string::npos, boxes()[0].text.find(")) returned 0x0\n"));
  EXPECT_EQ(1, img.width);
  EXPECT_EQ(1, img.height);
  EXPECT_EQ(uint32_t(IMAGE_LOADED), img.flags);
}

// Damaged streams never make the decoder read or write outside its buffers
// (the sanitizer build watches), and always leave a picture that can be used.
TEST_F(JpegEdges, DamagedStreamsAlwaysLeaveAUsablePicture) {
  bytest jpeg = encode(48, 32, "damage");
  std::mt19937 rng(99);
  interfaces.mem->mark();
  interfaces.tmem->mark();
  for (int round = 0; round < 300; round++) {
    bytest s = jpeg;
    int edits = 1 + rng() % 6;
    for (int e = 0; e < edits; e++) s[rng() % s.size()] = uint8_t(rng());
    if (round % 5 == 0) s.resize(rng() % s.size());
    imaget img = decode(s);
    ASSERT_GE(img.width, 1);
    ASSERT_LE(img.width, 1024);
    ASSERT_GE(img.height, 1);
    ASSERT_LE(img.height, 1024);
    ASSERT_NE(0u, imagePixels(&img));
    interfaces.mem->release();
    interfaces.tmem->release();
    interfaces.mem->mark();
    interfaces.tmem->mark();
  }
}

}  // namespace
