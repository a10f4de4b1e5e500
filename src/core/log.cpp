// The log service: accepts every text piece and writes nothing. There is no
// log file; a test can watch the pieces through logSetCapture.
#include "core/core.h"

const char logBanner[] = "log file library v0.1";

static logCapture capture;

void logSetCapture(logCapture c) { capture = c; }

static void logOpen(const char*) {}
static void logClose(void) {}
static void logWrite(const char* text) {
  if (capture && text) capture(text);
}

static const log_Interface logTable = {
    .open = logOpen,
    .close = logClose,
    .write = logWrite,
};

const log_Interface* getLogInterface(void) { return &logTable; }
