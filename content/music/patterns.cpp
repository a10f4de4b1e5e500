// The patterns: drums as grids of hits, everything else as notes.
//
// Chords, arpeggios and stabs are spelled out from the chord lists below by
// three small helpers, so that a change of harmony is made in one place;
// melodies and bass lines are written out note by note, one bar per line.
#include <string>
#include <vector>

#include "music/composition.h"

namespace {

// ---- Harmony -----------------------------------------------------------------

// Pad voicings, close around middle C.
const char* const PAD_DM = "D3+F3+A3+E4";
const char* const PAD_BB = "Bb2+F3+A3+D4";
const char* const PAD_F = "F3+A3+C4+G4";
const char* const PAD_C = "C3+G3+D4+E4";
const char* const PAD_GM = "G3+Bb3+D4+F4";
const char* const PAD_A7 = "A3+C#4+E4+G4";
const char* const PAD_A7SUS = "A3+D4+E4+G4";
// The breakdown's chords reach lower, for warmth under the bells.
const char* const PAD_BBMAJ7 = "Bb2+F3+A3+D4";
const char* const PAD_F_A = "A2+F3+C4+G4";
const char* const PAD_GM9 = "G2+D3+Bb3+F4+A4";
const char* const PAD_A7SUS_LOW = "A2+E3+G3+D4";
const char* const PAD_A7_LOW = "A2+E3+G3+C#4";
const char* const PAD_DM_LAST = "D3+A3+F4+A4+E5";

// Arpeggio tones, lowest first; the fifth is the first an octave up.
const char* const ARP_DM = "D4 F4 A4 E5 D5";
const char* const ARP_BB = "D4 F4 A4 Bb4 D5";
const char* const ARP_F = "F4 A4 C5 E5 F5";
const char* const ARP_C = "E4 G4 C5 D5 E5";
const char* const ARP_GM = "G4 Bb4 D5 F5 G5";
const char* const ARP_A7 = "E4 G4 A4 C#5 E5";
const char* const ARP_A7SUS = "E4 G4 A4 D5 E5";
const char* const ARP_F_A = "F4 G4 A4 C5 F5";
const char* const ARP_GM9 = "G4 Bb4 D5 A5 G5";

// Stab chords, a little higher and thinner than the pad.
const char* const STAB_DM = "D4+F4+A4";
const char* const STAB_BB = "D4+F4+Bb4";
const char* const STAB_F = "C4+F4+A4";
const char* const STAB_C = "C4+E4+G4";
const char* const STAB_GM = "D4+G4+Bb4";
const char* const STAB_A7 = "C#4+E4+G4";

// Which arpeggio tone sounds on each step of a bar (0 .. 4).
const char* const ARP_FIGURE = "0 1 2 3 4 3 2 1 0 1 2 3 4 3 2 1";
// Where the stabs fall in a bar: three, three, four, three, three.
const char* const STAB_RHYTHM = "x..x..x...x..x..";

const int STEPS = MUSIC_STEPS_PER_BAR;

struct chordBarst {
  const char* chord;
  int bars;
};

std::vector<std::string> musicWords(const char* text) {
  std::vector<std::string> words;
  std::string word;
  for (const char* p = text;; p++) {
    if (*p && *p != ' ') {
      word += *p;
      continue;
    }
    if (!word.empty()) words.push_back(word);
    word.clear();
    if (!*p) break;
  }
  return words;
}

// Each chord held for its bars.
std::string musicHeld(std::initializer_list<chordBarst> chords) {
  std::string text;
  for (const chordBarst& c : chords) {
    text += c.chord;
    for (int s = 1; s < c.bars * STEPS; s++) text += " -";
    text += " | ";
  }
  return text;
}

// The figure over each chord's tones, once per bar; steps from `stopAt` on
// (counted over the whole pattern) are rests.
std::string musicArpeggio(std::initializer_list<chordBarst> chords, int stopAt = 1 << 30) {
  std::vector<std::string> figure = musicWords(ARP_FIGURE);
  std::string text;
  int step = 0;
  for (const chordBarst& c : chords) {
    std::vector<std::string> tones = musicWords(c.chord);
    for (int bar = 0; bar < c.bars; bar++) {
      for (const std::string& f : figure) {
        text += step++ >= stopAt ? "." : tones[std::stoi(f) % tones.size()];
        text += ' ';
      }
      text += "| ";
    }
  }
  return text;
}

// The stab rhythm with each chord, once per bar.
std::string musicStabs(std::initializer_list<chordBarst> chords) {
  std::string text;
  for (const chordBarst& c : chords)
    for (int bar = 0; bar < c.bars; bar++) {
      for (const char* r = STAB_RHYTHM; *r; r++) {
        text += *r == 'x' ? c.chord : ".";
        text += ' ';
      }
      text += "| ";
    }
  return text;
}

// A riser: one note held `steps` steps, then rests to fill `bars` bars.
std::string musicRiser(int steps, int bars) {
  std::string text = "x";
  for (int s = 1; s < bars * STEPS; s++) text += s < steps ? '-' : '.';
  return text;
}

// ---- Melodies and bass lines --------------------------------------------------

// The main theme over Dm | Bb | F | C | Dm | Bb | Gm | A: a three-three-two
// figure that climbs, answered a fifth higher, resolving on the dominant.
const char* const LEAD_THEME =
    "A4 - - D5 - - E5 - F5 - - - - - E5 - | "
    "D5 - - C5 - - D5 - - - - - - - . . | "
    "A4 - - C5 - - F5 - A5 - - - - - G5 - | "
    "E5 - - G5 - - E5 - C5 - - - - - . . | "
    "A4 - - D5 - - E5 - F5 - - - - - A5 - | "
    "G5 - - F5 - - D5 - - - - - - - . . | "
    "Bb4 - - D5 - - G5 - F5 - - - D5 - - - | "
    "E5 - - C#5 - - A4 - E5 - - - - - - - | ";

// Its last four bars, reaching up to D6 before falling to the dominant.
const char* const LEAD_THEME_END =
    "D5 - - F5 - - A5 - D6 - - - - - C6 - | "
    "Bb5 - - A5 - - F5 - - - - - D5 - F5 - | "
    "G5 - - Bb5 - - A5 - G5 - - - F5 - - - | "
    "E5 - - - - - - - C#5 - - - - - - - | ";

// The theme's opening, alone, teased during the build-up: once rising to
// the minor third, once stopping short on the ninth.
const char* const LEAD_TEASE =
    "A4 - - D5 - - E5 - F5 - - - - - - - | "
    ". . . . . . . . . . . . . . . . | "
    "A4 - - D5 - - E5 - - - - - - - - - | "
    ". . . . . . . . . . . . . . . . | ";

// The breakdown's bell melody over Bbmaj7 | F/A | Gm9 | A7sus4 A7, twice.
const char* const BELL_BREAK =
    "F5 - - - A5 - - - D6 - - - C6 - A5 - | "
    "C6 - - - - - - - A5 - G5 - F5 - - - | "
    "D5 - - - F5 - - - A5 - - - Bb5 - A5 - | "
    "G5 - - - - - - - E5 - - - C#5 - - - | "
    "F5 - - - A5 - - - D6 - - - C6 - D6 - | "
    "C6 - - - - - - - A5 - C6 - F6 - - - | "
    "D6 - - - Bb5 - - - A5 - - - G5 - F5 - | "
    "E5 - - - - - - - . . . . . . . . | ";

// Stars over the intro: a few high bell notes from the chord tones.
const char* const BELL_STARS =
    ". . . . . . . . . . . . . . . . | "
    ". . . . . . . . A5 - - - . . . . | "
    "D6 - - - . . . . . . . . . . . . | "
    ". . . . F5 - - - . . . . A5 - - - | "
    "C6 - - - . . . . . . . . . . . . | "
    ". . . . . . . . G5 - - - A5 - - - | "
    "E6 - - - . . . . . . . . . . . . | "
    ". . . . D6 - - - . . . . . . . . | ";

// Sparkles over the groove of part 1 (Dm | Bb | F | C).
const char* const BELL_GROOVE =
    ". . . . . . A5 - . . . . E6 - - - | "
    ". . . . . . F5 - . . . . D6 - - - | "
    ". . . . . . A5 - . . . . C6 - - - | "
    ". . . . . . G5 - . . . . E6 - - - | ";

// The outro's bells over F | F | C | C, then the theme's opening remembered
// slowly over the last Dm.
const char* const BELL_OUTRO =
    "A5 - - - - - C6 - - - - - E6 - - - | "
    "F6 - - - - - - - - - - - . . . . | "
    "E6 - - - - - D6 - - - - - . . . . | "
    ". . . . . . . . . . . . . . . . | "
    "A5 - - - - - D6 - - - - - E6 - - - | "
    "F6 - - - - - E6 - - - - - D6 - - - | "
    ". . . . . . . . . . . . . . . . | "
    ". . . . . . . . . . . . . . . . | ";

// Bass: on the off-beats between the kicks, with an octave skip at the end
// of each bar. First the plain entry over Dm | Bb | F | C | Dm, then the
// dominant bar where it waits for the hit at the cut.
const char* const BASS_ENTRY =
    ". . D2 - . . D2 - . . D2 - . . D2 - | "
    ". . Bb1 - . . Bb1 - . . Bb1 - . . Bb1 - | "
    ". . F1 - . . F1 - . . F1 - . . F1 - | "
    ". . C2 - . . C2 - . . C2 - . . C2 - | "
    ". . D2 - . . D2 - . . D2 - . . D2 - | "
    ". . . . . . . . . . . D2! . . . . | ";

const char* const BASS_GROOVE =
    ". . D2 - . . D2 - . . D2 - . D3 D2 - | "
    ". . Bb1 - . . Bb1 - . . Bb1 - . Bb2 Bb1 - | "
    ". . F1 - . . F1 - . . F1 - . F2 F1 - | "
    ". . C2 - . . C2 - . . C2 - . C3 C2 - | ";

const char* const BASS_TURN =
    ". . G1 - . . G1 - . . G1 - . G2 G1 - | "
    ". . A1 - . . A1 - A1 - . . A2 - - - | ";

const char* const BASS_THEME =
    ". . D2 - . . D2 - . . D2 - . D3 D2 - | "
    ". . Bb1 - . . Bb1 - . . Bb1 - . Bb2 Bb1 - | "
    ". . F1 - . . F1 - . . F1 - . F2 F1 - | "
    ". . C2 - . . C2 - . . C2 - . C3 C2 - | "
    ". . D2 - . . D2 - . . D2 - . D3 D2 - | "
    ". . Bb1 - . . Bb1 - . . Bb1 - . Bb2 Bb1 - | "
    ". . G1 - . . G1 - . . G1 - . G2 G1 - | "
    ". . A1 - . . A1 - . . A1 - . A2 A1 - | ";

const char* const BASS_THEME_END =
    ". . D2 - . . D2 - . . D2 - . D3 D2 - | "
    ". . Bb1 - . . Bb1 - . . Bb1 - . Bb2 Bb1 - | "
    ". . G1 - . . G1 - . . G1 - . G2 G1 - | "
    "A1 - . A1 - . A1 - A2 - . A1 - A2 - - | ";

// The breakdown's second half: the roots pulse in eighths.
const char* const BASS_BREAK =
    "Bb1 . Bb1 . Bb1 . Bb1 . Bb1 . Bb1 . Bb1 . Bb2 . | "
    "A1 . A1 . A1 . A1 . A1 . A1 . A1 . A2 . | "
    "G1 . G1 . G1 . G1 . G1 . G1 . G1 . G2 . | "
    "A1 . A1 . A1 . A1 . A1 . A1 . A2 . A1 . | ";

// Build-up over Dm | Bb | Dm | C | Dm | Bb | A7sus4 | A7: eighths, then
// sixteenths on the dominant; the last bar leaves the low end empty for the
// climax to fill.
const char* const BASS_BUILD =
    "D2 . D2 . D2 . D2 . D2 . D2 . D2 . D2 . | "
    "Bb1 . Bb1 . Bb1 . Bb1 . Bb1 . Bb1 . Bb1 . Bb1 . | "
    "D2 . D2 . D2 . D2 . D2 . D2 . D2 . D2 . | "
    "C2 . C2 . C2 . C2 . C2 . C2 . C2 . C2 . | "
    "D2 . D2 . D2 . D2 . D2 . D2 . D2 . D2 . | "
    "Bb1 . Bb1 . Bb1 . Bb1 . Bb1 . Bb1 . Bb1 . Bb1 . | "
    "A1 A1 A1 A1 A1 A1 A1 A1 A1 A1 A1 A1 A1 A1 A1 A1 | "
    "A1 - . . . . . . . . . . . . . . | ";

// The climax rolls on every sixteenth between the kicks.
const char* const BASS_CLIMAX =
    ". D2 D2 D3 . D2 D2 D3 . D2 D2 D3 . D2 F2 D3 | "
    ". Bb1 Bb1 Bb2 . Bb1 Bb1 Bb2 . Bb1 Bb1 Bb2 . Bb1 D2 Bb2 | "
    ". F1 F1 F2 . F1 F1 F2 . F1 F1 F2 . F1 A1 F2 | "
    ". C2 C2 C3 . C2 C2 C3 . C2 C2 C3 . C2 E2 C3 | "
    ". D2 D2 D3 . D2 D2 D3 . D2 D2 D3 . D2 F2 D3 | "
    ". Bb1 Bb1 Bb2 . Bb1 Bb1 Bb2 . Bb1 Bb1 Bb2 . Bb1 D2 Bb2 | "
    ". G1 G1 G2 . G1 G1 G2 . G1 G1 G2 . G1 Bb1 G2 | "
    ". A1 A1 A2 . A1 A1 A2 . A1 C#2 E2 A2 - - - | ";

// Sub notes: the chord roots held.
const char* const SUB_INTRO =
    "D2 - - - - - - - - - - - - - - - | - - - - - - - - - - - - - - - - | "
    "Bb1 - - - - - - - - - - - - - - - | - - - - - - - - - - - - - - - - | "
    "F1 - - - - - - - - - - - - - - - | - - - - - - - - - - - - - - - - | "
    "C2 - - - - - - - - - - - - - - - | - - - - - - - - - - - - - - - - | ";

const char* const SUB_BREAK =
    "Bb1 - - - - - - - - - - - - - - - | "
    "A1 - - - - - - - - - - - - - - - | "
    "G1 - - - - - - - - - - - - - - - | "
    "A1 - - - - - - - - - - - - - - - | ";

const char* const SUB_LAST =
    "D2 - - - - - - - - - - - - - - - | - - - - - - - - - - - - - - - - | "
    "- - - - - - - - - - - - - - - - | - - - - - - - - - - - - - - - - | ";

// Toms falling into the next section.
const char* const TOM_FILL = ". . . . . . . . C5 . A4 . G4 E4 D4 C4 | ";

struct namedTextt {
  const char* name;
  patternKindt kind;
  std::string text;
};

std::vector<namedTextt> musicPatternTexts() {
  return {
      // Drums.
      {"kick four", PATTERN_HITS, "x...x...x...x..."},
      {"kick hit", PATTERN_HITS, "...........X...."},
      {"kick half", PATTERN_HITS, "x.........x....."},
      {"kick stop", PATTERN_HITS, "x...x...x......."},
      {"clap two four", PATTERN_HITS, "....x.......x..."},
      {"clap hit", PATTERN_HITS, "....x..........."},
      {"clap half", PATTERN_HITS, "........x......."},
      {"snare roll to hit", PATTERN_HITS, "ooooooxxxxxX...."},
      {"snare fill", PATTERN_HITS, "..........o.xxXX"},
      {"snare rim", PATTERN_HITS, "........o.....o."},
      {"snare quarters", PATTERN_HITS, "x...x...x...x..."},
      {"snare eighths", PATTERN_HITS, "x.x.x.x.x.x.x.x."},
      {"snare sixteenths", PATTERN_HITS, "xxxxxxxxxxxxxxxx"},
      {"snare roll to drop", PATTERN_HITS, "xxxxxxxxxxxxxxxx|xxxxxxxxxxxX...."},
      {"hat offbeat", PATTERN_HITS, "..x...x...x...x."},
      {"hat sixteenths", PATTERN_HITS, "oxXxoxXxoxXxoxXx"},
      {"hat hit", PATTERN_HITS, "oxXxoxXxoxX....."},
      {"hat shaker", PATTERN_HITS, "o.ox o.ox o.ox o.ox"},
      {"open offbeat", PATTERN_HITS, "..x...x...x...x."},
      {"crash", PATTERN_HITS, "x..............."},
      {"crash hit", PATTERN_HITS, "...........X...."},
      {"tom fill", PATTERN_NOTES, TOM_FILL},
      {"riser 2 to hit", PATTERN_HITS, musicRiser(STEPS + MUSIC_CUT_STEP, 2)},
      {"riser 4", PATTERN_HITS, musicRiser(4 * STEPS, 4)},
      {"riser 8", PATTERN_HITS, musicRiser(8 * STEPS - 4, 8)},
      {"riser 2", PATTERN_HITS, musicRiser(2 * STEPS, 2)},

      // Bass.
      {"bass entry", PATTERN_NOTES, BASS_ENTRY},
      {"bass groove", PATTERN_NOTES, BASS_GROOVE},
      {"bass turn", PATTERN_NOTES, BASS_TURN},
      {"bass theme", PATTERN_NOTES, BASS_THEME},
      {"bass theme end", PATTERN_NOTES, BASS_THEME_END},
      {"bass break", PATTERN_NOTES, BASS_BREAK},
      {"bass build", PATTERN_NOTES, BASS_BUILD},
      {"bass climax", PATTERN_NOTES, BASS_CLIMAX},
      {"sub intro", PATTERN_NOTES, SUB_INTRO},
      {"sub break", PATTERN_NOTES, SUB_BREAK},
      {"sub last", PATTERN_NOTES, SUB_LAST},

      // Chords.
      {"pad intro", PATTERN_NOTES, musicHeld({{PAD_DM, 2}, {PAD_BB, 2}, {PAD_F, 2}, {PAD_C, 2}})},
      {"pad part 1", PATTERN_NOTES,
       musicHeld({{PAD_DM, 1}, {PAD_BB, 1}, {PAD_F, 1}, {PAD_C, 1}, {PAD_DM, 1}}) + PAD_A7 +
           " - - - - - - - - - - " + PAD_DM + " - - - - | "},
      {"pad main", PATTERN_NOTES, musicHeld({{PAD_DM, 1}, {PAD_BB, 1}, {PAD_F, 1}, {PAD_C, 1}})},
      {"pad turn", PATTERN_NOTES, musicHeld({{PAD_GM, 1}, {PAD_A7, 1}})},
      {"pad break", PATTERN_NOTES,
       musicHeld({{PAD_BBMAJ7, 1}, {PAD_F_A, 1}, {PAD_GM9, 1}}) + PAD_A7SUS_LOW + " - - - - - - - " + PAD_A7_LOW +
           " - - - - - - - | "},
      {"pad theme", PATTERN_NOTES,
       musicHeld({{PAD_DM, 1}, {PAD_BB, 1}, {PAD_F, 1}, {PAD_C, 1}, {PAD_DM, 1}, {PAD_BB, 1}, {PAD_GM, 1},
                  {PAD_A7, 1}})},
      {"pad theme end", PATTERN_NOTES, musicHeld({{PAD_DM, 1}, {PAD_BB, 1}, {PAD_GM, 1}, {PAD_A7, 1}})},
      {"pad build", PATTERN_NOTES,
       musicHeld({{PAD_DM, 1}, {PAD_BB, 1}, {PAD_DM, 1}, {PAD_C, 1}, {PAD_DM, 1}, {PAD_BB, 1}, {PAD_A7SUS, 1},
                  {PAD_A7, 1}})},
      {"pad last", PATTERN_NOTES, musicHeld({{PAD_DM_LAST, 4}})},

      {"arp intro", PATTERN_NOTES, musicArpeggio({{ARP_DM, 2}, {ARP_BB, 2}, {ARP_F, 2}, {ARP_C, 2}})},
      {"arp part 1", PATTERN_NOTES,
       musicArpeggio({{ARP_DM, 1}, {ARP_BB, 1}, {ARP_F, 1}, {ARP_C, 1}, {ARP_DM, 1}, {ARP_A7, 1}},
                     5 * STEPS + MUSIC_CUT_STEP)},
      {"arp main", PATTERN_NOTES, musicArpeggio({{ARP_DM, 1}, {ARP_BB, 1}, {ARP_F, 1}, {ARP_C, 1}})},
      {"arp turn", PATTERN_NOTES, musicArpeggio({{ARP_GM, 1}, {ARP_A7, 1}})},
      {"arp break", PATTERN_NOTES, musicArpeggio({{ARP_BB, 1}, {ARP_F_A, 1}, {ARP_GM9, 1}, {ARP_A7SUS, 1}})},
      {"arp theme", PATTERN_NOTES,
       musicArpeggio({{ARP_DM, 1}, {ARP_BB, 1}, {ARP_F, 1}, {ARP_C, 1}, {ARP_DM, 1}, {ARP_BB, 1}, {ARP_GM, 1},
                      {ARP_A7, 1}})},
      {"arp theme end", PATTERN_NOTES, musicArpeggio({{ARP_DM, 1}, {ARP_BB, 1}, {ARP_GM, 1}, {ARP_A7, 1}})},
      {"arp build", PATTERN_NOTES,
       musicArpeggio({{ARP_DM, 1}, {ARP_BB, 1}, {ARP_DM, 1}, {ARP_C, 1}, {ARP_DM, 1}, {ARP_BB, 1}, {ARP_A7SUS, 1},
                      {ARP_A7, 1}})},

      {"stab hit", PATTERN_NOTES, ". . . . . . . . . . . D4+F4+A4+D5! . . . . | "},
      {"stab main", PATTERN_NOTES, musicStabs({{STAB_DM, 1}, {STAB_BB, 1}, {STAB_F, 1}, {STAB_C, 1}})},
      {"stab theme", PATTERN_NOTES,
       musicStabs({{STAB_DM, 1}, {STAB_BB, 1}, {STAB_F, 1}, {STAB_C, 1}, {STAB_DM, 1}, {STAB_BB, 1}, {STAB_GM, 1},
                   {STAB_A7, 1}})},
      {"stab theme end", PATTERN_NOTES, musicStabs({{STAB_DM, 1}, {STAB_BB, 1}, {STAB_GM, 1}, {STAB_A7, 1}})},

      // Melodies.
      {"lead theme", PATTERN_NOTES, LEAD_THEME},
      {"lead theme end", PATTERN_NOTES, LEAD_THEME_END},
      {"lead tease", PATTERN_NOTES, LEAD_TEASE},
      {"bell stars", PATTERN_NOTES, BELL_STARS},
      {"bell groove", PATTERN_NOTES, BELL_GROOVE},
      {"bell break", PATTERN_NOTES, BELL_BREAK},
      {"bell outro", PATTERN_NOTES, BELL_OUTRO},
  };
}

}  // namespace

const patternt* musicPatterns(int* count) {
  static std::vector<namedTextt> texts;
  static std::vector<patternt> patterns;
  if (patterns.empty()) {
    texts = musicPatternTexts();
    for (const namedTextt& t : texts) patterns.push_back({t.name, t.kind, t.text.c_str()});
  }
  *count = int(patterns.size());
  return patterns.data();
}
