#include "member_source.h"

#include <dirent.h>
#include <stdio.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>

#include <string>

#include "core/core.h"

namespace {

const char* servedName;
const char* servedPath;

// Reads the whole file at path into destination, as a member of at most
// TEMP_SIZE bytes; 0 when it cannot.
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

// The folder table.
const char* folderName;
const char* folderPath;
const char* folderDir;
const file_Interface* folderPack;

bool fileExists(const char* path) {
  struct stat st;
  return stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

// The file of the member's name in the folder, or one whose name differs
// only in letter case (members are named without regard to case).
std::string folderFile(const char* member) {
  std::string exact = std::string(folderDir) + "/" + member;
  if (fileExists(exact.c_str())) return exact;
  DIR* d = opendir(folderDir);
  if (!d) return exact;
  std::string found = exact;
  while (dirent* e = readdir(d))
    if (!strcasecmp(e->d_name, member)) {
      found = std::string(folderDir) + "/" + e->d_name;
      break;
    }
  closedir(d);
  return found;
}

unsigned folderLoad(const char* name, void* destination) {
  if (!name || !destination) return 0;
  if (folderName && !strcmp(name, folderName) && (!folderPack || fileExists(folderPath)))
    return diskRead(folderPath, destination);
  if (folderPack) {
    if (destination == interfaces.mem->temparea) return folderPack->loadFileToTemp(name);
    return folderPack->loadFile(name, destination);
  }
  if (strchr(name, '/')) return 0;  // members are plain names
  return diskRead(folderFile(name).c_str(), destination);
}
unsigned folderLoadFile(const char* name, void* destination) { return folderLoad(name, destination); }
unsigned folderLoadFileToTemp(const char* name) {
  return folderLoad(name, interfaces.mem ? interfaces.mem->temparea : nullptr);
}
const file_Interface folderTable = {diskInit, folderLoadFile, folderLoadFileToTemp, diskClose};

}  // namespace

const file_Interface* folderMemberFiles(const char* name, const char* path, const char* folder,
                                        const file_Interface* pack) {
  folderName = name;
  folderPath = path;
  folderDir = folder;
  folderPack = pack;
  return &folderTable;
}

const file_Interface* diskMemberFiles(const char* name, const char* path) {
  servedName = name;
  servedPath = path;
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
