// A small program that installs the crash reporter the way start-up does and
// then fails in the way its first argument names, for the crash tests.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <atomic>
#include <stdexcept>
#include <thread>

#include <unistd.h>

#include "core/core.h"
#include "crash/crash.h"
#include "pack/pack.h"
#include "platform/platform.h"

namespace {

std::atomic<int> ready{0};
volatile int* volatile nowhere = nullptr;
volatile int zero = 0;
volatile int sink;

// The deliberate faults must reach the processor even in sanitizer builds,
// whose checks would otherwise report them first.
#define FAULTS __attribute__((noinline, no_sanitize_undefined, no_sanitize_address))

FAULTS void crashWriteNull() {
  CHECKPOINT();
  *nowhere = 1;
  sink = 1;  // keeps the call above from being the last instruction
}

FAULTS void crashDivide() {
  sink = 100 / zero;
  sink = 2;
}

__attribute__((noinline)) void crashIllegal() {
  __asm__ volatile("ud2");
  sink = 3;
}

__attribute__((noinline)) void crashBreakpoint() {
  __asm__ volatile("int3");
  sink = 4;
}

#pragma GCC diagnostic ignored "-Winfinite-recursion"
FAULTS int recurseForever(int depth) {
  volatile char pad[256];
  pad[0] = char(depth);
  return recurseForever(depth + 1) + pad[0];
}

__attribute__((noinline)) void crashOverflow() { sink = recurseForever(0); }

__attribute__((noinline)) void crashThrow() { throw std::runtime_error("nobody catches this"); }

__attribute__((noinline)) void deeper(void (*how)()) {
  how();
  sink = 5;
}

void idleThread(const char* name) {
  registerThread(name);
  ready++;
  for (;;) platSleep(1000);
}

// Writes "tick" lines to stderr until it is frozen.
void tickingThread() {
  registerThread("Ticker");
  for (int i = 0;; i++) {
    if (write(2, "tick\n", 5) < 0) return;
    if (i == 5) ready++;
    platSleep(1);
  }
}

void faultingThread(void (*how)()) {
  registerThread("Sound Thread");
  while (ready.load() < 1) platSleep(1);
  deeper(how);
  sink = 6;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: crash_child MODE [thread]\n");
    return 2;
  }
  const char* mode = argv[1];
  bool onThread = argc > 2 && !strcmp(argv[2], "thread");
  void (*how)() = nullptr;
  if (!strcmp(mode, "null")) how = crashWriteNull;
  else if (!strcmp(mode, "divide")) how = crashDivide;
  else if (!strcmp(mode, "illegal")) how = crashIllegal;
  else if (!strcmp(mode, "breakpoint")) how = crashBreakpoint;
  else if (!strcmp(mode, "abort")) how = abort;
  else if (!strcmp(mode, "throw")) how = crashThrow;
  else if (!strcmp(mode, "overflow")) how = crashOverflow;
  else if (strcmp(mode, "none")) return 2;

  if (!strcmp(mode, "none") || (argc > 2 && !strcmp(argv[2], "system"))) {
    // Through the system frame, as the demo starts.
    systemConfigt config = {4000000, 4000000, nullptr};
    packUseNone();  // no data to load
    systemInit(&config);
  } else {
    initDebugInfo();
    installCrashFilter();
    registerThread("Main thread");
  }
  if (!how) {
    systemShutdown();
    return 0;
  }
  CHECKPOINT();
  if (onThread) {
    std::thread idle;  // the main thread waits registered; the worker faults
    std::thread worker(faultingThread, how);
    ready++;
    worker.join();
    return 1;
  }
  bool ticking = argc > 2 && !strcmp(argv[2], "ticking");
  std::thread idle(idleThread, "Loader thread");
  std::thread ticker;
  if (ticking) ticker = std::thread(tickingThread);
  while (ready.load() < (ticking ? 2 : 1)) platSleep(1);
  deeper(how);
  return 1;
}
