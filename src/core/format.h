// The system's text formatter, in the manner of wsprintf: every message and
// log line is built with it.
//
// Conversions: %d %i %u %x %X %c %s %%, with the flags - 0 + space #, a field
// width and a precision (digits for numbers, characters for %s), either given
// inline or as *. Integer arguments are 32 bits wide; the l and h size
// letters are accepted and change nothing, as on the 32-bit system this format
// comes from. ll takes a 64-bit argument (the crash reporter's registers).
// A null %s prints "(null)".
#pragma once
#include <stdarg.h>
#include <stddef.h>

// Formats into buf, which holds cap bytes; the text is cut to cap - 1
// characters and always ends with a NUL. Returns the length written.
int formatText(char* buf, size_t cap, const char* fmt, ...);
int formatTextV(char* buf, size_t cap, const char* fmt, va_list args);
