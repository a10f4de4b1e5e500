// The two error boxes every library reports its failures with.
//
// unexpectedError shows the formatted text in a modal box captioned
// "unexpected error!" and returns; fatalError shows it captioned
// "fatal error!", runs the system shutdown and ends the process with exit
// code -1. Texts are formatted with formatText into a 512-byte buffer and cut
// at 511 characters.
//
// A failed check is reported in one of two forms, the tested expression as
// the source writes it and the source file's name without extension:
//   "EXPRESSION (file NAME(%d)) returned 0x%x\n"  with the line, then the value
//   "Error 0x%x in EXPRESSION (file NAME(%d))\n"  with the code, then the line
// The line: where the system's own text of a box comes with a fixed line
// number, that number is written as a literal (loadq9x's 19 and 20,
// textures' 62, engine's 591), and stays whatever the file becomes.
// Otherwise it is __LINE__, written in the box's call right under the check
// (a call that runs over several lines reports the line __LINE__ stands on),
// so NAME(%d) leads to the check within a few lines; a check whose text
// names another file lives in that file.
#pragma once

void unexpectedError(const char* fmt, ...);
[[noreturn]] void fatalError(const char* fmt, ...);

// The shutdown fatalError runs before it exits; the system frame installs
// systemShutdown here once start-up has begun. Null runs nothing.
typedef void (*shutdownHook)(void);
void setFatalShutdown(shutdownHook hook);
