// Wreckon, the crash reporter: the registry of named threads, the capture of
// unhandled faults, the failure box and crashinfo.txt.
#pragma once
#include <stdint.h>

enum { WRECKON_BUILD = 13720 };

extern const char crashBanner[];

// ---- Thread registry --------------------------------------------------------
enum { CHECKPOINTS = 16 };

struct checkpointt {
  const char* file;  // null for an empty entry
  int line;
};

// One per thread, in the thread's own thread-local storage.
struct threadrecordt {
  const char* name;     // null for a thread that never registered
  uint32_t id;          // the system's id of the thread
  uint64_t handle;      // usable from other threads to freeze this one
  checkpointt checkpoints[CHECKPOINTS];
  uint32_t checkpointPos;  // ring index of the oldest entry
  threadrecordt* next;
  threadrecordt** linkBack;
};

// Registers the calling thread under a name that stays valid for its life.
void registerThread(const char* name);
// Removes the calling thread from the registry.
void unregisterThread(void);

// Walks the registered threads, oldest registration first. Returns the number
// of threads; fills at most max names and ids.
int listThreads(const char** names, unsigned long* ids, int max);

// Records a source position in the calling thread's checkpoint ring; the
// report lists the most recent sixteen per thread.
void crashCheckpoint(const char* file, int line);
#define CHECKPOINT() crashCheckpoint(__FILE__, __LINE__)

// ---- The reporter -----------------------------------------------------------
// Locates the lists of the program's debug-info block.
void initDebugInfo(void);
// Makes the reporter catch every unhandled fault of every thread / stops it.
void installCrashFilter(void);
void removeCrashFilter(void);

// The name of the function that starts exactly at `address` ("" if none).
// `out` holds at least 256 bytes.
const char* symbolAtAddress(uint64_t address, char* out);

struct crashInfot;  // what the capture saw: code, fault address, registers
// Writes crashinfo.txt next to the executable; silent when it cannot.
void writeCrashReport(const crashInfot* info);
