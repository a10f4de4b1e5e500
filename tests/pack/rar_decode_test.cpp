// The decompressor on archives written by the RAR archiver, checked against
// the CRC-32 each file header carries and against the original files.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>

#include "rar_walk.h"
#include "test_support.h"

// Builds a path inside the RAR_TEST_DATA folder.
static std::string dataPath(const char* name) { return std::string(RAR_TEST_DATA "/") + name; }

// rarMembers and rarExtractAll must return lists of equal length in the same order, so index i
// pairs each header with its decoded content. The decoded size and CRC are checked against that
// header.
TEST(RarDecode, ArchiverMembersMatchTheirCrc) {
  for (const char* name : {"BoatModernEnglish-regular-unpack20.rar", "rar2-unix-owner.rar"}) {
    SCOPED_TRACE(name);
    std::vector<uint8_t> archive = readFileBytes(dataPath(name));
    ASSERT_FALSE(archive.empty());
    std::vector<rarMembert> members = rarMembers(archive);
    std::vector<std::vector<uint8_t>> contents = rarExtractAll(archive);
    ASSERT_EQ(contents.size(), members.size());
    ASSERT_FALSE(members.empty());
    for (size_t i = 0; i < members.size(); i++) {
      SCOPED_TRACE(members[i].name);
      EXPECT_EQ(contents[i].size(), members[i].unpackedSize);
      EXPECT_EQ(crcOf(contents[i]), members[i].crc);
    }
  }
}

// The archive's first member must equal the WAV file byte for byte.
TEST(RarDecode, NormalModeMemberEqualsTheOriginal) {
  std::vector<uint8_t> archive = readFileBytes(dataPath("BoatModernEnglish-regular-unpack20.rar"));
  std::vector<uint8_t> original = readFileBytes(dataPath("BoatModernEnglish.wav"));
  std::vector<std::vector<uint8_t>> contents = rarExtractAll(archive);
  ASSERT_FALSE(contents.empty());
  EXPECT_EQ(contents[0], original);
}
