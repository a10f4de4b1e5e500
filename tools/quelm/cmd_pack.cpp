// quelm pack: builds data packs and reads them through the demo's own file
// service and archive reader.
//   create [--prefix P] [--solid] [--method M] [--level N] ARCHIVE FILE...
//   list ARCHIVE|PROGRAM
//   extract [--ignore-crc] ARCHIVE|PROGRAM NAME [OUT|-]
//   append PROGRAM ARCHIVE OUT
//   verify PROGRAM|ARCHIVE
#include <stdio.h>
#include <string.h>
#include <errno.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <string>
#include <vector>

#include "commands.h"
#include "cli.h"
#include "member_source.h"
#include "core/core.h"
#include "pack/archive.h"
#include "pack/pack.h"
#include "pack/pack_state.h"
#include "platform/files.h"
#include "platform/platform.h"
#include "rarcomp/rarcomp.h"
#include "rarpack/rarpack.h"

namespace {

const char* const CMD = "pack";

std::string usageText(void) {
  std::string u =
      "usage: quelm pack create [--prefix PREFIX] [--solid] [--method METHOD] [--level N] ARCHIVE.rar FILE...\n"
      "       quelm pack list ARCHIVE|PROGRAM\n"
      "       quelm pack extract [--ignore-crc] ARCHIVE|PROGRAM NAME [OUT|-]\n"
      "       quelm pack append PROGRAM ARCHIVE.rar OUT\n"
      "       quelm pack verify ARCHIVE|PROGRAM\n"
      "\n"
      "create   writes a RAR 2.0 archive; every FILE becomes the member PREFIX + its file name\n"
      "         (PREFIX is data\\ by default, as the demo looks members up; --prefix '' for none).\n"
      "         --solid writes a solid archive; --method chooses how members are packed:\n";
  for (const rarMethodt* m = rarMethods; m->name; m++) {
    char line[160];
    snprintf(line, sizeof line, "           %-10s %s\n", m->name, m->summary);
    u += line;
  }
  u +=
      "         --level 1 (fastest) .. 5 (smallest) sets how hard normal (and best) search (3);\n"
      "         store and multimedia have no levels.\n"
      "list     lists the members the demo's reader finds, in order, with the method that\n"
      "         packed each (the names --method takes).\n"
      "extract  unpacks one member exactly as the demo loads it: NAME as the demo names it\n"
      "         (intro.dzn for data\\intro.dzn) or a full stored name. OUT defaults to the\n"
      "         member's file name; - writes to standard output. A member that does not\n"
      "         match its CRC is reported and not written (--ignore-crc writes it anyway).\n"
      "append   scrambles ARCHIVE and appends it with its trailer to a copy of PROGRAM,\n"
      "         written to OUT (- for standard output). A pack PROGRAM already carries is\n"
      "         replaced. PROGRAM must be a program and ARCHIVE whole: every member unpacks\n"
      "         and matches its CRC.\n"
      "verify   checks a program's trailer and check sum, then unpacks every member\n"
      "         and compares it with the CRC-32 its header records.\n"
      "\n"
      "An existing OUT or ARCHIVE of another kind is not replaced without --force, and no\n"
      "output is ever written over an input.\n";
  return u;
}

const clioptiont noOptions[] = {{nullptr, false}};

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

const char* baseName(const char* path) {
  const char* b = path;
  for (const char* p = path; *p; p++)
    if (*p == '/' || *p == '\\') b = p + 1;
  return b;
}

// Opens ARCHIVE or PROGRAM as the pack source and starts the file service
// the way the demo does. Returns 0 or the tool's error status.
int openSource(const char* path) {
  if (!memberUsePack(CMD, path)) return CLI_FAILED;
  interfaces.log = getLogInterface();
  interfaces.mem = getMemInterface();
  if (!interfaces.mem->temparea) interfaces.mem->init(16);
  interfaces.file = getFileInterface();
  interfaces.file->init(nullptr);
  return 0;
}

struct listedt {
  std::string name;
  memberInfot info;
};

void collect(const memberInfot* m, void* context) {
  auto* list = static_cast<std::vector<listedt>*>(context);
  list->push_back({m->name, *m});
  list->back().info.name = nullptr;
}

// The packing method of a member in the names --method takes. A compressed
// member that opens with its own tables shows by their first bit whether it
// starts in multimedia (audio) mode; a solid member that goes on with the
// tables before it goes on in the mode before it.
const char* methodName(const memberInfot& m, bool* audio) {
  if (m.method == RAR_METHOD_STORED) return "store";
  const packStatet* p = packState();
  bool solid = (m.flags & 0x0010) != 0;
  if (!solid && p->image && m.offset + 7 <= uint32_t(p->length)) {
    uint32_t headSize = uint32_t(p->image[m.offset + 5]) | uint32_t(p->image[m.offset + 6]) << 8;
    uint32_t data = m.offset + headSize;
    if (m.packedSize > 0 && data < uint32_t(p->length)) *audio = (p->image[data] & 0x80) != 0;
  }
  return *audio ? "multimedia" : "normal";
}

int doList(const cliargst& a) {
  if (a.words.size() != 1) return cliUsageError(CMD, "list takes one ARCHIVE or PROGRAM");
  const char* path = a.words[0];
  if (int e = openSource(path)) return e;
  std::vector<listedt> list;
  uint32_t endAt = 0;
  walkEndt why = listMembers(collect, &list, &endAt);
  printf("%10s %10s %-10s %s\n", "size", "packed", "method", "name");
  bool audio = false;
  for (const listedt& m : list)
    printf("%10u %10u %-10s %s%s\n", m.info.unpackedSize, m.info.packedSize, methodName(m.info, &audio),
           m.name.c_str(), m.info.flags & 0x0004 ? "  (encrypted: delivered as stored)" : "");
  printf("%s\n", cliCount(long(list.size()), "member").c_str());
  if (const char* text = memberWalkEndText(why)) fprintf(stderr, "quelm pack: %s: at offset %u %s\n", path, endAt, text);
  return why == WALK_END || why == WALK_SUB_BLOCK ? 0 : 1;
}

// The member the demo's reader would find for a stored name, if any.
const listedt* findListed(const std::vector<listedt>& list, const std::string& storedName) {
  for (const listedt& m : list)
    if (compareNames(storedName.c_str(), m.name.c_str()) == 0) return &m;
  return nullptr;
}

int doExtract(const cliargst& a) {
  if (a.words.size() != 2 && a.words.size() != 3) return cliUsageError(CMD, "extract takes ARCHIVE|PROGRAM NAME [OUT]");
  const char* path = a.words[0];
  const char* name = a.words[1];
  if (int e = openSource(path)) return e;
  uint32_t size = 0;
  std::string stored;
  if (!memberLoad(CMD, path, name, a.has("--ignore-crc"), &size, &stored)) return CLI_FAILED;
  std::string out = a.words.size() == 3 ? a.words[2] : baseName(stored.c_str());
  if (out.empty()) return toolError(CMD, "%s: member %s has no file name; give OUT", path, stored.c_str());
  const uint8_t* bytes = static_cast<const uint8_t*>(interfaces.mem->temparea);
  clikindt kind = cliKindOf(bytes, size);
  if (kind == CLI_KIND_RAW) kind = cliKindOfName(stored.c_str());
  if (!cliWriteFile(CMD, out.c_str(), kind, {path}, bytes, size)) return CLI_FAILED;
  return 0;
}

bool isEmptyFile(const char* path) {
  struct stat st;
  return stat(path, &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0;
}

bool endsWithRar(const char* path) {
  size_t n = strlen(path);
  return n >= 4 && !strcasecmp(path + n - 4, ".rar");
}

int doCreate(const cliargst& a) {
  std::string prefix = "data\\";
  if (const char* v = a.value("--prefix")) {
    prefix = v;
    for (char& c : prefix)
      if (c == '/') c = '\\';
  }
  bool solid = a.has("--solid");
  const char* methodText = a.value("--method") ? a.value("--method") : "best";
  const rarMethodt* method = rarFindMethod(methodText);
  if (!method) return cliUsageError(CMD, "unknown method %s", methodText);
  int level = RAR_LEVEL_DEFAULT;
  if (const char* v = a.value("--level")) {
    if (v[0] < '1' || v[0] > '5' || v[1]) return cliUsageError(CMD, "--level takes 1 .. 5, not %s", v);
    if (!strcmp(method->name, "store") || !strcmp(method->name, "multimedia"))
      return cliUsageError(CMD, "--level applies to normal and best; %s has no levels", method->name);
    level = v[0] - '0';
  }
  if (a.words.size() < 2) return cliUsageError(CMD, "create takes ARCHIVE.rar and at least one FILE");
  const char* archive = a.words[0];
  if (strcmp(archive, "-") != 0 && !endsWithRar(archive))
    return cliUsageError(CMD, "%s: the archive's name ends in .rar (the first name given is the archive)", archive);
  std::vector<const char*> paths(a.words.begin() + 1, a.words.end());
  // Everything that can be known before the work is checked first: the
  // inputs exist and are files, the member names fit and differ, the sizes
  // fit the format, and the archive can be written.
  std::vector<std::string> names;
  for (const char* path : paths) {
    struct stat st;
    if (stat(path, &st) != 0 || !S_ISREG(st.st_mode) || access(path, R_OK) != 0) {
      if (!cliInputFile(CMD, path, 0, nullptr)) return CLI_FAILED;
    }
    std::string stored = prefix + baseName(path);
    if (stored.size() > MEMBER_PATH_BYTES - 1)
      return toolError(CMD, "%s: the member name %s is %zu characters long; the demo's member path holds %d",
                       path, stored.c_str(), stored.size(), int(MEMBER_PATH_BYTES - 1));
    for (const std::string& n : names)
      if (compareNames(n.c_str(), stored.c_str()) == 0)
        return toolError(CMD, "%s: the member name %s is taken by %s already (names match regardless of case, "
                         "and / \\ _ < ? are alike)", path, stored.c_str(), n.c_str());
    names.push_back(stored);
  }
  // In a solid archive empty files go first: between compressed members
  // some RAR readers lose their place in the solid stream at them. (The
  // demo finds members by name, so their order does not matter to it.)
  if (solid) std::stable_partition(paths.begin(), paths.end(), isEmptyFile);
  std::vector<std::string> files(paths.begin(), paths.end()), storedNames;
  for (const char* path : paths) storedNames.push_back(prefix + baseName(path));
  std::string tooLarge;
  if (!rarCheckFileSizes(files, storedNames, method, &tooLarge)) return toolError(CMD, "%s", tooLarge.c_str());
  clioutputt out;
  if (!cliOpenOutput(CMD, archive, CLI_KIND_RAR, paths, &out)) return CLI_FAILED;

  rarWritert w;
  w.level = level;
  rarBegin(&w, solid);
  long long done = 0;
  for (const char* path : paths) {
    cliProgress(CMD, "packing file", done, (long long)paths.size());
    std::vector<uint8_t> data;
    if (!readFile(path, &data)) {
      cliProgressEnd();
      cliDiscardOutput(&out);
      return toolError(CMD, "%s: cannot read the file", path);
    }
    std::string stored = prefix + baseName(path);
    if (data.size() > TEMP_SIZE)
      cliWarn(CMD, "%s has %zu bytes; the demo loads at most 16 MiB (%d bytes) per member", path, data.size(),
              int(TEMP_SIZE));
    int64_t mtime = 0;
    platFileTime(path, &mtime);
    if (!rarAddFile(&w, method, stored, data.data(), uint32_t(data.size()), rarDosTime(mtime))) {
      cliProgressEnd();
      cliDiscardOutput(&out);
      return toolError(CMD, "%s: the method %s cannot pack this file", path, method->name);
    }
    done++;
  }
  cliProgressEnd();
  if (w.out.size() > 0x7FFFFFFFu) {
    cliDiscardOutput(&out);
    return toolError(CMD, "%s: the archive would be larger than 2 GiB", archive);
  }
  if (fwrite(w.out.data(), 1, w.out.size(), out.file) != w.out.size()) {
    fprintf(stderr, "quelm pack: cannot write %s: %s\n", archive, strerror(errno));
    cliDiscardOutput(&out);
    return CLI_FAILED;
  }
  return cliCloseOutput(CMD, &out) ? 0 : CLI_FAILED;
}

int doAppend(const cliargst& a) {
  if (a.words.size() != 3) return cliUsageError(CMD, "append takes PROGRAM ARCHIVE.rar OUT");
  const char *program = a.words[0], *archive = a.words[1], *outPath = a.words[2];
  if (!cliInputFile(CMD, program, 0x7FFFFFFF, nullptr) || !cliInputFile(CMD, archive, 0x7FFFFFFF, nullptr))
    return CLI_FAILED;
  std::vector<uint8_t> image, pack;
  if (!readFile(program, &image)) return toolError(CMD, "%s: cannot read the file", program);
  if (cliKindOf(image.data(), image.size()) != CLI_KIND_PROGRAM)
    return toolError(CMD, "%s is not a program (neither an ELF nor a Windows executable)", program);
  // The archive must be one the demo's reader walks to its end, every member
  // matching its CRC: a pack that verify would reject is not written.
  bool isArchive = false;
  packStatust s = useArchiveOrProgram(archive, &isArchive);
  if (!isArchive) return toolError(CMD, "%s is not a RAR archive", archive);
  if (s != PACK_OK) return toolError(CMD, "%s", packProblemText(archive, s).c_str());
  interfaces.log = getLogInterface();
  interfaces.mem = getMemInterface();
  if (!interfaces.mem->temparea) interfaces.mem->init(16);
  interfaces.file = getFileInterface();
  interfaces.file->init(nullptr);
  std::vector<listedt> list;
  uint32_t endAt = 0;
  walkEndt why = listMembers(collect, &list, &endAt);
  if (why != WALK_END)
    return toolError(CMD, "%s: at offset %u %s; the pack is not appended", archive, endAt, memberWalkEndText(why));
  for (const listedt& m : list) {
    uint32_t size = 0;
    bool ok = m.info.unpackedSize <= TEMP_SIZE &&
              extractMember(interfaces.mem->temparea, TEMP_SIZE, &size, m.name.c_str(), nullptr) &&
              size == m.info.unpackedSize &&
              uint32_t(crc32(0, static_cast<const Bytef*>(interfaces.mem->temparea), size)) == m.info.fileCrc;
    if (!ok)
      return toolError(CMD, "%s: member %s is damaged or larger than 16 MiB (quelm pack verify tells which); the "
                       "pack is not appended", archive, m.name.c_str());
  }
  if (!readFile(archive, &pack)) return toolError(CMD, "%s: cannot read the file", archive);
  clioutputt out;
  if (!cliOpenOutput(CMD, outPath, CLI_KIND_PROGRAM, {program, archive}, &out)) return CLI_FAILED;
  uint32_t start, length;
  if (packLocate(program, &start, &length) == PACK_OK) {
    fprintf(stderr, "quelm pack: %s carries a data pack already; it is replaced\n", program);
    image.resize(start);
  }
  if (uint64_t(image.size()) + pack.size() + PACK_TRAILER_BYTES > 0x7FFFFFFFu) {
    cliDiscardOutput(&out);
    return toolError(CMD, "%s: the program with its pack would be larger than 2 GiB", outPath);
  }
  packScramble(pack.data(), int32_t(pack.size()));
  uint8_t trailer[PACK_TRAILER_BYTES];
  packMakeTrailer(image.data(), uint32_t(image.size()), pack.data(), uint32_t(pack.size()), trailer);
  image.insert(image.end(), pack.begin(), pack.end());
  image.insert(image.end(), trailer, trailer + PACK_TRAILER_BYTES);
  if (fwrite(image.data(), 1, image.size(), out.file) != image.size()) {
    fprintf(stderr, "quelm pack: cannot write %s: %s\n", outPath, strerror(errno));
    cliDiscardOutput(&out);
    return CLI_FAILED;
  }
  if (!cliCloseOutput(CMD, &out)) return CLI_FAILED;
  if (strcmp(outPath, "-") != 0) platMakeExecutableLike(outPath, program);
  return 0;
}

int doVerify(const cliargst& a) {
  if (a.words.size() != 1) return cliUsageError(CMD, "verify takes one ARCHIVE or PROGRAM");
  const char* path = a.words[0];
  uint32_t start = 0, length = 0;
  if (int e = openSource(path)) return e;
  bool executable = packLocate(path, &start, &length) == PACK_OK;
  std::vector<listedt> list;
  uint32_t endAt = 0;
  walkEndt why = listMembers(collect, &list, &endAt);
  int bad = 0;
  if (const char* text = memberWalkEndText(why)) {
    fprintf(stderr, "quelm pack: %s: at offset %u %s\n", path, endAt, text);
    if (why != WALK_SUB_BLOCK) bad++;
  }
  long long done = 0;
  for (const listedt& m : list) {
    cliProgress(CMD, "checking member", done++, (long long)list.size());
    if (findListed(list, m.name) != &m) {
      fprintf(stderr, "quelm pack: %s: member %s is hidden by an earlier member of the same name\n", path,
              m.name.c_str());
      bad++;
      continue;
    }
    if (m.info.unpackedSize > TEMP_SIZE) {
      fprintf(stderr, "quelm pack: %s: member %s has %u bytes; the demo loads at most 16 MiB (%d bytes) per member\n",
              path, m.name.c_str(), m.info.unpackedSize, int(TEMP_SIZE));
      bad++;
      continue;
    }
    uint32_t size = 0;
    if (!extractMember(interfaces.mem->temparea, TEMP_SIZE, &size, m.name.c_str(), nullptr)) {
      fprintf(stderr, "quelm pack: %s: member %s cannot be unpacked: its data is damaged or cut short (method 0x%02x, "
              "unpack version %u, %u bytes)\n", path, m.name.c_str(), m.info.method, m.info.unpackVersion,
              m.info.unpackedSize);
      bad++;
      continue;
    }
    uint32_t crc = uint32_t(crc32(0, static_cast<const Bytef*>(interfaces.mem->temparea), size));
    if (size != m.info.unpackedSize || crc != m.info.fileCrc) {
      fprintf(stderr, "quelm pack: %s: member %s is damaged: it does not match its CRC (%u of %u bytes, CRC %08x, "
              "recorded %08x)\n", path, m.name.c_str(), size, m.info.unpackedSize, crc, m.info.fileCrc);
      bad++;
    }
  }
  cliProgressEnd();
  if (executable) printf("%s: pack at offset %u, %u bytes, check sum correct\n", path, start, length);
  printf("%s: %s, %d failed\n", path, cliCount(long(list.size()), "member").c_str(), bad);
  return bad ? 1 : 0;
}

struct subcommandt {
  const char* name;
  int (*run)(const cliargst& a);
  clioptiont options[6];
};

const subcommandt subcommands[] = {
    {"create", doCreate, {{"--prefix", true}, {"--solid", false}, {"--method", true}, {"--level", true}, {}}},
    {"list", doList, {{}}},
    {"extract", doExtract, {{"--ignore-crc", false}, {}}},
    {"append", doAppend, {{}}},
    {"verify", doVerify, {{}}},
};

}  // namespace

int cmdPack(int argc, char** argv) {
  std::string usage = usageText();
  if (argc < 2) {  // no action: the usage, as a reminder
    fputs(usage.c_str(), stderr);
    return CLI_USAGE;
  }
  if (!strcmp(argv[1], "--help") || !strcmp(argv[1], "-h")) {
    fputs(usage.c_str(), stdout);
    return 0;
  }
  for (const subcommandt& sub : subcommands) {
    if (strcmp(argv[1], sub.name) != 0) continue;
    cliargst a;
    int status = cliParse(CMD, argc, argv, 2, sub.options, usage.c_str(), &a);
    if (status >= 0) return status;
    return sub.run(a);
  }
  return cliUsageError(CMD, "unknown sub-command %s", argv[1]);
}
