#include "core/errors.h"

#include <stdarg.h>

#include "core/format.h"
#include "platform/platform.h"

enum { MESSAGE_BYTES = 512 };

// Null until setFatalShutdown installs a hook.
static shutdownHook fatalShutdown;

void setFatalShutdown(shutdownHook hook) { fatalShutdown = hook; }

void unexpectedError(const char* fmt, ...) {
  char text[MESSAGE_BYTES];
  va_list args;
  va_start(args, fmt);
  formatTextV(text, sizeof text, fmt, args);
  va_end(args);
  // The unexpected box returns after it is closed, so the caller goes on.
  platMessageBox("unexpected error!", text);
}

void fatalError(const char* fmt, ...) {
  char text[MESSAGE_BYTES];
  va_list args;
  va_start(args, fmt);
  formatTextV(text, sizeof text, fmt, args);
  va_end(args);
  platMessageBox("fatal error!", text);
  // A failure inside the shutdown itself must not run the shutdown again.
  shutdownHook hook = fatalShutdown;
  fatalShutdown = nullptr;
  if (hook) hook();
  platExit(-1);
}
