// File metadata on POSIX.
#include "platform/files.h"

#include <sys/stat.h>

bool platFileTime(const char* path, int64_t* unixTime) {
  struct stat st;
  if (!path || stat(path, &st) != 0) return false;
  *unixTime = int64_t(st.st_mtime);
  return true;
}

bool platMakeExecutableLike(const char* path, const char* like) {
  struct stat st;
  // This mode is used when like is null or cannot be stat'ed.
  mode_t mode = 0644;
  if (like && stat(like, &st) == 0) mode = st.st_mode & 07777;
  // Each read bit shifted right by two lands on the execute bit of the same class, so 0644 becomes
  // 0755.
  if (mode & 0444) mode |= (mode & 0444) >> 2;  // r -> x for the same users
  return chmod(path, mode) == 0;
}

bool platIsDirectory(const char* path) {
  struct stat st;
  return path && stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}
