// The system address region and the fixed blocks inside it.
#include "platform/platform.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>

#include <mutex>

uint8_t* platRegionBase;

namespace {

// The region is split into spans, kept sorted by offset; a span is either a
// block in use or a free range. Neighbouring free spans are merged.
struct Span {
  uint32_t offset;
  uint32_t bytes;
  bool used;
};

// Blocks are sized in whole granules of 64 KiB, and a split needs a free slot in the span table,
// so MAX_SPANS caps how finely the region can be divided.
enum { MAX_SPANS = 1024, GRANULE = 65536 };

Span spans[MAX_SPANS];
int spanCount;
std::mutex lock;

// Reserves the whole region once, without access, and is called only under the lock; pages get
// read and write access only when a block covers them.
bool reserve() {
  if (platRegionBase) return true;
  void* p = mmap(nullptr, PLAT_REGION_BYTES, PROT_NONE,
                 MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (p == MAP_FAILED) return false;
  platRegionBase = static_cast<uint8_t*>(p);
  // The first granule stays unused so that offset 0 can mean null.
  spans[0] = {GRANULE, unsigned(PLAT_REGION_BYTES) - GRANULE, false};
  spanCount = 1;
  return true;
}

// The caller checks that spanCount is below MAX_SPANS; this shifts the tail up by one slot to keep
// the spans sorted.
void insertSpan(int at, Span s) {
  memmove(&spans[at + 1], &spans[at], (spanCount - at) * sizeof(Span));
  spans[at] = s;
  spanCount++;
}

void removeSpan(int at) {
  memmove(&spans[at], &spans[at + 1], (spanCount - at - 1) * sizeof(Span));
  spanCount--;
}

// Matches only a block's first byte, so a pointer into the middle of a block gives -1.
int findUsed(const void* block) {
  if (!platRegionBase) return -1;
  const uint8_t* b = static_cast<const uint8_t*>(block);
  if (b < platRegionBase || b >= platRegionBase + PLAT_REGION_BYTES) return -1;
  uint32_t off = static_cast<uint32_t>(b - platRegionBase);
  for (int i = 0; i < spanCount; i++)
    if (spans[i].used && spans[i].offset == off) return i;
  return -1;
}

}  // namespace

void* platBlockAlloc(size_t bytes) {
  std::lock_guard<std::mutex> guard(lock);
  if (!reserve() || bytes == 0 || bytes > PLAT_REGION_BYTES) return nullptr;
  // Rounds up to whole granules: 100000 bytes gives need = 131072, two granules.
  uint32_t need = static_cast<uint32_t>((bytes + GRANULE - 1) / GRANULE * GRANULE);
  // First fit: the lowest-offset free span big enough is taken, and any rest becomes a free span
  // right after it.
  for (int i = 0; i < spanCount; i++) {
    Span& s = spans[i];
    if (s.used || s.bytes < need) continue;
    if (s.bytes > need) {
      if (spanCount == MAX_SPANS) return nullptr;
      insertSpan(i + 1, {s.offset + need, s.bytes - need, false});
    }
    Span& b = spans[i];
    b.bytes = need;
    b.used = true;
    uint8_t* p = platRegionBase + b.offset;
    if (mprotect(p, need, PROT_READ | PROT_WRITE) != 0) {
      b.used = false;  // the neighbour split stays; it merges on the next free
      return nullptr;
    }
    return p;  // fresh or given back with MADV_DONTNEED: reads as zeros
  }
  return nullptr;
}

bool platBlockFree(void* block) {
  std::lock_guard<std::mutex> guard(lock);
  int i = findUsed(block);
  if (i < 0) return false;
  uint8_t* p = platRegionBase + spans[i].offset;
  // Dropping the pages makes the next block here read as zeros; removing access makes stray use of
  // a freed block fault.
  madvise(p, spans[i].bytes, MADV_DONTNEED);
  mprotect(p, spans[i].bytes, PROT_NONE);
  spans[i].used = false;
  // The next span is merged before the previous one, so index i still names the freed span when
  // the previous merge runs.
  if (i + 1 < spanCount && !spans[i + 1].used) {
    spans[i].bytes += spans[i + 1].bytes;
    removeSpan(i + 1);
  }
  if (i > 0 && !spans[i - 1].used) {
    spans[i - 1].bytes += spans[i].bytes;
    removeSpan(i);
  }
  return true;
}

bool platInRegion(const void* p, size_t bytes) {
  std::lock_guard<std::mutex> guard(lock);
  if (!platRegionBase) return false;
  const uint8_t* b = static_cast<const uint8_t*>(p);
  if (b < platRegionBase || b >= platRegionBase + PLAT_REGION_BYTES) return false;
  // Done in 64 bits so that off + bytes cannot wrap around.
  uint64_t off = static_cast<uint64_t>(b - platRegionBase);
  for (int i = 0; i < spanCount; i++) {
    const Span& s = spans[i];
    if (s.used && off >= s.offset && off + bytes <= uint64_t(s.offset) + s.bytes) return true;
  }
  return false;
}

size_t platBlockRoom(const void* p) {
  std::lock_guard<std::mutex> guard(lock);
  if (!platRegionBase || !p) return 0;
  const uint8_t* b = static_cast<const uint8_t*>(p);
  if (b < platRegionBase || b >= platRegionBase + PLAT_REGION_BYTES) return 0;
  uint64_t off = static_cast<uint64_t>(b - platRegionBase);
  for (int i = 0; i < spanCount; i++) {
    const Span& s = spans[i];
    if (s.used && off >= s.offset && off < uint64_t(s.offset) + s.bytes) return size_t(s.offset + s.bytes - off);
  }
  return 0;
}

uint32_t platToSys(const void* p) {
  if (!p) return 0;
  const uint8_t* b = static_cast<const uint8_t*>(p);
  // Uses <= so the base itself is refused, because offset 0 means null.
  if (!platRegionBase || b <= platRegionBase || b >= platRegionBase + PLAT_REGION_BYTES) {
    fprintf(stderr, "internal error: address %p lies outside the system region\n", p);
    abort();
  }
  // Fits in 32 bits because the region is 1 GiB.
  return static_cast<uint32_t>(b - platRegionBase);
}
