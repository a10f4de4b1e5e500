// The reporter's inner pieces, shared by its files and its tests.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include "crash/crash.h"
#include "platform/crashplat.h"

struct crashInfot : platCrashInfot {};

// Registry walks from inside the reporter. Enter returns whether the section
// is held (false: it could not be taken in time, walk anyway); the list is
// only read while other threads are frozen.
bool registryEnterForCrash(void);
void registryLeaveForCrash(bool entered);
const threadrecordt* registryFirst(void);

// Where the 256-byte code window around a fault starts.
uint64_t crashWindowStart(uint64_t fault);
// "Crash reason: ..." for an exception code.
void crashReasonLine(uint32_t code, char* out, size_t bytes);
// The register lines in report order; returns their count (at most 40).
int crashRegisterLines(const platCrashRegst* regs, char lines[][256], int max);

// The call-stack section, one line per call: `emit` gets each line.
typedef void (*lineSink)(const char* line, void* arg);
void crashCallStack(const platCrashRegst* regs, lineSink emit, void* arg);

// True when the bytes just before `address` end in a call instruction.
bool crashFollowsCall(const uint8_t* before, int count, bool is64);

// The debug-info block as the program carries it.
extern "C" unsigned char wreckonDebugInfo[];
enum { DEBUG_INFO_BYTES = 256 * 1024 };
// Points the reporter at another block (tests); null restores the program's.
void setDebugInfoBlock(const unsigned char* block, size_t bytes);
// Whether the block's build number matches the program's.
bool debugInfoMatches(void);
int debugInfoBuild(void);
// The function holding `offset` (an address less the executable's load
// bias): its name into out (256 bytes); false when none holds it. `exact`
// asks for a function starting exactly there.
bool debugInfoLookup(uint64_t offset, bool exact, char* out);
// True when the offset lies in one of the block's code segments.
bool debugInfoInCode(uint64_t offset);
