// quelm dv on files: the clip made and decoded by the tool shows what ffmpeg
// decodes from the source, and mistakes end with a message.
#include <gtest/gtest.h>
#include <stdio.h>

#include <string>

#include "core/core.h"
#include "dv_support.h"
#include "dvwrite.h"
#include "media/media.h"
#include "pack/pack.h"

namespace {

// Appending 2>&1 merges stderr into the captured text, so error messages can be searched along
// with normal output; the exit status comes back through the pointer.
std::string capture(const std::string& command, int* status) {
  commandResultt r = runCapture(command + " 2>&1");
  *status = r.status;
  return r.output;
}

TEST(DvTool, MakeThenFrameGivesFfmpegsPictureForEveryFrame) {
  scratchFolder dir("dv");
  std::string q = quelmBinary();
  std::string src = dir / "src.m4v";
  // With -g 4, eight frames get key frames at 0 and 4, which is where the expected "2 key frames"
  // comes from.
  ASSERT_TRUE(
      run("ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc=s=80x64:r=30 -frames:v 8 -c:v mpeg4 -g 4 -q:v 4 '" +
          src + "'"));
  int status = 0;
  std::string out = capture(q + " dv make '" + src + "' '" + (dir / "c.dv") + "'", &status);
  ASSERT_EQ(0, status) << out;
  EXPECT_NE(std::string::npos, out.find("80x64, 8 frames (copied), 2 key frames")) << out;

  // The reference is ffmpeg's own decode of the source at the clip's 80x64 size, one buffer per
  // frame.
  auto reference = ffmpegFrames(src, 80, 64);
  ASSERT_EQ(8u, reference.size());
  for (int i = 0; i < 8; i++) {
    SCOPED_TRACE(i);
    std::string png = dir / ("f" + std::to_string(i) + ".png");
    out = capture(q + " dv frame '" + (dir / "c.dv") + "' " + std::to_string(i) + " '" + png + "'", &status);
    ASSERT_EQ(0, status) << out;
    auto ours = ffmpegFrames(png, 80, 64);
    ASSERT_EQ(1u, ours.size());
    // Each extracted PNG must come within 45 dB PSNR of ffmpeg's frame over all 80*64 pixels.
    EXPECT_GE(psnr(ours[0].data(), reference[i].data(), 80 * 64), 45);
  }

  out = capture(q + " dv info '" + (dir / "c.dv") + "'", &status);
  EXPECT_EQ(0, status);
  EXPECT_NE(std::string::npos, out.find("DV clip 80x64, 8 frames, 2 key frames")) << out;
  // The info listing starts each frame row with its number after a newline and indent, so this
  // requires a row for frame 4.
  EXPECT_NE(std::string::npos, out.find("\n    4 ")) << out;
  EXPECT_EQ(std::string::npos, out.find("do not decode")) << out;

  // A frame of zeros does not decode: info says so, frame notes it.
  std::vector<uint8_t> dv = readFileBytes(dir / "c.dv");
  std::vector<std::vector<uint8_t>> frames;
  // As read here, the clip has 64 bytes of header, then an 8-byte table entry per frame, then the
  // frame data back to back, so the data starts at 128.
  size_t at = 64 + 8 * 8;
  for (int i = 0; i < 8; i++) {
    // Each entry's first three bytes are a little-endian size. For example, bytes 0x28 0x00 0x00
    // give 40.
    size_t size = dv[64 + i * 8] | dv[65 + i * 8] << 8 | dv[66 + i * 8] << 16;
    frames.emplace_back(dv.begin() + at, dv.begin() + at + size);
    at += size;
  }
  // Frame 5 becomes 40 zero bytes. dvBuild writes the new table, so info must report size 40 for
  // it.
  frames[5].assign(40, 0);
  writeFileBytes(dir / "z.dv", dvBuild(80, 64, frames));
  out = capture(q + " dv info '" + (dir / "z.dv") + "'", &status);
  EXPECT_EQ(0, status);
  EXPECT_NE(std::string::npos, out.find("    5         40  -  does not decode")) << out;
  EXPECT_NE(std::string::npos, out.find("1 of 8 frames do not decode")) << out;
  // Asking for frame 6 still exits 0, but its output must note the undecodable frame 5.
  out = capture(q + " dv frame '" + (dir / "z.dv") + "' 6 '" + (dir / "z.png") + "'", &status);
  EXPECT_EQ(0, status);
  EXPECT_NE(std::string::npos, out.find("note: frame 5: does not decode")) << out;
}

TEST(DvTool, MistakesEndWithAMessage) {
  scratchFolder dir("dv");
  std::string q = quelmBinary();
  std::string notDv = dir / "x.dv";
  // notDv is eight bytes holding only a RIFF tag and a zero length, so info must refuse it as not
  // a DV file.
  writeFileBytes(notDv, {'R', 'I', 'F', 'F', 0, 0, 0, 0});
  ASSERT_TRUE(run("ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc=s=32x32:r=30 -frames:v 2 -c:v mpeg4 '" +
                  (dir / "s.m4v") + "'"));
  // s.dv has two frames, so the frame-2 case below is one past the end.
  ASSERT_TRUE(run(q + " dv make '" + (dir / "s.m4v") + "' '" + (dir / "s.dv") + "' >/dev/null"));
  struct caset {
    std::string args;
    std::string message;
  } cases[] = {
      {"make '" + (dir / "none.avi") + "' '" + (dir / "o.dv") + "'", "none.avi: no such file"},
      {"make '" + (dir / "s.m4v") + "' '" + (dir / "o.dv") + "' --size 0x10", "--size takes WxH"},
      {"make '" + (dir / "s.m4v") + "' '" + (dir / "o.dv") + "' --frames", "--frames needs a value"},
      {"make '" + (dir / "s.m4v") + "' '" + (dir / "o.dv") + "' --size 5000x10", "--size takes WxH"},
      {"info '" + notDv + "'", "DV error: " + notDv + " not a DV file!"},
      {"frame '" + (dir / "s.dv") + "' 2 '" + (dir / "f.png") + "'", "has 2 frames (0 to 1)"},
      {"frame '" + (dir / "s.dv") + "' x '" + (dir / "f.png") + "'", "frame number"},
      {"info '" + (dir / "absent.dv") + "'", "absent.dv: no such file"},
      {"wobble", "unknown action"},
  };
  // Every case must exit non-zero and print its expected text. Both a zero width and a 5000-pixel
  // width get the same --size message.
  for (const caset& c : cases) {
    SCOPED_TRACE(c.args);
    int status = 0;
    std::string out = capture(q + " dv " + c.args, &status);
    EXPECT_NE(0, status);
    EXPECT_NE(std::string::npos, out.find(c.message)) << out;
  }
}

}  // namespace

namespace {

// A clip packed into a data pack loads through the pack's own file service
// and decodes as ffmpeg decodes its source.
TEST(DvPack, ClipFromADataPackDecodesAsFfmpegDoes) {
  scratchFolder dir("dv");
  std::string q = quelmBinary();
  std::string src = dir / "src.m4v";
  ASSERT_TRUE(
      run("ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc=s=48x32:r=30 -frames:v 5 -c:v mpeg4 -q:v 4 '" + src +
          "'"));
  ASSERT_TRUE(run(q + " dv make '" + src + "' '" + (dir / "water.dv") + "' >/dev/null"));
  // The archive holds water.dv as a member, which loadClip later asks for by name alone.
  ASSERT_TRUE(run(q + " pack create '" + (dir / "data.rar") + "' '" + (dir / "water.dv") + "' >/dev/null"));

  interfaces.log = getLogInterface();
  interfaces.mem = getMemInterface();
  interfaces.file = getFileInterface();
  interfaces.dv = getDvInterface();
  // The memory service is given 4 << 20 bytes, 4 MiB, before the pack is opened.
  interfaces.mem->init(4 << 20);
  ASSERT_EQ(PACK_OK, packUseArchiveFile((dir / "data.rar").c_str()));
  // The file service is initialised after the pack is selected, so loadClip reads the clip from
  // the archive.
  interfaces.file->init(nullptr);
  clipt* clip = interfaces.dv->loadClip("water.dv");
  ASSERT_NE(nullptr, clip);
  // openClip prepares the clip's frameImage, which each decodeFrame below writes into and the PSNR
  // check reads.
  interfaces.dv->openClip(clip, &clip->frameImage);
  auto reference = ffmpegFrames(src, 48, 32);
  ASSERT_EQ(5u, reference.size());
  for (int i = 0; i < 5; i++) {
    interfaces.dv->decodeFrame(clip, i, &clip->frameImage);
    EXPECT_GE(psnr(clip->frameImage.raw.get(), reference[i].data(), 48 * 32), 45) << "frame " << i;
  }
  // The clip is closed before the memory service that holds it.
  interfaces.dv->closeClip(clip);
  interfaces.mem->close();
}

}  // namespace
