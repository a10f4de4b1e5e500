// The log service: accepts every text piece and writes nothing. There is no
// log file; a test can watch the pieces through logSetCapture, and an
// author's tool can have them echoed to stderr.
#include <stdio.h>

#include "core/core.h"

const char logBanner[] = "log file library v0.1";

static logCapture capture;
static bool echo;

void logSetCapture(logCapture c) { capture = c; }
void logSetEcho(bool on) { echo = on; }

static void logOpen(const char*) {}
static void logClose(void) {}
static void logWrite(const char* text) {
  if (!text) return;
  if (capture) capture(text);
  if (echo) {
    fputs(text, stderr);
    fflush(stderr);
  }
}

static const log_Interface logTable = {
    .open = logOpen,
    .close = logClose,
    .write = logWrite,
};

const log_Interface* getLogInterface(void) { return &logTable; }
