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
#include "artdirection.h"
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

// The first bar of each section: the parts' bars of the shared timeline,
// and the bars the music adds inside them.
constexpr int BAR_INTRO = art::PART_START_BAR[art::PART_OPENING];
constexpr int BAR_PART1 = art::PART_START_BAR[art::PART_1];
constexpr int BAR_PART2 = art::PART_START_BAR[art::PART_2];
constexpr int BAR_PART3 = art::PART_START_BAR[art::PART_3];
constexpr int BAR_PART4 = art::PART_START_BAR[art::PART_4];
constexpr int BAR_PART5 = art::PART_START_BAR[art::PART_5];
constexpr int BAR_END = art::PART_START_BAR[art::PART_COUNT];
constexpr int BAR_CLIMAX = BAR_PART4 + 8;  // the build-up's eight bars, then the climax

// Part 1 cuts from the DNA to the star field when its clock passes 10.4 s;
// its clock starts 0.5 s after the part. The hit lands on the sixteenth
// nearest to that moment: bar 13, step 11 (26.28 s against 26.26 s).
constexpr double MUSIC_STARS_SECONDS = 10.4;
constexpr int MUSIC_STEPS_PER_BAR = 16;
constexpr int MUSIC_CUT_SIXTEENTH =
    int((art::partStartSeconds(art::PART_1) + art::PART_TIME_OFFSET[art::PART_1] + MUSIC_STARS_SECONDS) /
            (art::BAR_SECONDS / MUSIC_STEPS_PER_BAR) +
        0.5);
constexpr int MUSIC_CUT_BAR = MUSIC_CUT_SIXTEENTH / MUSIC_STEPS_PER_BAR;
constexpr int MUSIC_CUT_STEP = MUSIC_CUT_SIXTEENTH % MUSIC_STEPS_PER_BAR;
constexpr int BAR_GROOVE = MUSIC_CUT_BAR + 1;  // the full groove, after the hit
static_assert(MUSIC_CUT_BAR == 13 && MUSIC_CUT_STEP == 11, "the hit's patterns are written for bar 13, step 11");

extern const trackt musicTracks[TRACK_COUNT];

// The whole song, built on first use (its generated patterns included).
const songt* musicSong();

// Pattern tables (patterns.cpp) for the arrangement.
const patternt* musicPatterns(int* count);
