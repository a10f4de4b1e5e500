// Core services: static heap, temporary heap, malloc emulation and the log.
#pragma once
#include "core/interfaces.h"

mem_Interface* getMemInterface(void);
mem_Interface* getTmemInterface(void);
const mallocEmu_Interface* getMallocEmuInterface(void);
const log_Interface* getLogInterface(void);

extern const char memBanner[];
extern const char tmemBanner[];
extern const char mallocEmuBanner[];
extern const char logBanner[];

enum { TEMP_SIZE = 16777216 };  // the static heap's scratch block, temparea

// The log writes nothing. A test may watch what reaches it; null stops that.
typedef void (*logCapture)(const char* text);
void logSetCapture(logCapture capture);
// An author's tool may have every text piece echoed to stderr as it
// arrives (the demo itself never does). Off by default.
void logSetEcho(bool on);
