// File metadata the tools need beside stdio: a file's modification time and
// its permission to run.
#pragma once
#include <stdint.h>

// Seconds since 1970 of the file's last modification; false when it cannot
// be read.
bool platFileTime(const char* path, int64_t* unixTime);
// Gives `path` the permission bits of `like` plus execute permission for
// whoever may read it. False when that fails.
bool platMakeExecutableLike(const char* path, const char* like);
// True when path names a directory.
bool platIsDirectory(const char* path);
