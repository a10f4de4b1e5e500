// quelm play: the author's preview. Plays the demo through the same parts and
// play loop as the program, from any part and moment, with the music
// positioned to match, and keys to pause, seek and step through the parts.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "artdirection.h"
#include "commands.h"
#include "demo_session.h"
#include "core/core.h"
#include "core/video.h"
#include "platform/keys.h"
#include "platform/platform.h"
#include "sound/kelb.h"
#include "sound/sound.h"
#include "sound/vorbis.h"

namespace {

const char usageText[] =
    "usage: quelm play [PROGRAM|ARCHIVE|FOLDER] [--part N] [--at SECONDS] [--windowed]\n"
    "                  [--size WxH] [--renderer 32|16] [--bar SECONDS]\n"
    "       quelm play [PROGRAM|ARCHIVE|FOLDER] --check\n"
    "\n"
    "Plays the demo as the program does, from the data of a demo program (by default\n"
    "the quelmdemo of this build), a RAR archive of members, or a folder of member\n"
    "files, starting at a part and a moment with the music positioned to match.\n"
    "\n"
    "  --part N        start at part N: 0 the opening screen, 1 to 5 the parts\n"
    "  --at SECONDS    seconds into that part (part time, as inInterval counts it);\n"
    "                  without --part, seconds into the music\n"
    "  --windowed      a window instead of the full screen\n"
    "  --size WxH      the window's size (default 800x600)\n"
    "  --renderer N    32 OpenGL (default), 16 Direct3D 8\n"
    "  --bar SECONDS   the length of one bar for seeking (default: the soundtrack's,\n"
    "                  1.92 s at 125 BPM in 4/4)\n"
    "  --check         list the members the parts load that the data lacks, and the\n"
    "                  audio output; exit status 1 when a member is missing\n"
    "\n"
    "keys:  Space        tap a timeline marker (hold from start to end; the if-statement\n"
    "                    over inInterval3 goes to stderr)\n"
    "       P            pause / go on\n"
    "       Left, Right  one bar back / forward\n"
    "       Up, PageUp   previous part      Down, PageDown  next part\n"
    "       Home         from the start\n"
    "       Escape       end the part, as the demo does (held: every part); closing\n"
    "                    the window ends the run\n"
    "\n"
    "Set QUELM_LOG=1 to see everything the engine logs while it loads.\n";

const char* const CMD = "play";

// ---- The clock: the soundtrack played from any moment ------------------------------
//
// The whole soundtrack is decoded once (by the engine's own Vorbis stream);
// the audio output then plays it from any position through its usual
// callback and clock, which pulls frames from a stand-in for the Vorbis
// service. Seeking and pausing close the output stream and open it again at
// the new position.

enum { SERVE_FRAMES = 4096 };

struct playStatet {
  soundtrackt track;
  size_t cursor;          // next frame the stand-in serves
  kelb_streamt* stream;   // the output stream, null while paused or silent
  double position;        // the music position at which `stream` started
  bool paused;
  bool silent;            // no audio output: the clock follows the wall clock
  uint32_t wallStart;     // silent: ticks at `position`
  double bar;             // seconds per bar
  uint32_t lastTitle;     // ticks of the last title update
  const vorbis_Interface* vorbis;  // the engine's own Vorbis stream service
  bool echoAll;           // QUELM_LOG: everything the engine logs goes to stderr
} play;

int playServeDecode(short* buffer, vorbis_streamt*) {
  const size_t channels = size_t(play.track.channels);
  const size_t frames = play.track.samples.size() / channels;
  size_t n = frames > play.cursor ? frames - play.cursor : 0;
  if (n > SERVE_FRAMES) n = SERVE_FRAMES;
  memcpy(buffer, play.track.samples.data() + play.cursor * channels, n * channels * sizeof(short));
  play.cursor += n;
  return int(n);
}
int playServeFeed(vorbis_streamt*) {
  return play.cursor * size_t(play.track.channels) >= play.track.samples.size() ? -1 : 0;
}
vorbis_streamt* playServeOpen(const char*) { return nullptr; }
void playServeClose(vorbis_streamt*) {}
const vorbis_Interface playServe = {playServeOpen, playServeClose, playServeDecode, playServeFeed};

void playOpenAt(double music) {
  if (music < 0) music = 0;
  play.position = music;
  play.wallStart = platTicks();
  if (play.silent || play.paused) return;
  play.cursor = size_t(music * play.track.rate);
  // Each output stream record comes from the static heap; the mark gives it
  // back when the stream is closed.
  interfaces.mem->mark();
  play.stream = interfaces.sound->openStream(nullptr);
}

void playClose(void) {
  if (!play.stream) return;
  interfaces.sound->closeStream(play.stream);
  play.stream = nullptr;
  interfaces.mem->release();
}

double playNow(void) {
  if (play.paused) return play.position;
  if (play.silent) return play.position + (platTicks() - play.wallStart) / 1000.0;
  return play.position + (play.stream ? interfaces.sound->getTime(play.stream) : 0);
}

void playSeek(double music) {
  playClose();
  playOpenAt(music);
}

double playStartMusic;  // where the run begins

void playClockStart(void) {
  play.vorbis = interfaces.vorbis;
  play.track = sessionSoundtrack();
  if (play.track.samples.empty()) fprintf(stderr, "quelm play: the soundtrack did not decode; playing silently\n");
  play.silent = play.silent || play.track.samples.empty();
  if (!play.silent) interfaces.vorbis = &playServe;
  // From here the log carries little but the timeline markers: echo it.
  logSetEcho(true);
  playOpenAt(playStartMusic);
}
void playClockStop(void) {
  playClose();
  interfaces.vorbis = play.vorbis;
  logSetEcho(play.echoAll);
}
const demoClockt playClock = {.start = playClockStart, .now = playNow, .stop = playClockStop};

// ---- The sink: present, and the author's keys ----------------------------------------

bool playKey(platKey key) { return platKeyState(key) & PLAT_KEY_PRESSED; }

void playAnnounce(int part, double music) {
  printf("%-15s music %7.2f s%s\n", sessionPartName(part), music, play.paused ? "  (paused)" : "");
  fflush(stdout);
}

// Leaves the current part for the one that plays at `music`.
int playJumpTo(double music, demoJumpt* jump) {
  if (music < 0) music = 0;
  double start = 0;
  int part = demoPartAt(music, &start);
  if (part >= DEMO_PARTS) return 0;  // past the end: stay
  playSeek(music);
  *jump = {.part = part, .atClock = 0, .partStart = start};
  playAnnounce(part, music);
  return 1;
}

// Leaves the current part for the start of another.
int playJumpToPart(int part, demoJumpt* jump) {
  if (part < 0) part = 0;
  if (part >= DEMO_PARTS) return 0;
  double start = 0;
  for (int k = 0; k < part; k++) start += demoPartLength(k);
  playSeek(start);
  *jump = {.part = part, .atClock = 0, .partStart = start};
  playAnnounce(part, start);
  return 1;
}

void playShowTitle(void) {
  if (platTicks() - play.lastTitle < 250) return;
  play.lastTitle = platTicks();
  char title[128];
  snprintf(title, sizeof title, "%s  -  %s  %.2f s  (music %.2f s)%s", demoTitle, sessionPartName(demoPlayingPart()),
           double(interfaces.time), playNow(), play.paused ? "  paused" : "");
  interfaces.video->setTitle(title);
}

int playFrame(demoJumpt* jump) {
  interfaces.video->update();
  markTimeline();
  playShowTitle();
  const int part = demoPlayingPart();
  if (playKey(PLAT_KEY_P)) {
    if (play.paused) {
      play.paused = false;
      playOpenAt(play.position);
    } else {
      play.position = playNow();
      playClose();
      play.paused = true;
    }
    playAnnounce(part, play.position);
  }
  if (playKey(PLAT_KEY_LEFT)) return playJumpTo(playNow() - play.bar, jump);
  if (playKey(PLAT_KEY_RIGHT)) return playJumpTo(playNow() + play.bar, jump);
  if (playKey(PLAT_KEY_UP) || playKey(PLAT_KEY_PAGEUP)) return playJumpToPart(part - 1, jump);
  if (playKey(PLAT_KEY_DOWN) || playKey(PLAT_KEY_PAGEDOWN)) return playJumpToPart(part + 1, jump);
  if (playKey(PLAT_KEY_HOME)) return playJumpToPart(0, jump);
  return 0;
}
const demoSinkt playSink = {.frame = playFrame};

// ---- The command ---------------------------------------------------------------------------

int playCheck(const std::string& source) {
  std::vector<std::string> missing = sessionMissingMembers();
  for (const std::string& name : missing) printf("missing: %s\n", name.c_str());
  interfaces.sound = getSoundInterface();
  interfaces.sound->init();
  const char* device = soundOutputName();
  printf("audio: %s\n", device ? device : "none");
  interfaces.sound->terminate();
  if (missing.empty()) printf("%s holds every member the parts load\n", source.c_str());
  return missing.empty() ? 0 : 1;
}

bool playNumber(const char* text, double* out) {
  char* end = nullptr;
  double v = strtod(text, &end);
  if (!end || end == text || *end || !(v == v)) return false;
  *out = v;
  return true;
}

}  // namespace

int cmdPlay(int argc, char** argv) {
  std::string source;
  int part = -1, width = 800, height = 600, renderer = RENDERER_OPENGL;
  double at = 0, bar = art::BAR_SECONDS;
  bool windowed = false, check = false;
  for (int i = 1; i < argc; i++) {
    const char* a = argv[i];
    const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
    double number = 0;
    if (!strcmp(a, "--help") || !strcmp(a, "-h")) {
      fputs(usageText, stdout);
      return 0;
    } else if (!strcmp(a, "--windowed")) {
      windowed = true;
    } else if (!strcmp(a, "--check")) {
      check = true;
    } else if (!strcmp(a, "--part") && value && playNumber(value, &number) && number >= 0 && number == int(number)) {
      part = int(number);
      i++;
    } else if (!strcmp(a, "--at") && value && playNumber(value, &number) && number >= 0) {
      at = number;
      i++;
    } else if (!strcmp(a, "--bar") && value && playNumber(value, &number) && number > 0) {
      bar = number;
      i++;
    } else if (!strcmp(a, "--size") && value && sessionParseSize(value, &width, &height)) {
      i++;
    } else if (!strcmp(a, "--renderer") && value && (!strcmp(value, "32") || !strcmp(value, "16"))) {
      renderer = atoi(value);
      i++;
    } else if (a[0] != '-' && source.empty()) {
      source = a;
    } else {
      fprintf(stderr, "quelm play: bad argument '%s'%s\n\n%s", a, value ? "" : " (or its value is missing)", usageText);
      return 2;
    }
  }
  if (source.empty()) source = sessionDefaultProgram();
  if (!sessionChooseSource(CMD, source)) return 1;
  if (check) return playCheck(source);

  const char* logAll = getenv("QUELM_LOG");
  play.echoAll = logAll && *logAll && *logAll != '0';
  logSetEcho(play.echoAll);
  sessionStart(width, height, windowed ? 0 : 1, renderer);

  demoJumpt first;
  if (!sessionFirst(CMD, part, at, &first, &playStartMusic)) {
    systemShutdown();
    return 2;
  }
  play.bar = bar;
  play.silent = !soundOutputName();
  if (play.silent) fprintf(stderr, "quelm play: no audio output device; playing silently on the wall clock\n");
  playAnnounce(first.part, playStartMusic);
  demoRun(&playClock, &playSink, &first);
  systemShutdown();
  return 0;
}
