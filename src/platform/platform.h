// The platform layer: the few operating-system services the engine needs,
// written for this engine on SDL2 and POSIX. Nothing outside src/platform/
// includes an OS or windowing header; everything goes through here.
#pragma once
#include <stddef.h>
#include <stdint.h>

// ---- System address region ------------------------------------------------
// One reserved range of address space. Every block a 32-bit field may point to
// lives inside it, and a system address is the 32-bit offset of a byte from
// the region's base. Offset 0 is the null address and is never handed out.
enum { PLAT_REGION_BYTES = 1u << 30 };  // 1 GiB reserved, committed per block

extern uint8_t* platRegionBase;  // null until the first block is obtained

// A fixed, non-moving, zero-filled block of at least `bytes` bytes inside the
// region, or null when the region has no room left.
void* platBlockAlloc(size_t bytes);
// Returns a block from platBlockAlloc to the region. False for anything else.
bool platBlockFree(void* block);
// True when [p, p + bytes) lies inside a block handed out by platBlockAlloc.
bool platInRegion(const void* p, size_t bytes);
// Bytes from p to the end of the block of platBlockAlloc that holds it; 0 when
// p lies in no such block.
size_t platBlockRoom(const void* p);

// Converting between native pointers and system addresses. A null pointer
// maps to 0 and back; a pointer outside the region is a programming error and
// ends the process with a message on stderr.
uint32_t platToSys(const void* p);
inline void* platFromSys(uint32_t a) { return a ? platRegionBase + a : nullptr; }

// ---- Private growable heap (malloc emulation) -----------------------------
struct platHeap;
platHeap* platHeapCreate(size_t initialBytes);       // null on failure
void* platHeapAlloc(platHeap* h, size_t bytes);       // zero-filled, or null
bool platHeapFree(platHeap* h, void* p);              // false: not a block of h
bool platHeapDestroy(platHeap* h);                    // frees every block

// ---- Modal message box -----------------------------------------------------
// Shows caption and text with an OK button and returns when it is closed.
// With no display, or when stderr mode or a capture hook is set, the text goes
// to stderr (or to the hook) and the call returns at once, as if OK was pressed.
typedef void (*platMessageHook)(const char* caption, const char* text);
void platMessageBox(const char* caption, const char* text);
void platSetMessageHook(platMessageHook hook);  // null removes it
void platSetMessageToStderr(bool on);           // command-line tools use this

// ---- Time and process -------------------------------------------------------
uint32_t platTicks(void);           // milliseconds, wraps at 2^32
void platSleep(uint32_t ms);
[[noreturn]] void platExit(int code);  // flushes stdio, ends the process at once
const char* platExePath(void);      // full path of the running executable

// ---- Run-time libraries ------------------------------------------------------
// Loads a shared library by file name. A plain name ("effects.so") is looked
// for in the running executable's folder first, then along the system's usual
// library search; a name holding a '/' is taken as a path. Null when the
// library cannot be loaded; platLibraryError then says why.
void* platLibraryOpen(const char* fileName);
// The address of an exported symbol, or null when the library has none.
void* platLibrarySymbol(void* library, const char* name);
// Unloads a library from platLibraryOpen. False when that fails.
bool platLibraryClose(void* library);
// Why the last failed call of the three above failed, in words; "" when none
// has failed yet. The text stays valid until the next call of one of them.
const char* platLibraryError(void);
