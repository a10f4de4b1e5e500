// quelm capture: renders the demo offline into a video file. The parts play
// through the program's own play loop on a simulated music clock, every frame
// at exactly frame / fps seconds, so the result is the same on a fast or a
// slow machine; each frame is read back and encoded, with the soundtrack
// muxed in alongside.
#include <GL/gl.h>
#include <errno.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "cli.h"
#include "commands.h"
#include "demo_session.h"
#include "video_writer.h"
#include "core/core.h"
#include "core/video.h"
#include "platform/platform.h"
#include "platform/window.h"

namespace {

// The usage text goes to standard output for --help and after every command-line error (exit 2),
// so one text serves both cases.
const char usageText[] =
    "usage: quelm capture OUT [--fps N] [--size WxH] [--from SECONDS] [--to SECONDS]\n"
    "                     [--data PROGRAM|ARCHIVE|FOLDER]\n"
    "\n"
    "Renders the demo offline, every frame at exactly frame / fps seconds of music,\n"
    "and writes it with its soundtrack as H.264 and AAC in MP4 or Matroska, chosen\n"
    "by OUT's extension (.mp4, .m4v, .mov, .mkv). An OUT ending in / gets numbered\n"
    "PNG frames (frame_000000.png, ...) and the soundtrack as soundtrack.wav.\n"
    "\n"
    "  --fps N          frames per second (default 60)\n"
    "  --size WxH       frame size, both even (default 800x600; other shapes than\n"
    "                   4:3 show the picture centred with black bars)\n"
    "  --from SECONDS   where to begin, in seconds of music (default 0)\n"
    "  --to SECONDS     where to end (default: the end of the demo)\n"
    "  --data SOURCE    the demo's data: a demo program (by default the quelmdemo of\n"
    "                   this build), a RAR archive of members or a folder of members\n"
    "\n"
    "Needs a display for OpenGL (run it under xvfb-run -a -s \"-screen 0 1920x1080x24\"\n"
    "on a machine without one).\n";

const char* const CMD = "capture";

// All of the command's state lives in this one object because the clock and sink callbacks take no
// context: the clock reads `from`, `frames` and `fps`, the sink writes frames and sets `failed`,
// and cmdCapture fills the rest in before demoRun.
struct captureStatet {
  int fps = 60;
  int width = 800, height = 600;
  double from = 0;
  int64_t total = -1;  // frames to write; -1: until the demo ends
  int64_t frames = 0;  // frames written so far
  std::string out;
  bool pngs = false;
  videoWritert* writer = nullptr;
  std::vector<uint8_t> pixels;
  std::vector<uint8_t> flipped;
  std::string error;
  bool failed = false;
  uint32_t started = 0;
  uint32_t lastReport = 0;
  double demoEnd = 0;
  bool tty = false;
} capture;

// ---- The clock: frame / fps -------------------------------------------------------

void captureClockStart(void) {}
// Time moves only when a frame is counted, so start and stop have nothing to do. For example, with
// from 10, fps 60 and 90 frames written, the demo sees 11.5 s whatever the wall clock says.
double captureClockNow(void) { return capture.from + double(capture.frames) / capture.fps; }
void captureClockStop(void) {}
const demoClockt captureClock = {.start = captureClockStart, .now = captureClockNow, .stop = captureClockStop};

// ---- The sink: read back, write out, show progress ---------------------------------

std::string captureDuration(double seconds) {
  // The negated test also catches NaN; 359999 s is 99:59:59, the last value that fits the h:mm:ss
  // form. For example, 3725.4 rounds to 3725 and prints "1:02:05", while 75 prints "1:15".
  if (!(seconds >= 0) || seconds > 359999) return "--:--";
  char text[32];
  const int s = int(seconds + 0.5);
  if (s >= 3600)
    snprintf(text, sizeof text, "%d:%02d:%02d", s / 3600, s / 60 % 60, s % 60);
  else
    snprintf(text, sizeof text, "%d:%02d", s / 60, s % 60);
  return text;
}

void captureProgress(bool last) {
  const uint32_t now = platTicks();
  // Reports come every 500 ms on a terminal and every 5 s otherwise, and the last one always
  // comes; the unsigned subtraction stays right when the tick counter wraps.
  if (!last && now - capture.lastReport < (capture.tty ? 500u : 5000u)) return;
  capture.lastReport = now;
  const double elapsed = (now - capture.started) / 1000.0;
  const double rate = elapsed > 0 ? capture.frames / elapsed : 0;
  // Until the demo ends, the total is an estimate from the parts' lengths:
  // each part runs on to the first frame past its end, so a few frames more
  // may come.
  int64_t total = capture.total >= 0 ? capture.total : int64_t(ceil((capture.demoEnd - capture.from) * capture.fps));
  // With no --to, the estimate is ceil((demoEnd - from) * fps), for example 7200 frames for a 120
  // s demo at 60 fps. The clamp keeps the shown total from dropping below the frames already
  // written once the parts run past their lengths.
  if (total < capture.frames) total = capture.frames;
  // The time left is 0 until a rate is known or when nothing is left.
  const double left = rate > 0 && total > capture.frames ? (total - capture.frames) / rate : 0;
  // On a terminal each report starts with \r to overwrite the previous one and ends with spaces
  // that erase the tail of a longer line; off a terminal, and for the last report, each one is a
  // line of its own.
  fprintf(stderr, "%sframe %lld/%lld  %s  %.1f fps (%.2fx real time)  %s elapsed  %s left%s",
          capture.tty ? "\r" : "", (long long)capture.frames, (long long)total, sessionPartName(demoPlayingPart()),
          rate, rate / capture.fps, captureDuration(elapsed).c_str(), last ? "0:00" : captureDuration(left).c_str(),
          capture.tty && !last ? "   " : "\n");
  fflush(stderr);
}

bool captureWritePng(void) {
  // OpenGL's rows run from the bottom up; a picture file's from the top.
  const size_t row = size_t(capture.width) * 4;
  // The flipped copy is the same size as the readback, width * height * 4 bytes.
  capture.flipped.resize(capture.pixels.size());
  for (int y = 0; y < capture.height; y++)
    memcpy(capture.flipped.data() + row * y, capture.pixels.data() + row * (capture.height - 1 - y), row);
  char name[64];
  // The number is taken before captureFrame counts the frame, so the first file is
  // frame_000000.png, and six digits keep the names in order up to a million frames.
  snprintf(name, sizeof name, "frame_%06lld.png", (long long)capture.frames);
  const std::string path = capture.out + name;
  clioutputt out;
  // Each frame is a separate output with no inputs to protect, written through a temporary file
  // and renamed, so a failed write never leaves a half-written frame under a final name.
  if (cliOpenOutput(CMD, path.c_str(), CLI_KIND_PNG, {}, &out) &&
      cliWritePicture(&out, CLI_KIND_PNG, capture.width, capture.height, capture.flipped.data(), CLI_PIXELS_BGRX) &&
      cliCloseOutput(CMD, &out))
    return true;
  cliDiscardOutput(&out);
  capture.error = "cannot write " + path;
  return false;
}

// Runs once per drawn frame. A pack alignment of 1 keeps rows exactly width*4 bytes apart, and
// GL_BGRA matches the BGRX order that the PNG writer is told. The back buffer is read before
// interfaces.video->update() is called.
int captureFrame(demoJumpt* jump) {
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadBuffer(GL_BACK);
  glReadPixels(0, 0, capture.width, capture.height, GL_BGRA, GL_UNSIGNED_BYTE, capture.pixels.data());
  const bool ok = capture.pngs ? captureWritePng() : videoWriterFrame(capture.writer, capture.pixels.data(), &capture.error);
  interfaces.video->update();
  // The count goes up after the frame is written, so the next call to captureClockNow returns the
  // next frame's time.
  capture.frames++;
  captureProgress(false);
  if (!ok) capture.failed = true;
  // A failed write and reaching --to's frame count both hand back a jump to DEMO_PARTS, the count
  // of parts that the set-up loop sums, with a return of 1. `failed` is what tells cmdCapture
  // which of the two it was.
  if (!ok || (capture.total >= 0 && capture.frames >= capture.total)) {
    *jump = {.part = DEMO_PARTS, .atClock = 1, .partStart = 0};
    return 1;
  }
  return 0;
}
const demoSinkt captureSink = {.frame = captureFrame};

// ---- Set-up ---------------------------------------------------------------------------------

bool captureNumber(const char* text, double* out) {
  // Only a whole string that strtod reads completely counts: "", "12x" and NaN (the only value for
  // which v == v fails) are refused. The callers check the range.
  char* end = nullptr;
  double v = strtod(text, &end);
  if (!end || end == text || *end || !(v == v)) return false;
  *out = v;
  return true;
}

// Gives the window's drawing area exactly the frame size and waits until the
// renderer has seen it; false when the window system keeps another size.
bool captureSizeWindow(void) {
  // The new size may take a few frames to reach the window and the viewport, so this polls up to
  // 300 times, 10 ms apart (about 3 s).
  platWindow* window = static_cast<platWindow*>(interfaces.video->getHWND());
  platWindowSetClientSize(window, capture.width, capture.height);
  for (int i = 0; i < 300; i++) {
    interfaces.video->update();
    int w = 0, h = 0;
    platWindowClientSize(window, &w, &h);
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    // Success needs the client area to match exactly and the viewport to lie inside it and fill
    // its width or its height, which allows the centred picture with bars that --size shapes other
    // than 4:3 give.
    if (w == capture.width && h == capture.height && viewport[2] > 0 && viewport[3] > 0 &&
        viewport[0] + viewport[2] <= w && viewport[1] + viewport[3] <= h &&
        (viewport[2] == w || viewport[3] == h))
      return true;
    platSleep(10);
  }
  return false;
}

// Creates each prefix ending in '/' and the whole path. For example, "a/b/" makes "a/" and then
// "a/b/", and "/x/" skips "/" and makes "/x/". A folder that already exists is accepted.
bool captureMakeFolder(const std::string& folder) {
  std::string path;
  for (size_t i = 0; i < folder.size(); i++) {
    path += folder[i];
    if ((folder[i] == '/' || i + 1 == folder.size()) && path != "/")
      if (mkdir(path.c_str(), 0777) != 0 && errno != EEXIST) return false;
  }
  return true;
}

// The sound of the captured stretch as a 16-bit WAV file beside the frames.
bool captureWriteWav(const std::string& path, const soundtrackt& track, double from, double seconds) {
  // The header is the 44-byte PCM form: a RIFF size of 36 + dataBytes, a 16-byte fmt chunk (format
  // 1), then the data chunk.
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return false;
  const int64_t total = int64_t(track.samples.size() / size_t(track.channels));
  // Both the start and the length are rounded to whole sample frames. For example, 10 s of 44100
  // Hz stereo is 441000 frames and 1,764,000 data bytes at 2 bytes per sample.
  const int64_t first = int64_t(from * track.rate + 0.5);
  const int64_t count = int64_t(seconds * track.rate + 0.5);
  const uint32_t dataBytes = uint32_t(count * track.channels * 2);
  auto u32 = [&](uint32_t v) { fwrite(&v, 4, 1, f); };
  auto u16 = [&](uint16_t v) { fwrite(&v, 2, 1, f); };
  fwrite("RIFF", 1, 4, f);
  u32(36 + dataBytes);
  fwrite("WAVEfmt ", 1, 8, f);
  u32(16);
  u16(1);
  u16(uint16_t(track.channels));
  u32(uint32_t(track.rate));
  u32(uint32_t(track.rate * track.channels * 2));
  u16(uint16_t(track.channels * 2));
  u16(16);
  fwrite("data", 1, 4, f);
  u32(dataBytes);
  std::vector<short> frame(size_t(track.channels));
  for (int64_t i = 0; i < count; i++) {
    const int64_t at = first + i;
    for (int c = 0; c < track.channels; c++)
      frame[size_t(c)] = at < total ? track.samples[size_t(at) * track.channels + c] : 0;
    fwrite(frame.data(), sizeof(short), frame.size(), f);
  }
  return fclose(f) == 0;
}

}  // namespace

// Reads its own command line rather than using cliParse: each option needs a valid value, or the
// whole option is reported as a bad argument. The first word not starting with '-' is OUT, and a
// second such word, or "-", is refused.
int cmdCapture(int argc, char** argv) {
  std::string source;
  double to = -1;
  for (int i = 1; i < argc; i++) {
    const char* a = argv[i];
    const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
    double number = 0;
    if (!strcmp(a, "--help") || !strcmp(a, "-h")) {
      fputs(usageText, stdout);
      return 0;
    } else if (!strcmp(a, "--fps") && value && captureNumber(value, &number) && number >= 1 && number <= 240 &&
               number == int(number)) {
      // Only whole numbers from 1 to 240 are taken for --fps; "29.97" is refused.
      capture.fps = int(number);
      i++;
    } else if (!strcmp(a, "--size") && value && sessionParseSize(value, &capture.width, &capture.height)) {
      i++;
    } else if (!strcmp(a, "--from") && value && captureNumber(value, &number) && number >= 0) {
      capture.from = number;
      i++;
    } else if (!strcmp(a, "--to") && value && captureNumber(value, &number) && number > 0) {
      to = number;
      i++;
    } else if (!strcmp(a, "--data") && value) {
      source = value;
      i++;
    } else if (a[0] != '-' && capture.out.empty()) {
      capture.out = a;
    } else {
      fprintf(stderr, "quelm capture: bad argument '%s'%s\n\n%s", a, value ? "" : " (or its value is missing)",
              usageText);
      return 2;
    }
  }
  if (capture.out.empty()) {
    fprintf(stderr, "quelm capture: name the file to write\n\n%s", usageText);
    return 2;
  }
  // --to must lie after --from; for example, --from 10 --to 10 is refused.
  if (to >= 0 && to <= capture.from) return toolError(CMD, "--to %.2f lies before --from %.2f", to, capture.from), 2;
  // A trailing '/' alone selects PNG frames, so "out/frames/" makes pictures and "out.mkv" makes a
  // video.
  capture.pngs = capture.out.back() == '/';
  if (!capture.pngs && !videoWriterKnowsExtension(capture.out))
    return toolError(CMD, "%s: the name must end in .mp4, .m4v, .mov or .mkv, or in / for PNG frames",
                     capture.out.c_str()),
           2;
  // Only the video path needs an even size; PNG frames may be any size that --size accepts.
  if (!capture.pngs && (capture.width % 2 || capture.height % 2))
    return toolError(CMD, "--size %dx%d: a video needs an even width and height", capture.width, capture.height), 2;
  // The frame count rounds to the nearest frame. For example, --from 5 --to 10.5 at 60 fps gives
  // 330 frames.
  if (to >= 0) capture.total = int64_t(llround((to - capture.from) * capture.fps));
  if (source.empty()) source = sessionDefaultProgram();
  if (!sessionChooseSource(CMD, source)) return 1;
  // The folder is made only after the data source is known to be usable, so a bad --data leaves no
  // empty folder behind.
  if (capture.pngs && !captureMakeFolder(capture.out)) return toolError(CMD, "cannot make the folder %s", capture.out.c_str());

  const char* logAll = getenv("QUELM_LOG");
  // Log echo is on when QUELM_LOG is set to anything not starting with '0'.
  logSetEcho(logAll && *logAll && *logAll != '0');
  platGLPaceSwaps(false);  // offline: as fast as the frames can be drawn
  sessionStart(capture.width, capture.height, 0, RENDERER_OPENGL);
  // From sessionStart on, every way out calls systemShutdown before returning.
  if (!captureSizeWindow()) {
    systemShutdown();
    return toolError(CMD, "the window cannot be made %dx%d here (is the screen large enough?)", capture.width,
                     capture.height);
  }
  demoJumpt first;
  double music = 0;
  if (!sessionFirst(CMD, -1, capture.from, &first, &music)) {
    systemShutdown();
    return 2;
  }
  // The sum of the part lengths is used only for the progress estimate while no --to is given.
  for (int part = 0; part < DEMO_PARTS; part++) capture.demoEnd += demoPartLength(part);
  if (capture.total < 0) capture.total = -1;

  soundtrackt track = sessionSoundtrack();
  // A soundtrack that does not decode still allows the capture: the video is written without
  // sound, and the PNG mode writes no WAV.
  if (track.samples.empty()) fprintf(stderr, "quelm capture: the soundtrack did not decode; the video has no sound\n");
  // Four bytes per pixel, for example 1,920,000 bytes at 800x600; the buffer is allocated once and
  // reused for every frame.
  capture.pixels.resize(size_t(capture.width) * capture.height * 4);
  if (!capture.pngs) {
    capture.writer = videoWriterOpen(capture.out, capture.width, capture.height, capture.fps, &track, capture.from,
                                     &capture.error);
    if (!capture.writer) {
      systemShutdown();
      return toolError(CMD, "%s: %s", capture.out.c_str(), capture.error.c_str());
    }
  }
  capture.tty = isatty(2);
  // Setting lastReport to the start makes the first report wait one interval.
  capture.started = capture.lastReport = platTicks();
  demoRun(&captureClock, &captureSink, &first);
  captureProgress(true);

  // The length comes from the frames actually written, so the WAV and the summary match what was
  // made even when a write stopped the run early.
  const double seconds = double(capture.frames) / capture.fps;
  bool ok = !capture.failed;
  // The writer is closed even after a failed frame; either failure leaves its message in `error`.
  if (capture.writer && !videoWriterClose(capture.writer, &capture.error)) ok = false;
  // The WAV is written only when every frame was written.
  if (ok && capture.pngs && !track.samples.empty() &&
      !captureWriteWav(capture.out + "soundtrack.wav", track, capture.from, seconds)) {
    capture.error = "cannot write " + capture.out + "soundtrack.wav";
    ok = false;
  }
  systemShutdown();
  if (!ok) return toolError(CMD, "%s: %s", capture.out.c_str(), capture.error.c_str());
  printf("%s: %lld frames at %d fps, %.2f s of the demo from %.2f s\n", capture.out.c_str(),
         (long long)capture.frames, capture.fps, seconds, capture.from);
  return 0;
}
