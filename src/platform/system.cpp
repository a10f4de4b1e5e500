// Message box, tick counter, sleep, process exit and the executable's path.
#include "platform/platform.h"

#include <SDL.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

static platMessageHook messageHook;
static bool messageToStderr;

void platSetMessageHook(platMessageHook hook) { messageHook = hook; }
void platSetMessageToStderr(bool on) { messageToStderr = on; }

// A box needs a display to be seen on. Test runs set QUELM_TEST_RUN so that
// no box ever waits for a click on a virtual display nobody looks at.
static bool haveDisplay() {
  const char* t = getenv("QUELM_TEST_RUN");
  if (t && *t && *t != '0') return false;
  const char* x = getenv("DISPLAY");
  const char* w = getenv("WAYLAND_DISPLAY");
  return (x && *x) || (w && *w);
}

void platMessageBox(const char* caption, const char* text) {
  if (messageHook) {
    messageHook(caption, text);
    return;
  }
  if (!messageToStderr && haveDisplay() &&
      SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, caption, text, nullptr) == 0)
    return;
  fprintf(stderr, "%s\n%s", caption, text);
  size_t n = 0;
  while (text[n]) n++;
  if (n == 0 || text[n - 1] != '\n') fputc('\n', stderr);
  fflush(stderr);
}

uint32_t platTicks(void) {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint32_t>(uint64_t(ts.tv_sec) * 1000u + uint64_t(ts.tv_nsec) / 1000000u);
}

void platSleep(uint32_t ms) {
  struct timespec ts;
  ts.tv_sec = ms / 1000;
  ts.tv_nsec = long(ms % 1000) * 1000000L;
  while (nanosleep(&ts, &ts) != 0) {
  }
}

void platExit(int code) {
  fflush(nullptr);
  _exit(code & 0xFF);
}

const char* platExePath(void) {
  static char path[4096];
  if (!path[0]) {
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    path[n > 0 ? n : 0] = 0;
  }
  return path;
}
