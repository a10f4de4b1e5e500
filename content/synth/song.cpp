// Checking a song and timing its notes.
#include <math.h>
#include <string.h>

#include <algorithm>

#include "synth/rate.h"
#include "synth/song.h"

namespace {

// Linear search by name: a null name matches nothing, and with duplicate names the first pattern
// wins.
const patternt* synthSongFindPattern(const songt* song, const char* name) {
  for (int i = 0; i < song->patternCount; i++)
    if (name && !strcmp(song->patterns[i].name, name)) return &song->patterns[i];
  return nullptr;
}

// Error label for clip c: the number is counted from 1, and an out-of-range track shows as '?'.
std::string synthSongClipName(const songt* song, int c) {
  const clipt* clip = &song->clips[c];
  std::string track = clip->track >= 0 && clip->track < song->trackCount ? song->tracks[clip->track].name : "?";
  return "clip " + std::to_string(c + 1) + " (" + track + ", bar " + std::to_string(clip->bar) + ", " +
         (clip->pattern ? clip->pattern : "no pattern") + ")";
}

// `!patch == !drum` is true when both are set or both are null, so each track must have exactly
// one. chokedBy may be SONG_NO_TRACK (-1) or any existing track index.
bool synthSongCheckTracks(const songt* song, std::string* error) {
  for (int t = 0; t < song->trackCount; t++) {
    const trackt* track = &song->tracks[t];
    if (!track->instrument.patch == !track->instrument.drum)
      return *error = std::string("track '") + track->name + "' needs exactly one of a patch and a drum", false;
    if (track->chokedBy != SONG_NO_TRACK && (track->chokedBy < 0 || track->chokedBy >= song->trackCount))
      return *error = std::string("track '") + track->name + "' is choked by a track that does not exist", false;
  }
  return true;
}

// Places the notes of one clip on its track.
bool synthSongPlaceClip(const songt* song, int c, songPlant* plan, std::string* error) {
  const clipt* clip = &song->clips[c];
  if (clip->track < 0 || clip->track >= song->trackCount)
    return *error = synthSongClipName(song, c) + ": no such track", false;
  // A clip must fit inside the arrangement: in an 8-bar song, a clip at bar 6 lasting 3 bars
  // reaches 9 > 8 and is rejected.
  if (clip->bars < 1 || clip->bar < 0 || clip->bar + clip->bars > song->bars)
    return *error = synthSongClipName(song, c) + ": lies outside the song's " + std::to_string(song->bars) + " bars",
           false;
  const patternt* pattern = synthSongFindPattern(song, clip->pattern);
  if (!pattern) return *error = synthSongClipName(song, c) + ": no such pattern", false;
  std::vector<patternNotet> notes;
  int steps = 0;
  std::string why;
  // The pattern is parsed again for every clip that uses it; passing stepsPerBar makes the parser
  // check each '|' against bar boundaries.
  if (!synthPatternParse(pattern, song->stepsPerBar, &notes, &steps, &why))
    return *error = std::string("pattern '") + pattern->name + "': " + why, false;
  // With 16 steps per bar, a 24-step pattern is refused because it cannot repeat on bar
  // boundaries.
  if (steps % song->stepsPerBar)
    return *error = std::string("pattern '") + pattern->name + "' has " + std::to_string(steps) +
                    " steps, not whole bars of " + std::to_string(song->stepsPerBar),
           false;

  const trackt* track = &song->tracks[clip->track];
  // Clip bounds in steps, as long so that bars times steps cannot overflow int.
  const long first = long(clip->bar) * song->stepsPerBar, end = first + long(clip->bars) * song->stepsPerBar;
  // Swing in whole frames, for example 0.25 of a 5512.5-frame step gives 1378 frames.
  const long swing = lround(track->swing * plan->stepFrames);
  // The pattern repeats from the clip's first step: a 16-step pattern in a 4-bar clip plays at
  // first, first+16, first+32 and first+48.
  for (long at = first; at < end; at += steps) {
    for (const patternNotet& n : notes) {
      long step = at + n.step;
      // Notes starting past the clip are dropped; held notes are cut at the clip's end by the min
      // below.
      if (step >= end) continue;
      long stop = std::min(step + n.length, end);
      int key = n.key + clip->transpose;
      if (key < 0 || key > 127)
        return *error = synthSongClipName(song, c) + ": transposed out of the key range", false;
      // Only the start moves on odd absolute steps; the stop is unswung, so swung notes are
      // shorter. Example with stepFrames 5512.5 and swing 1378: step 1 starts at 5513 + 1378 =
      // 6891, a one-step note stops at 11025, so its length is 4134. The length never falls below
      // 1.
      long start = lround(double(step) * plan->stepFrames) + (step % 2 ? swing : 0);
      long length = lround(double(stop) * plan->stepFrames) - start;
      plan->notes[clip->track].push_back({start, length > 0 ? length : 1, key, n.velocity / 127.0f});
    }
  }
  // A bar goes to the clip that starts latest among those covering it; when starts are equal, the
  // clip later in the list wins.
  for (int bar = clip->bar; bar < clip->bar + clip->bars; bar++) {
    int& owner = plan->barClip[clip->track][bar];
    if (owner < 0 || song->clips[owner].bar <= clip->bar) owner = c;
  }
  return true;
}

// The most voices a track will need at once (notes sound from their start
// to the end of their release).
bool synthSongCheckVoices(const songt* song, const songPlant* plan, std::string* error) {
  // Sweep over start (+1) and end (-1) edges. The end edge sits one frame after synthVoiceEnd.
  // When edges share a frame, sorting puts -1 before +1, so a voice ending exactly where another
  // starts is not counted twice. The reported bar is the frame divided by frames per bar,
  // truncated and counted from 0.
  for (int t = 0; t < song->trackCount; t++) {
    std::vector<std::pair<long, int>> edges;
    for (const notet& n : plan->notes[t]) {
      edges.push_back({n.start, 1});
      edges.push_back({synthVoiceEnd(&song->tracks[t].instrument, n.start, n.length) + 1, -1});
    }
    std::sort(edges.begin(), edges.end());
    int sounding = 0;
    for (const auto& e : edges) {
      sounding += e.second;
      if (sounding > SONG_VOICES_PER_TRACK)
        return *error = std::string("track '") + song->tracks[t].name + "' plays more than " +
                        std::to_string(SONG_VOICES_PER_TRACK) + " notes at once near bar " +
                        std::to_string(long(e.first / (plan->stepFrames * song->stepsPerBar))),
               false;
    }
  }
  return true;
}

}  // namespace

// Frames per beat times 4 gives frames per whole note; dividing by stepsPerBar gives one step. At
// 120 bpm with 16 steps, a step is SYNTH_RATE / 8 frames.
double synthSongStepFrames(const songt* song) { return SYNTH_RATE * 60.0 / song->bpm * 4.0 / song->stepsPerBar; }

bool synthSongPlan(const songt* song, songPlant* plan, std::string* error) {
  // Written as !(bpm > 0) so that NaN is rejected too.
  if (!(song->bpm > 0.0) || song->stepsPerBar < 1 || song->bars < 1 || song->trackCount < 1)
    return *error = "the song needs a tempo, steps per bar, bars and tracks", false;
  if (!synthSongCheckTracks(song, error)) return false;
  plan->stepFrames = synthSongStepFrames(song);
  // Every per-track list is rebuilt, so a plan can be reused.
  plan->notes.assign(song->trackCount, {});
  plan->barClip.assign(song->trackCount, std::vector<int>(song->bars, -1));
  for (int c = 0; c < song->clipCount; c++)
    if (!synthSongPlaceClip(song, c, plan, error)) return false;
  // stable_sort keeps clip order among notes that start on the same frame.
  for (auto& list : plan->notes)
    std::stable_sort(list.begin(), list.end(), [](const notet& a, const notet& b) { return a.start < b.start; });
  // Arrangement plus tail, in frames, rounded up.
  plan->frames = long(ceil((song->bars + song->tailBars) * song->stepsPerBar * plan->stepFrames));
  return synthSongCheckVoices(song, plan, error);
}
