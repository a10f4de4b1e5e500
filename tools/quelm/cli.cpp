/*
 * Shared command-line support for quelm's commands: it parses options into cliargst, prints errors
 * and warnings in one format, checks input files, tells file kinds by their leading bytes or name
 * ending, writes outputs through a temporary file that is renamed into place, writes PNG or PPM
 * pictures and shows a delayed progress line. One file-wide record, cli, holds the --force and
 * --verbose flags that cliParse sets, whether standard output carries data, and the temporary
 * files to remove on exit or on a signal. An output is opened with cliOpenOutput, written through
 * out->file, then finished with cliCloseOutput or dropped with cliDiscardOutput; cliWriteFile does
 * all three for one buffer.
 */
#include "cli.h"

#include <errno.h>
#include <limits.h>
#include <png.h>
#include <signal.h>
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace {

// Number of temporary output names that can be held for removal at one time.
enum { CLI_MAX_PENDING = 8 };

// As a global, cli starts zeroed: both flags are false and every pending slot is an empty string.
struct cliStatet {
  bool force;
  bool verbose;
  // Set when an output is "-"; cliReport then sends reports to standard error so that they do not
  // mix with the data.
  bool stdoutTaken;                               // standard output carries data
  bool cleanupInstalled;
  // A slot is free when its first byte is 0; fixed arrays let cliRemovePending walk them from a
  // signal handler without allocating.
  char pending[CLI_MAX_PENDING][PATH_MAX + 16];  // temporary files not yet renamed
};
cliStatet cli;

// Prints "quelm <command>: <kind>" and the message with no newline; each caller adds its own
// ending.
void cliVPrint(const char* command, const char* kind, const char* fmt, va_list args) {
  fprintf(stderr, "quelm %s: %s", command, kind);
  vfprintf(stderr, fmt, args);
}

}  // namespace

// ---- Command line --------------------------------------------------------------

bool cliargst::has(const char* name) const {
  for (const auto& o : options)
    if (o.first == name) return true;
  return false;
}

// Returns the last occurrence, so "--size 8 --size 16" gives "16"; nullptr when the option is
// absent. The pointer stays valid while options is unchanged.
const char* cliargst::value(const char* name) const {
  const char* v = nullptr;
  for (const auto& o : options)
    if (o.first == name) v = o.second.c_str();
  return v;
}

// Every value of a repeatable option, in command-line order.
std::vector<std::string> cliargst::values(const char* name) const {
  std::vector<std::string> all;
  for (const auto& o : options)
    if (o.first == name) all.push_back(o.second);
  return all;
}

// Returns -1 when the command should go on with out filled, CLI_OK after printing help, and
// CLI_USAGE after a usage message. --force and --verbose are accepted by every command and go into
// cli, not into out.
int cliParse(const char* command, int argc, char** argv, int first, const clioptiont* options, const char* usage,
             cliargst* out) {
  bool operandsOnly = false;
  for (int i = first; i < argc; i++) {
    const char* a = argv[i];
    // A lone "-" is an operand, so it can name standard input or output.
    if (operandsOnly || a[0] != '-' || !a[1]) {
      out->words.push_back(a);
      continue;
    }
    if (!strcmp(a, "--")) {
      operandsOnly = true;
      continue;
    }
    if (!strcmp(a, "--help") || !strcmp(a, "-h")) {
      fputs(usage, stdout);
      return CLI_OK;
    }
    if (!strcmp(a, "--force")) {
      cli.force = true;
      continue;
    }
    if (!strcmp(a, "--verbose")) {
      cli.verbose = true;
      continue;
    }
    // --name=value is taken as --name value.
    std::string name = a;
    const char* inlineValue = nullptr;
    // "--size=64" gives name "--size" and inline value "64"; without '=', the whole argument is
    // the name.
    if (const char* eq = strchr(a, '=')) {
      name.assign(a, size_t(eq - a));
      inlineValue = eq + 1;
    }
    // The option table ends with an entry whose name is null; a null table means the command takes
    // no options.
    const clioptiont* o = options;
    while (o && o->name && name != o->name) o++;
    if (!o || !o->name) {
      // A negative number is an operand where the command takes no such option.
      char* end = nullptr;
      // "-3.5" parses fully, leaving end at the terminator, so it becomes an operand; "-x" leaves
      // end at its start and is reported as unknown.
      strtod(a, &end);
      if (end && !*end && end != a) {
        out->words.push_back(a);
        continue;
      }
      return cliUsageError(command, "unknown option %s", a);
    }
    // A flag is stored with an empty value; "--flag=x" is refused.
    if (!o->takesValue) {
      if (inlineValue) return cliUsageError(command, "%s takes no value", o->name);
      out->options.push_back({o->name, ""});
      continue;
    }
    if (!inlineValue) {
      if (i + 1 >= argc) return cliUsageError(command, "%s needs a value", o->name);
      // The next argument is consumed as the value even when it begins with '-', so "--out -"
      // takes "-".
      inlineValue = argv[++i];
    }
    out->options.push_back({o->name, inlineValue});
  }
  return -1;
}

// Prints "quelm <command>: <message> (see quelm <command> --help)" and returns CLI_USAGE so that
// callers can return its result directly.
int cliUsageError(const char* command, const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  cliVPrint(command, "", fmt, args);
  va_end(args);
  fprintf(stderr, " (see quelm %s --help)\n", command);
  return CLI_USAGE;
}

void cliWarn(const char* command, const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  cliVPrint(command, "warning: ", fmt, args);
  va_end(args);
  fputc('\n', stderr);
}

FILE* cliReport(void) { return cli.stdoutTaken ? stderr : stdout; }
bool cliForce(void) { return cli.force; }
bool cliVerbose(void) { return cli.verbose; }

// (1, "file") gives "1 file", (3, "file") gives "3 files", and (0, "entry", "entries") gives "0
// entries".
std::string cliCount(long long n, const char* noun, const char* plural) {
  std::string text = std::to_string(n) + " ";
  if (n == 1) return text + noun;
  return plural ? text + plural : text + noun + "s";
}

// ---- Inputs --------------------------------------------------------------------

static std::string cliMiB(uint64_t bytes) {
  char text[48];
  // Whole mebibytes are shown as such: 8388608 gives "8 MiB", while 1000 gives "1000 bytes".
  if (bytes % (1u << 20) == 0) snprintf(text, sizeof text, "%llu MiB", (unsigned long long)(bytes >> 20));
  else snprintf(text, sizeof text, "%llu bytes", (unsigned long long)bytes);
  return text;
}

// Checks in this order that the path exists, is not a folder, is a regular file, is readable, is
// not empty and is within limit (0 means no limit); the first failure prints one message and
// returns false. size is set only on success.
bool cliInputFile(const char* command, const char* path, uint64_t limit, uint64_t* size) {
  struct stat st;
  if (stat(path, &st) != 0) {
    // errno is saved before fprintf can change it.
    int e = errno;
    fprintf(stderr, "quelm %s: %s: %s\n", command, path, e == ENOENT ? "no such file" : strerror(e));
    return false;
  }
  if (S_ISDIR(st.st_mode)) {
    fprintf(stderr, "quelm %s: %s: a folder, not a file\n", command, path);
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    fprintf(stderr, "quelm %s: %s: not a regular file\n", command, path);
    return false;
  }
  if (access(path, R_OK) != 0) {
    fprintf(stderr, "quelm %s: %s: %s\n", command, path, strerror(errno));
    return false;
  }
  if (st.st_size == 0) {
    fprintf(stderr, "quelm %s: %s: an empty file\n", command, path);
    return false;
  }
  if (limit && uint64_t(st.st_size) > limit) {
    // A file meant as a pack member gets its own wording of the limit.
    if (limit == CLI_MEMBER_LIMIT)
      fprintf(stderr, "quelm %s: %s: %llu bytes; a pack member holds at most %s (%llu bytes), as the demo loads it\n",
              command, path, (unsigned long long)st.st_size, cliMiB(limit).c_str(), (unsigned long long)limit);
    else
      fprintf(stderr, "quelm %s: %s: %llu bytes; at most %s (%llu bytes) can be used here\n", command, path,
              (unsigned long long)st.st_size, cliMiB(limit).c_str(), (unsigned long long)limit);
    return false;
  }
  if (size) *size = uint64_t(st.st_size);
  return true;
}

// ---- Kinds ---------------------------------------------------------------------

namespace {

// length is given explicitly because some signatures contain 0 bytes, which strlen would stop at;
// at is the offset where the bytes must appear.
struct cliSignaturet {
  const char* bytes;
  size_t length;
  size_t at;
  int kind;  // a clikindt, or -1 for a kind the tool never writes
  const char* name;
};

// Searched from the top and the first match wins; "ftyp" sits at offset 4, so at least 8 bytes are
// needed to match it.
const cliSignaturet cliSignatures[] = {
    {"Rar!\x1a\x07\x00", 7, 0, CLI_KIND_RAR, "a RAR archive"},
    {"\x7f" "ELF", 4, 0, CLI_KIND_PROGRAM, "a program"},
    {"MZ", 2, 0, CLI_KIND_PROGRAM, "a program"},
    {"DV!!", 4, 0, CLI_KIND_DV, "a DV clip"},
    {"\x89PNG\r\n\x1a\n", 8, 0, CLI_KIND_PNG, "a PNG picture"},
    {"\xff\xd8\xff", 3, 0, CLI_KIND_JPEG, "a JPEG picture"},
    {"OggS", 4, 0, CLI_KIND_OGG, "an Ogg stream"},
    {"DZN!", 4, 0, CLI_KIND_DZN, "a DZN animation"},
    {"P6", 2, 0, CLI_KIND_PPM, "a PPM picture"},
    {"RIFF", 4, 0, -1, "a RIFF file (WAV or AVI)"},
    {"ftyp", 4, 4, -1, "an MP4 or MOV video"},
    {"\x1a\x45\xdf\xa3", 4, 0, -1, "a Matroska or WebM video"},
    {"\x00\x00\x01\xba", 4, 0, -1, "an MPEG video"},
    {"GIF8", 4, 0, -1, "a GIF picture"},
    {"%PDF", 4, 0, -1, "a PDF document"},
    {"PK\x03\x04", 4, 0, -1, "a ZIP archive"},
    {"\x1f\x8b", 2, 0, -1, "a gzip file"},
    {"7z\xbc\xaf\x27\x1c", 6, 0, -1, "a 7-Zip archive"},
    {"fLaC", 4, 0, -1, "a FLAC file"},
    {"ID3", 3, 0, -1, "an MP3 file"},
    {"glTF", 4, 0, -1, "a glTF scene"},
    {"Kaydara FBX", 11, 0, -1, "an FBX scene"},
};

// cliKindName indexes this by the kind's value, so entry n names kind n.
const char* const cliKindNames[CLI_KIND_COUNT] = {
    "a RAR archive", "a program",     "a DV clip",    "a PNG picture", "a PPM picture", "a JPEG picture",
    "a TGA picture", "an Ogg stream", "a Q9X scene", "a DZN animation", "raw data",
};

// The size test keeps short input from being read past its end: a 3-byte file can never match the
// 8-byte PNG signature.
const cliSignaturet* cliSignatureOf(const uint8_t* bytes, size_t size) {
  for (const cliSignaturet& s : cliSignatures)
    if (size >= s.at + s.length && !memcmp(bytes + s.at, s.bytes, s.length)) return &s;
  return nullptr;
}

// Whether a kind can be recognised by its bytes; in these tables TGA, Q9X and raw data have no
// signature.
bool cliHasSignature(clikindt kind) {
  for (const cliSignaturet& s : cliSignatures)
    if (s.kind == int(kind)) return true;
  return false;
}

}  // namespace

namespace {

// Kinds without a signature, known by their names' endings.
struct cliEndingt {
  const char* ending;
  clikindt kind;
};
// Matched case-insensitively at the end of the name.
const cliEndingt cliEndings[] = {
    {".tga", CLI_KIND_TGA}, {".q9x", CLI_KIND_Q9X}, {".raw", CLI_KIND_RAW}, {".pcm", CLI_KIND_RAW},
};

}  // namespace

// "scene.Q9X" gives CLI_KIND_Q9X and "audio.pcm" gives CLI_KIND_RAW; a name with no known ending
// also gives CLI_KIND_RAW.
clikindt cliKindOfName(const char* path) {
  size_t n = strlen(path);
  for (const cliEndingt& e : cliEndings) {
    size_t m = strlen(e.ending);
    if (n >= m && !strcasecmp(path + n - m, e.ending)) return e.kind;
  }
  return CLI_KIND_RAW;
}

// Any value at or past CLI_KIND_COUNT is named "data".
const char* cliKindName(clikindt kind) { return kind < CLI_KIND_COUNT ? cliKindNames[kind] : "data"; }

clikindt cliKindOf(const uint8_t* bytes, size_t size) {
  const cliSignaturet* s = cliSignatureOf(bytes, size);
  // Kinds the tool never writes (marked -1) are treated as raw data here, though cliSignatureOf
  // still names them for messages.
  return s && s->kind >= 0 ? clikindt(s->kind) : CLI_KIND_RAW;
}

// ---- Outputs -------------------------------------------------------------------

namespace {

// Runs from atexit and from cliOnSignal; each slot is cleared after its file is unlinked, so a
// second run does nothing.
void cliRemovePending(void) {
  for (char* p : cli.pending)
    if (*p) {
      unlink(p);
      *p = 0;
    }
}

void cliOnSignal(int sig) {
  cliRemovePending();
  // Restoring the default action and raising the signal again ends the process with that signal's
  // usual status once the files are gone.
  signal(sig, SIG_DFL);
  raise(sig);
}

// Installed once, the first time a temporary file is about to be made.
void cliInstallCleanup(void) {
  if (cli.cleanupInstalled) return;
  cli.cleanupInstalled = true;
  atexit(cliRemovePending);
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) signal(sig, cliOnSignal);
}

// With on, the name goes into the first free slot; with off, the slot holding an equal name is
// cleared.
void cliSetPending(const std::string& temp, bool on) {
  for (char* p : cli.pending) {
    if (on && !*p) {
      snprintf(p, sizeof cli.pending[0], "%s", temp.c_str());
      return;
    }
    if (!on && temp == p) {
      *p = 0;
      return;
    }
  }
}

// "out.png" gives ".", "/x.png" gives "/", and "a/b/c.png" gives "a/b".
std::string cliFolderOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

// "-" selects standard output and an existing non-regular file is opened directly; otherwise a
// temporary file is made beside path and recorded in out->temp and in cli.pending. Each refusal
// prints a message and returns false.
bool cliOpenOutput(const char* command, const char* path, clikindt kind, const std::vector<const char*>& inputs,
                   clioutputt* out) {
  out->path = path;
  out->temp.clear();
  out->file = nullptr;
  if (!strcmp(path, "-")) {
    out->file = stdout;
    cli.stdoutTaken = true;
    return true;
  }
  if (!*path) {
    fprintf(stderr, "quelm %s: the output's name is empty\n", command);
    return false;
  }
  struct stat st;
  bool exists = stat(path, &st) == 0;
  if (exists) {
    for (const char* in : inputs) {
      struct stat is;
      // Comparing device and inode also catches another spelling of the same file or a hard link
      // to it; "-" and null inputs are skipped.
      if (in && strcmp(in, "-") && stat(in, &is) == 0 && is.st_dev == st.st_dev && is.st_ino == st.st_ino) {
        fprintf(stderr, "quelm %s: %s is also an input (%s): quelm never writes over a file it reads\n", command,
                path, in);
        return false;
      }
    }
    if (S_ISDIR(st.st_mode)) {
      fprintf(stderr, "quelm %s: %s is a folder; give the output a file name\n", command, path);
      return false;
    }
  }
  if (exists && !S_ISREG(st.st_mode)) {
    // A device or a pipe (/dev/null, a fifo) is written as it is.
    out->file = fopen(path, "wb");
    if (!out->file) fprintf(stderr, "quelm %s: cannot write %s: %s\n", command, path, strerror(errno));
    return out->file != nullptr;
  }
  // Only a non-empty existing file must already be of the written kind; an empty one is replaced
  // without asking.
  if (exists && st.st_size > 0) {
    uint8_t head[16] = {};
    size_t got = 0;
    if (FILE* f = fopen(path, "rb")) {
      got = fread(head, 1, sizeof head, f);
      fclose(f);
    }
    // What the file holds: its signature, else what its name says of a
    // kind without one (a TGA picture, a Q9X scene).
    const cliSignaturet* s = cliSignatureOf(head, got);
    clikindt named = cliKindOfName(path);
    // Writing a PNG over a file whose bytes match PNG gives true. Writing a Q9X scene, which has
    // no signature, over an unsigned "x.q9x" or "x.dat" gives true, while writing a PNG over a
    // file with no signature gives false.
    bool sameKind = s ? s->kind == int(kind) : cliHasSignature(kind) ? false : named == kind || named == CLI_KIND_RAW;
    if (!sameKind && !cli.force) {
      const char* is = s ? s->name : named != CLI_KIND_RAW ? cliKindName(named) : "a file of another kind";
      fprintf(stderr, "quelm %s: %s exists and is %s, not %s; give --force to replace it\n", command, path, is,
              cliKindName(kind));
      return false;
    }
    // With --force a read-only output is still replaced; the rename changes the folder entry and
    // does not open the old file for writing.
    if (access(path, W_OK) != 0 && !cli.force) {
      fprintf(stderr, "quelm %s: %s is read-only; give --force to replace it\n", command, path);
      return false;
    }
  }
  // The temporary file beside the output, so that the rename stays within
  // one file system and the output appears whole or not at all.
  std::string folder = cliFolderOf(path);
  // "out/pic.png" gives base "pic.png" and temporary name "out/.pic.png.XXXXXX".
  std::string base = out->path.substr(out->path.find_last_of('/') == std::string::npos
                                          ? 0
                                          : out->path.find_last_of('/') + 1);
  std::string temp = folder + "/." + base + ".XXXXXX";
  // The name must fit in a pending slot together with its terminator.
  if (temp.size() >= sizeof cli.pending[0]) {
    fprintf(stderr, "quelm %s: %s: the name is too long\n", command, path);
    return false;
  }
  cliInstallCleanup();
  // mkstemp rewrites the XXXXXX in place, so it needs a writable copy of the name.
  std::vector<char> name(temp.begin(), temp.end());
  name.push_back(0);
  int fd = mkstemp(name.data());
  if (fd < 0) {
    int e = errno;
    fprintf(stderr, "quelm %s: cannot write %s: %s\n", command, path,
            e == ENOENT ? "its folder does not exist" : strerror(e));
    return false;
  }
  // An existing output keeps its permission bits; a new one gets 0666 less the umask, which is
  // read by setting it and then putting it back.
  mode_t mode = 0666;
  if (exists) {
    mode = st.st_mode & 07777;
  } else {
    mode_t mask = umask(0);
    umask(mask);
    mode &= ~mask;
  }
  fchmod(fd, mode);
  // The temporary file is registered before fdopen, so a later failure or a signal still removes
  // it.
  out->temp = name.data();
  cliSetPending(out->temp, true);
  out->file = fdopen(fd, "wb");
  if (!out->file) {
    close(fd);
    // out->file is null here, so cliDiscardOutput only unlinks and unregisters the temporary file.
    cliDiscardOutput(out);
    fprintf(stderr, "quelm %s: cannot write %s: %s\n", command, path, strerror(errno));
    return false;
  }
  return true;
}

// Standard output is only flushed. A file is flushed, synced, closed and then renamed over path;
// the first error is reported and the temporary file is removed. Without an open file this returns
// false.
bool cliCloseOutput(const char* command, clioutputt* out) {
  if (!out->file) return false;
  if (out->file == stdout) {
    out->file = nullptr;
    if (fflush(stdout) != 0 || ferror(stdout)) {
      fprintf(stderr, "quelm %s: cannot write to standard output: %s\n", command, strerror(errno));
      return false;
    }
    return true;
  }
  bool ok = fflush(out->file) == 0 && !ferror(out->file);
  int e = errno;
  // EINVAL from fsync is not treated as a failure.
  if (ok && !out->temp.empty() && fsync(fileno(out->file)) != 0 && errno != EINVAL) ok = false, e = errno;
  if (fclose(out->file) != 0 && ok) ok = false, e = errno;
  out->file = nullptr;
  // The rename happens only when every earlier step succeeded, so a failed write leaves any old
  // output untouched.
  if (ok && !out->temp.empty() && rename(out->temp.c_str(), out->path.c_str()) != 0) ok = false, e = errno;
  if (!ok) {
    fprintf(stderr, "quelm %s: cannot write %s: %s\n", command, out->path.c_str(), strerror(e));
    if (!out->temp.empty()) unlink(out->temp.c_str());
  }
  if (!out->temp.empty()) cliSetPending(out->temp, false);
  out->temp.clear();
  return ok;
}

void cliDiscardOutput(clioutputt* out) {
  if (out->file && out->file != stdout) fclose(out->file);
  out->file = nullptr;
  if (!out->temp.empty()) {
    unlink(out->temp.c_str());
    cliSetPending(out->temp, false);
    out->temp.clear();
  }
}

// Writes one whole buffer; a size of 0 produces an empty file without calling fwrite.
bool cliWriteFile(const char* command, const char* path, clikindt kind, const std::vector<const char*>& inputs,
                  const void* data, size_t size) {
  clioutputt out;
  if (!cliOpenOutput(command, path, kind, inputs, &out)) return false;
  if (size && fwrite(data, 1, size, out.file) != size) {
    fprintf(stderr, "quelm %s: cannot write %s: %s\n", command, path, strerror(errno));
    cliDiscardOutput(&out);
    return false;
  }
  return cliCloseOutput(command, &out);
}

// ---- Pictures ------------------------------------------------------------------

static bool cliEndsWith(const char* s, const char* tail) {
  size_t n = strlen(s), m = strlen(tail);
  return n >= m && strcasecmp(s + n - m, tail) == 0;
}

// "-" means a PNG on standard output; the endings are matched case-insensitively, and any other
// name is a usage error.
bool cliPictureKind(const char* command, const char* path, clikindt* kind) {
  if (!strcmp(path, "-") || cliEndsWith(path, ".png")) {
    *kind = CLI_KIND_PNG;
    return true;
  }
  if (cliEndsWith(path, ".ppm")) {
    *kind = CLI_KIND_PPM;
    return true;
  }
  cliUsageError(command, "%s: a picture's name ends in .png or .ppm (or is - for PNG on standard output)", path);
  return false;
}

// pixels holds 4 bytes per pixel in packed rows; CLI_PIXELS_RGBA takes byte 0 as red, and any
// other order takes byte 2 as red and byte 0 as blue. The fourth byte is kept only for an RGBA
// PNG.
bool cliWritePicture(clioutputt* out, clikindt kind, int width, int height, const uint8_t* pixels,
                     clipixelst order) {
  if (width <= 0 || height <= 0 || !pixels || !out->file) return false;
  size_t count = size_t(width) * size_t(height);
  if (kind == CLI_KIND_PPM) {
    // A 640 by 480 picture gets the header "P6\n640 480\n255\n".
    if (fprintf(out->file, "P6\n%d %d\n255\n", width, height) < 0) return false;
    std::vector<uint8_t> row(size_t(width) * 3);
    for (int y = 0; y < height; y++) {
      const uint8_t* p = pixels + size_t(y) * size_t(width) * 4;
      for (int x = 0; x < width; x++, p += 4) {
        row[x * 3] = order == CLI_PIXELS_RGBA ? p[0] : p[2];
        row[x * 3 + 1] = p[1];
        row[x * 3 + 2] = order == CLI_PIXELS_RGBA ? p[2] : p[0];
      }
      if (fwrite(row.data(), 1, row.size(), out->file) != row.size()) return false;
    }
    return true;
  }
  png_image png;
  // The libpng simplified API needs a zeroed png_image with version set; a row stride of 0 means
  // rows are packed.
  memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  png.width = png_uint_32(width);
  png.height = png_uint_32(height);
  if (order == CLI_PIXELS_RGBA) {
    png.format = PNG_FORMAT_RGBA;
    return png_image_write_to_stdio(&png, out->file, 0, pixels, 0, nullptr) != 0;
  }
  // Other orders are repacked to RGB without alpha: bytes 10, 20, 30, 255 become 30, 20, 10.
  std::vector<uint8_t> rgb(count * 3);
  for (size_t i = 0; i < count; i++) {
    rgb[i * 3] = pixels[i * 4 + 2];
    rgb[i * 3 + 1] = pixels[i * 4 + 1];
    rgb[i * 3 + 2] = pixels[i * 4];
  }
  png.format = PNG_FORMAT_RGB;
  return png_image_write_to_stdio(&png, out->file, 0, rgb.data(), 0, nullptr) != 0;
}

// ---- Standard output -------------------------------------------------------------

bool cliFinishStdout(void) {
  // errno is cleared so that a stale value is not reported; "write error" stands in when stdio
  // failed without setting it.
  errno = 0;
  if (fflush(stdout) != 0 || ferror(stdout)) {
    fprintf(stderr, "quelm: cannot write to standard output: %s\n", errno ? strerror(errno) : "write error");
    return false;
  }
  return true;
}

// ---- Progress --------------------------------------------------------------------------

namespace {
// -1 means no progress has started; the first cliProgress call sets the start time.
double cliProgressStart = -1;
bool cliProgressShown;
double cliNow(void) {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}
}  // namespace

// Silent for the first second after the first call, and afterwards only when standard error is a
// terminal or --verbose was given. "\r" rewrites the same line, and the trailing spaces cover what
// is left of a longer earlier line.
void cliProgress(const char* command, const char* what, long long done, long long total) {
  if (cliProgressStart < 0) cliProgressStart = cliNow();
  if (cliNow() - cliProgressStart < 1.0 || !(isatty(2) || cli.verbose)) return;
  if (total > 0) fprintf(stderr, "\rquelm %s: %s %lld of %lld   ", command, what, done, total);
  else fprintf(stderr, "\rquelm %s: %s %lld   ", command, what, done);
  fflush(stderr);
  cliProgressShown = true;
}

// Ends the line if one was shown and resets the clock, so the next cliProgress waits one second
// again.
void cliProgressEnd(void) {
  if (cliProgressShown) fputc('\n', stderr);
  cliProgressShown = false;
  cliProgressStart = -1;
}
