// What every quelm command shares: reading its command line, opening the
// files it writes without ever losing the user's data, and saying what went
// wrong in the same words everywhere.
//
// Call order in a command: cliParse (handles --help, --force, --verbose,
// unknown options and "--"), then cliInputFile for each file read,
// cliOpenOutput for each file written (before the work starts), the work,
// cliCloseOutput. Exit statuses: CLI_USAGE (2) for a command line that
// cannot be obeyed, CLI_FAILED (1) for work that failed, 0 for success; the
// engine's "fatal error!" box ends the process with 255.
#pragma once
#include <stdint.h>
#include <stdio.h>

#include <string>
#include <vector>

enum { CLI_OK = 0, CLI_FAILED = 1, CLI_USAGE = 2 };

// ---- Command line --------------------------------------------------------------
// An option a command takes. Every command also takes --help (-h), --force
// and --verbose.
struct clioptiont {
  const char* name;  // "--level"
  bool takesValue;   // the next argument is its value
};

struct cliargst {
  std::vector<const char*> words;                             // operands, in order
  std::vector<std::pair<std::string, std::string>> options;  // options given, in order
  bool has(const char* name) const;
  const char* value(const char* name) const;  // the last value given, or null
  std::vector<std::string> values(const char* name) const;
};

// Reads argv[first..argc): options may stand before, between or after the
// operands; "--" ends the options; "-" alone is an operand. Returns -1 when
// the command goes on, else the exit status to return: 0 after printing
// `usage` to standard output for --help, CLI_USAGE after a message for an
// unknown option or one without its value. `options` ends with a null name.
int cliParse(const char* command, int argc, char** argv, int first, const clioptiont* options, const char* usage,
             cliargst* out);

// "quelm COMMAND: " + text + " (see quelm COMMAND --help)" on stderr;
// returns CLI_USAGE.
int cliUsageError(const char* command, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
// "quelm COMMAND: warning: " + text on stderr.
void cliWarn(const char* command, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
// Where a command's report lines go: standard output, or standard error
// while standard output carries the command's data (OUT given as "-").
FILE* cliReport(void);
bool cliForce(void);
bool cliVerbose(void);

// "1 frame", "2 frames": a count with its noun, pluralised by adding "s"
// (or `plural` when given).
std::string cliCount(long long n, const char* noun, const char* plural = nullptr);

// ---- Inputs --------------------------------------------------------------------
// Checks that `path` is a readable regular file of 1 to `limit` bytes
// (limit 0: no limit) and gives its size. Otherwise reports why, as
// "PATH: reason" ("no such file", "a folder, not a file", "an empty file",
// "N bytes; a pack member holds at most 16 MiB") and returns false.
bool cliInputFile(const char* command, const char* path, uint64_t limit, uint64_t* size);
// The largest member the demo loads: its 16 MiB scratch block.
enum : uint64_t { CLI_MEMBER_LIMIT = 16u << 20 };

// ---- Outputs -------------------------------------------------------------------
// What an output holds, so that an existing file of another kind is never
// replaced without --force. Kinds with a signature are recognised by their
// first bytes; for the others (raw PCM, Q9X, TGA) an existing file may be
// replaced when it carries none of the signatures the tool knows and its
// name gives it no other kind (x.tga is a TGA picture).
enum clikindt {
  CLI_KIND_RAR,
  CLI_KIND_PROGRAM,  // an ELF or Windows executable
  CLI_KIND_DV,
  CLI_KIND_PNG,
  CLI_KIND_PPM,
  CLI_KIND_JPEG,
  CLI_KIND_TGA,
  CLI_KIND_OGG,
  CLI_KIND_Q9X,
  CLI_KIND_DZN,
  CLI_KIND_RAW,
  CLI_KIND_COUNT
};
const char* cliKindName(clikindt kind);  // "a RAR archive", "a PNG picture", ...
// The kind the bytes show (by signature), or CLI_KIND_RAW when none.
clikindt cliKindOf(const uint8_t* bytes, size_t size);
// The kind a name's ending gives to kinds without a signature (.tga, .q9x),
// or CLI_KIND_RAW.
clikindt cliKindOfName(const char* path);

struct clioutputt {
  FILE* file = nullptr;
  std::string path;  // as given; "-" for standard output
  std::string temp;  // the temporary file written until cliCloseOutput
};

// Opens `path` for writing `kind`, before any work is done: "-" is standard
// output; otherwise a temporary file in the output's folder that
// cliCloseOutput renames over `path`. Refuses, with a message: a path that
// names one of `inputs` (also through another name of the same file), a
// folder, an existing file of another kind (unless --force), a folder that
// cannot be written. A temporary file left open is removed when the process
// ends in any way but a crash.
bool cliOpenOutput(const char* command, const char* path, clikindt kind, const std::vector<const char*>& inputs,
                   clioutputt* out);
// Flushes and closes; a file output is renamed into place (new files get the
// usual permissions, a replaced file keeps its own). False after a message
// when anything could not be written; the temporary file is then removed.
bool cliCloseOutput(const char* command, clioutputt* out);
// Drops an output: the temporary file is removed, `path` left as it was.
void cliDiscardOutput(clioutputt* out);
// Writes a whole buffer to a path through the two calls above.
bool cliWriteFile(const char* command, const char* path, clikindt kind, const std::vector<const char*>& inputs,
                  const void* data, size_t size);

// ---- Pictures ------------------------------------------------------------------
enum clipixelst {
  CLI_PIXELS_RGBA,  // R, G, B, A: PNG keeps the alpha, PPM drops it
  CLI_PIXELS_BGRX,  // B, G, R and an unused byte (video frames)
};
// The picture kind a name asks for: .png (or "-") PNG, .ppm PPM. False after a
// usage message for any other name.
bool cliPictureKind(const char* command, const char* path, clikindt* kind);
// Writes width x height pixels (rows in memory order) to an opened output,
// as PNG or PPM by the output's kind.
bool cliWritePicture(clioutputt* out, clikindt kind, int width, int height, const uint8_t* pixels,
                     clipixelst order);

// ---- Standard output ---------------------------------------------------------------
// Flushes standard output; reports a failed write ("quelm: cannot write to
// standard output: No space left on device") and returns false.
bool cliFinishStdout(void);

// ---- Progress --------------------------------------------------------------------------
// "quelm COMMAND: WHAT DONE of TOTAL" (without " of TOTAL" when TOTAL is 0) on one line of standard error, shown
// once the work has run a second and only on a terminal (or with --verbose);
// cliProgressEnd ends the line.
void cliProgress(const char* command, const char* what, long long done, long long total);
void cliProgressEnd(void);
