/*
 * Checks sysptr and the platform region: 32-bit system addresses for blocks from every heap, their
 * conversion back to host pointers, the region's own block allocator, and the tick clock. A system
 * address is the block's byte offset from mem->regionBase, so records keep one layout on any host.
 */
#include <gtest/gtest.h>

#include <string.h>

#include "core/core.h"
#include "platform/sysptr.h"

namespace {

// An int32 and two sysptr fields total 12 bytes, so each sysptr holds a 32-bit address whatever
// the host pointer size.
struct recordt {
  int32_t id;
  sysptr<recordt> next;
  sysptr<char> name;
};
static_assert(sizeof(recordt) == 12, "records keep their 32-bit layout");

TEST(SystemAddress, NullStaysNull) {
  sysptr<recordt> p{0};
  EXPECT_EQ(nullptr, p.get());
  EXPECT_FALSE(p);
  p = nullptr;
  EXPECT_EQ(0u, p.addr);
  EXPECT_EQ(0u, platToSys(nullptr));
  EXPECT_EQ(nullptr, platFromSys(0));
}

TEST(SystemAddress, RoundTripsFromAllThreeHeaps) {
  interfaces.log = getLogInterface();
  mem_Interface* mem = getMemInterface();
  mem_Interface* tmem = getTmemInterface();
  const mallocEmu_Interface* emu = getMallocEmuInterface();
  mem->init(1 << 16);
  tmem->init(1 << 16);
  emu->init(1 << 16);
  void* blocks[] = {mem->malloc(32), tmem->malloc(32), emu->malloc(32), mem->temparea};
  for (void* b : blocks) {
    recordt* r = static_cast<recordt*>(b);
    sysptr<recordt> p{0};
    p = r;
    EXPECT_NE(0u, p.addr);
    EXPECT_EQ(r, p.get());
    EXPECT_EQ(r, static_cast<recordt*>(platFromSys(platToSys(r))));
    p->id = 7;
    EXPECT_EQ(7, r->id);
    // What a plug-in, which has only the tables, stores in such a field.
    EXPECT_EQ(p.addr, uint32_t(static_cast<uint8_t*>(b) - mem->regionBase));
  }
  // Only the mem table carries the region base; tmem leaves it null.
  EXPECT_EQ(nullptr, tmem->regionBase);
  // A record in one heap points into another.
  recordt* a = static_cast<recordt*>(blocks[0]);
  a->next = static_cast<recordt*>(blocks[1]);
  a->name = static_cast<char*>(blocks[2]);
  strcpy(a->name, "Camera01");
  EXPECT_EQ(blocks[1], a->next.get());
  EXPECT_STREQ("Camera01", static_cast<char*>(blocks[2]));
  emu->close();
  tmem->close();
  mem->close();
}

TEST(SystemAddress, BlocksAreZeroedAndReusedAfterFree) {
  uint8_t* a = static_cast<uint8_t*>(platBlockAlloc(100000));
  ASSERT_NE(nullptr, a);
  EXPECT_TRUE(platInRegion(a, 100000));
  EXPECT_FALSE(platInRegion(a, 1u << 24));
  memset(a, 0x5A, 100000);
  ASSERT_TRUE(platBlockFree(a));
  // A second free of the same block is refused and returns false.
  EXPECT_FALSE(platBlockFree(a));
  uint8_t* b = static_cast<uint8_t*>(platBlockAlloc(100000));
  ASSERT_NE(nullptr, b);
  // The new block must come back zeroed although the freed one was filled with 0x5A; every 997th
  // byte is sampled.
  for (int i = 0; i < 100000; i += 997) ASSERT_EQ(0, b[i]);
  EXPECT_TRUE(platBlockFree(b));
  EXPECT_EQ(nullptr, platBlockAlloc(size_t(PLAT_REGION_BYTES) + 1));
}

TEST(SystemAddressDeathTest, PointerOutsideTheRegionIsRefused) {
  int local = 0;
  EXPECT_DEATH(platToSys(&local), "outside the system region");
}

TEST(Platform, TicksAdvanceWithSleep) {
  uint32_t t0 = platTicks();
  platSleep(30);
  // Unsigned subtraction gives the right difference even if the counter wraps between reads; 29
  // allows one tick of rounding.
  uint32_t dt = platTicks() - t0;
  EXPECT_GE(dt, 29u);
  EXPECT_NE(nullptr, strstr(platExePath(), "core_tests"));
}

}  // namespace
