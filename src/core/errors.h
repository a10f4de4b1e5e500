// The two error boxes every library reports its failures with.
//
// unexpectedError shows the formatted text in a modal box captioned
// "unexpected error!" and returns; fatalError shows it captioned
// "fatal error!", runs the system shutdown and ends the process with exit
// code -1. Texts are formatted with formatText into a 512-byte buffer and cut
// at 511 characters.
#pragma once

void unexpectedError(const char* fmt, ...);
[[noreturn]] void fatalError(const char* fmt, ...);

// The shutdown fatalError runs before it exits; the system frame installs
// systemShutdown here once start-up has begun. Null runs nothing.
typedef void (*shutdownHook)(void);
void setFatalShutdown(shutdownHook hook);
