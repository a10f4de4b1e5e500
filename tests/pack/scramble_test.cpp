// The shared generator, the scrambling of the pack and the name folding.
#include <gtest/gtest.h>

#include "pack_support.h"

namespace {

TEST(Random, KnownValuesFromSeedZero) {
  seedRandom(0);
  EXPECT_EQ(0, nextRandom());      // state 12345
  EXPECT_EQ(21468, nextRandom());  // state 12345 * 1103515245 + 12345
  seedRandom(0xFFFFFFFFu);
  for (int i = 0; i < 1000; i++) {
    int r = nextRandom();
    ASSERT_GE(r, 0);
    ASSERT_LE(r, 32767);
  }
}

TEST(Scramble, PacksOfSevenBytesOrFewerStayAsTheyAre) {
  for (int n = 0; n <= 7; n++) {
    bytes b = patternBytes(n, 7 + n), before = b;
    packScramble(b.data(), n);
    EXPECT_EQ(before, b) << n << " bytes";
  }
}

TEST(Scramble, KeyStreamFromSeedZero) {
  // Seed 0 gives the key words (0 << 16) + 21468 = 0x000053DC, then the next
  // two generator values: byte 7 takes byte 3 of the first key (0x00), byte 8
  // byte 0 (0xDC); bytes 9..12 take bytes 1, 2, 3, 0 of the second key.
  bytes b(16, 0);
  packScramble(b.data(), int32_t(b.size()));
  for (int i = 0; i < 7; i++) EXPECT_EQ(0, b[i]) << i;
  EXPECT_EQ(0x00, b[7]);
  EXPECT_EQ(0xDC, b[8]);
  seedRandom(0);
  nextRandom();
  nextRandom();
  uint32_t high = uint32_t(nextRandom());
  uint32_t k2 = (high << 16) + uint32_t(nextRandom());
  EXPECT_EQ(uint8_t(k2 >> 8), b[9]);
  EXPECT_EQ(uint8_t(k2 >> 16), b[10]);
  EXPECT_EQ(uint8_t(k2 >> 24), b[11]);
  EXPECT_EQ(uint8_t(k2), b[12]);
}

TEST(Scramble, FirstSevenBytesUntouchedAndTwiceIsTheOriginal) {
  for (int n : {8, 9, 12, 13, 1000, 4099}) {
    bytes clear = patternBytes(n, n), b = clear;
    packScramble(b.data(), n);
    EXPECT_TRUE(std::equal(clear.begin(), clear.begin() + 7, b.begin())) << n;
    EXPECT_NE(clear[7] ^ b[7] || clear[8] ^ b[8], 0) << "some of bytes 7, 8 change for a random seed";
    EXPECT_NE(clear, b);
    packScramble(b.data(), n);
    EXPECT_EQ(clear, b) << n;
  }
}

TEST(NameFolding, Table) {
  // Pairs that match and pairs that do not.
  struct caset {
    const char* a;
    const char* b;
    int result;
  } cases[] = {
      {"data\\intro.dzn", "DATA\\INTRO.DZN", 0},
      {"data\\intro.dzn", "data/intro.dzn", 0},
      {"data\\a_b", "data\\a/b", 0},
      {"a<b?c_d", "a\\b/c?d", 0},
      {"[]^", "{}~", 0},
      {"`", "\x80", 0},
      {"@", "`", 1},                     // 0x40 folds to 0x60, 0x60 to 0x80
      {"9", "Y", 1},                     // 0x39 stays, 0x59 folds to 0x79
      {"data\\intro.dzn", "data\\intro.dz", 1},
      {"data\\intro.dz", "data\\intro.dzn", 1},
      {"", "", 0},
      {"a", "", 1},
      {"\xC1", "\xE1", 1},              // bytes from 0x80 up stay
  };
  for (const caset& c : cases) EXPECT_EQ(c.result, compareNames(c.a, c.b)) << c.a << " / " << c.b;
  // The folding of every byte of 0x3A .. 0x60.
  // 0x3C '<' becomes '\\' and then '_'; 0x5C and 0x5F stay and end as '_'.
  for (int c = 0x3A; c <= 0x60; c++) {
    int want = c == 0x3C || c == 0x5C || c == 0x5F ? '_' : c + 0x20;
    EXPECT_EQ(want, foldNameByte(c)) << std::hex << c;
  }
  EXPECT_EQ('_', foldNameByte('/'));
  EXPECT_EQ('9', foldNameByte('9'));
  EXPECT_EQ('a', foldNameByte('a'));
  EXPECT_EQ(0x80, foldNameByte(0x80));
  EXPECT_EQ(0xFF, foldNameByte(0xFF));
}

}  // namespace
