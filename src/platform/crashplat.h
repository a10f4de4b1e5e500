// The operating-system side of the crash reporter: threads, fault capture on
// an alternate signal stack, freezing threads, reading memory that may not be
// there, the loaded modules and their dynamic symbols, and the failure box.
#pragma once
#include <stddef.h>
#include <stdint.h>

// ---- Threads ----------------------------------------------------------------
uint32_t platThreadId(void);      // the system's id of the calling thread
uint64_t platThreadHandle(void);  // a handle other threads can signal with
// Gives the calling thread its own alternate signal stack, so that a fault
// (even a stack overflow) can still be reported from it. Idempotent.
void platThreadCrashStackInit(void);
void platThreadCrashStackFree(void);
// Stops the thread with this handle until the process ends (it waits inside a
// signal handler). Returns false when it cannot be signalled.
bool platFreezeThread(uint64_t handle);
// Waits up to `ms` milliseconds until `count` freeze requests are honoured.
void platWaitFrozen(int count, uint32_t ms);

// ---- Fault capture ----------------------------------------------------------
// Registers of the faulting thread. On x86-64 gp[] holds RAX RBX RCX RDX RSI
// RDI RBP RSP R8..R15; on 32-bit x86 the first eight hold EAX EBX ECX EDX ESI
// EDI EBP ESP. st[] is the saved x87 register area in stack order (ST0..ST7),
// low 64 bits of each; fsw is the saved FPU status word.
struct platCrashRegst {
  bool is64;
  uint64_t gp[16];
  uint64_t ip;
  uint64_t flags;
  uint16_t cs, ds, es, fs, gs, ss;
  uint16_t fsw;
  bool haveFpu;
  uint64_t st[8];
};

struct platCrashInfot {
  uint32_t code;          // exception code in the Windows numbering
  uint64_t faultAddress;  // the faulting instruction
  uint64_t dataAddress;   // the address the fault concerns, if any
  platCrashRegst regs;
};

typedef void (*platCrashHandler)(const platCrashInfot* info);

// Catches SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGTRAP and SIGABRT on the alternate
// stack of whichever thread faults, and std::terminate, and passes them to
// `handler`. platRemoveCrashHandler restores the default handling; the
// capture removes itself before it calls the handler.
void platInstallCrashHandler(platCrashHandler handler);
void platRemoveCrashHandler(void);
bool platCrashHandlerInstalled(void);

// ---- Memory ---------------------------------------------------------------
// Copies `bytes` bytes from `address` without faulting; false when any of
// them cannot be read.
bool platSafeRead(uint64_t address, void* out, size_t bytes);
// True when `address` lies in a mapped page with execute permission.
bool platIsExecutable(uint64_t address);
// The executable ranges [start, end) of the process from one look at its
// mappings; returns their number (at most max).
int platExecutableRanges(uint64_t* starts, uint64_t* ends, int max);

// ---- Modules ----------------------------------------------------------------
struct platModulet {
  char name[64];  // file name without path and extension ("" ends a list)
  uint64_t base;  // lowest loaded address
  uint64_t size;  // extent of the loaded segments
  uint64_t bias;  // what the module's link-time addresses are moved by
};
// Fills at most max - 1 entries and an ending entry without name; returns
// the number of modules.
int platListModules(platModulet* list, int max);
// The load bias of the running executable (its link-time addresses + bias).
uint64_t platExeBias(void);
// The nearest dynamic symbol at or below `address` in its module: its name
// and start. False when none is known.
bool platNearestSymbol(uint64_t address, const char** name, uint64_t* start);

// ---- Unbuffered output ----------------------------------------------------
// The report is written with these: no buffer, no lock that a frozen thread
// could be holding, every line on its way once the call returns.
enum { PLAT_RAW_STDERR = 2 };
int platRawCreate(const char* path);  // replaces any old file; -1 on failure
void platRawWrite(int fd, const char* text, size_t bytes);
void platRawClose(int fd);

// ---- Host description -----------------------------------------------------
// "Linux <release> (<machine>)"; false when it cannot be read.
bool platSystemLine(char* out, size_t bytes);

// ---- The failure box ------------------------------------------------------
// Shows a modal box with the text and the buttons Save and OK. Save calls
// `save` and leaves the box open; the call returns true when OK is pressed or
// the box is closed, and false at once when no box can be shown (no display,
// a test run, or the box failed).
bool platFailureBox(const char* caption, const char* text, void (*save)(void* arg), void* arg);
