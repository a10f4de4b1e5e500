// The static heap: everything that lives until shutdown, and temparea, the
// 16 MiB scratch block every pack member is unpacked into.
#include <string.h>

#include "core/bumpheap.h"
#include "core/core.h"
#include "core/errors.h"
#include "core/format.h"
#include "platform/platform.h"

const char memBanner[] = "memory system library v0.2";

// The bump-heap state of the static heap: its first byte, the current top, the bytes left, the
// last allocation's size and the mark top. It is shared by every routine in this table.
static bumpheapt state;
static void* memInit(int heapSize);
static void memClose(void);
static void* memMalloc(int size);
static void memFreeLast(void);
static void memMark(void);
static void memRelease(void);
static unsigned memCopyFromTemp(void* destination, unsigned count);

// The table is not const because memInit fills temparea and regionBase at run time; the positional
// order must match the members of mem_Interface.
static mem_Interface memTable = {memInit,   memClose,   memMalloc,       memFreeLast,
                                 memMark,   memRelease, memCopyFromTemp, nullptr, nullptr};

// At least one byte is allocated, so a zero size still gives a non-null start, while bytesLeft
// keeps the requested size (0 then). Both blocks are zeroed before the scratch block's address is
// returned.
static void* memInit(int heapSize) {
  if (heapSize < 0) heapSize = 0;
  state.start = state.heap = static_cast<uint8_t*>(platBlockAlloc(heapSize ? heapSize : 1));
  if (!state.start)
    fatalError("(int)(start = heap = GlobalAlloc(GMEM_FIXED,heapSize)) (file memsys(%d)) returned 0x%x\n", __LINE__, 0);
  memTable.temparea = platBlockAlloc(TEMP_SIZE);
  if (!memTable.temparea)
    fatalError("(int)(mem_Interface.temparea = GlobalAlloc(GMEM_FIXED,TEMP_SIZE)) (file memsys(%d)) returned 0x%x\n",
               __LINE__, 0);
  memTable.regionBase = platRegionBase;  // reserved by the first block above
  state.bytesLeft = heapSize;
  state.lastSize = 0;
  state.markTop = nullptr;
  memset(state.start, 0, heapSize);
  memset(memTable.temparea, 0, TEMP_SIZE);
  return memTable.temparea;
}

static void memClose(void) {
  char text[80];
  // The usage line measures the current top against the start, so space given back through
  // memFreeLast or memRelease is not counted.
  formatText(text, sizeof text, "static memory usage: %d\n", int(state.heap - state.start));
  interfaces.log->write(text);
  if (!platBlockFree(memTable.temparea))
    unexpectedError("Error 0x%x in (int)GlobalFree(mem_Interface.temparea) (file memsys(%d))\n",
                    platToSys(memTable.temparea), __LINE__);
  if (!platBlockFree(state.start))
    unexpectedError("Error 0x%x in (int)GlobalFree(start) (file memsys(%d))\n", platToSys(state.start), __LINE__);
  memTable.temparea = nullptr;
  // Resetting the state clears start, top and mark, so a later memInit begins from a blank heap.
  state = bumpheapt{};
}

// Never returns null: a bump allocation that does not fit ends in fatalError.
static void* memMalloc(int size) {
  uint8_t* block = bumpMalloc(&state, size);
  if (!block) fatalError("heap overflow!");
  return block;
}

// These three only forward to the shared bump-heap routines on this heap's state; the mark/release
// pair works on whatever top bumpMark recorded last.
static void memFreeLast(void) { bumpFreeLast(&state); }
static void memMark(void) { bumpMark(&state); }
static void memRelease(void) { bumpRelease(&state); }

// Copies from the start of the scratch block and returns the count actually copied. A request
// above TEMP_SIZE copies only TEMP_SIZE bytes and returns TEMP_SIZE.
static unsigned memCopyFromTemp(void* destination, unsigned count) {
  if (count > TEMP_SIZE) count = TEMP_SIZE;  // never read past the scratch block
  memcpy(destination, memTable.temparea, count);
  return count;
}



// Returns the mutable table, whose temparea is only valid between memInit and memClose.
mem_Interface* getMemInterface(void) { return &memTable; }
