// The compressor against the decompressor: every method, solid or not, on
// text, binary, noise, PCM, empty members and members larger than the window.
#include <gtest/gtest.h>
#include <string.h>

#include "rar_data.h"
#include "rar_walk.h"
#include "rar_walk_write.h"
#include "rarcomp/rarcomp_huffman.h"
#include "test_support.h"

namespace {

std::vector<testMembert> mixedMembers() {
  std::vector<testMembert> m;
  m.push_back({"data\\text.txt", makeText(150000, 1)});
  m.push_back({"data\\empty.bin", {}});
  m.push_back({"data\\pcm.wav", makePcm(60000, 2)});
  m.push_back({"data\\noise.bin", makeNoise(40000, 3)});
  m.push_back({"data\\records.bin", makeBinary(120000, 4)});
  m.push_back({"data\\one.txt", {'x'}});
  m.push_back({"data\\text2.txt", makeText(30000, 1)});  // repeats the start of text.txt
  return m;
}

void expectRoundTrip(const std::vector<testMembert>& members, rarModet method, bool solid) {
  std::vector<uint8_t> archive = testArchive(members, method, solid);
  std::vector<std::vector<uint8_t>> out = rarExtractAll(archive);
  ASSERT_EQ(out.size(), members.size());
  for (size_t i = 0; i < members.size(); i++) {
    SCOPED_TRACE(members[i].name);
    EXPECT_TRUE(out[i] == members[i].bytes) << "size " << out[i].size() << " of " << members[i].bytes.size();
  }
}

}  // namespace

TEST(RarRoundTrip, EveryMethodSolidAndNot) {
  std::vector<testMembert> members = mixedMembers();
  for (rarModet method : {RAR_MODE_STORE, RAR_MODE_NORMAL, RAR_MODE_MULTIMEDIA, RAR_MODE_BEST}) {
    for (bool solid : {false, true}) {
      SCOPED_TRACE(std::string(rarModeName(method)) + (solid ? " solid" : ""));
      expectRoundTrip(members, method, solid);
    }
  }
}

namespace {

// Data on which the parser needs every form of the format: far copies over
// more than the window (at 0x2000 and 0x40000 and beyond), the same match
// twice in a row (last match), a copy at a recent distance with another
// length, byte pairs close by, and a change of statistics (new tables).
std::vector<uint8_t> everyForm() {
  std::vector<uint8_t> out = makeText(200000, 11);
  std::vector<uint8_t> noise = makeNoise(700000, 12);
  out.insert(out.end(), noise.begin(), noise.end());
  uint32_t s = 5;
  std::vector<uint8_t> unit = makeNoise(40, 13);
  for (int i = 0; i < 400; i++) {  // unit, one byte, unit, ...: the same match again and again
    out.insert(out.end(), unit.begin(), unit.end());
    out.push_back((uint8_t)testRandom(s));
  }
  while (out.size() < 1500000) {
    size_t back = 0x2000 + (testRandom(s) * 97u) % 0xF0000;
    if (back > out.size()) back = out.size();
    size_t from = out.size() - back, len = 8 + testRandom(s) % 200;
    for (size_t i = 0; i < len; i++) out.push_back(out[from + i]);
    // The same distance again with another length: a recent distance.
    for (size_t i = 0; i < len / 2; i++) out.push_back(out[out.size() - back]);
    for (int i = 0; i < 3; i++) out.push_back((uint8_t)testRandom(s));
    out.push_back(out[out.size() - 3]);
    out.push_back(out[out.size() - 3]);
  }
  return out;
}

}  // namespace

TEST(RarRoundTrip, EverySymbolKindAndMembersLargerThanTheWindow) {
  std::vector<uint8_t> data = everyForm();
  ASSERT_GT(data.size(), (size_t)UNPACK_WINDOW_SIZE);
  // The default level's lazy parse, and the highest level's cost-based one
  // (which has its own way of choosing every form and of cutting blocks).
  // The second member of a solid stream repeats the first; the highest
  // level, being slow, packs the member once.
  const struct {
    int level;
    bool solid, twice;
  } runs[] = {{RAR_LEVEL_DEFAULT, false, true}, {RAR_LEVEL_DEFAULT, true, true}, {RAR_LEVEL_MAX, false, false}};
  for (const auto& run : runs) {
    const bool solid = run.solid;
    SCOPED_TRACE(std::string(solid ? "solid" : "not solid") + " level " + std::to_string(run.level));
    rarCompressort* c = rarCompressorCreate(solid, run.level);
    rarCompressedt first = rarCompress(c, data.data(), data.size(), RAR_MODE_NORMAL);
    rarCompressedt again = run.twice ? rarCompress(c, data.data(), data.size(), RAR_MODE_NORMAL) : first;
    rarCompressorFree(c);
    uint32_t wanted = RAR_KIND_LITERAL | RAR_KIND_LAST_MATCH | RAR_KIND_RECENT | RAR_KIND_SHORT | RAR_KIND_MATCH |
                      RAR_KIND_LONG_8K | RAR_KIND_LONG_256K | RAR_KIND_RECENT_FAR | RAR_KIND_NEW_TABLES;
    EXPECT_EQ(first.kinds & wanted, wanted) << std::hex << first.kinds;
    EXPECT_EQ((again.flags & RAR_SOLID_FLAG) != 0, solid);
    if (solid) {
      EXPECT_LT(again.bytes.size(), first.bytes.size()) << "the second copy reaches back into the first";
    }
    static std::vector<uint8_t> window(UNPACK_WINDOW_SIZE);
    for (const rarCompressedt* p : {&first, &again}) {
      std::vector<uint8_t> out(data.size());
      int n = unpackMember(window.data(), p->bytes.data(), (uint32_t)p->bytes.size(), (uint32_t)data.size(),
                           (p->flags & RAR_SOLID_FLAG) != 0, out.data());
      ASSERT_EQ(n, (int)data.size());
      EXPECT_TRUE(out == data);
    }
  }
}

// The RAR archiver's normal mode packs its test file BoatModernEnglish.wav
// (speech, 16-bit PCM) into the packed size its archive records; the
// highest level's normal mode packs it smaller, and the default level no
// larger than before the cost-based parse existed.
TEST(RarRoundTrip, HighestLevelPacksTheArchiversTestFileSmallerThanTheArchiver) {
  std::vector<uint8_t> wav = readFileBytes(std::string(RAR_TEST_DATA "/BoatModernEnglish.wav"));
  std::vector<uint8_t> archive = readFileBytes(std::string(RAR_TEST_DATA "/BoatModernEnglish-regular-unpack20.rar"));
  std::vector<rarMembert> archiver = rarMembers(archive);  // points into archive
  ASSERT_FALSE(archiver.empty());
  ASSERT_EQ(wav.size(), archiver[0].unpackedSize);
  ASSERT_EQ(0, archiver[0].data[0] >> 7);  // its data opens with a normal-mode (not multimedia) table set
  static std::vector<uint8_t> window(UNPACK_WINDOW_SIZE);
  size_t sizes[RAR_LEVEL_MAX + 1] = {};
  for (int level : {RAR_LEVEL_DEFAULT, RAR_LEVEL_MAX}) {
    SCOPED_TRACE(level);
    rarCompressort* c = rarCompressorCreate(false, level);
    rarCompressedt packed = rarCompress(c, wav.data(), wav.size(), RAR_MODE_NORMAL);
    rarCompressorFree(c);
    sizes[level] = packed.bytes.size();
    std::vector<uint8_t> out(wav.size());
    ASSERT_EQ((int)wav.size(), unpackMember(window.data(), packed.bytes.data(), (uint32_t)packed.bytes.size(),
                                            (uint32_t)wav.size(), 0, out.data()));
    EXPECT_TRUE(out == wav);
  }
  EXPECT_LT(sizes[RAR_LEVEL_MAX], archiver[0].packedSize);
  EXPECT_LE(sizes[RAR_LEVEL_DEFAULT], 43393u);
}

TEST(RarRoundTrip, MultimediaPicksChannelsAndBeatsNormalOnPcm) {
  std::vector<uint8_t> pcm = makePcm(100000, 21);
  rarCompressort* c = rarCompressorCreate(false, RAR_LEVEL_DEFAULT);
  rarCompressedt normal = rarCompress(c, pcm.data(), pcm.size(), RAR_MODE_NORMAL);
  rarCompressedt audio = rarCompress(c, pcm.data(), pcm.size(), RAR_MODE_MULTIMEDIA);
  rarCompressedt best = rarCompress(c, pcm.data(), pcm.size(), RAR_MODE_BEST);
  rarCompressorFree(c);
  EXPECT_EQ(audio.kinds & ~RAR_KIND_NEW_TABLES, (uint32_t)RAR_KIND_AUDIO);
  EXPECT_LT(audio.bytes.size(), normal.bytes.size() * 7 / 10);
  EXPECT_EQ(best.chosen, RAR_MODE_MULTIMEDIA);
  EXPECT_EQ(best.bytes, audio.bytes);
}

TEST(RarRoundTrip, BestStoresWhatDoesNotShrinkOutsideSolidStreams) {
  std::vector<uint8_t> noise = makeNoise(5000, 31);
  for (auto& b : noise) b = (uint8_t)(b * 37 + 11);  // the generator's top bits are not uniform
  std::vector<testMembert> members = {{"noise", noise}};
  std::vector<rarModet> chosen;
  std::vector<uint8_t> archive = testArchive(members, RAR_MODE_BEST, false, RAR_LEVEL_DEFAULT, &chosen);
  ASSERT_EQ(chosen.size(), 1u);
  EXPECT_EQ(chosen[0], RAR_MODE_STORE);
  std::vector<rarMembert> list = rarMembers(archive);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_LE(list[0].packedSize, noise.size());
  EXPECT_EQ(rarExtractAll(archive)[0], noise);
}

// ---- the decompressor on damaged and borderline data ----

TEST(RarDecodeDamaged, StopsAndStaysInsideItsBuffers) {
  static std::vector<uint8_t> window(UNPACK_WINDOW_SIZE);
  std::vector<uint8_t> text = makeText(100000, 41);
  rarCompressort* c = rarCompressorCreate(false, RAR_LEVEL_DEFAULT);
  rarCompressedt packed = rarCompress(c, text.data(), text.size(), RAR_MODE_NORMAL);
  rarCompressorFree(c);
  struct caset {
    const char* what;
    std::vector<uint8_t> data;
    uint32_t size;
  };
  std::vector<caset> cases = {
      {"no data at all", {}, 1000},
      {"all zero bits", std::vector<uint8_t>(300, 0), 200000},
      {"all one bits", std::vector<uint8_t>(300, 0xFF), 200000},
      {"noise", makeNoise(5000, 42), 300000},
      {"member cut short", std::vector<uint8_t>(packed.bytes.begin(), packed.bytes.begin() + packed.bytes.size() / 2),
       (uint32_t)text.size()},
  };
  for (const caset& k : cases) {
    SCOPED_TRACE(k.what);
    // Exact-size copies: the sanitizer build sees any step outside them.
    std::vector<uint8_t> in(k.data);
    std::vector<uint8_t> out(k.size + 16, 0xA5);
    for (int solid : {0, 1}) {
      int n = unpackMember(window.data(), in.data(), (uint32_t)in.size(), k.size, solid, out.data());
      ASSERT_GE(n, 0);
      EXPECT_LE((uint32_t)n, k.size);
      for (size_t i = k.size; i < out.size(); i++) ASSERT_EQ(out[i], 0xA5) << "written past the member's size";
    }
  }
  // What came before the cut is delivered as decoded.
  std::vector<uint8_t> out(text.size());
  uint32_t half = (uint32_t)packed.bytes.size() / 2;
  int n = unpackMember(window.data(), packed.bytes.data(), half, (uint32_t)text.size(), 0, out.data());
  ASSERT_GT(n, 1000);
  EXPECT_LT(n, (int)text.size());
  EXPECT_TRUE(std::equal(out.begin(), out.begin() + n - 300, text.begin()));
}

// A table set whose first code-length symbol repeats "the previous length":
// there is none; it counts as 0. And a code-length code that leaves codes
// unused: their symbols decode as the first symbol of the list.
TEST(RarDecodeDamaged, RepeatAtTheStartOfATableSet) {
  static std::vector<uint8_t> window(UNPACK_WINDOW_SIZE);
  bitWritert w;
  w.put(0, 2);  // normal mode, previous lengths cleared
  // Code-length code: 16 ("repeat") is 0, 0 ("length 0") is 10, 1 ("length 1") is 11.
  for (int i = 0; i < 19; i++) w.put(i == 16 ? 1 : i <= 1 ? 2 : 0, 4);
  w.put(0, 1);  // 16 at position 0
  w.put(3, 2);  // ... six times
  for (int i = 6; i < 374; i++) w.put(i == 'A' || i == 'B' ? 3 : 2, 2);  // only "A" and "B" get codes
  for (int i = 0; i < 40; i++) w.put(i & 1, 1);                        // literals A B A B ...
  w.finish();
  std::vector<uint8_t> out(64, 0);
  int n = unpackMember(window.data(), w.bytes.data(), (uint32_t)w.bytes.size(), 10, 0, out.data());
  ASSERT_EQ(n, 10);
  EXPECT_EQ(std::string(out.begin(), out.begin() + 10), "ABABABABAB");
}

// A final match that runs past the member's size: the member ends at its
// size, with every byte before it delivered.
TEST(RarDecodeDamaged, MatchPastTheEndIsCutAtTheMemberSize) {
  static std::vector<uint8_t> window(UNPACK_WINDOW_SIZE);
  std::vector<uint8_t> data = makeText(3000, 51);
  for (int i = 0; i < 200; i++) data.push_back(data[i]);  // ends in a 200-byte match
  rarCompressort* c = rarCompressorCreate(false, RAR_LEVEL_DEFAULT);
  rarCompressedt packed = rarCompress(c, data.data(), data.size(), RAR_MODE_NORMAL);
  rarCompressorFree(c);
  uint32_t size = (uint32_t)data.size() - 50;
  std::vector<uint8_t> out(size + 64, 0xA5);
  int n = unpackMember(window.data(), packed.bytes.data(), (uint32_t)packed.bytes.size(), size, 0, out.data());
  ASSERT_EQ(n, (int)size);
  EXPECT_TRUE(std::equal(out.begin(), out.begin() + size, data.begin()));
  EXPECT_EQ(out[size], 0xA5);
}

// A member of size 0 decodes to nothing, and a solid member after it still
// continues the state of the member before.
TEST(RarDecodeDamaged, EmptyCompressedMemberLeavesTheStreamAsItIs) {
  static std::vector<uint8_t> window(UNPACK_WINDOW_SIZE);
  std::vector<uint8_t> a = makeText(20000, 61), b = makeText(20000, 61);
  rarCompressort* c = rarCompressorCreate(true, RAR_LEVEL_DEFAULT);
  rarCompressedt pa = rarCompress(c, a.data(), a.size(), RAR_MODE_NORMAL);
  rarCompressedt pb = rarCompress(c, b.data(), b.size(), RAR_MODE_NORMAL);
  rarCompressorFree(c);
  std::vector<uint8_t> out(a.size());
  ASSERT_EQ(unpackMember(window.data(), pa.bytes.data(), (uint32_t)pa.bytes.size(), (uint32_t)a.size(), 0, out.data()),
            (int)a.size());
  uint8_t guard = 0x5A;
  EXPECT_EQ(unpackMember(window.data(), nullptr, 0, 0, 1, &guard), 0);
  EXPECT_EQ(guard, 0x5A);
  ASSERT_EQ(unpackMember(window.data(), pb.bytes.data(), (uint32_t)pb.bytes.size(), (uint32_t)b.size(), 1, out.data()),
            (int)b.size());
  EXPECT_TRUE(out == b);
}
