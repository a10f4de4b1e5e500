// The demo production: the six parts of "_vREEEK" and the driver that loads
// and plays them, the loading screen, the timeline helpers that part code
// asks about the demo time, and the built-in tunnel effect.
//
// Call order, as the program runs it (demoMain):
//   systemInit(&demoConfig)
//   video open 800 x 600 x 32, full screen, renderer 32; title "_vREEEK"
//   demoLoadParts()            loading screen, then every part's data
//   tmem close, a one-second pause
//   demoRun(&demoMusicClock, &demoPresentSink, first = the opening screen)
//   systemShutdown()
// The author's tools (quelm play, quelm capture) run the same steps with a
// clock source and a frame sink of their own, and may begin at a later part:
// there is one play loop, whoever drives it.
//
// Missing or damaged data ends in the scene and animation services' own fatal
// boxes while the parts load. An engine built without a service the parts
// call ends in a fatal box that names the missing operation, before anything
// is loaded.
#pragma once
#include <stdint.h>

#include "core/interfaces.h"

enum {
  DEMO_PARTS = 6,    // the opening screen, parts 1 to 5
  DEMO_STARS = 500,  // part 1's star field
};

// ---- Driving the play loop ---------------------------------------------------

// Where a part begins: its index in demoParts, and either the music clock's
// reading at that moment (as the demo does it) or a given start on the music
// clock (a tool that jumps into the demo).
struct demoJumpt {
  int part;           // DEMO_PARTS or more, or below 0: the run ends
  int atClock;        // 1: the part starts where the clock stands
  double partStart;   // when atClock is 0: seconds on the music clock
};

// Where the music position comes from while the parts play.
struct demoClockt {
  void (*start)(void);  // the soundtrack starts (after loading)
  double (*now)(void);  // seconds of soundtrack since it started
  void (*stop)(void);   // the soundtrack is closed (after the last part)
};

// What happens to a finished frame: shown (one window message pumped and the
// frame presented), or read back and written out first. Returns 0 to go on,
// or 1 with *jump filled in to leave the current part for another one (or
// for the end of the run).
struct demoSinkt {
  int (*frame)(demoJumpt* jump);
};

// The program's own: the soundtrack's audio stream, and presenting.
extern const demoClockt demoMusicClock;
extern const demoSinkt demoPresentSink;

// The program's system configuration (heap sizes and the file service's
// parameter).
extern const systemConfigt demoConfig;

// The whole program: start-up, loading, the six parts, shutdown. Reads no
// command line and no configuration. Returns 0.
int demoMain(void);

// Loads every part's data, the loading screen first (it is drawn once per
// texture the OpenGL renderer creates until the last part is loaded).
void demoLoadParts(void);

// Starts the clock, plays the parts from `first` on, stops the clock.
void demoRun(const demoClockt* clock, const demoSinkt* sink, const demoJumpt* first);

// ---- The parts -------------------------------------------------------------------

// One member a part loads, with the settings made on it once it is prepared.
enum demoLoadKind { DEMO_LOAD_ANIMATION, DEMO_LOAD_SCENE, DEMO_LOAD_STAR_FIELD, DEMO_LOAD_END };
struct demoLoadt {
  demoLoadKind kind;
  const char* member;  // pack member name; null for the star field
  scenet** scene;      // scenes: where the loaded scene goes
  designt** design;    // animations: where the loaded animation goes
  const char* camera;  // scenes: camera node to view through, or null
  int copyCamera;      // 1: the scene gets its own static-heap copy of the name
  float speed;         // scenes: factor on the scene's own clock
};

// A scene a part draws, and the part time from which it is drawn: the
// scene's clock starts at its first draw.
struct demoSceneUset {
  scenet** scene;
  float from;
};

struct demoPartt {
  const char* name;
  const demoLoadt* loads;   // in load order, ended by DEMO_LOAD_END
  float timeOffset;         // seconds subtracted from the part's clock
  void (*start)(void);      // before the first frame, or null
  void (*end)(void);        // after the last frame, or null
  int (*step)(void);        // draws one frame at interfaces.time; 1 once
                            // the leading animation has passed its end
  designt** leading;        // the animation whose end ends the part
  const demoSceneUset* scenes;  // the scenes it draws, ended by a null scene
};

extern const demoPartt demoParts[DEMO_PARTS];
extern const char demoSoundtrack[];  // "frozen_chikken3.ogg"
extern const char demoTitle[];       // "_vREEEK"

// The index of the part that plays now; -1 outside the play loop.
int demoPlayingPart(void);

// After loading: how long part `part` plays on the music clock when it runs
// to its end, its time offset included (the leading animation's frames at 25
// a second); 0 when its animation is not loaded.
double demoPartLength(int part);
// After loading: the part that plays at `music` seconds into the soundtrack
// when the demo runs from the start, and that part's start on the music
// clock. DEMO_PARTS when the demo has ended by then.
int demoPartAt(double music, double* partStart);

// Readies a part to be shown from part time `time` on without having played
// up to it: its scenes' clocks are set as their first draws would have set
// them, and part 1's star field is moved on as the frames before would have
// moved it. The play loop does this when it enters a part at a given start.
void demoSeekPart(int part, float time);

// ---- Timeline helpers (part code and authors) -----------------------------------

// start < time < start + length (seconds), bounds excluded.
int inInterval(float start, float length);
// start < time < end (seconds), bounds excluded.
int inInterval2(float start, float end);
// In units of 0.1 ms, with the whole window 500 units (0.05 s) earlier:
// (start - 500) / 10000 < time < (start - 500 + length) / 10000.
int inInterval3(int start, int length);
// One step of the space-bar marker writer; once per frame. Holding Space from
// one moment of the music to another writes "\t\tif(inInterval3(START," on
// the press and "LENGTH)){\n\n\t\t}\n" on the release to the log.
void markTimeline(void);
// One frame of the loading screen; the OpenGL renderer runs it before every
// texture it creates. Escape or closing the window while the loading screen
// is on shuts the system down and ends the process with exit code 0.
void loadingFrame(void);

// ---- The tunnel effect ---------------------------------------------------------------

// Draws 150 additive slices of a scrolling volume texture over the frame,
// swayed by interfaces.time. Uses the OpenGL renderer's context directly.
void drawTunnel(void);

// The texture coordinates (s, t, r) of slice i's four corners at c = time / 4,
// in drawing order.
void demoTunnelSlice(int i, float c, float coords[4][3]);
// The 2D texture of the 64-texture ring that slice i samples at c, for
// drivers without volume textures.
int demoTunnelRingEntry(int i, float c);
// Tests: 1 forces the 64-texture ring even where volume textures exist
// (takes effect when the textures are next made).
void demoTunnelForceRing(int on);
