// The soundtrack "frozen_chikken3": its instruments, patterns and
// arrangement, for the synthesizer in content/synth.
//
// 125 BPM in 4/4, sixteen steps to the bar, in D minor. The sections change
// on the bar lines where the demo's parts change:
//
//   bars  0 ..  7  intro    the icy pad and a filtered arpeggio, no drums
//   bars  8 .. 23  part 1   drums enter; a hit at the cut to the star field,
//                           then the full groove
//   bars 24 .. 39  part 2   breakdown: light drums, a bell melody, warm chords
//   bars 40 .. 51  part 3   the main theme, everything playing
//   bars 52 .. 67  part 4   build-up, then the climax
//   bars 68 .. 79  part 5   outro: the intro's pad returns, drums fall away
//   bars 80 .. 81  tail     the last chord rings out and fades
#pragma once
#include "synth/song.h"

enum musicTrackt {
  TRACK_KICK,
  TRACK_CLAP,
  TRACK_SNARE,
  TRACK_HAT,
  TRACK_OPEN_HAT,
  TRACK_CRASH,
  TRACK_TOM,
  TRACK_BASS,
  TRACK_SUB,
  TRACK_PAD,
  TRACK_ARP,
  TRACK_STAB,
  TRACK_LEAD,
  TRACK_BELL,
  TRACK_RISER,
  TRACK_COUNT
};

// The first bar of each section.
enum musicBart {
  BAR_INTRO = 0,
  BAR_PART1 = 8,
  BAR_GROOVE = 14,  // the full groove, after the hit at the cut
  BAR_PART2 = 24,
  BAR_PART3 = 40,
  BAR_PART4 = 52,
  BAR_CLIMAX = 60,
  BAR_PART5 = 68,
  BAR_END = 80,
};

// The cut to the star field falls 10.9 s into part 1 (15.36 s + 0.5 s +
// 10.4 s of music): bar 13, step 11. The hit lands on that step.
const int MUSIC_CUT_STEP = 11;

extern const trackt musicTracks[TRACK_COUNT];

// The whole song, built on first use (its generated patterns included).
const songt* musicSong();

// Pattern tables (patterns.cpp) for the arrangement.
const patternt* musicPatterns(int* count);
