// quelm dv: making DV clips, and looking at them through the engine's own
// clip service (loadClip, openClip, decodeFrame) exactly as the demo will.
#include <errno.h>
#include <stdio.h>
#include <strings.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "cli.h"
#include "commands.h"
#include "member_source.h"
#include "core/core.h"
#include "dvwrite.h"
#include "media/dv.h"
#include "media/media.h"

namespace {

const char* const CMD = "dv";

const char USAGE[] =
    "usage: quelm dv make [--size WxH] [--frames N] [--keyint K] [--quantiser Q] IN OUT.dv\n"
    "       quelm dv info [--pack ARCHIVE|PROGRAM] FILE.dv\n"
    "       quelm dv frame [--pack ARCHIVE|PROGRAM] FILE.dv N OUT.png|OUT.ppm|-\n"
    "\n"
    "make   makes a DV clip from a video file or an image sequence (img%03d.png).\n"
    "       MPEG-4 Visual input of the wanted size is copied frame for frame;\n"
    "       anything else is encoded at 30 frames per second, a key frame every\n"
    "       K frames (default 30), at the quantiser Q: 2 (finest, the default) to\n"
    "       31 (smallest); --quantiser re-encodes input that could be copied.\n"
    "       --frames keeps the first N frames. A clip that grows past 16 MiB, more\n"
    "       than a pack member may hold, is refused as soon as it does.\n"
    "info   shows the clip's size and every frame's size and kind.\n"
    "frame  decodes frames 0 to N as the demo does and writes frame N as a picture.\n"
    "\n"
    "With --pack, FILE.dv is a member of a RAR archive or of a program carrying its\n"
    "data pack, named as the demo names it. --verbose shows the video libraries'\n"
    "own warnings; --force replaces an existing OUT of another kind.\n";

const clioptiont makeOptions[] = {
    {"--size", true}, {"--frames", true}, {"--keyint", true}, {"--quantiser", true}, {nullptr, false}};
const clioptiont readOptions[] = {{"--pack", true}, {nullptr, false}};

std::vector<uint8_t> diskFile;  // the clip, for a look at its header

bool readFile(const char* path, std::vector<uint8_t>* out) {
  FILE* f = fopen(path, "rb");
  if (!f) return false;
  uint8_t buf[65536];
  size_t n;
  out->clear();
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) out->insert(out->end(), buf, buf + n);
  bool ok = !ferror(f);
  fclose(f);
  return ok;
}

int32_t le32(const std::vector<uint8_t>& b, size_t at) {
  if (at + 4 > b.size()) return 0;
  return int32_t(uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24);
}

// Starts the services loadClip needs and loads the clip, from a file or
// from a pack's member. Null after a message (the engine's own when the
// data is not a usable clip).
clipt* loadThroughEngine(const char* path, const char* pack) {
  interfaces.log = getLogInterface();
  interfaces.mem = getMemInterface();
  if (pack) {
    if (!memberUsePack(CMD, pack)) return nullptr;
    interfaces.mem->init(16);
    interfaces.file = getFileInterface();
    interfaces.file->init(nullptr);
    uint32_t size = 0;
    if (!memberLoad(CMD, pack, path, false, &size)) return nullptr;
    const uint8_t* bytes = static_cast<const uint8_t*>(interfaces.mem->temparea);
    diskFile.assign(bytes, bytes + size);
    interfaces.mem->close();
  } else {
    if (!cliInputFile(CMD, path, CLI_MEMBER_LIMIT, nullptr)) return nullptr;
    if (!readFile(path, &diskFile)) {
      toolError(CMD, "%s: cannot read the file", path);
      return nullptr;
    }
    interfaces.file = diskMemberFiles(path, path);  // the clip, served under its path
  }
  if (diskFile.size() < 4 || memcmp(diskFile.data(), "DV!!", 4) != 0)
    cliWarn(CMD, "%s does not begin with DV!!, the mark of a DV clip", path);
  // Room for the file, the frame image and the decoder's buffers.
  int64_t w = le32(diskFile, 8), h = le32(diskFile, 12);
  int64_t heap = int64_t(diskFile.size()) + 65536;
  if (w >= 1 && h >= 1 && w <= DV_MAX_SIDE && h <= DV_MAX_SIDE)
    heap += w * h * 4 + dvMaxFrameBytes(int32_t(w), int32_t(h)) + 4096;
  interfaces.dv = getDvInterface();
  interfaces.mem->init(int(heap));
  if (pack) interfaces.file->init(nullptr);
  return interfaces.dv->loadClip(path);
}

void makeProgress(int32_t frames, uint64_t, void*) { cliProgress(CMD, "frames made:", frames, 0); }

bool number(const char* v, long low, long high, long* out) {
  char* end = nullptr;
  long n = strtol(v, &end, 10);
  if (!*v || *end || n < low || n > high) return false;
  *out = n;
  return true;
}

int cmdMake(const cliargst& a) {
  if (a.words.size() != 2) return cliUsageError(CMD, "make takes IN and OUT.dv");
  const char *in = a.words[0], *outPath = a.words[1];
  dvMakeOptions o;
  if (const char* v = a.value("--size")) {
    char* end = nullptr;
    long w = strtol(v, &end, 10), h = 0;
    if (end && (*end == 'x' || *end == 'X')) h = strtol(end + 1, &end, 10);
    if (w < 1 || h < 1 || w > DV_MAX_SIDE || h > DV_MAX_SIDE || *end)
      return cliUsageError(CMD, "--size takes WxH, each 1 to %d: %s", int(DV_MAX_SIDE), v);
    o.width = int32_t(w);
    o.height = int32_t(h);
  }
  long n = 0;
  for (const char* name : {"--frames", "--keyint"})
    if (const char* v = a.value(name)) {
      if (!number(v, 1, 1000000, &n)) return cliUsageError(CMD, "%s takes a positive number: %s", name, v);
      (!strcmp(name, "--frames") ? o.frames : o.keyint) = int32_t(n);
    }
  if (const char* v = a.value("--quantiser")) {
    if (!number(v, 2, 31, &n)) return cliUsageError(CMD, "--quantiser takes 2 (finest) to 31 (smallest): %s", v);
    o.quantiser = int32_t(n);
  }
  if (strcmp(outPath, "-") != 0) {
    size_t length = strlen(outPath);
    if (length < 3 || strcasecmp(outPath + length - 3, ".dv") != 0)
      return cliUsageError(CMD, "%s: a clip's name ends in .dv (IN comes first, OUT.dv second)", outPath);
  }
  if (!strchr(in, '%') && !cliInputFile(CMD, in, 0, nullptr)) return CLI_FAILED;

  clioutputt out;
  if (!cliOpenOutput(CMD, outPath, CLI_KIND_DV, {in}, &out)) return CLI_FAILED;
  dvLibraryMessages(cliVerbose());
  o.maxBytes = CLI_MEMBER_LIMIT;
  o.progress = makeProgress;
  dvMakeResult r;
  std::string error;
  std::vector<uint8_t> bytes;
  bool made = dvMakeBytes(in, o, &r, &bytes, &error);
  cliProgressEnd();
  if (!made) {
    cliDiscardOutput(&out);
    return toolError(CMD, "%s: %s", in, error.c_str());
  }
  if (fwrite(bytes.data(), 1, bytes.size(), out.file) != bytes.size()) {
    cliDiscardOutput(&out);
    return toolError(CMD, "cannot write %s: %s", outPath, strerror(errno));
  }
  if (!cliCloseOutput(CMD, &out)) return CLI_FAILED;
  fprintf(cliReport(), "%s: %dx%d, %s (%s), %s, %zu bytes\n", outPath, r.width, r.height,
          cliCount(r.frames, "frame").c_str(), r.copied ? "copied" : "encoded",
          cliCount(r.keyFrames, "key frame").c_str(), bytes.size());
  if (!r.note.empty()) fprintf(stderr, "quelm dv: note: %s\n", r.note.c_str());
  return 0;
}

// What the decoder made of the frame decoded last.
const char* decodeResult(const clipt* clip) {
  const decoderParamt* block = reinterpret_cast<const decoderParamt*>(clip->decoder.get());
  switch (block ? block->state.lastResult : DEC_ERR_STATE) {
    case DEC_OK:
      return nullptr;
    case DEC_ERR_SIZE:
      return "frame too large for the clip";
    case DEC_ERR_DECODE:
      return "does not decode";
    case DEC_ERR_NOFRAME:
      return "no picture";
    default:
      return "decoder not ready";
  }
}

int cmdInfo(const cliargst& a) {
  if (a.words.size() != 1) return cliUsageError(CMD, "info takes one FILE.dv");
  const char* path = a.words[0];
  clipt* clip = loadThroughEngine(path, a.value("--pack"));
  if (!clip) return 1;
  interfaces.dv->openClip(clip, &clip->frameImage);
  int keys = 0, bad = 0;
  int64_t total = 0;
  std::vector<const char*> results(size_t(clip->numFrames));
  for (int i = 0; i < clip->numFrames; i++) {
    const dvframet& f = clip->frames.get()[i];
    keys += dvIsKeyFrame(f.data.get(), size_t(f.size));
    total += f.size;
    interfaces.dv->decodeFrame(clip, i, &clip->frameImage);
    results[i] = decodeResult(clip);
    bad += results[i] != nullptr;
  }
  printf("%s: DV clip %dx%d, %s, %s, %lld bytes of frame data\n", path, clip->width, clip->height,
         cliCount(clip->numFrames, "frame").c_str(), cliCount(keys, "key frame").c_str(), (long long)total);
  printf("frame      bytes  kind\n");
  for (int i = 0; i < clip->numFrames; i++) {
    const dvframet& f = clip->frames.get()[i];
    printf("%5d %10d  %s%s%s\n", i, f.size, dvIsKeyFrame(f.data.get(), size_t(f.size)) ? "key" : "-",
           results[i] ? "  " : "", results[i] ? results[i] : "");
  }
  if (bad)
    printf("%d of %s do not decode; the demo shows the picture before them instead\n", bad,
           cliCount(clip->numFrames, "frame").c_str());
  interfaces.dv->closeClip(clip);
  return 0;
}

int cmdFrame(const cliargst& a) {
  if (a.words.size() != 3) return cliUsageError(CMD, "frame takes FILE.dv, N and OUT");
  const char *path = a.words[0], *outPath = a.words[2];
  long n = 0;
  if (!number(a.words[1], 0, 1 << 30, &n)) return cliUsageError(CMD, "the frame number is 0 or more: %s", a.words[1]);
  clikindt kind;
  if (!cliPictureKind(CMD, outPath, &kind)) return CLI_USAGE;
  const char* pack = a.value("--pack");
  clioutputt out;
  if (!cliOpenOutput(CMD, outPath, kind, {pack ? pack : path}, &out)) return CLI_FAILED;
  dvLibraryMessages(cliVerbose());
  clipt* clip = loadThroughEngine(path, pack);
  if (!clip) return cliDiscardOutput(&out), CLI_FAILED;
  if (n >= clip->numFrames) {
    cliDiscardOutput(&out);
    return toolError(CMD, "%s has %s (0 to %d)", path, cliCount(clip->numFrames, "frame").c_str(),
                     clip->numFrames - 1);
  }
  interfaces.dv->openClip(clip, &clip->frameImage);
  // Frames are decoded in order from frame 0, as the players do.
  for (long i = 0; i <= n; i++) {
    interfaces.dv->decodeFrame(clip, int(i), &clip->frameImage);
    if (const char* why = decodeResult(clip)) fprintf(stderr, "quelm dv: note: frame %ld: %s\n", i, why);
  }
  const imaget& frame = clip->frameImage;
  bool ok = cliWritePicture(&out, kind, frame.width, frame.height, frame.raw.get(), CLI_PIXELS_BGRX);
  interfaces.dv->closeClip(clip);
  if (!ok) {
    cliDiscardOutput(&out);
    return toolError(CMD, "cannot write %s", outPath);
  }
  return cliCloseOutput(CMD, &out) ? 0 : CLI_FAILED;
}

}  // namespace

int cmdDv(int argc, char** argv) {
  if (argc < 2) {  // no action: the usage, as a reminder
    fputs(USAGE, stderr);
    return CLI_USAGE;
  }
  if (!strcmp(argv[1], "--help") || !strcmp(argv[1], "-h")) {
    fputs(USAGE, stdout);
    return 0;
  }
  int (*run)(const cliargst&) = !strcmp(argv[1], "make")    ? cmdMake
                                : !strcmp(argv[1], "info")  ? cmdInfo
                                : !strcmp(argv[1], "frame") ? cmdFrame
                                                            : nullptr;
  if (!run) return cliUsageError(CMD, "unknown action %s", argv[1]);
  cliargst a;
  int status = cliParse(CMD, argc, argv, 2, run == cmdMake ? makeOptions : readOptions, USAGE, &a);
  if (status >= 0) return status;
  return run(a);
}
