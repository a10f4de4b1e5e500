/*
 * Serves demo members from files and folders, and explains packs that cannot be used. The disk
 * table answers one member name from one file path. The folder table answers one named file, then
 * either defers to a given pack or finds plain names in a folder, ignoring letter case when the
 * exact name is absent. Both tables read their settings from file-scope pointers set by
 * diskMemberFiles and folderMemberFiles, so those strings must outlive the table's use, and a
 * second call replaces the first call's settings. useArchiveOrProgram, packProblemText and
 * memberUsePack choose a pack and explain why one fails. memberLoad finds one member by walking
 * the archive, then checks its size and CRC.
 */
#include "member_source.h"

#include <dirent.h>
#include <stdio.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>

#include <string>

#include "cli.h"
#include "core/core.h"
#include "pack/archive.h"
#include "rarpack/rarpack.h"

#include <zlib.h>
#include <vector>

namespace {

// Null until diskMemberFiles runs; while it is null, every disk load returns 0.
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
  // A short read gives 0, not a partial count. An empty file gives 0 too, so callers cannot tell
  // it from a missing file.
  return n == size_t(size) ? unsigned(n) : 0u;
}

unsigned diskLoad(const char* name, void* destination) {
  // Only the exact name is served, compared with case.
  if (!servedName || !name || !destination || strcmp(name, servedName) != 0) return 0;
  return diskRead(servedPath, destination);
}
unsigned diskLoadFile(const char* name, void* destination) { return diskLoad(name, destination); }
unsigned diskLoadFileToTemp(const char* name) {
  return diskLoad(name, interfaces.mem ? interfaces.mem->temparea : nullptr);
}
// init and close do nothing, because the tables hold no resources beyond the file-scope pointers.
void* diskInit(void*) { return nullptr; }
void diskClose(void) {}
const file_Interface diskTable = {
    .init = diskInit,
    .loadFile = diskLoadFile,
    .loadFileToTemp = diskLoadFileToTemp,
    .close = diskClose,
};

// The folder table.
const char* folderName;
const char* folderPath;
const char* folderDir;
// When set, every name other than folderName is served by this table instead of the folder.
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
  // When the folder cannot be listed or no name matches, the exact path is returned, and the later
  // read gives 0.
  if (!d) return exact;
  std::string found = exact;
  // The first case-insensitive match in listing order wins when several names differ only by case.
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
  // The named file takes precedence over the pack's member of that name. With a pack, it is served
  // only while the file exists, so a removed file falls back to the pack's copy; without a pack,
  // it is read directly.
  if (folderName && !strcmp(name, folderName) && (!folderPack || fileExists(folderPath)))
    return diskRead(folderPath, destination);
  if (folderPack) {
    // A destination equal to the temporary area is routed to the pack's loadFileToTemp, so the
    // request reaches the pack in the same form it arrived.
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
const file_Interface folderTable = {
    .init = diskInit,
    .loadFile = folderLoadFile,
    .loadFileToTemp = folderLoadFileToTemp,
    .close = diskClose,
};

}  // namespace

// Keeps the pointers without copying them. With a null name no file overrides members; with a null
// pack other names are looked up in the folder.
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

// Compares the first seven bytes with the RAR marker; a shorter file, or one with other bytes, is
// used as a program carrying an appended pack. *archive is cleared first, so it stays false when
// the file cannot be opened.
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

std::string packProblemText(const char* path, packStatust status) {
  std::string text = path;
  switch (status) {
    case PACK_NO_PACK:
      return "the demo data is missing or damaged: " + text +
             " is not a RAR archive and carries no data pack (a program gets one with quelm pack append)";
    case PACK_DAMAGED: {
      // The trailer's check sum fails both for a program that never had a
      // pack (its last 8 bytes are code) and for one whose pack was changed:
      // a RAR marker where the trailer points tells the two apart.
      uint32_t start = 0;
      bool marker = false;
      if (FILE* f = fopen(path, "rb")) {
        uint8_t trailer[PACK_TRAILER_BYTES];
        long end = -1;
        if (fseek(f, 0, SEEK_END) == 0) end = ftell(f);
        if (end >= long(PACK_TRAILER_BYTES) && fseek(f, end - PACK_TRAILER_BYTES, SEEK_SET) == 0 &&
            fread(trailer, 1, sizeof trailer, f) == sizeof trailer) {
          // The first four trailer bytes give the pack's start offset, least significant byte
          // first. The pack runs from that offset up to the trailer: with an end of 5000, a start
          // of 3000 and a trailer of T bytes, the length is 2000 − T.
          start = uint32_t(trailer[0]) | uint32_t(trailer[1]) << 8 | uint32_t(trailer[2]) << 16 |
                  uint32_t(trailer[3]) << 24;
          long length = end - long(PACK_TRAILER_BYTES) - long(start);
          // A length under 7 cannot hold the marker, and a length over 64 MiB is not read; both
          // fall through to the no-pack message.
          if (length >= 7 && length <= (64l << 20)) {
            std::vector<uint8_t> pack(size_t(length), 0);
            if (fseek(f, long(start), SEEK_SET) == 0 && fread(pack.data(), 1, pack.size(), f) == pack.size()) {
              // packScramble is applied before the comparison, and the marker is looked for in its
              // output.
              packScramble(pack.data(), int32_t(pack.size()));
              marker = !memcmp(pack.data(), "Rar!\x1a\x07\x00", 7);
            }
          }
        }
        fclose(f);
      }
      if (marker)
        return "the demo data is missing or damaged: " + text +
               " carries a data pack, but the file was changed after the pack was appended (its check sum does not "
               "match)";
      return "the demo data is missing or damaged: " + text +
             " is not a RAR archive and carries no data pack (a program gets one with quelm pack append)";
    }
    case PACK_TOO_LARGE: return text + " is larger than a pack may be (2 GiB)";
    default: return text + " " + packStatusText(status);
  }
}

// Returns false at once, with no message of its own, when cliInputFile rejects the path. Otherwise
// any failure of the chosen pack is explained by packProblemText, and the archive flag is not
// used.
bool memberUsePack(const char* command, const char* path) {
  if (!cliInputFile(command, path, 0, nullptr)) return false;
  bool archive = false;
  packStatust s = useArchiveOrProgram(path, &archive);
  if (s == PACK_OK) return true;
  fprintf(stderr, "quelm %s: %s\n", command, packProblemText(path, s).c_str());
  return false;
}

// Returns nullptr for any other walk end, and callers then print no offset line.
const char* memberWalkEndText(int walkEnd) {
  switch (walkEnd) {
    case WALK_SUB_BLOCK: return "a sub-block ends the reader's search; members after it cannot be loaded";
    case WALK_DAMAGED: return "the archive is truncated or damaged there; members after it cannot be loaded";
    case WALK_SHORT_HEADER: return "the archive has no main header: it is truncated or not an archive";
    default: return nullptr;
  }
}

namespace {

// wanted is the name searched for. name and info come from the first match, and info.name is
// nulled so the copy holds no pointer into the walk's record, while the name itself is kept in the
// string.
struct memberFoundt {
  std::string wanted;
  std::string name;
  memberInfot info;
  bool found;
};

void memberVisit(const memberInfot* m, void* context) {
  auto* f = static_cast<memberFoundt*>(context);
  // Only the first match is kept; later entries with an equal name are ignored.
  if (!f->found && compareNames(f->wanted.c_str(), m->name) == 0) {
    f->found = true;
    f->name = m->name;
    f->info = *m;
    f->info.name = nullptr;
  }
}

}  // namespace

// Looks for NAME the way the demo does, as data\NAME, and only when that is absent as NAME itself.
// It then checks the size limit, loads the member into the temporary area, and checks length and
// CRC against the header. *size is set only on success.
bool memberLoad(const char* command, const char* pack, const char* name, bool ignoreCrc, uint32_t* size,
                std::string* stored) {
  // The demo's own road first: NAME behind "data\" into temparea.
  memberFoundt demo{std::string("data\\") + name, "", {}, false};
  uint32_t endAt = 0;
  walkEndt why = listMembers(memberVisit, &demo, &endAt);
  memberFoundt plain{name, "", {}, false};
  // The second walk runs only when the first found nothing, and its end result is discarded;
  // messages report the first walk's end and offset.
  if (!demo.found) listMembers(memberVisit, &plain, nullptr);
  const memberFoundt& m = demo.found ? demo : plain;
  if (!m.found) {
    const char* end = memberWalkEndText(why);
    if (end && why != WALK_SUB_BLOCK)
      fprintf(stderr, "quelm %s: %s holds no member %s: at offset %u %s\n", command, pack, demo.wanted.c_str(),
              endAt, end);
    else
      fprintf(stderr, "quelm %s: %s holds no member %s\n", command, pack, demo.wanted.c_str());
    return false;
  }
  if (stored) *stored = m.name;
  if (demo.found && strlen(name) > MEMBER_NAME_MAX) {
    fprintf(stderr, "quelm %s: %s: the name is %zu characters long; the demo's member path holds %d after \"data\\\"\n",
            command, name, strlen(name), int(MEMBER_NAME_MAX));
    return false;
  }
  // For a stored member whose packed size is below its unpacked size, the packed size is what can
  // arrive, so that is tested instead: stored with 100 packed and 120 unpacked tests 100.
  uint32_t fits = m.info.method == RAR_METHOD_STORED && m.info.packedSize < m.info.unpackedSize
                      ? m.info.packedSize
                      : m.info.unpackedSize;
  if (fits > TEMP_SIZE) {
    fprintf(stderr, "quelm %s: %s: member %s has %u bytes; the demo loads at most 16 MiB (%d bytes) per member\n",
            command, pack, m.name.c_str(), fits, int(TEMP_SIZE));
    return false;
  }
  uint32_t got = 0;
  bool loaded;
  if (demo.found) {
    got = interfaces.file->loadFileToTemp(name);
    // An empty member legitimately loads 0 bytes, so 0 counts as success only when the member's
    // own size is 0.
    loaded = got > 0 || fits == 0;
  } else {
    loaded = extractMember(interfaces.mem->temparea, TEMP_SIZE, &got, m.name.c_str(), nullptr) != 0;
  }
  if (!loaded) {
    fprintf(stderr, "quelm %s: %s: member %s cannot be unpacked: its data is damaged or cut short (method 0x%02x, "
            "unpack version %u)\n", command, pack, m.name.c_str(), m.info.method, m.info.unpackVersion);
    if (const char* end = why != WALK_SUB_BLOCK ? memberWalkEndText(why) : nullptr)
      fprintf(stderr, "quelm %s: %s: at offset %u %s\n", command, pack, endAt, end);
    return false;
  }
  uint32_t crc = uint32_t(crc32(0, static_cast<const Bytef*>(interfaces.mem->temparea), got));
  // When header flag bit 0x0004 is set, a mismatch is reported as encryption rather than as
  // damage. In both branches ignoreCrc turns the error into a warning and keeps the bytes.
  if ((m.info.flags & 0x0004) && (got != m.info.unpackedSize || crc != m.info.fileCrc)) {
    // The demo's reader knows no passwords: it delivers an encrypted
    // member's bytes as they are stored.
    fprintf(stderr, "quelm %s: %s%s: member %s is encrypted: its bytes are delivered as stored, still encrypted, and "
            "do not match its CRC%s\n", command, ignoreCrc ? "warning: " : "", pack, m.name.c_str(),
            ignoreCrc ? "" : "; --ignore-crc gets them anyway");
    if (!ignoreCrc) return false;
  } else if (got != m.info.unpackedSize || crc != m.info.fileCrc) {
    const char* what = ignoreCrc ? "warning: " : "";
    fprintf(stderr,
            "quelm %s: %s%s: member %s is damaged: it does not match its CRC (%u of %u bytes, CRC %08x, recorded "
            "%08x)%s\n",
            command, what, pack, m.name.c_str(), got, m.info.unpackedSize, crc, m.info.fileCrc,
            ignoreCrc ? "" : "; --ignore-crc gets the bytes anyway");
    if (!ignoreCrc) return false;
  }
  *size = got;
  return true;
}
