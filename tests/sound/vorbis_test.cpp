// The vorbis service against libvorbisfile and oggdec, its feeding, its
// bound on one decode, and its failures on bad files.
#include <gtest/gtest.h>
#include <math.h>
#include <stdlib.h>

#include "core/core.h"
#include "ogg_maker.h"
#include "sound/sound.h"
#include "sound/vorbis.h"
#include "test_support.h"

namespace {

const double PI = 3.14159265358979;

// A tone and a little noise in each channel, peaks below half scale.
float quiet(int c, long j) {
  return float(0.3 * sin(2 * PI * (440 + 220 * c) * j / 44100.0) + 0.1 * ((rand() % 2001) / 1000.0 - 1.0));
}
// Full-scale square waves: the decoded values overshoot ±1 and clamp.
float loud(int c, long j) { return ((j / (50 + 13 * c)) % 2) ? 1.0f : -1.0f; }

vorbis_streamt* openMember(const std::string& name, const bytest& ogg) {
  serveMember(name, ogg);
  return interfaces.vorbis->open(name.c_str());
}

// Our conversion of one libvorbis sample: scale by 32767, truncate, clamp.
int expectedSample(float x) {
  double v = x * 32767.0;
  if (v >= 32767) return 32767;
  if (v <= -32768) return -32768;
  return int(v);
}

TEST(VorbisStream, DecodeEqualsVorbisfileThroughTheConversion) {
  // Every sample equals libvorbisfile's float for it, truncated and clamped;
  // mono and stereo, quiet and clipping, whole file from first to last frame.
  struct {
    const char* name;
    signalt signal;
    int channels;
    long frames;
    float quality;
    bool clips;
  } cases[] = {
      {"quiet stereo", quiet, 2, 100000, 0.4f, false},
      {"clipping stereo", loud, 2, 70001, 0.9f, true},
      {"quiet mono", quiet, 1, 50000, 0.1f, false},
  };
  for (auto& k : cases) {
    SCOPED_TRACE(k.name);
    useMemberPack();
    srand(7);
    bytest ogg = encodeOgg(k.signal, k.channels, 44100, k.frames, k.quality);
    int channels = 0;
    std::vector<float> reference = referenceFloats(ogg, &channels);
    ASSERT_EQ(k.channels, channels);
    ASSERT_EQ(size_t(k.frames * channels), reference.size());

    vorbis_streamt* stream = openMember("data\\music.ogg", ogg);
    ASSERT_NE(nullptr, stream);
    std::vector<short> ours = decodeAll(stream);
    ASSERT_EQ(reference.size(), ours.size());
    size_t clamped = 0, mismatches = 0;
    for (size_t i = 0; i < ours.size(); i++) {
      if (ours[i] != expectedSample(reference[i]) && mismatches++ < 5)
        ADD_FAILURE() << "sample " << i << ": " << ours[i] << " for " << reference[i];
      clamped += fabsf(reference[i]) > 1.0f;
    }
    EXPECT_EQ(0u, mismatches);
    if (k.clips) {
      EXPECT_GT(clamped, 0u);
    }
    interfaces.vorbis->close(stream);
  }
}

TEST(VorbisStream, QuelmOggDecodeAgreesWithOggdec) {
  // The tool's raw output against oggdec's: same length, within 1 LSB (oggdec
  // rounds where we truncate; below half scale its 32768 scale adds no more).
  if (system("command -v oggdec >/dev/null 2>&1") != 0) GTEST_SKIP() << "oggdec is not installed (vorbis-tools)";
  srand(11);
  bytest ogg = encodeOgg(quiet, 2, 44100, 3 * 44100 + 123, 0.5f);
  std::string in = tempPath("tone.ogg"), ours = tempPath("ours.raw"), theirs = tempPath("theirs.raw");
  ASSERT_TRUE(writeFileBytes(in, ogg));
  std::string quelm = quelmBinary();
  ASSERT_EQ(0, system((quelm + " ogg decode " + in + " " + ours + " >/dev/null").c_str()));
  ASSERT_EQ(0, system(("oggdec -Q -R -b 16 -e 0 -s 1 -o " + theirs + " " + in).c_str()));
  bytest a = readFileBytes(ours), b = readFileBytes(theirs);
  ASSERT_EQ(size_t(3 * 44100 + 123) * 4, b.size());
  ASSERT_EQ(b.size(), a.size());
  int worst = 0;
  for (size_t i = 0; i + 1 < a.size(); i += 2) {
    int x = int16_t(a[i] | a[i + 1] << 8), y = int16_t(b[i] | b[i + 1] << 8);
    worst = std::max(worst, abs(x - y));
  }
  EXPECT_LE(worst, 1);

  // The same soundtrack as a member of a data pack decodes to the same bytes.
  std::string archive = tempPath("music.rar"), fromPack = tempPath("pack.raw");
  ASSERT_EQ(0, system((quelm + " pack create " + archive + " " + in + " >/dev/null").c_str()));
  ASSERT_EQ(0, system((quelm + " ogg decode --pack " + archive + " tone.ogg " + fromPack + " >/dev/null").c_str()));
  EXPECT_TRUE(readFileBytes(fromPack) == a);
  EXPECT_NE(0, system((quelm + " ogg decode --pack " + archive + " other.ogg " + fromPack + " 2>/dev/null").c_str()));
}

TEST(VorbisStream, OneDecodeNeverPassesTheBufferAndLosesNothing) {
  // Silence at the lowest quality: one 4096-byte chunk holds far more than
  // 32,768 frames. Each decode stops at the bound and the rest comes later.
  useMemberPack();
  const long frames = 30 * 44100;
  bytest ogg = encodeOgg([](int, long) { return 0.0f; }, 2, 44100, frames, -0.1f);
  ASSERT_LT(ogg.size(), size_t(3 * FEED_BYTES));
  vorbis_streamt* stream = openMember("data\\silence.ogg", ogg);

  std::vector<short> guarded(DECODE_MAX_SAMPLES + 64, 0x5a5a);
  int n = interfaces.vorbis->decode(guarded.data(), stream);
  EXPECT_EQ(DECODE_MAX_SAMPLES / 2, n);
  for (size_t i = DECODE_MAX_SAMPLES; i < guarded.size(); i++) ASSERT_EQ(0x5a5a, guarded[i]) << "written past the buffer";

  int largest = 0;
  std::vector<short> rest = decodeAll(stream, &largest);
  EXPECT_EQ(DECODE_MAX_SAMPLES / 2, largest);
  EXPECT_EQ(size_t(frames * 2), size_t(n) * 2 + rest.size());
  interfaces.vorbis->close(stream);
}

TEST(VorbisStream, FeedHandsOutChunksThenTheRemainderThenMinusOne) {
  useMemberPack();
  srand(3);
  bytest ogg = encodeOgg(quiet, 2, 44100, 5 * 44100, 0.3f);
  ASSERT_NE(0u, ogg.size() % FEED_BYTES);
  vorbis_streamt* stream = openMember("data\\music.ogg", ogg);
  // Open fed whole chunks: one before the headers and at least one after.
  ASSERT_GE(stream->position, 2 * FEED_BYTES);
  ASSERT_EQ(0, stream->position % FEED_BYTES);

  // A decode drains the complete pages fed so far; with nothing fed since,
  // the next finds no complete page.
  std::vector<short> buffer(DECODE_MAX_SAMPLES);
  int first = 0;
  for (int feeds = 0; feeds < 4 && (first = interfaces.vorbis->decode(buffer.data(), stream)) == 0; feeds++)
    interfaces.vorbis->feed(stream);
  EXPECT_GT(first, 0);
  EXPECT_EQ(0, interfaces.vorbis->decode(buffer.data(), stream));

  std::vector<int> results;
  size_t before = stream->position;
  for (int r; (r = interfaces.vorbis->feed(stream)) != -1;) results.push_back(r);
  size_t fed = stream->position;
  ASSERT_FALSE(results.empty());
  for (size_t i = 0; i + 1 < results.size(); i++) EXPECT_EQ(FEED_BYTES, results[i]);
  EXPECT_EQ(int(ogg.size() % FEED_BYTES), results.back());
  EXPECT_EQ(ogg.size() - before, size_t(FEED_BYTES) * (results.size() - 1) + results.back());
  EXPECT_EQ(ogg.size(), fed);
  EXPECT_EQ(-1, interfaces.vorbis->feed(stream));
  interfaces.vorbis->close(stream);
}

// ---- Bad files: each ends in its fatal box, never in a hang or a crash. ----

bytest onePageOgg(const std::string& packetBytes) {
  ogg_stream_state os;
  ogg_stream_init(&os, 1);
  ogg_packet op = {};
  op.packet = (unsigned char*)packetBytes.data();
  op.bytes = long(packetBytes.size());
  op.b_o_s = 1;
  ogg_stream_packetin(&os, &op);
  ogg_page og;
  bytest out;
  while (ogg_stream_flush(&os, &og)) {
    out.insert(out.end(), og.header, og.header + og.header_len);
    out.insert(out.end(), og.body, og.body + og.body_len);
  }
  ogg_stream_clear(&os);
  return out;
}

TEST(VorbisStreamDeathTest, BadFilesEndInTheirFatalBoxes) {
  srand(5);
  bytest good = encodeOgg(quiet, 2, 44100, 44100, 0.2f);
  const size_t firstPage = 58;  // the identification header's page
  ASSERT_EQ('O', good[firstPage]);
  bytest corruptSetup = good;
  for (size_t i = firstPage + 200; i < firstPage + 400 && i < corruptSetup.size(); i++) corruptSetup[i] ^= 0x55;
  bytest noise(10000);
  for (size_t i = 0; i < noise.size(); i++) noise[i] = uint8_t(i * 7919 >> 3);

  struct {
    const char* name;
    bytest file;
    const char* text;
  } cases[] = {
      {"not ogg", noise, "fatal error!\nInput does not appear to be an Ogg bitstream.\n"},
      {"empty", {}, "size = interfaces.file->loadFileToTemp\\(oggfile\\) \\(file vorbis\\([0-9]+\\)\\) returned 0x0\n"
                    "fatal error!\nInput does not appear to be an Ogg bitstream.\n"},
      {"not vorbis", onePageOgg("\x7f" "FLAC this is not"), "fatal error!\nThis Ogg bitstream does not contain Vorbis audio data.\n"},
      {"empty packet", onePageOgg(""), "fatal error!\nThis Ogg bitstream does not contain Vorbis audio data.\n"},
      {"only the first page", bytest(good.begin(), good.begin() + firstPage), "fatal error!\nCorrupt secondary header.  Exiting.\n"},
      {"cut in the setup header", bytest(good.begin(), good.begin() + firstPage + 300), "fatal error!\nCorrupt secondary header.  Exiting.\n"},
      {"damaged setup header", corruptSetup, "fatal error!\nCorrupt secondary header.  Exiting.\n"},
  };
  for (auto& k : cases) {
    SCOPED_TRACE(k.name);
    EXPECT_EXIT(
        {
          captureBoxesToStderr();
          useMemberPack();
          serveMember("data\\bad.ogg", k.file);
          interfaces.vorbis->open("data\\bad.ogg");
          fprintf(stderr, "open returned\n");
          platExit(0);
        },
        ::testing::ExitedWithCode(255), k.text);
  }
}

TEST(VorbisStream, DamagedAudioPagesDecodeWithoutHarm) {
  // Flipped bytes after the headers: pages fail their checksum or packets
  // fail synthesis; decoding goes on to the end and stays in its buffer.
  useMemberPack();
  srand(9);
  bytest ogg = encodeOgg(quiet, 2, 44100, 4 * 44100, 0.5f);
  for (size_t i = 6000; i < ogg.size(); i += 997) ogg[i] ^= 0xa5;
  vorbis_streamt* stream = openMember("data\\damaged.ogg", ogg);
  ASSERT_NE(nullptr, stream);
  int largest = 0;
  std::vector<short> all = decodeAll(stream, &largest);
  EXPECT_LE(largest, DECODE_MAX_SAMPLES / 2);
  EXPECT_LE(all.size(), size_t(4 * 44100 * 2));
  interfaces.vorbis->close(stream);
}

}  // namespace
