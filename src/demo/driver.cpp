// The driver: the program's entry sequence and the play loop every part runs
// in, with the music clock and presenting as the program's clock source and
// frame sink.
#include "anim2d/anim2d.h"
#include "core/video.h"
#include "demo/demo_state.h"
#include "platform/keys.h"
#include "platform/platform.h"

constinit demoStatet demo{};

// Parts 2 and 3 turn the 2D animation service's own switch (tests may point
// this at one of their own).
int32_t* demoInterpolation2D = &anim2dInterpolation;

// The file service ignores its parameter; the program hands it a zero word.
static int32_t demoFileParam;
const systemConfigt demoConfig = {
    .staticHeapBytes = 20000000,
    .tempHeapBytes = 60000000,
    .fileParam = &demoFileParam,
};

// ---- The program's clock and sink -------------------------------------------------

static void demoMusicStart(void) {
  demo.music = interfaces.vorbis->open(demoSoundtrack);
  demo.sound = interfaces.sound->openStream(demo.music);
}
static double demoMusicNow(void) { return interfaces.sound->getTime(demo.sound); }
static void demoMusicStop(void) {
  interfaces.sound->closeStream(demo.sound);
  interfaces.vorbis->close(demo.music);
}
const demoClockt demoMusicClock = {
    .start = demoMusicStart,
    .now = demoMusicNow,
    .stop = demoMusicStop,
};

static int demoPresent(demoJumpt*) {
  interfaces.video->update();
  return 0;
}
const demoSinkt demoPresentSink = {
    .frame = demoPresent,
};

// ---- The play loop -----------------------------------------------------------------------

int demoPlayingPart(void) { return demo.part; }

// Plays one part from `from` until its leading animation ends, Escape is
// pressed, the window is closed, or the sink asks to go elsewhere (then 1,
// with *jump filled in).
static int demoPlayPart(const demoClockt* clock, const demoSinkt* sink, const demoJumpt* from, demoJumpt* jump) {
  const demoPartt* part = &demoParts[from->part];
  demo.part = from->part;
  demo.partStart = from->atClock ? float(clock->now()) : float(from->partStart);
  if (part->start) part->start();
  interfaces.time = 0;
  if (!from->atClock) {
    // Entered at a given start: the first frame already shows the clock's
    // moment, with the part readied as if it had played up to it.
    interfaces.time = float(clock->now() - double(demo.partStart) - double(part->timeOffset));
    demoSeekPart(from->part, interfaces.time);
    demo.previousTime = interfaces.time;
  }

  int jumped = 0;
  if (!interfaces.video->quitRequested()) {
    for (;;) {
      if (platKeyState(PLAT_KEY_ESCAPE)) break;  // down now, or pressed since the last look
      interfaces.renderer->clearColorBuffer();
      interfaces.renderer->clearDepthBuffer();
      // The frame in which the leading animation ends is not shown.
      if (part->step()) break;
      if (sink->frame(jump)) {
        jumped = 1;
        break;
      }
      demo.previousTime = interfaces.time;
      interfaces.time = float(clock->now() - double(demo.partStart) - double(part->timeOffset));
      if (interfaces.video->quitRequested()) break;
    }
  }
  if (part->end) part->end();
  demo.part = -1;
  return jumped;
}

void demoRun(const demoClockt* clock, const demoSinkt* sink, const demoJumpt* first) {
  clock->start();
  demoJumpt next = *first;
  while (next.part >= 0 && next.part < DEMO_PARTS) {
    // Unless the sink sends it elsewhere, the next part follows at once,
    // its clock starting where this one ended.
    demoJumpt jump = {.part = next.part + 1, .atClock = 1, .partStart = 0};
    if (!demoPlayPart(clock, sink, &next, &jump)) jump = {.part = next.part + 1, .atClock = 1, .partStart = 0};
    next = jump;
  }
  clock->stop();
}

// ---- The program ---------------------------------------------------------------------------

int demoMain(void) {
  systemInit(&demoConfig);
  interfaces.video->open(800, 600, 32, 1, RENDERER_OPENGL);
  interfaces.video->setTitle(demoTitle);
  demoLoadParts();
  interfaces.tmem->close();  // every decoded picture is on the card by now
  platSleep(1000);
  const demoJumpt first = {.part = 0, .atClock = 1, .partStart = 0};
  demoRun(&demoMusicClock, &demoPresentSink, &first);
  systemShutdown();
  return 0;
}
