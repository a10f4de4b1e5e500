// The temporary heap: data needed only while the demo loads, given back
// whole when loading is done.
#include <string.h>

#include "core/bumpheap.h"
#include "core/core.h"
#include "core/errors.h"
#include "core/format.h"
#include "platform/platform.h"

const char tmemBanner[] = "temporary memory system library v0.3";

static bumpheapt state;
static void* tmemInit(int heapSize);
static void tmemClose(void);
static void* tmemMalloc(int size);
static void tmemFreeLast(void);
static void tmemMark(void);
static void tmemRelease(void);

// Laid out like the static heap's table, but copyFromTemp, temparea and regionBase are null: this
// heap owns no scratch block.
static mem_Interface tmemTable = {tmemInit, tmemClose,  tmemMalloc, tmemFreeLast,
                                  tmemMark, tmemRelease, nullptr,   nullptr, nullptr};

// Works like memInit without the scratch block: at least one byte is allocated, bytesLeft keeps
// the requested size and the heap is zeroed. The return value is the table's temparea, which this
// file leaves null.
static void* tmemInit(int heapSize) {
  if (heapSize < 0) heapSize = 0;
  state.start = state.heap = static_cast<uint8_t*>(platBlockAlloc(heapSize ? heapSize : 1));
  if (!state.start)
    fatalError("(int)(start = heap = GlobalAlloc(GMEM_FIXED,heapSize)) (file tmemsys(%d)) returned 0x%x\n", __LINE__, 0);
  state.bytesLeft = heapSize;
  state.lastSize = 0;
  state.markTop = nullptr;
  memset(state.start, 0, heapSize);
  return tmemTable.temparea;
}

static void tmemClose(void) {
  char text[80];
  // The usage line counts bytes up to the current top, so released space does not appear in it.
  formatText(text, sizeof text, "temporary memory usage: %d\n", int(state.heap - state.start));
  interfaces.log->write(text);
  if (!platBlockFree(state.start))
    unexpectedError("Error 0x%x in (int)GlobalFree(start) (file tmemsys(%d))\n", platToSys(state.start), __LINE__);
  state = bumpheapt{};
}

// Never returns null: an allocation that does not fit ends in fatalError with the temporary heap's
// own message.
static void* tmemMalloc(int size) {
  uint8_t* block = bumpMalloc(&state, size);
  if (!block) fatalError("temporary heap overflow!");
  return block;
}

// These only forward to the shared bump-heap routines on this heap's state.
static void tmemFreeLast(void) { bumpFreeLast(&state); }
static void tmemMark(void) { bumpMark(&state); }
static void tmemRelease(void) { bumpRelease(&state); }



// Returns the mutable table shared by every user of the temporary heap.
mem_Interface* getTmemInterface(void) { return &tmemTable; }
