// A song: tracks, patterns, an arrangement of clips, and the mix around them.
//
// Describe the song in these records (songt and what it points to), turn it
// into timed notes with synthSongPlan (which checks everything and says
// what is wrong in words), render it with synthSongRender, and finish it on
// the master bus with synthSongMaster.
//
// Time is counted in steps: a bar has `stepsPerBar` steps (16: sixteenth
// notes in 4/4). A pattern is text, one token per step, repeated over the
// bars of each clip that plays it:
//
//   notes   "D3 - - F3 . A3+C4 - ."  a note name with its octave (C4 is
//           middle C, A4 440 Hz; sharps C#4, flats Bb3), several joined with
//           '+' sound together; '-' holds the notes before one step longer;
//           '.' is a rest; '|' marks a bar line (it is not a step, and
//           it must fall between bars). A note may end in '!' (accent,
//           velocity 127), '?' (soft, 70) or ':N' (velocity N, 1 .. 127);
//           the default is 100.
//   hits    "x...x...X..o.x.."  one character per step: 'x' a hit, 'X' an
//           accent, 'o' a soft hit, '-' holds, '.' rests; '|' is a bar
//           line as above, spaces are ignored. Hits play key 60 (the
//           instrument's own pitch).
#pragma once
#include <stdint.h>

#include <string>
#include <vector>

#include "synth/delay.h"
#include "synth/limiter.h"
#include "synth/reverb.h"
#include "synth/voice.h"

enum { SONG_VOICES_PER_TRACK = 64, SONG_NO_TRACK = -1 };

struct trackt {
  const char* name;
  instrumentt instrument;
  float volume;      // dB
  float pan;         // -1 left .. 1 right
  float delaySend;   // linear level sent to the delay
  float reverbSend;  // linear level sent to the reverb
  float duck;        // 0 .. 1: how deep the pumping tracks push this one down
  bool pumps;        // its notes push the ducking tracks down (the kick)
  float lowCut;      // Hz of a high-pass on the track, 0: none
  float swing;       // fraction of a step by which every second step comes late
  int chokedBy;      // a track whose notes cut this one's short (open hat), or SONG_NO_TRACK
};

enum patternKindt : uint8_t { PATTERN_NOTES, PATTERN_HITS };

struct patternt {
  const char* name;
  patternKindt kind;
  const char* text;
};

// One pattern on one track for some bars; the pattern repeats to fill them.
// Level and brightness move in straight lines from the clip's start to its
// end and stay where they ended until another clip on the track says
// otherwise.
struct clipt {
  int track;
  int bar;            // first bar
  int bars;
  const char* pattern;
  int transpose = 0;      // semitones
  float levelFrom = 0;    // dB
  float levelTo = 0;
  float brightFrom = 0;   // octaves added to the instrument's cut-off
  float brightTo = 0;
};

struct songt {
  double bpm;
  int stepsPerBar;
  int bars;           // the arrangement's length
  double tailBars;    // silence-bound tail after it, for the last notes to ring out
  double fadeBars;    // the master fades to silence over this many bars at the very end
  const trackt* tracks;
  int trackCount;
  const patternt* patterns;
  int patternCount;
  const clipt* clips;
  int clipCount;
  delaySettingst delay;
  reverbSettingst reverb;
  float delayReturn, reverbReturn;  // dB of the effect returns
  float loudness;                   // LUFS the master aims at
  limiterSettingst limiter;
};

// One note ready to play.
struct notet {
  long start;    // sample
  long length;   // samples the gate stays open
  int key;
  float velocity;  // 0 .. 1
};

// The song as timed notes, per track, each list in order of start.
struct songPlant {
  std::vector<std::vector<notet>> notes;
  std::vector<std::vector<int>> barClip;  // per track and bar: the clip that sets its level and brightness, or -1
  long frames;                            // frames to render, tail included
  double stepFrames;                      // frames per step (may be fractional)
};

// A parsed pattern step: the notes that start on it.
struct patternNotet {
  int step;
  int length;  // steps
  int key;
  int velocity;
};

// Parses pattern text. False with the reason in words ("step 5: 'H4' is not
// a note"). With stepsPerBar > 0, every '|' must stand between two bars.
bool synthPatternParse(const patternt* pattern, int stepsPerBar, std::vector<patternNotet>* notes, int* steps,
                       std::string* error);

// Checks the song and times all its notes. False with the reason in words.
bool synthSongPlan(const songt* song, songPlant* plan, std::string* error);

// Receives each track's sound, block by block, after its level and ducking
// and before it is panned and sent (for checking a render).
typedef void (*trackObservert)(void* user, int track, long frame, int frames, const float* left, const float* right);
// Called after each whole bar is rendered.
typedef void (*barProgresst)(void* user, int bar, int bars);

struct renderHookst {
  trackObservert observe;
  barProgresst progress;
  void* user;
};

// Renders the planned song into left and right (resized to plan->frames):
// the tracks mixed with their effects, before the master bus.
void synthSongRender(const songt* song, const songPlant* plan, std::vector<float>* left, std::vector<float>* right,
                     const renderHookst* hooks);

struct masterReportt {
  double loudnessBefore;  // LUFS of the raw mix
  double gain;            // dB the master applied to reach the target
  double loudness;        // LUFS after the limiter
  double limiterGain;     // dB: the deepest the limiter went
  double limiterBusy;     // fraction of the time it took more than 0.2 dB off
  double limiterMean;     // dB it took off on average then
  double peak;            // largest sample, linear
};

// The master bus: removes DC and sub-sonic rumble, sets the level so the
// whole lands on the song's loudness, limits peaks to the ceiling and fades
// out the tail. `limiter` replaces the song's own limiter settings when set.
masterReportt synthSongMaster(const songt* song, std::vector<float>* left, std::vector<float>* right,
                              const limiterSettingst* limiter = nullptr);

// Frames of one step at the song's tempo.
double synthSongStepFrames(const songt* song);
