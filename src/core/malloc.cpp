// The malloc emulation: a general allocator with individual free over a
// private growable heap, tracing every allocation to the log.
#include "core/core.h"
#include "core/errors.h"
#include "core/format.h"
#include "platform/platform.h"

const char mallocEmuBanner[] = "malloc emulation library v0.1";

// The one heap every call below works on; it is null before mallocEmuInit and again after
// mallocEmuClose.
static platHeap* heap;

static int mallocEmuInit(int heapSize) {
  // A zero or negative heapSize reaches platHeapCreate as 0; a failed creation goes to
  // unexpectedError, and the function returns 0 whenever it returns.
  heap = platHeapCreate(heapSize > 0 ? size_t(heapSize) : 0);
  if (!heap) unexpectedError("(int)(heap = HeapCreate(0,heapSize,0)) (file malloc(%d)) returned 0x%x\n", __LINE__, 0);
  return 0;
}

static int mallocEmuClose(void) {
  bool ok = platHeapDestroy(heap);
  heap = nullptr;
  if (!ok) unexpectedError("(int)HeapDestroy(heap) (file malloc(%d)) returned 0x%x\n", __LINE__, 0);
  return 0;
}

// Each allocation leaves two log lines, the requested size before and the address after. A
// negative size never reaches the heap and takes the same failure path as a refused allocation.
static void* mallocEmuMalloc(int size) {
  char text[80];
  formatText(text, sizeof text, "malloc %d\n", size);
  interfaces.log->write(text);
  void* mem = size >= 0 ? platHeapAlloc(heap, size_t(size)) : nullptr;
  if (!mem)
    unexpectedError("(int)(mem = (LPVOID)HeapAlloc(heap,HEAP_ZERO_MEMORY,size)) (file malloc(%d)) returned 0x%x\n",
                    __LINE__, 0);
  formatText(text, sizeof text, "memory 0x%lx\n", platToSys(mem));
  interfaces.log->write(text);
  return mem;
}

// The handle goes straight to platHeapFree on the shared heap; a refusal goes to unexpectedError,
// and 0 comes back whenever the function returns.
static int mallocEmuFree(void* handle) {
  if (!platHeapFree(heap, handle))
    unexpectedError("(int)HeapFree(heap,0,(LPVOID)handle) (file malloc(%d)) returned 0x%x\n", __LINE__, 0);
  return 0;
}

static const mallocEmu_Interface mallocEmuTable = {
    .init = mallocEmuInit,
    .close = mallocEmuClose,
    .malloc = mallocEmuMalloc,
    .free = mallocEmuFree,
};

const mallocEmu_Interface* getMallocEmuInterface(void) { return &mallocEmuTable; }
