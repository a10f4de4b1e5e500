// The file service: member paths, the log texts, the pack sources, the
// trailer check and the start-up without a pack.
#include <gtest/gtest.h>
#include <string.h>

#include "core/core.h"
#include "core/errors.h"
#include "pack_support.h"
#include "platform/platform.h"
#include "test_support.h"

namespace {

// Each test starts with an empty logLines and log capture routed through captureLog. TearDown
// removes the capture, so no later test keeps writing into the list.
class FileService : public ::testing::Test {
 protected:
  // Runs once for the whole suite. The memory interface's temp area is set up only if it is still
  // absent, at 1 << 20 = 1 MiB, so an init done earlier is not repeated.
  static void SetUpTestSuite() {
    interfaces.log = getLogInterface();
    interfaces.mem = getMemInterface();
    if (!interfaces.mem->temparea) interfaces.mem->init(1 << 20);
  }
  void SetUp() override {
    logLines().clear();
    logSetCapture(captureLog);
  }
  void TearDown() override { logSetCapture(nullptr); }
  const file_Interface* file = getFileInterface();
  // loadFileToTemp puts a member's bytes into this temp area; the tests compare them from here
  // with memcmp.
  const uint8_t* temp() { return static_cast<const uint8_t*>(interfaces.mem->temparea); }
};

// The member is stored with a forward slash, yet all three spellings, which are logged with a
// backslash and in the case as given, find it. Each load logs exactly three texts: "unpack file:
// ", the path, "\n". A name that is only a prefix of the member, or that extends it, returns 0 but
// is still logged.
TEST_F(FileService, LoadsByFoldedNameAndLogsThreeTexts) {
  archiveBuilder b;
  bytes intro = patternBytes(3000, 1);
  b.stored("data/intro.dzn", intro);
  openPack(b.out());
  for (const char* name : {"INTRO.DZN", "intro.dzn", "Intro.Dzn"}) {
    logLines().clear();
    ASSERT_EQ(3000u, file->loadFileToTemp(name)) << name;
    EXPECT_EQ(0, memcmp(temp(), intro.data(), intro.size()));
    EXPECT_EQ((std::vector<std::string>{"unpack file: ", std::string("data\\") + name, "\n"}), logLines());
  }
  logLines().clear();
  EXPECT_EQ(0u, file->loadFileToTemp("intro.dz"));
  EXPECT_EQ(0u, file->loadFileToTemp("intro.dzn.bak"));
  EXPECT_EQ((std::vector<std::string>{"unpack file: ", "data\\intro.dz", "\n", "unpack file: ",
                                      "data\\intro.dzn.bak", "\n"}),
            logLines());
}

// Members are read in the reverse of their stored order, twice over. Each load must return its own
// bytes, whatever was loaded before it.
TEST_F(FileService, SameMemberTwiceAndInAnyOrder) {
  archiveBuilder b;
  bytes x = patternBytes(100, 1), y = patternBytes(200, 2);
  b.stored("data\\x", x);
  b.stored("data\\y", y);
  openPack(b.out());
  for (int round = 0; round < 2; round++) {
    ASSERT_EQ(200u, file->loadFileToTemp("y"));
    EXPECT_EQ(0, memcmp(temp(), y.data(), y.size()));
    ASSERT_EQ(100u, file->loadFileToTemp("x"));
    EXPECT_EQ(0, memcmp(temp(), x.data(), x.size()));
  }
}

TEST_F(FileService, NamesUpToFiftyEightCharacters) {
  std::string n58(58, 'n'), n59(59, 'n');
  archiveBuilder b;
  b.stored("data\\" + n58, textBytes("58"));
  b.stored("data\\" + n59, textBytes("59"));
  openPack(b.out());
  EXPECT_EQ(2u, file->loadFileToTemp(n58.c_str()));
  // The logged path is "data\\" (5 characters) plus the 58-character name: 5 + 58 = 63.
  EXPECT_EQ(63u, logLines()[1].size());
  // A longer name does not fit the member path: nothing is found.
  logLines().clear();
  // A 59-character name gives a 64-character path. It finds nothing, yet it still logs its three
  // texts.
  EXPECT_EQ(0u, file->loadFileToTemp(n59.c_str()));
  EXPECT_EQ(3u, logLines().size());
  EXPECT_EQ(0u, file->loadFileToTemp(std::string(500, 'n').c_str()));
}

// The destination is a platBlockAlloc block of 65536 bytes. A member of exactly 65536 bytes fits,
// and 65537 returns 0. Starting one byte into the block leaves 65535 bytes of room, so the same
// member is refused. The room is therefore measured from the pointer to the block's end.
TEST_F(FileService, LoadFileIsBoundedByTheDestinationBlock) {
  archiveBuilder b;
  bytes fits = patternBytes(65536, 1), big = patternBytes(65537, 2);
  b.stored("data\\fits", fits);
  b.stored("data\\big", big);
  openPack(b.out());
  uint8_t* block = static_cast<uint8_t*>(platBlockAlloc(65536));
  ASSERT_NE(nullptr, block);
  EXPECT_EQ(65536u, file->loadFile("fits", block));
  EXPECT_EQ(0, memcmp(block, fits.data(), fits.size()));
  EXPECT_EQ(0u, file->loadFile("big", block));
  EXPECT_EQ(0u, file->loadFile("fits", block + 1)) << "one byte less room";
  platBlockFree(block);
}

// Members given straight to packUseMembers follow the same rules as pack members. Names fold case,
// and of "dup" and "DUP" the first listed wins (10 bytes). A zero-size member loads as 0, and a
// prefix such as "intro" or a 59-character name finds nothing.
TEST_F(FileService, LooseMembersAreServedLikePackMembers) {
  const bytes original = patternBytes(3000, 1), first = patternBytes(10, 2), second = patternBytes(20, 3);
  bytes intro = original;
  std::string n59(59, 'n');
  const packMembert list[] = {{"intro.dzn", intro.data(), uint32_t(intro.size())},
                              {"dup", first.data(), uint32_t(first.size())},
                              {"DUP", second.data(), uint32_t(second.size())},
                              {"empty", nullptr, 0},
                              {n59.c_str(), first.data(), uint32_t(first.size())}};
  ASSERT_EQ(PACK_OK, packUseMembers(list, 5));
  intro.assign(intro.size(), 0);  // the service keeps its own copy
  // As in openPack, the file service is re-initialised after a source is chosen, so it serves that
  // source.
  file->init(nullptr);
  const struct {
    const char* name;
    unsigned size;
    const bytes& want;
  } cases[] = {{"INTRO.DZN", 3000, original}, {"dup", 10, first}, {"dUp", 10, first},
               {"empty", 0, first},                        {"intro", 0, first}, {n59.c_str(), 0, first}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    logLines().clear();
    ASSERT_EQ(c.size, file->loadFileToTemp(c.name));
    if (c.size) {
      EXPECT_EQ(0, memcmp(temp(), c.want.data(), c.size));
    }
    // Every case logs three texts, including the empty member and the names that are not found.
    ASSERT_EQ(3u, logLines().size());
    EXPECT_EQ("unpack file: ", logLines()[0]);
  }
  // Bounded by the destination like a pack member.
  uint8_t* block = static_cast<uint8_t*>(platBlockAlloc(65536));
  ASSERT_NE(nullptr, block);
  // block + 65526 leaves 65536 - 65526 = 10 bytes, exactly the size of "dup". block + 65527 leaves
  // 9, so the load returns 0.
  EXPECT_EQ(10u, file->loadFile("dup", block + 65526));
  EXPECT_EQ(0u, file->loadFile("dup", block + 65527));
  platBlockFree(block);
  // Choosing another source drops the members.
  ASSERT_EQ(PACK_OK, packUseNone());
  file->init(nullptr);
  EXPECT_EQ(0u, file->loadFileToTemp("dup"));
  // A null member list is rejected with PACK_CANNOT_READ.
  EXPECT_EQ(PACK_CANNOT_READ, packUseMembers(nullptr, 1));
}

// An executable with an appended pack, written the way `quelm pack append` does.
bytes executableWith(const bytes& program, const bytes& archive) {
  // The result is laid out as program image, then the scrambled archive, then PACK_TRAILER_BYTES
  // of trailer. The trailer is computed over the program and the scrambled bytes.
  bytes scrambled = archive;
  packScramble(scrambled.data(), int32_t(scrambled.size()));
  uint8_t trailer[PACK_TRAILER_BYTES];
  packMakeTrailer(program.data(), uint32_t(program.size()), scrambled.data(), uint32_t(scrambled.size()), trailer);
  bytes exe = program;
  exe.insert(exe.end(), scrambled.begin(), scrambled.end());
  exe.insert(exe.end(), trailer, trailer + PACK_TRAILER_BYTES);
  return exe;
}

TEST_F(FileService, ExecutableSourcesAndTheirIntegrityCheck) {
  archiveBuilder b;
  bytes member = patternBytes(5000, 3);
  b.stored("data\\m.bin", member);
  bytes program = patternBytes(20000, 4);
  const bytes exe = executableWith(program, b.out());
  scratchFolder folder("pack_exe");
  std::string path = folder / "pack_exe_test.bin";

  ASSERT_TRUE(writeFileBytes(path, exe));
  uint32_t start = 0, length = 0;
  // packLocate gives the pack's start as the program size (20000) and its length as the
  // unscrambled archive's size.
  ASSERT_EQ(PACK_OK, packLocate(path.c_str(), &start, &length));
  EXPECT_EQ(20000u, start);
  EXPECT_EQ(b.out().size(), length);
  EXPECT_TRUE(std::equal(exe.begin() + start, exe.begin() + start + 7, b.out().begin())) << "first 7 bytes in clear";
  EXPECT_FALSE(std::equal(exe.begin() + start, exe.begin() + start + length, b.out().begin()));
  ASSERT_EQ(PACK_OK, packUseExecutable(path.c_str()));
  file->init(nullptr);
  ASSERT_EQ(5000u, file->loadFileToTemp("m.bin"));
  EXPECT_EQ(0, memcmp(temp(), member.data(), member.size()));

  struct caset {
    const char* what;
    bytes file;
  } cases[] = {
      {"a flipped byte in the program image", exe},
      {"a flipped byte in the pack", exe},
      {"a flipped byte in the trailer", exe},
      {"the last byte cut off", bytes(exe.begin(), exe.end() - 1)},
      {"the last 100 bytes cut off", bytes(exe.begin(), exe.end() - 100)},
      {"no pack at all", program},
      {"an empty file", bytes()},
      {"the plain archive", b.out()},
  };
  // Index 1234 lies in the 20000-byte program. 20000 + 3000 lies 3000 bytes into the pack, inside
  // the 5000-byte member. The third flip is six bytes from the end of the file.
  cases[0].file[1234] ^= 0x01;
  cases[1].file[20000 + 3000] ^= 0x80;
  cases[2].file[exe.size() - 6] ^= 0x10;
  for (const caset& c : cases) {
    ASSERT_TRUE(writeFileBytes(path, c.file));
    packStatust s = packUseExecutable(path.c_str());
    // Each damaged or pack-less file must be reported as either no pack or damaged; which of the
    // two is not pinned down.
    EXPECT_TRUE(s == PACK_NO_PACK || s == PACK_DAMAGED) << c.what << ": " << packStatusText(s);
  }
  // A path that does not exist is kept apart from both, as PACK_CANNOT_OPEN.
  EXPECT_EQ(PACK_CANNOT_OPEN, packUseExecutable((path + ".missing").c_str()));
}

TEST_F(FileService, ArchiveFileSource) {
  EXPECT_EQ(PACK_OK, packUseArchiveFile(dataPath("rar202-comment-nopsw.rar").c_str()));
  file->init(nullptr);
  uint32_t size = 0;
  // extractMember returns 1 on success and writes the member's size, here 7 bytes.
  EXPECT_EQ(1, extractMember(interfaces.mem->temparea, TEMP_SIZE, &size, "FILE2.TXT", nullptr));
  EXPECT_EQ(7u, size);
  // A file that exists but is a WAV, not RAR, is PACK_NOT_RAR; a missing file is PACK_CANNOT_OPEN.
  EXPECT_EQ(PACK_NOT_RAR, packUseArchiveFile(dataPath("BoatModernEnglish.wav").c_str()));
  EXPECT_EQ(PACK_CANNOT_OPEN, packUseArchiveFile(dataPath("nothing.rar").c_str()));
}

// The config is static, so the pointer handed to systemInit stays valid after this returns. Both
// heaps are 2,000,000 bytes, and fileParam points at a static zero.
interfacest* startUp() {
  static int zero = 0;
  static systemConfigt c;
  c.staticHeapBytes = 2000000;
  c.tempHeapBytes = 2000000;
  c.fileParam = &zero;
  return systemInit(&c);
}

// Runs in a child process. The test binary itself carries no pack, so packUseExecutable on it is
// refused and no source is chosen. startUp must then exit with code 255 and the message on stderr.
// platExit(0) is reached only if startUp returns, which fails the expectation.
TEST(FileServiceDeathTest, StartUpWithoutAPackEndsWithTheClearMessage) {
  EXPECT_EXIT(
      {
        captureBoxesToStderr();
        packUseExecutable(platExePath());  // refused: nothing is chosen now
        startUp();
        platExit(0);
      },
      ::testing::ExitedWithCode(255), "fatal error!\nThe demo data is missing or damaged: the program file .* (carries no data pack|is damaged)");
}

// Chooses a one-member in-memory pack without calling the file service's init; startUp is left to
// do that.
void openLoadDzn() {
  archiveBuilder b;
  b.stored("data\\load.dzn", textBytes("animation"));
  packUseMemory(b.out().data(), int32_t(b.out().size()));
}

// Exit codes 1 to 3 tell which check failed: a different file interface, a wrong size (the 9 bytes
// of "animation"), or wrong content.
TEST(FileServiceDeathTest, StartUpServesTheChosenPack) {
  EXPECT_EXIT(
      {
        captureBoxesToStderr();
        openLoadDzn();
        interfacest* in = startUp();
        if (in->file != getFileInterface()) platExit(1);
        if (in->file->loadFileToTemp("load.dzn") != 9) platExit(2);
        if (memcmp(in->mem->temparea, "animation", 9)) platExit(3);
        systemShutdown();
        platExit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
