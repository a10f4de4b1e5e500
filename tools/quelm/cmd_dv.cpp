// quelm dv: making DV clips, and looking at them through the engine's own
// clip service (loadClip, openClip, decodeFrame) exactly as the demo will.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "commands.h"
#include "member_source.h"
#include "png_out.h"
#include "core/core.h"
#include "dvwrite.h"
#include "media/dv.h"
#include "media/media.h"

namespace {

const char USAGE[] =
    "usage: quelm dv make IN OUT.dv [--size WxH] [--frames N] [--keyint K]\n"
    "       quelm dv info FILE.dv\n"
    "       quelm dv frame FILE.dv N OUT.png\n"
    "\n"
    "make   makes a DV clip from a video file or an image sequence (img%03d.png).\n"
    "       MPEG-4 Visual input of the wanted size is copied frame for frame;\n"
    "       anything else is encoded at 30 frames per second, a key frame every\n"
    "       K frames (default 30). --frames keeps the first N frames.\n"
    "info   shows the clip's size and every frame's size and kind.\n"
    "frame  decodes frames 0 to N as the demo does and writes frame N as PNG.\n";

// Kept at file scope so that loadThroughEngine can read the header fields from the bytes it read.
std::vector<uint8_t> diskFile;  // the clip, for a look at its header

// Reads the whole file in 64 KiB pieces; false when it cannot be opened or a read fails, with
// `out` then holding whatever was read.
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
  // Reads 4 bytes little-endian at `at`; an offset past the end gives 0, which makes a short
  // file's width or height invalid.
  if (at + 4 > b.size()) return 0;
  return int32_t(uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24);
}

// Starts the services loadClip needs and loads the clip. Null after the
// engine's own message when the file is not a usable clip.
clipt* loadThroughEngine(const char* path, const char* cmd) {
  struct stat st;
  // A large regular file is refused before it is read; the check after reading covers files whose
  // size stat does not give.
  if (stat(path, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > TEMP_SIZE) {  // known before reading it
    toolError(cmd, "%s is larger than a pack member may be (16 MiB)", path);
    return nullptr;
  }
  if (!readFile(path, &diskFile)) {
    toolError(cmd, "cannot read %s", path);
    return nullptr;
  }
  if (diskFile.size() > TEMP_SIZE) {
    toolError(cmd, "%s is larger than a pack member may be (16 MiB)", path);
    return nullptr;
  }
  // Room for the file, the frame image and the decoder's buffers.
  int64_t w = le32(diskFile, 8), h = le32(diskFile, 12);
  // The heap is sized from the header's width and height at offsets 8 and 12. For example, a
  // 320x240 clip adds 307,200 bytes of frame image plus dvMaxFrameBytes(320, 240) and 4096. Sizes
  // outside 1..DV_MAX_SIDE add nothing, and loadClip is left to reject them.
  int64_t heap = int64_t(diskFile.size()) + 65536;
  if (w >= 1 && h >= 1 && w <= DV_MAX_SIDE && h <= DV_MAX_SIDE)
    heap += w * h * 4 + dvMaxFrameBytes(int32_t(w), int32_t(h)) + 4096;
  interfaces.log = getLogInterface();
  interfaces.mem = getMemInterface();
  // The file service hands out the clip under its own path, so loadClip(path) reads the same bytes
  // that were checked here.
  interfaces.file = diskMemberFiles(path, path);  // the clip, served under its path
  interfaces.dv = getDvInterface();
  // The heap must be set up before loadClip, which takes its buffers from it.
  interfaces.mem->init(int(heap));
  return interfaces.dv->loadClip(path);
}

// Shifted so that argv[1] is IN and argv[2] is OUT; every option after them takes a value, hence
// the i++ after each.
int cmdMake(int argc, char** argv) {
  if (argc < 3) return toolError("dv", "make needs IN and OUT.dv\n\n%s", USAGE), 2;
  dvMakeOptions o;
  for (int i = 3; i < argc; i++) {
    const char* a = argv[i];
    const char* v = i + 1 < argc ? argv[i + 1] : nullptr;
    char* end = nullptr;
    if (!strcmp(a, "--size") && v) {
      long w = strtol(v, &end, 10), h = 0;
      // "640x480" gives 640 and 480; without an 'x' the height stays 0 and the size is refused.
      if (end && (*end == 'x' || *end == 'X')) h = strtol(end + 1, &end, 10);
      if (w < 1 || h < 1 || w > DV_MAX_SIDE || h > DV_MAX_SIDE || *end)
        return toolError("dv", "--size takes WxH, each 1 to %d: %s", int(DV_MAX_SIDE), v);
      o.width = int32_t(w);
      o.height = int32_t(h);
    } else if ((!strcmp(a, "--frames") || !strcmp(a, "--keyint")) && v) {
      long n = strtol(v, &end, 10);
      // --frames and --keyint share one parser and one range, 1 to 1,000,000.
      if (n < 1 || n > 1000000 || *end) return toolError("dv", "%s takes a positive number: %s", a, v);
      (!strcmp(a, "--frames") ? o.frames : o.keyint) = int32_t(n);
    } else {
      return toolError("dv", "unknown or incomplete option %s\n\n%s", a, USAGE), 2;
    }
    i++;
  }
  dvMakeResult r;
  std::string error;
  if (!dvMake(argv[1], argv[2], o, &r, &error)) return toolError("dv", "%s", error.c_str());
  printf("%s: %dx%d, %d frames (%s), %d key frames\n", argv[2], r.width, r.height, r.frames,
         r.copied ? "copied" : "encoded", r.keyFrames);
  // The note goes to standard error so that the summary line alone is on standard output.
  if (!r.note.empty()) fprintf(stderr, "quelm dv: note: %s\n", r.note.c_str());
  return 0;
}

// What the decoder made of the frame decoded last.
const char* decodeResult(const clipt* clip) {
  // A clip without a decoder block reads as "decoder not ready"; null means the frame decoded.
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

// Every frame is decoded in order from 0, so each result is what the demo would get playing the
// clip through. The results are kept so that the summary line can come before the table.
int cmdInfo(int argc, char** argv) {
  if (argc != 2) return toolError("dv", "info needs one FILE\n\n%s", USAGE), 2;
  clipt* clip = loadThroughEngine(argv[1], "dv");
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
  printf("%s: DV clip %dx%d, %d frames, %d key frames, %lld bytes of frame data\n", argv[1], clip->width, clip->height,
         clip->numFrames, keys, (long long)total);
  printf("frame      bytes  kind\n");
  for (int i = 0; i < clip->numFrames; i++) {
    const dvframet& f = clip->frames.get()[i];
    printf("%5d %10d  %s%s%s\n", i, f.size, dvIsKeyFrame(f.data.get(), size_t(f.size)) ? "key" : "-",
           results[i] ? "  " : "", results[i] ? results[i] : "");
  }
  // The count line appears only when some frame failed to decode.
  if (bad)
    printf("%d of %d frames do not decode; the demo shows the picture before them instead\n", bad, clip->numFrames);
  interfaces.dv->closeClip(clip);
  return 0;
}

int cmdFrame(int argc, char** argv) {
  if (argc != 4) return toolError("dv", "frame needs FILE, N and OUT.png\n\n%s", USAGE), 2;
  char* end = nullptr;
  long n = strtol(argv[2], &end, 10);
  // The number is checked before the clip is loaded; its upper bound is checked once the frame
  // count is known.
  if (!*argv[2] || *end || n < 0) return toolError("dv", "frame number must be 0 or more: %s", argv[2]);
  clipt* clip = loadThroughEngine(argv[1], "dv");
  if (!clip) return 1;
  if (n >= clip->numFrames)
    return toolError("dv", "%s has %d frames (0 to %d)", argv[1], clip->numFrames, clip->numFrames - 1);
  interfaces.dv->openClip(clip, &clip->frameImage);
  // Frames are decoded in order from frame 0, as the players do.
  for (long i = 0; i <= n; i++) {
    // Every frame up to N is decoded, not only N, because each frame is decoded on top of the
    // image the frames before it left. Failures are noted, but the loop goes on.
    interfaces.dv->decodeFrame(clip, int(i), &clip->frameImage);
    if (const char* why = decodeResult(clip)) fprintf(stderr, "quelm dv: note: frame %ld: %s\n", i, why);
  }
  const imaget& frame = clip->frameImage;
  if (!writePng(argv[3], frame.width, frame.height, frame.raw.get(), PNG_PIXELS_BGRX))
    return toolError("dv", "cannot write %s", argv[3]);
  interfaces.dv->closeClip(clip);
  return 0;
}

}  // namespace

// With no action, the usage goes to standard error with status 2; with --help it goes to standard
// output with status 0. Each action receives argv shifted by one, so its argv[0] is the action's
// name.
int cmdDv(int argc, char** argv) {
  if (argc < 2 || !strcmp(argv[1], "--help") || !strcmp(argv[1], "-h")) {
    fputs(USAGE, argc < 2 ? stderr : stdout);
    return argc < 2 ? 2 : 0;
  }
  if (!strcmp(argv[1], "make")) return cmdMake(argc - 1, argv + 1);
  if (!strcmp(argv[1], "info")) return cmdInfo(argc - 1, argv + 1);
  if (!strcmp(argv[1], "frame")) return cmdFrame(argc - 1, argv + 1);
  toolError("dv", "unknown action '%s'\n\n%s", argv[1], USAGE);
  return 2;
}
