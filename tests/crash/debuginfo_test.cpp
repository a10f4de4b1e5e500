#include <gtest/gtest.h>

#include <string.h>

#include <vector>

#include "crash/report.h"

namespace {

void put32(std::vector<unsigned char>& b, uint32_t v) {
  for (int i = 0; i < 4; i++) b.push_back((unsigned char)(v >> (8 * i)));
}

// Five functions from 0x1000: plain, constructor, destructor, member and a
// special member, with one length that needs two 7-bit groups.
std::vector<unsigned char> block(uint32_t build, uint32_t aExtra = 0) {
  std::vector<unsigned char> lengths = {0x10, 0x84, 0x00, 0x10, 0x30, 0x08};  // 0x10 0x200 0x10 0x30 0x08
  const char classes[] = "Scene\0Vec";  // with the terminating NUL: 10 bytes
  std::vector<unsigned char> names = {'p', 'l', 'a', 'i', 'n', 0, 1, 1, 1, 0, 1, 1, 2, 0,
                                      1, 2, 'l', 'e', 'n', 0, 1, 1, 5, 0};
  std::vector<unsigned char> b;
  put32(b, build);
  put32(b, uint32_t(4 + lengths.size()) + aExtra);
  put32(b, sizeof classes);
  put32(b, uint32_t(names.size()));
  put32(b, 1);
  put32(b, 0x1000);
  b.insert(b.end(), lengths.begin(), lengths.end());
  b.insert(b.end(), classes, classes + sizeof classes);
  b.insert(b.end(), names.begin(), names.end());
  put32(b, 0x1000);
  put32(b, 0x258);
  return b;
}

TEST(DebugInfo, NamesFunctionsByTheWalkOverLengths) {
  std::vector<unsigned char> b = block(13720);
  setDebugInfoBlock(b.data(), b.size());
  ASSERT_TRUE(debugInfoMatches());
  const struct {
    uint64_t offset;
    bool exact;
    const char* name;  // null: no function
  } cases[] = {
      {0x1000, true, "plain"},
      {0x1005, false, "plain"},
      {0x1005, true, nullptr},
      {0x1010, true, "Scene::Scene"},
      {0x11ff, false, "Scene::Scene"},
      {0x1210, true, "Scene::~Scene"},
      {0x1220, true, "Vec::len"},
      {0x1250, true, "Scene::(special)"},
      {0x1257, false, "Scene::(special)"},
      {0x1258, false, nullptr},  // past the last function
      {0x0fff, false, nullptr},
  };
  for (const auto& c : cases) {
    char out[256];
    bool found = debugInfoLookup(c.offset, c.exact, out);
    EXPECT_EQ(c.name != nullptr, found) << std::hex << c.offset;
    if (c.name) {
      EXPECT_STREQ(c.name, out) << std::hex << c.offset;
    }
  }
  EXPECT_TRUE(debugInfoInCode(0x1000));
  EXPECT_TRUE(debugInfoInCode(0x1257));
  EXPECT_FALSE(debugInfoInCode(0x1258));
  EXPECT_FALSE(debugInfoInCode(0xfff));
  setDebugInfoBlock(nullptr, 0);
}

TEST(DebugInfo, WrongBuildOrBrokenHeaderIsAMismatch) {
  std::vector<unsigned char> b = block(13719);
  setDebugInfoBlock(b.data(), b.size());
  EXPECT_FALSE(debugInfoMatches());
  EXPECT_EQ(13719, debugInfoBuild());
  char out[256];
  EXPECT_FALSE(debugInfoLookup(0x1000, true, out));

  // Lists that claim more than the block holds are not followed.
  b = block(13720, 0x7FFFFFF0u);
  setDebugInfoBlock(b.data(), b.size());
  EXPECT_FALSE(debugInfoMatches());
  EXPECT_FALSE(debugInfoLookup(0x1000, false, out));

  // A cut-off block: lookups stop at its end.
  b = block(13720);
  b.resize(23);
  setDebugInfoBlock(b.data(), b.size());
  EXPECT_FALSE(debugInfoMatches());
  setDebugInfoBlock(nullptr, 0);
}

TEST(DebugInfo, NameListShorterThanTheLengthsGivesNoName) {
  std::vector<unsigned char> b = block(13720);
  // Cut the name list to its first entry: later functions have no name.
  b[12] = 6;
  b.erase(b.begin() + 20 + 10 + 10 + 6, b.begin() + 20 + 10 + 10 + 24);
  setDebugInfoBlock(b.data(), b.size());
  ASSERT_TRUE(debugInfoMatches());
  char out[256];
  EXPECT_TRUE(debugInfoLookup(0x1000, true, out));
  EXPECT_FALSE(debugInfoLookup(0x1010, true, out));
  setDebugInfoBlock(nullptr, 0);
}

}  // namespace
