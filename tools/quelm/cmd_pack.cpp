// quelm pack: builds data packs and reads them through the demo's own file
// service and archive reader.
//   create [--prefix P] [--solid] [--method M] [--level N] ARCHIVE FILE...
//   list ARCHIVE|EXECUTABLE
//   extract ARCHIVE|EXECUTABLE NAME [OUT|-]
//   append PROGRAM ARCHIVE OUT
//   verify EXECUTABLE|ARCHIVE
#include <stdio.h>
#include <string.h>
#include <zlib.h>

#include <algorithm>
#include <string>
#include <vector>

#include "commands.h"
#include "member_source.h"
#include "core/core.h"
#include "pack/archive.h"
#include "pack/pack.h"
#include "platform/files.h"
#include "platform/platform.h"
#include "rarpack/rarpack.h"

namespace {

const char* const CMD = "pack";
// doAppend compares these seven bytes with the start of ARCHIVE; a file that does not begin with
// them is refused before anything is scrambled or written.
const uint8_t rarMarker[7] = {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x00};

void usage(FILE* out) {
  fprintf(out,
          "usage: quelm pack create [--prefix PREFIX] [--solid] [--method METHOD] [--level N] ARCHIVE.rar FILE...\n"
          "       quelm pack list ARCHIVE|EXECUTABLE\n"
          "       quelm pack extract ARCHIVE|EXECUTABLE NAME [OUT]\n"
          "       quelm pack append PROGRAM ARCHIVE.rar OUT\n"
          "       quelm pack verify EXECUTABLE|ARCHIVE\n"
          "\n"
          "create   writes a RAR 2.0 archive; every FILE becomes the member PREFIX + its file name\n"
          "         (PREFIX is data\\ by default, as the demo looks members up; --prefix '' for none).\n"
          "         --solid writes a solid archive; --method chooses how members are packed:\n");
  // rarMethods ends with an entry whose name is null, and each entry before it gives one line of
  // the --method list, so the help text follows whatever methods the table holds.
  for (const rarMethodt* m = rarMethods; m->name; m++) fprintf(out, "           %-10s %s\n", m->name, m->summary);
  fprintf(out,
          "         --level 1 (fastest) .. 5 (smallest) sets how hard the compressor searches (3).\n"
          "list     lists the members the demo's reader finds, in order.\n"
          "extract  unpacks one member exactly as the demo loads it: NAME as the demo names it\n"
          "         (intro.dzn for data\\intro.dzn) or a full stored name. OUT defaults to the\n"
          "         member's file name; - writes to standard output.\n"
          "append   scrambles ARCHIVE and appends it with its trailer to a copy of PROGRAM.\n"
          "         A pack PROGRAM already carries is replaced.\n"
          "verify   checks an executable's trailer and check sum, then unpacks every member\n"
          "         and compares it with the CRC-32 its header records.\n");
}

// Replaces *out with the whole file, read in 64 KiB chunks so the size need not be known first. An
// empty file gives an empty vector and true. A directory, a file that cannot be opened, or a read
// error gives false.
bool readFile(const char* path, std::vector<uint8_t>* out) {
  if (platIsDirectory(path)) return false;
  FILE* f = fopen(path, "rb");
  if (!f) return false;
  out->clear();
  uint8_t buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) out->insert(out->end(), buf, buf + n);
  bool ok = !ferror(f);
  fclose(f);
  return ok;
}

bool writeFile(const char* path, const uint8_t* data, size_t size) {
  // "-" stands for standard output. It is flushed but never closed, so later output to stdout
  // still works.
  FILE* f = !strcmp(path, "-") ? stdout : fopen(path, "wb");
  if (!f) return false;
  // With size 0, fwrite is not called at all, so data may be null for an empty member.
  bool ok = size == 0 || fwrite(data, 1, size, f) == size;
  if (f == stdout) return fflush(f) == 0 && ok;
  return fclose(f) == 0 && ok;
}

// Returns a pointer into path just past the last '/' or '\\'; "data\\intro.dzn" gives "intro.dzn".
// A path ending in a separator gives an empty string, which doExtract refuses.
const char* baseName(const char* path) {
  const char* b = path;
  for (const char* p = path; *p; p++)
    if (*p == '/' || *p == '\\') b = p + 1;
  return b;
}

// Opens ARCHIVE or EXECUTABLE as the pack source and starts the file service
// the way the demo does. Returns 0 or the tool's error status.
int openSource(const char* path) {
  bool archive = false;
  // A directory is turned into PACK_CANNOT_OPEN with archive still false, so it gets the same
  // "cannot open" message as a missing file.
  packStatust s = platIsDirectory(path) ? PACK_CANNOT_OPEN : useArchiveOrProgram(path, &archive);
  // PACK_CANNOT_OPEN with archive false means the file itself could not be opened. Once archive is
  // true, any failure is reported below in the archive's words instead.
  if (s == PACK_CANNOT_OPEN && !archive) return toolError(CMD, "%s: cannot open the file", path);
  if (archive) {
    if (s != PACK_OK) return toolError(CMD, "%s %s", path, packStatusText(s));
  } else {
    if (s == PACK_NO_PACK)
      return toolError(CMD, "%s: the demo data is missing or damaged: the file is not a RAR archive and carries no data pack", path);
    if (s != PACK_OK) return toolError(CMD, "%s: the demo data is missing or damaged: the file %s", path, packStatusText(s));
  }
  interfaces.log = getLogInterface();
  interfaces.mem = getMemInterface();
  // The heap is set up only while temparea is still null, so a second call keeps the area that
  // extractMember and loadFileToTemp fill.
  if (!interfaces.mem->temparea) interfaces.mem->init(16);
  interfaces.file = getFileInterface();
  interfaces.file->init(nullptr);
  return 0;
}

// The name is kept as its own string because collect clears info.name, so only this copy is read
// later.
struct listedt {
  std::string name;
  memberInfot info;
};

// Callback for listMembers; context is the std::vector<listedt> being filled, one entry per member
// in archive order.
void collect(const memberInfot* m, void* context) {
  auto* list = static_cast<std::vector<listedt>*>(context);
  list->push_back({m->name, *m});
  list->back().info.name = nullptr;
}

// Null for WALK_END and any other value means there is nothing to report.
const char* walkEndText(walkEndt why) {
  switch (why) {
    case WALK_SUB_BLOCK: return "a sub-block ends the reader's search here; members after it cannot be loaded";
    case WALK_DAMAGED: return "the archive's headers end in damaged data here; members after it cannot be loaded";
    case WALK_SHORT_HEADER: return "the archive has no main header";
    default: return nullptr;
  }
}

// Returns a static buffer, so each result holds only until the next call; doList uses it within
// one printf per member. Method 0x33, for example, prints as "m0x33".
const char* methodName(const memberInfot& m) {
  static char text[16];
  if (m.method == RAR_METHOD_STORED) return "stored";
  snprintf(text, sizeof text, "m0x%02x", m.method);
  return text;
}

// argv[0] is "list", so argv[1] is the source. The reader's members are printed in order, then any
// reason the walk ended early goes to stderr.
int doList(int argc, char** argv) {
  if (argc != 2) return toolError(CMD, "list takes one ARCHIVE or EXECUTABLE (see quelm pack --help)");
  if (int e = openSource(argv[1])) return e;
  std::vector<listedt> list;
  uint32_t endAt = 0;
  walkEndt why = listMembers(collect, &list, &endAt);
  printf("%10s %10s %-7s %s\n", "size", "packed", "method", "name");
  for (const listedt& m : list)
    printf("%10u %10u %-7s %s%s\n", m.info.unpackedSize, m.info.packedSize, methodName(m.info), m.name.c_str(),
           m.info.flags & 0x0004 ? "  (encrypted: delivered as stored)" : "");
  printf("%zu member%s\n", list.size(), list.size() == 1 ? "" : "s");
  if (const char* text = walkEndText(why)) fprintf(stderr, "quelm pack: %s: at offset %u, %s\n", argv[1], endAt, text);
  // A sub-block only warns, since the members before it still load; damaged headers or a missing
  // main header give status 1.
  return why == WALK_END || why == WALK_SUB_BLOCK ? 0 : 1;
}

// The member the demo's reader would find for a stored name, if any.
const listedt* findListed(const std::vector<listedt>& list, const std::string& storedName) {
  // The first member in archive order whose name matches by compareNames wins, so a later
  // duplicate can never be found here; doVerify relies on this to spot hidden members.
  for (const listedt& m : list)
    if (compareNames(storedName.c_str(), m.name.c_str()) == 0) return &m;
  return nullptr;
}

int doExtract(int argc, char** argv) {
  if (argc != 3 && argc != 4) return toolError(CMD, "extract takes ARCHIVE|EXECUTABLE NAME [OUT] (see quelm pack --help)");
  const char* name = argv[2];
  if (int e = openSource(argv[1])) return e;
  std::vector<listedt> list;
  listMembers(collect, &list, nullptr);
  // The demo's own road first: NAME behind "data\" into temparea.
  std::string demoPath = std::string("data\\") + name;
  // NAME is first tried as the demo would name it, behind "data\\"; only when that fails is it
  // taken as a full stored name.
  const listedt* m = findListed(list, demoPath);
  bool demoRoad = m != nullptr;
  if (!m) m = findListed(list, name);
  if (!m) return toolError(CMD, "%s: no member %s (nor %s)", argv[1], demoPath.c_str(), name);
  // The length limit applies only on the demo's road, since only that road goes through
  // loadFileToTemp with NAME.
  if (demoRoad && strlen(name) > MEMBER_NAME_MAX)
    return toolError(CMD, "%s: the name is %zu characters long; the demo's member path holds %d after \"data\\\"",
                     name, strlen(name), int(MEMBER_NAME_MAX));
  // For a stored member whose packed size is below its unpacked size, the packed size is checked;
  // otherwise the unpacked size. Stored with 100 packed and 200 unpacked bytes gives fits = 100.
  uint32_t fits = m->info.method == RAR_METHOD_STORED && m->info.packedSize < m->info.unpackedSize
                      ? m->info.packedSize
                      : m->info.unpackedSize;
  // An oversized member is refused before anything is unpacked into temparea.
  if (fits > TEMP_SIZE)
    return toolError(CMD, "%s: member %s has %u bytes; the demo loads at most %d bytes per member", argv[1],
                     m->name.c_str(), fits, int(TEMP_SIZE));
  uint32_t size = 0;
  int found;
  if (demoRoad) {
    size = interfaces.file->loadFileToTemp(name);
    // loadFileToTemp gives 0 both for a missing member and for an empty one, so a size of 0 counts
    // as found only when the member is expected to be empty.
    found = size > 0 || fits == 0;
  } else {
    // extractMember writes at most TEMP_SIZE bytes into temparea and sets size to what it
    // delivered.
    found = extractMember(interfaces.mem->temparea, TEMP_SIZE, &size, m->name.c_str(), nullptr);
  }
  if (!found)
    return toolError(CMD, "%s: member %s cannot be unpacked (method 0x%02x, unpack version %u)", argv[1],
                     m->name.c_str(), m->info.method, m->info.unpackVersion);
  const char* out = argc == 4 ? argv[3] : baseName(m->name.c_str());
  // A stored name ending in a separator has no file name to default to, so OUT is required then.
  if (!*out) return toolError(CMD, "%s: member %s has no file name; give OUT", argv[1], m->name.c_str());
  if (!writeFile(out, static_cast<const uint8_t*>(interfaces.mem->temparea), size))
    return toolError(CMD, "%s: cannot write the file", out);
  return 0;
}

// True only for a readable file that is not a directory and has no first byte. A file that cannot
// be opened counts as not empty, keeps its place, and fails later in readFile.
bool isEmptyFile(const char* path) {
  if (platIsDirectory(path)) return false;
  FILE* f = fopen(path, "rb");
  if (!f) return false;
  bool empty = fgetc(f) == EOF && !ferror(f);
  fclose(f);
  return empty;
}

int doCreate(int argc, char** argv) {
  std::string prefix = "data\\";
  bool solid = false;
  const rarMethodt* method = rarFindMethod("best");
  int level = 3;
  int i = 1;
  // Only arguments starting with "--" are options. A bare "--" ends them so a FILE may begin with
  // dashes, and anything else ends them as the archive name.
  for (; i < argc && argv[i][0] == '-' && argv[i][1] == '-'; i++) {
    const char* a = argv[i];
    if (!strcmp(a, "--")) {
      i++;
      break;
    } else if (!strcmp(a, "--solid")) {
      solid = true;
    } else if (!strcmp(a, "--level")) {
      if (i + 1 >= argc) return toolError(CMD, "%s needs a value", a);
      const char* v = argv[++i];
      // Exactly one digit from 1 to 5: "0", "6" and "10" are refused.
      if (v[0] < '1' || v[0] > '5' || v[1]) return toolError(CMD, "--level takes 1 .. 5, not %s", v);
      level = v[0] - '0';
    } else if (!strcmp(a, "--prefix") || !strcmp(a, "--method")) {
      if (i + 1 >= argc) return toolError(CMD, "%s needs a value", a);
      const char* v = argv[++i];
      // Both --prefix and --method matched above, and their third characters differ, so a[2] tells
      // them apart.
      if (a[2] == 'p') {
        prefix = v;
        // Slashes become backslashes so the prefix matches the demo's stored names: "gfx/" becomes
        // "gfx\\".
        for (char& c : prefix)
          if (c == '/') c = '\\';
      } else if (!(method = rarFindMethod(v))) {
        return toolError(CMD, "unknown method %s (see quelm pack --help)", v);
      }
    } else {
      return toolError(CMD, "unknown option %s (see quelm pack --help)", a);
    }
  }
  // At least ARCHIVE and one FILE must remain after the options.
  if (argc - i < 2) return toolError(CMD, "create takes ARCHIVE.rar and at least one FILE (see quelm pack --help)");
  const char* archive = argv[i++];
  rarWritert w;
  w.level = level;
  rarBegin(&w, solid);
  // In a solid archive empty files go first: between compressed members
  // some RAR readers lose their place in the solid stream at them. (The
  // demo finds members by name, so their order does not matter to it.)
  std::vector<const char*> paths(argv + i, argv + argc);
  if (solid)
    std::stable_partition(paths.begin(), paths.end(), isEmptyFile);
  // Sizes are checked from the file system before any file is read.
  std::vector<std::string> files(paths.begin(), paths.end()), storedNames;
  for (const char* path : paths) storedNames.push_back(prefix + baseName(path));
  std::string tooLarge;
  // files and storedNames run in parallel; a file that is too large for the method stops the run
  // before any file is read, with the message in tooLarge.
  if (!rarCheckFileSizes(files, storedNames, method, &tooLarge)) return toolError(CMD, "%s", tooLarge.c_str());
  std::vector<std::string> names;
  for (const char* path : paths) {
    std::vector<uint8_t> data;
    if (!readFile(path, &data)) return toolError(CMD, "%s: cannot read the file", path);
    std::string stored = prefix + baseName(path);
    // The stored name may be at most MEMBER_PATH_BYTES - 1 characters long.
    if (stored.size() > MEMBER_PATH_BYTES - 1)
      return toolError(CMD, "%s: the member name %s is %zu characters long; the demo's member path holds %d",
                       path, stored.c_str(), stored.size(), int(MEMBER_PATH_BYTES - 1));
    // Each new name is compared with every name already added, using the demo's own name matching,
    // so two members can never hide one another.
    for (const std::string& n : names)
      if (compareNames(n.c_str(), stored.c_str()) == 0)
        return toolError(CMD, "%s: the member name %s is taken by %s already (names match regardless of case, "
                         "and / \\ _ < ? are alike)", path, stored.c_str(), n.c_str());
    // The size is passed below as a uint32_t, so anything larger is refused rather than cut short.
    if (data.size() > 0xFFFFFFFFu) return toolError(CMD, "%s: the file is larger than 4 GiB", path);
    // Too large for the demo only warns: the member is still added.
    if (data.size() > TEMP_SIZE)
      fprintf(stderr, "quelm pack: warning: %s has %zu bytes; the demo loads at most %d bytes per member\n", path,
              data.size(), int(TEMP_SIZE));
    // mtime starts at 0, and the result of platFileTime is not checked.
    int64_t mtime = 0;
    platFileTime(path, &mtime);
    if (!rarAddFile(&w, method, stored, data.data(), uint32_t(data.size()), rarDosTime(mtime)))
      return toolError(CMD, "%s: the method %s cannot pack this file", path, method->name);
    names.push_back(stored);
  }
  // The size is checked before writing, so nothing is written for an archive that is too large.
  if (w.out.size() > 0x7FFFFFFFu) return toolError(CMD, "%s: the archive would be larger than 2 GiB", archive);
  if (!writeFile(archive, w.out.data(), w.out.size())) return toolError(CMD, "%s: cannot write the file", archive);
  return 0;
}

int doAppend(int argc, char** argv) {
  if (argc != 4) return toolError(CMD, "append takes PROGRAM ARCHIVE.rar OUT (see quelm pack --help)");
  const char *program = argv[1], *archive = argv[2], *out = argv[3];
  std::vector<uint8_t> image, pack;
  if (!readFile(program, &image)) return toolError(CMD, "%s: cannot read the file", program);
  if (!readFile(archive, &pack)) return toolError(CMD, "%s: cannot read the file", archive);
  // The archive must be at least PACK_MIN_LENGTH bytes long and start with rarMarker.
  if (pack.size() < PACK_MIN_LENGTH || memcmp(pack.data(), rarMarker, 7) != 0)
    return toolError(CMD, "%s is not a RAR archive", archive);
  uint32_t start, length;
  if (packLocate(program, &start, &length) == PACK_OK) {
    fprintf(stderr, "quelm pack: %s carries a data pack already; it is replaced\n", program);
    // Cutting the image at start drops the old pack and everything after it, so the new pack takes
    // its place instead of following it.
    image.resize(start);
  }
  // The sum is taken in 64 bits, so very large inputs cannot wrap past the 2 GiB limit.
  if (uint64_t(image.size()) + pack.size() + PACK_TRAILER_BYTES > 0x7FFFFFFFu)
    return toolError(CMD, "%s: the program with its pack would be larger than 2 GiB", out);
  // The pack is scrambled in place, and the trailer is then made from the program image and the
  // scrambled bytes, before either is joined into the output.
  packScramble(pack.data(), int32_t(pack.size()));
  uint8_t trailer[PACK_TRAILER_BYTES];
  packMakeTrailer(image.data(), uint32_t(image.size()), pack.data(), uint32_t(pack.size()), trailer);
  image.insert(image.end(), pack.begin(), pack.end());
  image.insert(image.end(), trailer, trailer + PACK_TRAILER_BYTES);
  // "-" is refused with the same message as a failed write, since the result must be a file that
  // platMakeExecutableLike is then applied to.
  if (!strcmp(out, "-") || !writeFile(out, image.data(), image.size()))
    return toolError(CMD, "%s: cannot write the file", out);
  platMakeExecutableLike(out, program);
  return 0;
}

int doVerify(int argc, char** argv) {
  if (argc != 2) return toolError(CMD, "verify takes one EXECUTABLE or ARCHIVE (see quelm pack --help)");
  const char* path = argv[1];
  uint32_t start = 0, length = 0;
  if (int e = openSource(path)) return e;
  // Only a file with a pack that packLocate can find counts as an executable; a plain archive has
  // its members checked but no trailer line.
  bool executable = packLocate(path, &start, &length) == PACK_OK;
  std::vector<listedt> list;
  uint32_t endAt = 0;
  walkEndt why = listMembers(collect, &list, &endAt);
  int bad = 0;
  if (why == WALK_SHORT_HEADER) return toolError(CMD, "%s: the pack is not a RAR archive", path);
  if (const char* text = walkEndText(why)) {
    fprintf(stderr, "quelm pack: %s: at offset %u, %s\n", path, endAt, text);
    // Damaged headers count as one failure; a sub-block only warns.
    if (why == WALK_DAMAGED) bad++;
  }
  for (const listedt& m : list) {
    // A member that findListed does not return for its own name sits behind an earlier one of the
    // same name, and the demo could never load it.
    if (findListed(list, m.name) != &m) {
      fprintf(stderr, "quelm pack: %s: member %s is hidden by an earlier member of the same name\n", path,
              m.name.c_str());
      bad++;
      continue;
    }
    uint32_t size = 0;
    if (!extractMember(interfaces.mem->temparea, TEMP_SIZE, &size, m.name.c_str(), nullptr)) {
      fprintf(stderr, "quelm pack: %s: member %s cannot be unpacked (method 0x%02x, unpack version %u, %u bytes)\n",
              path, m.name.c_str(), m.info.method, m.info.unpackVersion, m.info.unpackedSize);
      bad++;
      continue;
    }
    // zlib's crc32 started from 0 over exactly the bytes delivered.
    uint32_t crc = uint32_t(crc32(0, static_cast<const Bytef*>(interfaces.mem->temparea), size));
    // Both the delivered length and the CRC must match the header, so a short unpack fails even if
    // the CRC of the shorter data happened to match.
    if (size != m.info.unpackedSize || crc != m.info.fileCrc) {
      fprintf(stderr, "quelm pack: %s: member %s does not match its CRC (%u of %u bytes, CRC %08x, recorded %08x)\n",
              path, m.name.c_str(), size, m.info.unpackedSize, crc, m.info.fileCrc);
      bad++;
    }
  }
  if (executable) printf("%s: pack at offset %u, %u bytes, check sum correct\n", path, start, length);
  printf("%s: %zu member%s, %d failed\n", path, list.size(), list.size() == 1 ? "" : "s", bad);
  return bad ? 1 : 0;
}

}  // namespace

int cmdPack(int argc, char** argv) {
  // No sub-command prints the usage to stderr with status 2, while --help or -h prints it to
  // stdout with status 0.
  if (argc < 2 || !strcmp(argv[1], "--help") || !strcmp(argv[1], "-h")) {
    usage(argc < 2 ? stderr : stdout);
    return argc < 2 ? 2 : 0;
  }
  const char* sub = argv[1];
  // Each sub-command gets argv shifted by one, so its argv[0] is its own name and its arguments
  // start at argv[1].
  if (!strcmp(sub, "create")) return doCreate(argc - 1, argv + 1);
  if (!strcmp(sub, "list")) return doList(argc - 1, argv + 1);
  if (!strcmp(sub, "extract")) return doExtract(argc - 1, argv + 1);
  if (!strcmp(sub, "append")) return doAppend(argc - 1, argv + 1);
  if (!strcmp(sub, "verify")) return doVerify(argc - 1, argv + 1);
  // An unknown sub-command gets an error line, then the usage, with status 2.
  toolError(CMD, "unknown sub-command %s", sub);
  usage(stderr);
  return 2;
}
