// The compressor against the decompressor: every method, solid or not, on
// text, binary, noise, PCM, empty members and members larger than the window.
#include <gtest/gtest.h>
#include <string.h>

#include "rar_data.h"
#include "rar_walk.h"
#include "rar_walk_write.h"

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
