/*
 * Exercises the two bump heaps, the static mem and the temporary tmem, and the malloc emulation,
 * reading results from the log lines and message boxes that test_support captures. The fixture
 * fetches both tables and hooks the log before each test; fixture tests call init before
 * allocating, and most end with close, whose usage line several of them check.
 */
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "core/core.h"
#include "platform/platform.h"
#include "test_support.h"

namespace {

class Heaps : public ::testing::Test {
 protected:
  void SetUp() override {
    // The usage line a heap writes at close goes through interfaces.log, so the table and the
    // capture hook must be in place before any heap is used.
    interfaces.log = getLogInterface();
    logLines().clear();
    logSetCapture(captureLog);
    mem = getMemInterface();
    tmem = getTmemInterface();
  }
  void TearDown() override { logSetCapture(nullptr); }
  mem_Interface* mem;
  mem_Interface* tmem;
};

TEST_F(Heaps, InitZeroesTheHeapAndTemparea) {
  void* temp = mem->init(4096);
  ASSERT_NE(nullptr, temp);
  EXPECT_EQ(temp, mem->temparea);
  EXPECT_TRUE(platInRegion(temp, TEMP_SIZE));
  const uint8_t* t = static_cast<uint8_t*>(temp);
  EXPECT_EQ(0, t[0]);
  EXPECT_EQ(0, t[TEMP_SIZE - 1]);
  uint8_t* a = static_cast<uint8_t*>(mem->malloc(4096));
  for (int i = 0; i < 4096; i++) ASSERT_EQ(0, a[i]);
  mem->close();
  EXPECT_EQ(nullptr, mem->temparea);
}

TEST_F(Heaps, RoundsToSixteenByteGranules) {
  mem->init(1000);
  uint8_t* start = static_cast<uint8_t*>(mem->malloc(1));
  EXPECT_EQ(start + 16, mem->malloc(16));
  EXPECT_EQ(start + 32, mem->malloc(17));
  uint8_t* top = static_cast<uint8_t*>(mem->malloc(0));
  // Blocks take whole 16-byte granules: 1 byte takes one, 16 takes one, 17 takes two, so after the
  // three blocks the top is start + 64, the usage close reports.
  EXPECT_EQ(start + 64, top);
  EXPECT_EQ(top, mem->malloc(0));  // size 0 moves nothing
  EXPECT_EQ(0u, platToSys(start) % 16);
  mem->close();
  // 64 bytes in use at close.
  ASSERT_EQ(1u, logLines().size());
  EXPECT_EQ("static memory usage: 64\n", logLines()[0]);
}

TEST_F(Heaps, FreeLastUndoesTheLastBlockAndZeroesIt) {
  mem->init(1024);
  uint8_t* a = static_cast<uint8_t*>(mem->malloc(24));
  memset(a, 0xAB, 32);
  // freeLast rewinds over the last block's rounded size, 32 bytes for the 24-byte request, and
  // zeroes all of it.
  mem->freeLast();
  uint8_t* b = static_cast<uint8_t*>(mem->malloc(0));
  EXPECT_EQ(a, b);
  for (int i = 0; i < 32; i++) ASSERT_EQ(0, a[i]);
  // The whole heap is still there: exactly bytesLeft fits.
  EXPECT_EQ(a, mem->malloc(1024));
  mem->close();
}

TEST_F(Heaps, MarksDoNotNestAndReleaseOnce) {
  tmem->init(4096);
  uint8_t* first = static_cast<uint8_t*>(tmem->malloc(0));
  tmem->mark();
  tmem->malloc(100);
  tmem->mark();  // ignored: a mark is already set
  tmem->malloc(200);
  // Rewinds to the top saved by the first mark, dropping both the 112 and the 208 bytes the two
  // requests took, and clears the mark.
  tmem->release();
  EXPECT_EQ(first, tmem->malloc(0));
  tmem->malloc(48);
  tmem->release();  // no mark: nothing happens
  EXPECT_EQ(first + 48, tmem->malloc(0));
  tmem->close();
  // The usage reported is the top at close, 48, not the 320 bytes in use before the release.
  EXPECT_EQ("temporary memory usage: 48\n", logLines().back());
}

TEST_F(Heaps, TmemTableLeavesCopySlotAndTempareaEmpty) {
  EXPECT_EQ(nullptr, tmem->copyFromTemp);
  EXPECT_EQ(nullptr, tmem->init(64));
  EXPECT_EQ(nullptr, tmem->temparea);
  tmem->close();
}

TEST_F(Heaps, CopyFromTempCopiesTheFirstBytes) {
  mem->init(256);
  memcpy(mem->temparea, "member bytes", 12);
  char* dst = static_cast<char*>(mem->malloc(16));
  // A length of 0 copies nothing and returns 0; dst keeps the zeroes malloc gave it.
  EXPECT_EQ(0u, mem->copyFromTemp(dst, 0));
  EXPECT_EQ(0, dst[0]);
  EXPECT_EQ(12u, mem->copyFromTemp(dst, 12));
  EXPECT_EQ(0, memcmp(dst, "member bytes", 12));
  mem->close();
}

TEST_F(Heaps, CloseReportsUsageOf100ByteBlockAs112) {
  mem->init(1 << 16);
  mem->malloc(100);
  mem->close();
  EXPECT_EQ("static memory usage: 112\n", logLines().back());
}

using HeapsDeathTest = Heaps;

TEST_F(HeapsDeathTest, ExhaustionIsFatal) {
  struct Case {
    bool temporary;
    const char* text;
  };
  // The same sequence for each heap: 48 + 16 fills a 64-byte heap exactly, and one more byte is
  // fatal, with a message naming that heap.
  for (Case c : {Case{false, "heap overflow!"}, Case{true, "temporary heap overflow!"}}) {
    mem_Interface* h = c.temporary ? tmem : mem;
    // Runs in a child, since a fatal error ends the process with 255; boxes are printed to stderr,
    // where the matcher looks.
    EXPECT_EXIT(
        {
          captureBoxesToStderr();
          h->init(64);
          h->malloc(48);
          h->malloc(16);  // exactly what is left: fine
          h->malloc(1);
        },
        ::testing::ExitedWithCode(255), std::string("fatal error!\n") + c.text);
  }
}

TEST(MallocEmu, ZeroFilledBlocksTracedToTheLog) {
  interfaces.log = getLogInterface();
  logLines().clear();
  logSetCapture(captureLog);
  const mallocEmu_Interface* m = getMallocEmuInterface();
  m->init(1 << 16);
  std::vector<uint8_t*> blocks;
  for (int i = 0; i < 50; i++) {
    // Sizes run 100, 137 and so on up to 1913 bytes; each block must arrive zeroed and is then
    // dirtied with 0xEE, so a reused block that kept old bytes would show.
    uint8_t* p = static_cast<uint8_t*>(m->malloc(100 + i * 37));
    ASSERT_NE(nullptr, p);
    for (int j = 0; j < 100 + i * 37; j++) ASSERT_EQ(0, p[j]);
    memset(p, 0xEE, 100 + i * 37);
    blocks.push_back(p);
  }
  // Free every other block; new allocations reuse the space, zero-filled.
  for (size_t i = 0; i < blocks.size(); i += 2) m->free(blocks[i]);
  uint8_t* again = static_cast<uint8_t*>(m->malloc(100));
  for (int j = 0; j < 100; j++) ASSERT_EQ(0, again[j]);
  // A block bigger than the first chunk makes the heap grow.
  uint8_t* big = static_cast<uint8_t*>(m->malloc(3 << 20));
  ASSERT_NE(nullptr, big);
  big[(3 << 20) - 1] = 1;
  EXPECT_TRUE(platInRegion(big, 3 << 20));
  m->close();
  logSetCapture(nullptr);
  ASSERT_GE(logLines().size(), 4u);
  EXPECT_EQ("malloc 100\n", logLines()[0]);
  char want[32];
  snprintf(want, sizeof want, "memory 0x%x\n", platToSys(blocks[0]));
  EXPECT_EQ(want, logLines()[1]);
}

TEST(MallocEmu, FailuresAreOnlyUnexpected) {
  interfaces.log = getLogInterface();
  const mallocEmu_Interface* m = getMallocEmuInterface();
  boxes().clear();
  platSetMessageHook(captureBox);
  m->init(4096);
  int local;
  m->free(&local);  // not a block of this heap
  // An impossible size is not fatal here: malloc reports it in a box and returns null.
  EXPECT_EQ(nullptr, m->malloc(-1));
  m->close();
  platSetMessageHook(nullptr);
  ASSERT_EQ(2u, boxes().size());
  EXPECT_EQ("unexpected error!", boxes()[0].caption);
  EXPECT_NE(std::string::npos, boxes()[0].text.find("(int)HeapFree(heap,0,(LPVOID)handle) (file malloc("));
  EXPECT_NE(std::string::npos, boxes()[1].text.find("HeapAlloc(heap,HEAP_ZERO_MEMORY,size)) (file malloc("));
}

}  // namespace
