#include "member_source.h"

#include <stdio.h>
#include <string.h>

#include <string>

#include "core/core.h"

namespace {

const char* servedName;
const char* servedPath;

const char* servedFolder;

// The whole file at path into destination; 0 when it cannot be read whole
// or is larger than a member may be.
unsigned diskRead(const char* path, void* destination) {
  FILE* f = fopen(path, "rb");
  if (!f) return 0;
  long size = -1;
  if (fseek(f, 0, SEEK_END) == 0) size = ftell(f);
  size_t n = 0;
  if (size > 0 && size <= long(TEMP_SIZE) && fseek(f, 0, SEEK_SET) == 0) n = fread(destination, 1, size_t(size), f);
  fclose(f);
  return n == size_t(size) ? unsigned(n) : 0u;
}

unsigned diskLoad(const char* name, void* destination) {
  if (servedFolder && name && destination && *name) {
    std::string path = std::string(servedFolder) + "/" + name;
    for (char& c : path)
      if (c == '\\') c = '/';
    return diskRead(path.c_str(), destination);
  }
  if (!servedName || !name || !destination || strcmp(name, servedName) != 0) return 0;
  return diskRead(servedPath, destination);
}
unsigned diskLoadFile(const char* name, void* destination) { return diskLoad(name, destination); }
unsigned diskLoadFileToTemp(const char* name) {
  return diskLoad(name, interfaces.mem ? interfaces.mem->temparea : nullptr);
}
void* diskInit(void*) { return nullptr; }
void diskClose(void) {}
const file_Interface diskTable = {diskInit, diskLoadFile, diskLoadFileToTemp, diskClose};

}  // namespace

const file_Interface* diskMemberFiles(const char* name, const char* path) {
  servedName = name;
  servedPath = path;
  servedFolder = nullptr;
  return &diskTable;
}

const file_Interface* folderMemberFiles(const char* dir) {
  servedFolder = dir;
  return &diskTable;
}

packStatust useArchiveOrProgram(const char* path, bool* archive) {
  static const uint8_t rarMarker[7] = {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x00};
  *archive = false;
  FILE* f = fopen(path, "rb");
  if (!f) return PACK_CANNOT_OPEN;
  uint8_t head[sizeof rarMarker] = {};
  size_t got = fread(head, 1, sizeof head, f);
  fclose(f);
  *archive = got == sizeof head && !memcmp(head, rarMarker, sizeof head);
  return *archive ? packUseArchiveFile(path) : packUseExecutable(path);
}
