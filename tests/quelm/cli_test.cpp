// quelm as a user meets it: every command answers --help, misuse exits 2
// and failure 1, no command writes over its inputs or over a file of
// another kind, a failed run leaves no file behind, output that cannot be
// written is a failure, and every command that reads a member reads it from
// a pack with --pack.
#include <dirent.h>
#include <gtest/gtest.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>

#include <memory>
#include <string>
#include <vector>

#include "dvwrite.h"
#include "ogg_encode.h"
#include "q9xwrite.h"
#include "test_support.h"

namespace {

// Same shape as in the pack tests: an exit code (or -1 when the process did not exit normally) and
// the two output texts.
struct runt {
  int status;
  std::string out, err;
};

class QuelmCli : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(nullptr, getenv("QUELM_BUILD_DIR"));
    quelm = quelmBinary();
    // Each test's SetUp builds a new scratchFolder under the same name.
    scratch = std::make_unique<scratchFolder>("quelm_cli");
    dir = scratch->dir();
    ASSERT_NE("/tmp", dir);
  }

  // Runs quelm with the arguments in the scratch folder; "OUT" in `redirect`
  // replaces the default stdout file.
  runt run(const std::string& args, const std::string& stdoutTo = "") {
    // A caller-supplied target such as /dev/full or /dev/null goes into the redirect unquoted, and
    // its text is never read back, so out stays empty in that case.
    std::string out = stdoutTo.empty() ? "'" + dir + "/.out'" : stdoutTo;
    std::string cmd = "cd '" + dir + "' && '" + quelm + "' " + args + " >" + out + " 2>'" + dir + "/.err'";
    int rc = system(cmd.c_str());
    return runt{WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, stdoutTo.empty() ? readFileText(dir + "/.out") : "",
                readFileText(dir + "/.err")};
  }
  std::string at(const std::string& name) { return dir + "/" + name; }
  void put(const std::string& name, const std::vector<uint8_t>& b) { ASSERT_TRUE(writeFileBytes(at(name), b)); }

  // Files in the scratch folder, hidden ones (temporary outputs) included.
  std::vector<std::string> files() {
    std::vector<std::string> names;
    DIR* d = opendir(dir.c_str());
    // When opendir fails, d is null, the loop never runs, and the result is an empty list. The
    // loop skips the . and .. entries and the .out and .err capture files, but keeps other hidden
    // files so that temporary leftovers show up.
    while (dirent* e = d ? readdir(d) : nullptr)
      if (strcmp(e->d_name, ".") && strcmp(e->d_name, "..") && strcmp(e->d_name, ".out") && strcmp(e->d_name, ".err"))
        names.push_back(e->d_name);
    if (d) closedir(d);
    // Sorting makes the result comparable with literal, alphabetically ordered name lists.
    std::sort(names.begin(), names.end());
    return names;
  }

  std::unique_ptr<scratchFolder> scratch;
  std::string quelm, dir;
};

// ---- Fixtures: one small file of every kind a command reads ----------------------

std::vector<uint8_t> tgaPicture(int w, int h) {
  // A header of 18 zero bytes, then image type 2, width and height as little-endian 16-bit values
  // at offsets 12 to 15, and 24 bits per pixel at offset 16. For 4 x 4 this gives 18 + 48 = 66
  // bytes.
  std::vector<uint8_t> b(18, 0);
  b[2] = 2;  // uncompressed true colour
  b[12] = uint8_t(w), b[13] = uint8_t(w >> 8), b[14] = uint8_t(h), b[15] = uint8_t(h >> 8), b[16] = 24;
  for (int i = 0; i < w * h; i++) {
    // Each channel value wraps modulo 256 (for i = 40, i * 7 = 280 stores 24), so any size gives a
    // valid byte pattern that varies from pixel to pixel.
    b.push_back(uint8_t(i * 7));
    b.push_back(uint8_t(i * 3));
    b.push_back(uint8_t(200 - i));
  }
  return b;
}

std::vector<uint8_t> q9xScene() {
  q9x::Scene s;
  s.camera = "Camera01";
  s.length = 4800;
  // The index returned by add is passed as the camera's parent, while -1 places the group at the
  // top.
  int root = s.add(q9x::Node::group("Scene Root"), -1);
  const float eye[3] = {0, -10, 3}, target[3] = {0, 0, 0};
  s.add(q9x::Node::camera("Camera01", eye, target, 0.8f), root);
  std::string error;
  return q9x::write(s, &error);
}

std::vector<uint8_t> dvClip() {
  // Three 32 x 32 RGB pictures of 3072 bytes each. Multiplying by f + 1 gives every frame a
  // different pattern.
  std::vector<std::vector<uint8_t>> pictures(3, std::vector<uint8_t>(32 * 32 * 3));
  for (size_t f = 0; f < pictures.size(); f++)
    for (size_t i = 0; i < pictures[f].size(); i++) pictures[f][i] = uint8_t(i * (f + 1));
  std::vector<std::vector<uint8_t>> frames;
  std::string error;
  // An empty vector stands for a failed encoding. Packing it then gives an empty clip, which makes
  // the later dv checks fail.
  if (!dvEncodeFrames(32, 32, pictures, dvEncodeOptions{}, &frames, &error)) return {};
  return dvBuild(32, 32, frames);
}

std::vector<uint8_t> oggStream() {
  // Each channel gets its own sine: channel 0 steps 0.03 radians per sample and channel 1 steps
  // 0.05, both with amplitude 0.3.
  return encodeOgg([](int c, long j) { return 0.3f * sinf(float(j) * (c ? 0.05f : 0.03f)); }, 2, 44100, 22050, 0.3f);
}

bool fileExists(const std::string& path) {
  struct stat st;
  // The check succeeds for any kind of entry, folders included.
  return stat(path.c_str(), &st) == 0;
}

// The JPEG start-of-image marker followed by an APP0 segment tag and "JFIF" with its zero
// terminator. That is enough for quelm to recognise a JPEG picture.
const std::vector<uint8_t> jpegSignature = {0xFF, 0xD8, 0xFF, 0xE0, 'J', 'F', 'I', 'F', 0};

// ---- Help and exit statuses ----------------------------------------------------------

TEST_F(QuelmCli, EveryCommandAndSubcommandAnswersHelpOnStandardOutput) {
  // The empty string stands for plain "quelm --help".
  const char* commands[] = {
      "",          "pack",        "pack create", "pack list",   "pack extract", "pack append", "pack verify",
      "image",     "image decode", "q9x",        "q9x info",    "q9x import",   "scene",       "scene eval",
      "scene render", "dv",       "dv make",     "dv info",     "dv frame",     "dzn",         "dzn info",
      "dzn trace", "dzn render",  "dzn decode",  "ogg",         "ogg decode",   "ogg info",    "ogg play",    "effect",
      "effect list", "effect render", "menu",    "disasm",      "version",     "play",        "capture",
  };
  for (const char* c : commands) {
    SCOPED_TRACE(c);
    runt r = run(std::string(c) + " --help");
    EXPECT_EQ(0, r.status) << r.err;
    // find returning 0 means the text begins with the usage line, rather than merely containing
    // it.
    EXPECT_EQ(0u, r.out.find("usage: quelm")) << r.out;
    EXPECT_EQ("", r.err);
  }
  // After the files too, and never taken for a file name.
  runt r = run("pack create a.rar b.txt --help");
  EXPECT_EQ(0, r.status);
  EXPECT_EQ(std::vector<std::string>{}, files());
}

TEST_F(QuelmCli, VersionNamesTheToolAndEveryEngineLibrary) {
  runt r = run("--version");
  EXPECT_EQ(0, r.status);
  EXPECT_EQ(0u, r.out.find("quelm tool ")) << r.out;
  EXPECT_NE(std::string::npos, r.out.find("Quelm demo system v0.98"));
  EXPECT_NE(std::string::npos, r.out.find("image system library"));
}

// Exit code 2 covers argument errors: unknown commands, missing operands, bad option values,
// option combinations the method does not take, and output names with the wrong extension. Exit
// code 1 covers work that fails, such as a missing input or an input of the wrong kind. Every
// message mentions quelm.
TEST_F(QuelmCli, MisuseExitsWithTwoAndFailureWithOne) {
  put("a.tga", tgaPicture(4, 4));
  put("scene.q9x", q9xScene());
  struct caset {
    const char* args;
    int status;
  } cases[] = {
      {"", 2},
      {"bogus", 2},
      {"pack", 2},
      {"pack bogus", 2},
      {"pack create", 2},
      {"pack create --bogus x.rar a.tga", 2},
      {"pack create --level 9 x.rar a.tga", 2},
      {"pack create --method store --level 2 x.rar a.tga", 2},
      {"pack create --method multimedia --level 2 x.rar a.tga", 2},
      {"pack create --method fast x.rar a.tga", 2},
      {"pack list", 2},
      {"pack extract x.rar", 2},
      {"image decode a.tga", 2},
      {"image decode a.tga out.gif", 2},
      {"image decode --pack", 2},
      {"q9x info", 2},
      {"q9x import scene.q9x", 2},
      {"scene eval", 2},
      {"scene eval scene.q9x --time soon", 2},
      {"dv make a.tga", 2},
      {"dv make a.tga out.dv --quantiser 40", 2},
      {"dv frame clip.dv -1 out.png", 2},
      {"dzn render d.dzn out.png", 2},
      {"ogg decode a.ogg", 2},
      {"effect render", 2},
      {"menu extra", 2},
      {"disasm", 2},
      {"disasm --base zz 90", 2},
      {"version extra", 2},
      // Failures of the work itself.
      {"pack list missing.rar", 1},
      {"pack list a.tga", 1},
      {"image decode missing.tga out.png", 1},
      {"q9x info missing.q9x", 1},
      {"dv info missing.dv", 1},
      {"ogg decode missing.ogg out.raw", 1},
      {"dzn info missing.dzn", 1},
      {"scene eval missing.q9x", 1},
  };
  for (const caset& c : cases) {
    SCOPED_TRACE(c.args);
    runt r = run(c.args);
    EXPECT_EQ(c.status, r.status) << r.err;
    EXPECT_NE(std::string::npos, r.err.find("quelm")) << "a message says why";
    if (c.status == 2) {
      // A refused command prints nothing on standard output, not even partial output.
      EXPECT_EQ("", r.out);
    }
  }
  // Only the two inputs remain, so no refused or failed command created a file, not even a hidden
  // temporary one.
  EXPECT_EQ((std::vector<std::string>{"a.tga", "scene.q9x"}), files()) << "nothing written by a refused command";
}

TEST_F(QuelmCli, AFolderGivenAsAFileIsCalledAFolder) {
  // A folder given a picture's name, so each command has to look at the entry's kind rather than
  // its extension.
  ASSERT_EQ(0, mkdir(at("pic.tga").c_str(), 0755));
  for (const char* args : {"pack list pic.tga", "pack verify pic.tga", "image decode pic.tga out.png",
                           "q9x info pic.tga", "dv info pic.tga", "ogg decode pic.tga out.raw",
                           "dzn info pic.tga", "scene eval pic.tga", "image decode --pack pic.tga x.tga out.png"}) {
    SCOPED_TRACE(args);
    runt r = run(args);
    EXPECT_EQ(1, r.status);
    EXPECT_NE(std::string::npos, r.err.find("pic.tga: a folder, not a file")) << r.err;
  }
}

// ---- Outputs -----------------------------------------------------------------------------

TEST_F(QuelmCli, NoCommandWritesOverItsInputOrAFileOfAnotherKind) {
  put("sky.tga", tgaPicture(4, 4));
  put("a.jpg", jpegSignature);
  put("music.ogg", oggStream());
  // The start of an MP4 ftyp box. That is enough to mark the file as video, so a raw output may
  // not replace it.
  put("video.mp4", {0, 0, 0, 0x18, 'f', 't', 'y', 'p', 'i', 's', 'o', 'm'});
  put("picture.png", {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 1, 2, 3});
  ASSERT_EQ(0, run("pack create demo.rar sky.tga").status);
  // Names and contents are taken before any case runs and compared afterwards, so a command that
  // writes and then fails is still caught. The picture.png.rar created by one case is not in this
  // snapshot.
  std::vector<std::string> before = files();
  std::vector<std::vector<uint8_t>> contents;
  for (const std::string& f : before) contents.push_back(readFileBytes(at(f)));
  struct caset {
    const char* args;
    int status;
    const char* says;
  } cases[] = {
      {"pack create a.jpg sky.tga", 2, "ends in .rar"},                   // the archive's name forgotten
      {"pack create demo.rar demo.rar", 1, "also an input"},
      {"pack create picture.png.rar sky.tga", 0, nullptr},               // (a new file: fine)
      {"dv make demo.dv video.mp4", 2, "ends in .dv"},                    // arguments swapped
      {"ogg decode music.ogg music.ogg", 1, "also an input"},
      {"ogg decode music.ogg sky.tga", 1, "is a TGA picture, not raw data"},  // a picture is not PCM
      {"ogg decode music.ogg video.mp4", 1, "is an MP4 or MOV video, not raw data"},
      {"pack extract demo.rar sky.tga a.jpg", 1, "exists and is a JPEG picture"},
      {"pack append demo.rar demo.rar out", 1, "not a program"},
      {"pack extract demo.rar sky.tga demo.rar", 1, "also an input"},
  };
  for (const caset& c : cases) {
    SCOPED_TRACE(c.args);
    runt r = run(c.args);
    EXPECT_EQ(c.status, r.status) << r.err;
    if (c.says) {
      EXPECT_NE(std::string::npos, r.err.find(c.says)) << r.err;
    }
  }
  // Every file from the snapshot must be unchanged, byte for byte.
  for (size_t i = 0; i < before.size(); i++)
    EXPECT_EQ(contents[i], readFileBytes(at(before[i]))) << before[i] << " changed";
  // A file of the output's own kind is replaced: a PNG by a PNG.
  runt png = run("image decode sky.tga picture.png");
  EXPECT_EQ(0, png.status) << png.err;
  // The first byte is 0x89 both before and after, so this only confirms that the file is still a
  // PNG; the zero exit code above shows the replacement happened.
  EXPECT_EQ(0x89, readFileBytes(at("picture.png"))[0]);
  // --force replaces a file of another kind.
  runt f = run("pack extract --force demo.rar sky.tga a.jpg");
  EXPECT_EQ(0, f.status) << f.err;
  // With --force the JPEG is overwritten by the member, which is the untouched TGA fixture.
  EXPECT_EQ(tgaPicture(4, 4), readFileBytes(at("a.jpg")));
  // Temporary outputs start with a dot, and files() lists hidden names, so any leftover temporary
  // file shows up here.
  for (const std::string& name : files()) EXPECT_NE('.', name[0]) << "a temporary file is left: " << name;
}

TEST_F(QuelmCli, AnOutputThatCannotBeWrittenIsFoundBeforeTheWorkAndAFailedRunLeavesNoFile) {
  put("sky.tga", tgaPicture(4, 4));
  runt r = run("pack create nowhere/demo.rar sky.tga");
  EXPECT_EQ(1, r.status);
  EXPECT_NE(std::string::npos, r.err.find("its folder does not exist")) << r.err;
  ASSERT_EQ(0, mkdir(at("out").c_str(), 0755));
  // An existing folder given as the output counts as misuse (2), not as a failed run (1).
  r = run("image decode sky.tga out");
  EXPECT_EQ(2, r.status) << "a folder is no picture name";
  r = run("pack create out.rar/ sky.tga");
  EXPECT_NE(0, r.status);
  // A picture that does not load: no output at all, not a half or empty one.
  std::vector<uint8_t> rle = tgaPicture(4, 4);
  // Type 10 marks an RLE-compressed picture, and cutting the file to 30 bytes leaves it short as
  // well. Loading fails before anything is written.
  rle[2] = 10;
  rle.resize(30);
  put("rle.tga", rle);
  r = run("image decode rle.tga rle.png");
  EXPECT_EQ(1, r.status);
  EXPECT_NE(std::string::npos, r.err.find("only uncompressed true-colour TGA is read")) << r.err;
  // Neither demo.rar, out.rar nor rle.png may exist: each failed run cleaned up after itself.
  EXPECT_EQ((std::vector<std::string>{"out", "rle.tga", "sky.tga"}), files());
}

TEST_F(QuelmCli, WritingToAFullStandardOutputFails) {
  put("sky.tga", tgaPicture(4, 4));
  ASSERT_EQ(0, run("pack create demo.rar sky.tga").status);
  for (const char* args : {"pack list demo.rar", "pack extract demo.rar sky.tga -", "version", "disasm 90 90 c3",
                           "image decode sky.tga -", "q9x --help"}) {
    SCOPED_TRACE(args);
    // Writing to /dev/full fails with ENOSPC. Each command must notice this when it writes or
    // flushes, report the system's message, and exit with 1.
    runt r = run(args, "/dev/full");
    EXPECT_EQ(1, r.status);
    EXPECT_NE(std::string::npos, r.err.find("No space left on device")) << r.err;
  }
  // The same listing succeeds into /dev/null, so the failure above comes from the full device and
  // not from the redirect itself.
  EXPECT_EQ(0, run("pack list demo.rar", "/dev/null").status);
}

// ---- Packs -----------------------------------------------------------------------------------

TEST_F(QuelmCli, ExtractReportsAMemberThatDoesNotMatchItsCrc) {
  std::vector<uint8_t> data = tgaPicture(8, 8);
  put("sky.tga", data);
  // The store method keeps the picture's bytes verbatim in the archive, so they can be found and
  // damaged there.
  ASSERT_EQ(0, run("pack create --method store demo.rar sky.tga").status);
  std::vector<uint8_t> archive = readFileBytes(at("demo.rar"));
  // The stored member's bytes are the archive's last bytes before its end
  // block (if any); change one inside the pixel data.
  auto it = std::search(archive.begin(), archive.end(), data.begin() + 18, data.begin() + 40);
  ASSERT_NE(archive.end(), it);
  it[3] ^= 0x40;
  put("demo.rar", archive);

  runt r = run("pack extract demo.rar sky.tga out.tga");
  EXPECT_EQ(1, r.status);
  EXPECT_NE(std::string::npos, r.err.find("does not match its CRC")) << r.err;
  EXPECT_NE(std::string::npos, r.err.find("--ignore-crc")) << r.err;
  // A member that fails its CRC leaves no output file at all.
  EXPECT_FALSE(fileExists(at("out.tga")));
  EXPECT_EQ(1, run("pack verify demo.rar").status);
  EXPECT_EQ(1, run("pack append '" + quelm + "' demo.rar prog").status) << "a damaged archive is not appended";
  EXPECT_FALSE(fileExists(at("prog")));

  // With --ignore-crc the damaged bytes are written anyway, with a warning. The same size but
  // different content shows that this is the flipped data itself.
  r = run("pack extract demo.rar sky.tga out.tga --ignore-crc");
  EXPECT_EQ(0, r.status) << r.err;
  EXPECT_NE(std::string::npos, r.err.find("warning")) << r.err;
  std::vector<uint8_t> got = readFileBytes(at("out.tga"));
  ASSERT_EQ(data.size(), got.size());
  EXPECT_NE(data, got);
}

TEST_F(QuelmCli, AProgramWithoutAPackAndATruncatedArchiveAreNamedAlike) {
  put("sky.tga", tgaPicture(8, 8));
  ASSERT_EQ(0, run("pack create --method store demo.rar sky.tga").status);
  std::vector<uint8_t> archive = readFileBytes(at("demo.rar"));
  // Dropping the last 40 bytes cuts into the archive's final part. All three commands must name
  // the truncation with the same wording.
  archive.resize(archive.size() - 40);
  put("cut.rar", archive);
  for (const char* args : {"pack list cut.rar", "pack verify cut.rar", "pack extract cut.rar sky.tga"}) {
    SCOPED_TRACE(args);
    runt r = run(args);
    EXPECT_EQ(1, r.status);
    EXPECT_NE(std::string::npos, r.err.find("the archive is truncated or damaged there")) << r.err;
  }
  for (const char* args : {"pack list '%s'", "q9x info --pack '%s' s.q9x", "ogg decode --pack '%s' m.ogg o.raw"}) {
    char text[512];
    // Each template's %s is replaced by the path of the bare quelm binary, which carries no pack.
    snprintf(text, sizeof text, args, quelm.c_str());
    SCOPED_TRACE(text);
    runt r = run(text);
    EXPECT_EQ(1, r.status);
    EXPECT_NE(std::string::npos, r.err.find("carries no data pack")) << r.err;
  }
}

TEST_F(QuelmCli, EveryCommandThatReadsAMemberReadsItFromAPackOrAProgram) {
  put("tile.tga", tgaPicture(4, 4));
  put("scene.q9x", q9xScene());
  put("clip.dv", dvClip());
  put("music.ogg", oggStream());
  ASSERT_EQ(0, run("pack create demo.rar tile.tga scene.q9x clip.dv music.ogg").status);
  // The four inputs go into demo.rar and into demo, which is a copy of quelm carrying that
  // archive. Each loop reads members from both.
  ASSERT_EQ(0, run("pack append '" + quelm + "' demo.rar demo").status);
  // The same command on the file and on the member gives the same output.
  struct caset {
    const char* onFile;
    const char* onMember;
    const char* output;  // compared when not null
  } cases[] = {
      {"image decode tile.tga a.png", "image decode --pack %s tile.tga b.png", "png"},
      {"q9x info scene.q9x", "q9x info scene.q9x --pack %s", nullptr},
      {"dv frame clip.dv 2 a.ppm", "dv frame --pack %s clip.dv 2 b.ppm", "ppm"},
      {"dv info clip.dv", "dv info --pack %s clip.dv", nullptr},
      {"ogg decode music.ogg a.raw", "ogg decode music.ogg b.raw --pack %s", "raw"},
  };
  // For both containers, each command runs once on the loose file and once on the packed member,
  // and the results must agree.
  for (const char* pack : {"demo.rar", "demo"})
    for (const caset& c : cases) {
      char member[256];
      snprintf(member, sizeof member, c.onMember, pack);
      SCOPED_TRACE(member);
      runt f = run(c.onFile);
      ASSERT_EQ(0, f.status) << f.err;
      runt m = run(member);
      ASSERT_EQ(0, m.status) << m.err;
      if (c.output) {
        std::string ext = c.output;
        EXPECT_EQ(readFileBytes(at("a." + ext)), readFileBytes(at("b." + ext)));
        EXPECT_FALSE(readFileBytes(at("a." + ext)).empty());
        // Removing both outputs means the next container's run writes them afresh instead of
        // replacing files left from this run.
        remove(at("a." + ext).c_str());
        remove(at("b." + ext).c_str());
      } else {
        // From the first newline on, the file's report must appear within the member's report; the
        // first line is left out of the comparison.
        EXPECT_NE(std::string::npos, m.out.find(f.out.substr(f.out.find('\n')))) << m.out;
      }
    }
  runt missing = run("image decode --pack demo other.tga x.png");
  EXPECT_EQ(1, missing.status);
  EXPECT_NE(std::string::npos, missing.err.find("holds no member data\\other.tga")) << missing.err;
}

TEST_F(QuelmCli, ListNamesMethodsAsCreateTakesThem) {
  std::vector<uint8_t> text;
  // 4000 bytes made of the 16-character phrase repeated, which gives the compressing methods
  // something to work with.
  for (int i = 0; i < 4000; i++) text.push_back(uint8_t("the demo system "[i % 16]));
  put("words.txt", text);
  put("tile.tga", tgaPicture(16, 16));
  for (const char* method : {"store", "normal", "multimedia"}) {
    SCOPED_TRACE(method);
    ASSERT_EQ(0, run(std::string("pack create --method ") + method + " --force demo.rar words.txt").status);
    runt r = run("pack list demo.rar");
    EXPECT_EQ(0, r.status);
    // Surrounding spaces make the check match the method as a whole word in the listing, not as
    // part of another word.
    EXPECT_NE(std::string::npos, r.out.find(std::string(" ") + method + " ")) << r.out;
    // The newline right after "1 member" rules out "1 members" and any other continuation.
    EXPECT_NE(std::string::npos, r.out.find("1 member\n")) << r.out;
  }
}

}  // namespace

namespace {

// A picture sequence with detail, so that the quantiser has work to do.
void writeSequence(const std::string& dir, int count) {
  // Each frame is a 64 x 64 binary PPM. Byte i is the column (i / 3 % 64) times 3, plus the top
  // four bits of a linear congruential step. For example, column 63 plus noise 15 gives 189 + 15 =
  // 204, so no value overflows a byte.
  for (int f = 0; f < count; f++) {
    std::string header = "P6\n64 64\n255\n";
    std::vector<uint8_t> b(header.begin(), header.end());
    // A different seed per frame gives every frame its own noise.
    uint32_t seed = 7u + uint32_t(f);
    for (int i = 0; i < 64 * 64 * 3; i++) {
      seed = seed * 1664525u + 1013904223u;
      b.push_back(uint8_t((i / 3 % 64) * 3 + (seed >> 28)));
    }
    char name[32];
    // The names are img00.ppm to img05.ppm, matching the img%02d.ppm pattern given to dv make.
    snprintf(name, sizeof name, "/img%02d.ppm", f);
    ASSERT_TRUE(writeFileBytes(dir + name, b));
  }
}

TEST_F(QuelmCli, DvMakeTakesTheQuantiserAndStopsAtTheSizeLimit) {
  writeSequence(dir, 6);
  ASSERT_EQ(0, run("dv make img%02d.ppm fine.dv").status);
  ASSERT_EQ(0, run("dv make img%02d.ppm coarse.dv --quantiser 20").status);
  size_t fine = readFileBytes(at("fine.dv")).size(), coarse = readFileBytes(at("coarse.dv")).size();
  // A quantiser of 20 must shrink the clip to less than half the size the default gives.
  EXPECT_LT(coarse * 2, fine) << "quantiser 20 against the default 2: " << coarse << " and " << fine << " bytes";
  runt info = run("dv info coarse.dv");
  EXPECT_EQ(0, info.status) << info.err;
  EXPECT_NE(std::string::npos, info.out.find("6 frames")) << info.out;

  // Making stops as soon as the clip passes its limit (16 MiB for the tool).
  dvMakeOptions o;
  // A limit of half the fine clip's size, which the same six pictures at the default quantiser
  // pass, so making the clip has to stop with an error.
  o.maxBytes = fine / 2;
  dvMakeResult r;
  std::vector<uint8_t> bytes;
  std::string error;
  EXPECT_FALSE(dvMakeBytes(at("img%02d.ppm").c_str(), o, &r, &bytes, &error));
  EXPECT_NE(std::string::npos, error.find("the clip passes")) << error;
}

}  // namespace
