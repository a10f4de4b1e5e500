// Independent readers of what the compressor writes: 7z and unar extract
// the members byte for byte (and check their CRCs).
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include "rar_data.h"
#include "rar_walk.h"
#include "rar_walk_write.h"
#include "test_support.h"

namespace {

// Far repeats: a 1.6 MiB member whose second half copies pieces from
// 0x2000 .. 0xF0000 bytes back, so every distance range is coded.
std::vector<uint8_t> makeFarRepeats() {
  std::vector<uint8_t> out = makeNoise(600000, 9);
  std::vector<uint8_t> text = makeText(400000, 10);
  out.insert(out.end(), text.begin(), text.end());
  uint32_t s = 77;
  while (out.size() < 1700000) {
    size_t back = 0x2000 + (testRandom(s) * 31u) % 0xE0000;
    if (back > out.size()) back = out.size();
    size_t from = out.size() - back, len = 20 + testRandom(s) % 300;
    for (size_t i = 0; i < len; i++) out.push_back(out[from + i]);
    out.push_back((uint8_t)testRandom(s));
  }
  return out;
}

// Writes the archive, has the reader extract it into its own folder, and
// compares every member.
void expectReaderExtracts(const char* reader, const std::string& dir, const std::string& name,
                          const std::vector<testMembert>& members, rarModet method, bool solid,
                          int level = RAR_LEVEL_DEFAULT) {
  std::string base = dir + "/" + name;
  std::vector<uint8_t> archive = testArchive(members, method, solid, level);
  ASSERT_TRUE(writeFileBytes(base + ".rar", archive));
  std::string cmd = std::string(reader) == "7z" ? "7z x -y -o" + base + " " + base + ".rar"
                                                : "unar -q -f -D -o " + base + " " + base + ".rar";
  cmd += " > " + base + ".log 2>&1";
  EXPECT_EQ(system(cmd.c_str()), 0) << cmd;
  for (const testMembert& m : members) {
    SCOPED_TRACE(m.name);
    EXPECT_TRUE(readFileBytes(base + "/" + m.name) == m.bytes);
  }
}

std::vector<testMembert> readerMembers() {
  // Empty members first: inside a solid stream they trip up some readers.
  return {{"empty.bin", {}},
          {"text.txt", makeText(200000, 5)},
          {"records.bin", makeBinary(100000, 6)},
          {"pcm.raw", makePcm(30000, 7)},
          {"noise.bin", makeNoise(20000, 8)},
          {"far.bin", makeFarRepeats()},
          {"tail.txt", makeText(5000, 5)}};
}

}  // namespace

// 7z here reads RAR archives but decodes no RAR method: it is the check for
// stored members.
TEST(RarReaders, SevenZipExtractsStoredMembers) {
  if (system("7z i > /dev/null 2>&1") != 0) GTEST_SKIP() << "7z is not installed";
  scratchFolder dir("rar7z");
  ASSERT_NE("/tmp", dir.dir());
  for (bool solid : {false, true}) {
    SCOPED_TRACE(solid ? "solid" : "not solid");
    expectReaderExtracts("7z", dir.dir(), solid ? "store-solid" : "store", readerMembers(), RAR_MODE_STORE, solid);
  }
  if (HasFailure()) dir.keep();
}

// unar decodes RAR 2.0 normal and multimedia members and checks their CRCs:
// every method, solid or not, including solid streams that switch modes.
TEST(RarReaders, UnarExtractsEveryMethod) {
  if (system("which unar > /dev/null 2>&1") != 0) GTEST_SKIP() << "unar is not installed";
  scratchFolder dir("rarunar");
  ASSERT_NE("/tmp", dir.dir());
  for (rarModet method : {RAR_MODE_STORE, RAR_MODE_NORMAL, RAR_MODE_MULTIMEDIA, RAR_MODE_BEST}) {
    for (bool solid : {false, true}) {
      std::string name = std::string(rarModeName(method)) + (solid ? "-solid" : "");
      SCOPED_TRACE(name);
      expectReaderExtracts("unar", dir.dir(), name, readerMembers(), method, solid);
    }
  }
  // The highest level's cost-based parse and its blocks of varying size, in
  // a solid stream (its first member starts the stream, the others continue it).
  {
    SCOPED_TRACE("normal-max-solid");
    expectReaderExtracts("unar", dir.dir(), "normal-max-solid", readerMembers(), RAR_MODE_NORMAL, true,
                         RAR_LEVEL_MAX);
  }
  if (HasFailure()) dir.keep();
}
