// Pattern text to notes: note names or a grid of hits, one step per token.
#include <ctype.h>
#include <stdlib.h>
#include <string.h>

#include "synth/song.h"

namespace {

// Velocities for a plain note, an accent ('!' or 'X') and a soft note ('?' or 'o').
const int PATTERN_VELOCITY = 100, PATTERN_ACCENT = 127, PATTERN_SOFT = 70;

std::string synthPatternStepError(int step, const std::string& what) {
  // Steps are reported counting from 1.
  return "step " + std::to_string(step + 1) + ": " + what;
}

// One note like "C#4", "Bb3!", "E5:90": key and velocity, or false.
bool synthPatternNote(const std::string& text, int* key, int* velocity) {
  // Indexed by letter minus 'A', this gives the pitch class counted from C.
  static const int pitchClass[7] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
  size_t i = 0;
  if (text.empty() || text[0] < 'A' || text[0] > 'G') return false;
  int pc = pitchClass[text[i++] - 'A'];
  if (i < text.size() && text[i] == '#') pc++, i++;
  else if (i < text.size() && text[i] == 'b') pc--, i++;
  if (i >= text.size() || !isdigit((unsigned char)text[i])) return false;
  // Only one octave digit is read, and key = 12 × (octave + 1) + pitch class. "C#4" gives 61, and
  // "Cb4" gives 59.
  int octave = text[i++] - '0';
  *key = 12 * (octave + 1) + pc;
  *velocity = PATTERN_VELOCITY;
  if (i == text.size()) return true;
  if (text[i] == '!' && i + 1 == text.size()) return *velocity = PATTERN_ACCENT, true;
  if (text[i] == '?' && i + 1 == text.size()) return *velocity = PATTERN_SOFT, true;
  // After ':' the whole rest must be an integer from 1 to 127: "E5:90" gives 90, while "E5:" and
  // "E5:0" fail.
  if (text[i] == ':' && i + 1 < text.size()) {
    char* end = nullptr;
    long v = strtol(text.c_str() + i + 1, &end, 10);
    if (*end == 0 && v >= 1 && v <= 127) return *velocity = int(v), true;
  }
  return false;
}

// Lengthens the notes that sound up to `step` by one step; false if none do.
bool synthPatternHold(std::vector<patternNotet>* notes, int step) {
  bool any = false;
  // Every note ending exactly at this step is lengthened, so a chord is held as a whole. A '-'
  // after a '.' fails, because no note ends at that step.
  for (patternNotet& n : *notes)
    if (n.step + n.length == step) n.length++, any = true;
  return any;
}

// A bar line must stand between bars.
bool synthPatternBarLine(int step, int stepsPerBar, std::string* error) {
  // With 16 steps per bar, a bar line after 12 steps fails; a stepsPerBar of 0 or less turns the
  // check off.
  if (stepsPerBar > 0 && step % stepsPerBar != 0)
    return *error = "the bar line after step " + std::to_string(step) + " falls inside a bar of " +
                    std::to_string(stepsPerBar) + " steps",
           false;
  return true;
}

bool synthPatternParseNotes(const char* text, int stepsPerBar, std::vector<patternNotet>* notes, int* steps,
                            std::string* error) {
  int step = 0;
  const char* p = text;
  while (*p) {
    while (*p && isspace((unsigned char)*p)) p++;
    if (!*p) break;
    const char* start = p;
    while (*p && !isspace((unsigned char)*p)) p++;
    std::string token(start, p);
    // A bar line takes no step.
    if (token == "|") {
      if (!synthPatternBarLine(step, stepsPerBar, error)) return false;
      continue;
    }
    if (token == ".") {
      step++;
      continue;
    }
    if (token == "-") {
      if (!synthPatternHold(notes, step)) return *error = synthPatternStepError(step, "'-' holds no note"), false;
      step++;
      continue;
    }
    size_t from = 0;
    // '+' joins several notes on one step: "C4+E4+G4" gives three notes, and an empty part such as
    // "C4+" fails.
    for (;;) {
      size_t plus = token.find('+', from);
      std::string one = token.substr(from, plus == std::string::npos ? std::string::npos : plus - from);
      int key, velocity;
      if (!synthPatternNote(one, &key, &velocity))
        return *error = synthPatternStepError(step, "'" + one + "' is not a note"), false;
      notes->push_back({step, 1, key, velocity});
      if (plus == std::string::npos) break;
      from = plus + 1;
    }
    step++;
  }
  *steps = step;
  return true;
}

bool synthPatternParseHits(const char* text, int stepsPerBar, std::vector<patternNotet>* notes, int* steps,
                           std::string* error) {
  int step = 0;
  // Hits are read one character at a time; only a space is skipped, so a tab or newline is an
  // error. Every hit uses key 60.
  for (const char* p = text; *p; p++) {
    char c = *p;
    if (c == ' ') continue;
    if (c == '|') {
      if (!synthPatternBarLine(step, stepsPerBar, error)) return false;
      continue;
    }
    int velocity = c == 'x' ? PATTERN_VELOCITY : c == 'X' ? PATTERN_ACCENT : c == 'o' ? PATTERN_SOFT : 0;
    if (velocity) {
      notes->push_back({step, 1, 60, velocity});
    } else if (c == '-') {
      if (!synthPatternHold(notes, step)) return *error = synthPatternStepError(step, "'-' holds no hit"), false;
    } else if (c != '.') {
      return *error = synthPatternStepError(step, std::string("'") + c + "' is not a hit (x X o - .)"), false;
    }
    step++;
  }
  *steps = step;
  return true;
}

}  // namespace

bool synthPatternParse(const patternt* pattern, int stepsPerBar, std::vector<patternNotet>* notes, int* steps,
                       std::string* error) {
  // On failure, notes may still hold the notes parsed before the error.
  notes->clear();
  *steps = 0;
  if (!pattern->text) return *error = "it has no text", false;
  bool ok = pattern->kind == PATTERN_HITS ? synthPatternParseHits(pattern->text, stepsPerBar, notes, steps, error)
                                          : synthPatternParseNotes(pattern->text, stepsPerBar, notes, steps, error);
  // Text that holds only whitespace or bar lines is rejected.
  if (ok && *steps == 0) return *error = "it has no steps", false;
  return ok;
}
