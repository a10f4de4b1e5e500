// quelm play and quelm capture as an author meets them: what --check says
// about a data source, and the refusals of arguments that cannot work; and
// the stand-ins the build packs for members not made yet.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_support.h"

namespace {

// Every member name the parts load from a data source, the soundtrack included.
const std::vector<std::string> members = {
    "load.dzn",      "license.dzn", "s1_camera.q9x", "s1_star.q9x", "intro.dzn",    "stars.dzn",
    "s1_dna.q9x",    "s3_snow.q9x", "snowboard.dzn", "sun.dzn",     "vrek.q9x",     "papa.dzn",
    "s4_torus.q9x",  "matrix.dzn",  "matrixbg.dzn",  "end.dzn",     "frozen_chikken3.ogg",
};

// Every member but two is written as three bytes. The first run expects status 1, the two missing
// names listed in the order of this list, and no line for a member that is present.
TEST(QuelmPlay, CheckNamesEveryMemberTheSourceLacks) {
  scratchFolder dir("play");
  for (const std::string& m : members)
    if (m != "papa.dzn" && m != "frozen_chikken3.ogg") writeFileBytes(dir / m, {1, 2, 3});
  // 2>&1 folds the messages into the captured output, and the quotes keep a folder name with
  // spaces whole.
  commandResultt r = runCapture(quelmBinary() + " play '" + dir.dir() + "' --check 2>&1");
  EXPECT_EQ(1, r.status) << r.output;
  EXPECT_NE(std::string::npos, r.output.find("missing: papa.dzn\nmissing: frozen_chikken3.ogg\n")) << r.output;
  EXPECT_EQ(std::string::npos, r.output.find("missing: sun.dzn")) << r.output;
  EXPECT_NE(std::string::npos, r.output.find("audio: ")) << r.output;

  writeFileBytes(dir / "papa.dzn", {1});
  // The upper-case name is accepted as the soundtrack member, so the second check expects status
  // 0.
  writeFileBytes(dir / "FROZEN_CHIKKEN3.OGG", {1});  // names fold as in the pack
  r = runCapture(quelmBinary() + " play '" + dir.dir() + "' --check 2>&1");
  EXPECT_EQ(0, r.status) << r.output;
  EXPECT_NE(std::string::npos, r.output.find("holds every member the parts load")) << r.output;
}

// The quelm program itself is given as the data source: a file with no pack in it gives status 1
// and a message.
TEST(QuelmPlay, AProgramWithoutAPackIsRefusedInWords) {
  commandResultt r = runCapture(quelmBinary() + " play '" + quelmBinary() + "' --check 2>&1");
  EXPECT_EQ(1, r.status);
  EXPECT_NE(std::string::npos, r.output.find("the demo data is missing or damaged")) << r.output;
}

// Status 2 is kept for arguments that cannot work, apart from the 1 that data problems give; each
// case also expects its own message.
TEST(QuelmPlayAndCapture, ArgumentsThatCannotWorkAreRefusedWithStatus2) {
  scratchFolder dir("capture");
  const std::string quelm = quelmBinary();
  struct caset {
    std::string args;
    const char* says;
  } cases[] = {
      {"play --part", "bad argument '--part'"},
      {"play --part .5", "bad argument '--part'"},
      {"play --at -3", "bad argument '--at'"},
      {"play --size 10x10", "bad argument '--size'"},
      {"play --renderer 24", "bad argument '--renderer'"},
      {"play a b", "bad argument 'b'"},
      {"capture", "name the file to write"},
      {"capture " + dir / "demo.avi", "must end in .mp4, .m4v, .mov or .mkv, or in /"},
      {"capture " + dir / "demo.mp4 --size 801x600", "even width and height"},
      {"capture " + dir / "demo.mp4 --from 10 --to 5", "lies before --from"},
      {"capture " + dir / "demo.mp4 --fps 0", "bad argument '--fps'"},
  };
  for (const caset& c : cases) {
    commandResultt r = runCapture(quelm + " " + c.args + " 2>&1");
    EXPECT_EQ(2, r.status) << c.args << "\n" << r.output;
    EXPECT_NE(std::string::npos, r.output.find(c.says)) << c.args << "\n" << r.output;
  }
  // --help is not a refusal: both commands exit with 0.
  EXPECT_EQ(0, runStatus(quelm + " play --help >/dev/null"));
  EXPECT_EQ(0, runStatus(quelm + " capture --help >/dev/null"));
}

// The parts wait for their leading animations, so a stand-in must last as
// long as the finished member will; the soundtrack's stand-in as long as the
// whole demo (read by ffprobe, not by our own decoder).
TEST(Standins, LastAsLongAsThePartsExpect) {
  scratchFolder dir("standins");
  // QUELM_BUILD_DIR locates the build; without it the path is taken from the working folder.
  const char* build = getenv("QUELM_BUILD_DIR");
  const std::string standins = std::string(build ? build : ".") + "/tools/standins/standins";
  commandResultt r = runCapture(standins + " '" + dir.dir() +
                                "' license.dzn papa.dzn sun.dzn matrixbg.dzn frozen_chikken3.ogg notes.txt 2>&1");
  EXPECT_EQ(1, r.status) << "a member it knows nothing about is an error";
  EXPECT_NE(std::string::npos, r.output.find("notes.txt: no stand-in is known")) << r.output;

  const struct {
    const char* member;
    const char* frames;
  } lengths[] = {{"license.dzn", "372 frames"}, {"papa.dzn", "576 frames"}, {"sun.dzn", "50 frames"},
                 {"matrixbg.dzn", "50 frames"}};
  for (const auto& l : lengths) {
    r = runCapture(quelmBinary() + " dzn info '" + (dir / l.member) + "' 2>&1");
    EXPECT_EQ(0, r.status) << r.output;
    EXPECT_NE(std::string::npos, r.output.find(l.frames)) << l.member << ": " << r.output;
  }
  r = runCapture(quelmBinary() + " dzn info '" + (dir / "matrixbg.dzn") + "' 2>&1");
  EXPECT_NE(std::string::npos, r.output.find("rain.dv")) << "the backdrop plays the glyph clip: " << r.output;

  // With nw=1, ffprobe prints bare key=value lines, so the stream fields can be matched as one
  // block of text.
  r = runCapture("ffprobe -v error -show_entries stream=codec_name,channels,sample_rate:format=duration -of "
                 "default=nw=1 '" + (dir / "frozen_chikken3.ogg") + "'");
  ASSERT_EQ(0, r.status) << r.output;
  EXPECT_NE(std::string::npos, r.output.find("codec_name=vorbis\nsample_rate=44100\nchannels=2")) << r.output;
  const size_t at = r.output.find("duration=");
  ASSERT_NE(std::string::npos, at) << r.output;
  // The 9 skips "duration=". 80 bars x 4 beats = 320 beats at 125 a minute gives 2.56 min = 153.6
  // s.
  EXPECT_NEAR(153.6, atof(r.output.c_str() + at + 9), 0.05) << "80 bars at 125 BPM";
}

}  // namespace
