// The arrangement: which pattern each track plays, bar by bar, and how its
// level (dB) and brightness (octaves of filter) move across each clip.
#include "music/composition.h"

namespace {

const double MUSIC_BPM = art::BPM;
const double MUSIC_TAIL_BARS = 2.0;  // the last chord's release and reverb
const double MUSIC_FADE_BARS = 1.5;  // the tail fades to silence over this
const float MUSIC_LOUDNESS = -14.0f;  // LUFS, integrated over the whole piece

// track, first bar, bars, pattern, transpose, level from, to, brightness from, to
const clipt MUSIC_CLIPS[] = {
    // ---- Intro, bars 0-7: the pad breathes in, a filtered arpeggio opens,
    // a few bells like stars; a riser pulls into part 1.
    {TRACK_PAD, BAR_INTRO, 8, "pad intro", 0, -1, 3, -0.6f, 0},
    {TRACK_SUB, BAR_INTRO, 8, "sub intro", 0, -10, -4, 0, 0},
    {TRACK_ARP, BAR_INTRO, 8, "arp intro", 0, -5, 1, -2.6f, -0.6f},
    {TRACK_BELL, BAR_INTRO, 8, "bell stars", 0, 0, 0, 0, 0},
    {TRACK_RISER, 6, 2, "riser 2", 0, -14, 0, -2.0f, 1.5f},

    // ---- Part 1, bars 8-13: drums and bass enter; in bar 13 the kick and
    // the bass hold back while the snare rolls into the hit on the cut to the
    // star field.
    {TRACK_KICK, BAR_PART1, MUSIC_CUT_BAR - BAR_PART1, "kick four", 0, -2, 0, 0, 0},
    {TRACK_KICK, MUSIC_CUT_BAR, 1, "kick hit", 0, 0, 0, 0, 0},
    {TRACK_HAT, BAR_PART1, 4, "hat offbeat", 0, -4, -1, 0, 0},
    {TRACK_HAT, MUSIC_CUT_BAR - 1, 1, "hat sixteenths", 0, -3, 0, 0, 0},
    {TRACK_HAT, MUSIC_CUT_BAR, 1, "hat hit", 0, 0, 0, 0, 0},
    {TRACK_CLAP, MUSIC_CUT_BAR - 1, 1, "clap two four", 0, -3, -3, 0, 0},
    {TRACK_CLAP, MUSIC_CUT_BAR, 1, "clap hit", 0, -3, -3, 0, 0},
    {TRACK_SNARE, MUSIC_CUT_BAR, 1, "snare roll to hit", 0, -7, 3, 0, 0},
    {TRACK_CRASH, MUSIC_CUT_BAR, 1, "crash hit", 0, 2, 2, 0, 0},
    {TRACK_STAB, MUSIC_CUT_BAR, 1, "stab hit", 0, 3, 3, 1.0f, 1.0f},
    {TRACK_RISER, MUSIC_CUT_BAR - 1, 2, "riser 2 to hit", 0, -12, 2, -2.5f, 2.0f},
    {TRACK_BASS, BAR_PART1, 6, "bass entry", 0, -2, 0, -0.8f, 0},
    {TRACK_PAD, BAR_PART1, 6, "pad part 1", 0, 0, 0, 0, 0.3f},
    {TRACK_ARP, BAR_PART1, 6, "arp part 1", 0, -2, 0, -0.6f, 0.4f},

    // ---- Part 1, bars 14-23: the full groove; a turn back to the breakdown.
    {TRACK_KICK, BAR_GROOVE, 9, "kick four", 0, 0, 0, 0, 0},
    {TRACK_KICK, 23, 1, "kick stop", 0, 0, 0, 0, 0},
    {TRACK_CLAP, BAR_GROOVE, 10, "clap two four", 0, 0, 0, 0, 0},
    {TRACK_HAT, BAR_GROOVE, 10, "hat sixteenths", 0, 0, 0, 0, 0},
    {TRACK_OPEN_HAT, BAR_GROOVE, 10, "open offbeat", 0, 0, 0, 0, 0},
    {TRACK_SNARE, 21, 1, "snare fill", 0, -6, -2, 0, 0},
    {TRACK_TOM, 23, 1, "tom fill", 0, -2, 0, 0, 0},
    {TRACK_BASS, BAR_GROOVE, 8, "bass groove", 0, 0, 0, 0.2f, 0.2f},
    {TRACK_BASS, 22, 2, "bass turn", 0, 0, 0, 0.2f, 0.6f},
    {TRACK_PAD, BAR_GROOVE, 8, "pad main", 0, 0, 0, 0.3f, 0.3f},
    {TRACK_PAD, 22, 2, "pad turn", 0, 0, 0, 0.3f, 0.3f},
    {TRACK_ARP, BAR_GROOVE, 8, "arp main", 0, 0, 0, 0.4f, 0.8f},
    {TRACK_ARP, 22, 2, "arp turn", 0, 0, -2, 0.8f, 0},
    {TRACK_STAB, 18, 4, "stab main", 0, -4, -1, 0, 0.5f},
    {TRACK_BELL, BAR_GROOVE, 8, "bell groove", 0, -4, -4, 0, 0},

    // ---- Part 2, bars 24-39: the breakdown. No kick at first; a bell
    // melody over warm chords; the beat creeps back and builds to part 3,
    // the low end leaving for the last bar so that part 3 lands with weight.
    {TRACK_CRASH, BAR_PART2, 1, "crash", 0, -3, -3, 0, 0},
    {TRACK_SUB, BAR_PART2, 15, "sub break", 0, -2, -2, 0, 0},
    {TRACK_PAD, BAR_PART2, 16, "pad break", 0, 0, 1, 0.8f, 0.8f},
    {TRACK_BELL, BAR_PART2, 16, "bell break", 0, 0, 0, 0, 0},
    {TRACK_HAT, BAR_PART2, 8, "hat shaker", 0, -8, -6, 0, 0},
    {TRACK_HAT, 32, 4, "hat shaker", 0, -5, -3, 0, 0},
    {TRACK_HAT, 36, 4, "hat sixteenths", 0, -3, 0, 0, 0},
    {TRACK_SNARE, BAR_PART2, 12, "snare rim", 0, -12, -10, 0, 0},
    {TRACK_KICK, 32, 4, "kick half", 0, -3, -1, 0, 0},
    {TRACK_KICK, 36, 3, "kick four", 0, 0, 0, 0, 0},
    {TRACK_CLAP, 32, 4, "clap half", 0, -4, -2, 0, 0},
    {TRACK_CLAP, 36, 3, "clap two four", 0, -2, 0, 0, 0},
    {TRACK_SNARE, 38, 2, "snare roll to drop", 0, -18, 0, 0, 0},
    {TRACK_ARP, 32, 8, "arp break", 0, -6, 0, -2.2f, 0.6f},
    {TRACK_BASS, 36, 3, "bass break", 0, -3, 0, -0.5f, 0.5f},
    {TRACK_RISER, 36, 4, "riser 4", 0, -14, 0, -3.0f, 2.0f},

    // ---- Part 3, bars 40-51: the main theme, everything playing.
    {TRACK_CRASH, BAR_PART3, 1, "crash", 0, 0, 0, 0, 0},
    {TRACK_CRASH, 48, 1, "crash", 0, -2, -2, 0, 0},
    {TRACK_KICK, BAR_PART3, 12, "kick four", 0, 0, 0, 0, 0},
    {TRACK_CLAP, BAR_PART3, 12, "clap two four", 0, 0, 0, 0, 0},
    {TRACK_HAT, BAR_PART3, 12, "hat sixteenths", 0, 0, 0, 0, 0},
    {TRACK_OPEN_HAT, BAR_PART3, 12, "open offbeat", 0, 0, 0, 0, 0},
    {TRACK_SNARE, 51, 1, "snare fill", 0, -4, 0, 0, 0},
    {TRACK_BASS, BAR_PART3, 8, "bass theme", 0, 0, 0, 0.3f, 0.3f},
    {TRACK_BASS, 48, 4, "bass theme end", 0, 0, 0, 0.3f, 0.6f},
    {TRACK_PAD, BAR_PART3, 8, "pad theme", 0, -1, -1, 0.4f, 0.4f},
    {TRACK_PAD, 48, 4, "pad theme end", 0, -1, 0, 0.4f, 0.6f},
    {TRACK_ARP, BAR_PART3, 8, "arp theme", 0, -2, -2, 0.6f, 0.6f},
    {TRACK_ARP, 48, 4, "arp theme end", 0, -2, -1, 0.6f, 0.8f},
    {TRACK_STAB, BAR_PART3, 8, "stab theme", 0, -1, -1, 0.3f, 0.3f},
    {TRACK_STAB, 48, 4, "stab theme end", 0, -1, 0, 0.3f, 0.6f},
    {TRACK_LEAD, BAR_PART3, 8, "lead theme", 0, 0, 0, 0, 0},
    {TRACK_LEAD, 48, 4, "lead theme end", 0, 0, 1, 0, 0.3f},

    // ---- Part 4, bars 52-59: the build-up. The kick gives way to a snare
    // roll that doubles its speed, the riser and every filter climb.
    {TRACK_CRASH, BAR_PART4, 1, "crash", 0, -2, -2, 0, 0},
    {TRACK_KICK, BAR_PART4, 6, "kick four", 0, 0, -2, 0, 0},
    {TRACK_HAT, BAR_PART4, 6, "hat offbeat", 0, 0, 0, 0, 0},
    {TRACK_SNARE, BAR_PART4, 2, "snare quarters", 0, -14, -10, 0, 0},
    {TRACK_SNARE, 54, 2, "snare eighths", 0, -10, -6, 0, 0},
    {TRACK_SNARE, 56, 2, "snare sixteenths", 0, -6, -3, 0, 0},
    {TRACK_SNARE, 58, 2, "snare roll to drop", 0, -3, 1, 0, 0},
    {TRACK_BASS, BAR_PART4, 8, "bass build", 0, -1, 0, -1.0f, 1.2f},
    {TRACK_PAD, BAR_PART4, 8, "pad build", 0, -2, 1, -0.4f, 1.0f},
    {TRACK_ARP, BAR_PART4, 8, "arp build", 0, -3, 0, -2.0f, 1.4f},
    {TRACK_LEAD, BAR_PART4, 4, "lead tease", 0, -8, -6, -1.0f, -0.6f},
    {TRACK_LEAD, 56, 4, "lead tease", 0, -5, -2, -0.5f, 0.3f},
    {TRACK_RISER, BAR_PART4, 8, "riser 8", 0, -10, 2, -3.0f, 2.5f},

    // ---- Part 4, bars 60-67: the climax. The theme again with the bells
    // and the arpeggio an octave higher, the bass rolling in sixteenths.
    {TRACK_CRASH, BAR_CLIMAX, 1, "crash", 0, 1, 1, 0, 0},
    {TRACK_CRASH, 64, 1, "crash", 0, -1, -1, 0, 0},
    {TRACK_KICK, BAR_CLIMAX, 8, "kick four", 0, 0, 0, 0, 0},
    {TRACK_CLAP, BAR_CLIMAX, 8, "clap two four", 0, 1, 1, 0, 0},
    {TRACK_HAT, BAR_CLIMAX, 8, "hat sixteenths", 0, 1, 1, 0, 0},
    {TRACK_OPEN_HAT, BAR_CLIMAX, 8, "open offbeat", 0, 1, 1, 0, 0},
    {TRACK_SNARE, 67, 1, "snare fill", 0, -3, 1, 0, 0},
    {TRACK_BASS, BAR_CLIMAX, 8, "bass climax", 0, 0, 0, 0.6f, 0.6f},
    {TRACK_PAD, BAR_CLIMAX, 8, "pad theme", 0, 0, 0, 0.8f, 0.8f},
    {TRACK_ARP, BAR_CLIMAX, 8, "arp theme", 12, -3, -3, 0.6f, 0.6f},
    {TRACK_STAB, BAR_CLIMAX, 8, "stab theme", 0, 0, 0, 0.8f, 0.8f},
    {TRACK_LEAD, BAR_CLIMAX, 8, "lead theme", 0, 1, 1, 0.4f, 0.4f},
    {TRACK_BELL, BAR_CLIMAX, 8, "lead theme", 12, -3, -3, 0, 0},

    // ---- Part 5, bars 68-79: the outro. The intro's pad returns, the
    // drums fall away, the bells remember the theme, the last chord fades
    // with the picture.
    {TRACK_CRASH, BAR_PART5, 1, "crash", 0, -2, -2, 0, 0},
    {TRACK_KICK, BAR_PART5, 4, "kick four", 0, -1, -8, 0, 0},
    {TRACK_HAT, BAR_PART5, 6, "hat offbeat", 0, -3, -14, 0, 0},
    {TRACK_PAD, BAR_PART5, 8, "pad intro", 0, 0, 0, 0, -0.4f},
    {TRACK_PAD, 76, 4, "pad last", 0, 0, -10, -0.4f, -1.6f},
    {TRACK_SUB, BAR_PART5, 8, "sub intro", 0, -6, -8, 0, 0},
    {TRACK_SUB, 76, 4, "sub last", 0, -8, -20, 0, 0},
    {TRACK_ARP, BAR_PART5, 8, "arp intro", 0, -2, -8, 0, -2.6f},
    {TRACK_BELL, 72, 8, "bell outro", 0, -2, -4, 0, 0},
};

songt musicSongRecord() {
  songt song = {};
  song.bpm = MUSIC_BPM;
  song.stepsPerBar = MUSIC_STEPS_PER_BAR;
  song.bars = BAR_END;
  song.tailBars = MUSIC_TAIL_BARS;
  song.fadeBars = MUSIC_FADE_BARS;
  song.tracks = musicTracks;
  song.trackCount = TRACK_COUNT;
  song.patterns = musicPatterns(&song.patternCount);
  song.clips = MUSIC_CLIPS;
  song.clipCount = int(sizeof MUSIC_CLIPS / sizeof MUSIC_CLIPS[0]);
  // Echoes three sixteenths apart, the reverb of a large cold hall.
  song.delay = {.seconds = float(3 * 60.0 / MUSIC_BPM / 4), .feedback = 0.38f, .lowCut = 300.0f, .highCut = 4500.0f};
  song.reverb = {.decay = 3.2f, .size = 1.15f, .predelay = 0.02f, .damping = 5200.0f, .lowCut = 250.0f};
  song.delayReturn = -6.0f;
  song.reverbReturn = -4.0f;
  song.loudness = MUSIC_LOUDNESS;
  // -2.4 dBFS for the samples leaves room for the peaks lossy coding adds:
  // the file's true peak stays below -1 dBTP.
  song.limiter = {.ceiling = 0.76f, .lookahead = 0.005f, .release = 0.12f};
  return song;
}

}  // namespace

const songt* musicSong() {
  static songt song = musicSongRecord();
  return &song;
}
