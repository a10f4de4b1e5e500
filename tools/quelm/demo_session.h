// What quelm play and quelm capture share: where the demo's data comes from,
// starting the system with the demo's own configuration, loading the parts,
// the soundtrack as PCM, and where in the demo to begin.
#pragma once
#include <string>
#include <vector>

#include "demo/demo.h"

// The demo program beside this build of the tool (build/quelmdemo), where
// commands look when no source is named.
std::string sessionDefaultProgram(void);

// Chooses the source of the demo's data before the system starts: a program
// with its data pack, a RAR archive, or a folder whose files are served as
// members under their file names. False, with the reason on stderr, when it
// cannot be used.
bool sessionChooseSource(const char* command, const std::string& source);

// The parts' members (and the soundtrack) that the chosen source lacks, in
// load order. Starts the file service on its own; for checks before the
// system starts.
std::vector<std::string> sessionMissingMembers(void);

// Starts the system as the program does and opens the display: width x
// height, full screen or windowed, with the renderer of that code; then loads
// every part (the loading screen runs meanwhile) and gives the temporary heap
// back. Error boxes end the process as in the demo.
void sessionStart(int width, int height, int fullScreen, int renderer);

// The whole soundtrack decoded by the engine's own Vorbis stream, as the
// audio output would play it: 16-bit frames, channels interleaved. Empty
// when it cannot be decoded (the Vorbis stream has shown its box).
struct soundtrackt {
  std::vector<short> samples;
  int channels = 2;
  int rate = 44100;
  double seconds() const { return samples.empty() ? 0 : double(samples.size() / channels) / rate; }
};
soundtrackt sessionSoundtrack(void);

// Where to begin: part `part` (or -1: whichever part plays at `at` seconds of
// music), `at` seconds into it (or into the music). False, with the reason on
// stderr, when that lies outside the demo.
bool sessionFirst(const char* command, int part, double at, demoJumpt* first, double* music);

// "12.34" style text for a time in seconds, and "part 2" style names.
const char* sessionPartName(int part);

// Parses "WxH" with both sides at least 16 and at most 8192.
bool sessionParseSize(const char* text, int* width, int* height);
