// music_render: renders the soundtrack from its source and encodes it.
//
//   music_render OUTDIR [--wav FILE] [--levels] [--solo TRACK]
//
// Writes OUTDIR/frozen_chikken3.ogg (44,100 Hz stereo Ogg Vorbis). --wav also
// writes the mastered samples as a 16-bit WAV file for listening; --levels
// prints each track's level in each section, for mixing; --solo keeps one
// track (by name) and silences the others, to hear it alone. Progress (bars
// rendered) goes to stderr when it is a terminal. Reports
// "music_render: PATH: reason" and exits 1 on failure.
#include <math.h>
#include <stdio.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "loudness.h"
#include "music/composition.h"
#include "music/encode.h"
#include "synth/rate.h"

namespace {

const char* const MUSIC_MEMBER = "frozen_chikken3.ogg";
// Lossy coding adds peaks between and on the samples: the encoded file is
// decoded and checked, and mastered again with a lower ceiling until its
// true peak stays below this (dBTP).
const double MUSIC_TRUE_PEAK = -1.2;
const int MUSIC_MASTER_ROUNDS = 5;
const float MUSIC_SILENT_DB = -200.0f;  // the level of the tracks --solo leaves out
const char* const MUSIC_TITLE = "frozen_chikken3";

// Sections for the --levels table: name and first bar.
const struct {
  const char* name;
  int bar;
} MUSIC_SECTIONS[] = {{"intro", BAR_INTRO}, {"part 1", BAR_PART1}, {"groove", BAR_GROOVE},
                      {"part 2", BAR_PART2}, {"part 3", BAR_PART3}, {"build", BAR_PART4},
                      {"climax", BAR_CLIMAX}, {"part 5", BAR_PART5}, {"tail", BAR_END}};
const int MUSIC_SECTION_COUNT = int(sizeof MUSIC_SECTIONS / sizeof MUSIC_SECTIONS[0]);

struct levelst {
  double barFrames;
  std::vector<std::vector<double>> energy;  // per track and section: sum of squares
  std::vector<std::vector<float>> peak;     // per track and section: largest sample
  std::vector<long> frames;                 // per section
};

int musicSection(double barFrames, long frame) {
  int s = 0;
  while (s + 1 < MUSIC_SECTION_COUNT && frame >= MUSIC_SECTIONS[s + 1].bar * barFrames) s++;
  return s;
}

void musicObserveLevels(void* user, int track, long frame, int frames, const float* left, const float* right) {
  levelst* levels = (levelst*)user;
  for (int i = 0; i < frames; i++) {
    int s = musicSection(levels->barFrames, frame + i);
    levels->energy[track][s] += 0.5 * (double(left[i]) * left[i] + double(right[i]) * right[i]);
    float p = fmaxf(fabsf(left[i]), fabsf(right[i]));
    if (p > levels->peak[track][s]) levels->peak[track][s] = p;
    if (track == 0) levels->frames[s]++;
  }
}

void musicProgress(void*, int bar, int bars) {
  fprintf(stderr, "\rmusic_render: bar %d of %d", bar, bars);
  if (bar == bars) fputc('\n', stderr);
}

// Each track's RMS level and peak (dBFS, before the master) per section.
void musicPrintLevels(const songt* song, const levelst& levels) {
  printf("%-10s", "RMS/peak");
  for (int s = 0; s < MUSIC_SECTION_COUNT; s++) printf("%12s", MUSIC_SECTIONS[s].name);
  printf("\n");
  for (int t = 0; t < song->trackCount; t++) {
    printf("%-10s", song->tracks[t].name);
    for (int s = 0; s < MUSIC_SECTION_COUNT; s++) {
      double e = levels.frames[s] ? levels.energy[t][s] / levels.frames[s] : 0.0;
      if (e > 1e-12) printf("%6.1f/%5.1f", 10.0 * log10(e), 20.0 * log10(levels.peak[t][s]));
      else printf("%12s", "-");
    }
    printf("\n");
  }
}

bool musicWriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::string temp = path + ".part";
  FILE* f = fopen(temp.c_str(), "wb");
  if (!f) return false;
  bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  ok = fclose(f) == 0 && ok;
  if (ok) ok = rename(temp.c_str(), path.c_str()) == 0;
  if (!ok) remove(temp.c_str());
  return ok;
}

int musicFail(const std::string& where, const std::string& why) {
  fprintf(stderr, "music_render: %s: %s\n", where.c_str(), why.c_str());
  return 1;
}

double musicSeconds(const timespec& from) {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return double(now.tv_sec - from.tv_sec) + 1e-9 * double(now.tv_nsec - from.tv_nsec);
}

}  // namespace

int main(int argc, char** argv) {
  const char* outDir = nullptr;
  const char* wavPath = nullptr;
  const char* solo = nullptr;
  bool levelsWanted = false;
  for (int i = 1; i < argc; i++) {
    if (!strcmp(argv[i], "--wav") && i + 1 < argc) wavPath = argv[++i];
    else if (!strcmp(argv[i], "--solo") && i + 1 < argc) solo = argv[++i];
    else if (!strcmp(argv[i], "--levels")) levelsWanted = true;
    else if (argv[i][0] != '-' && !outDir) outDir = argv[i];
    else outDir = nullptr, argc = 0;
  }
  if (!outDir) {
    fprintf(stderr, "usage: music_render OUTDIR [--wav FILE] [--levels] [--solo TRACK]\n");
    return 2;
  }
  timespec started;
  clock_gettime(CLOCK_MONOTONIC, &started);

  // Describe and check.
  const songt* song = musicSong();
  songt soloSong;
  std::vector<trackt> soloTracks;
  if (solo) {
    soloSong = *song;
    soloTracks.assign(song->tracks, song->tracks + song->trackCount);
    bool found = false;
    for (trackt& t : soloTracks) {
      if (!strcmp(t.name, solo)) found = true;
      else t.volume = MUSIC_SILENT_DB;
    }
    if (!found) return musicFail(solo, "the song has no track of that name");
    soloSong.tracks = soloTracks.data();
    song = &soloSong;
  }
  songPlant plan;
  std::string error;
  if (!synthSongPlan(song, &plan, &error)) return musicFail("the song", error);

  // Render and master.
  levelst levels;
  levels.barFrames = plan.stepFrames * song->stepsPerBar;
  levels.energy.assign(song->trackCount, std::vector<double>(MUSIC_SECTION_COUNT, 0.0));
  levels.peak.assign(song->trackCount, std::vector<float>(MUSIC_SECTION_COUNT, 0.0f));
  levels.frames.assign(MUSIC_SECTION_COUNT, 0);
  renderHookst hooks = {levelsWanted ? musicObserveLevels : nullptr, isatty(2) ? musicProgress : nullptr, &levels};
  std::vector<float> mix[2], left, right;
  synthSongRender(song, &plan, &mix[0], &mix[1], &hooks);
  if (levelsWanted) musicPrintLevels(song, levels);

  // Master and encode; lower the ceiling while the file's true peak is too high.
  std::string oggPath = std::string(outDir) + "/" + MUSIC_MEMBER;
  limiterSettingst limiter = song->limiter;
  masterReportt master;
  std::vector<uint8_t> ogg;
  double truePeakDb = 0.0;
  for (int round = 0;; round++) {
    left = mix[0];
    right = mix[1];
    master = synthSongMaster(song, &left, &right, &limiter);
    if (!musicEncodeOgg(left, right, MUSIC_TITLE, &ogg, &error)) return musicFail(oggPath, error);
    double truePeak;
    long decoded;
    if (!musicDecodedTruePeak(ogg, &truePeak, &decoded)) return musicFail(oggPath, "the encoded file does not decode");
    truePeakDb = loudnessDecibels(truePeak);
    if (truePeakDb <= MUSIC_TRUE_PEAK) break;
    if (round + 1 == MUSIC_MASTER_ROUNDS)
      return musicFail(oggPath, "its true peak stays at " + std::to_string(truePeakDb) + " dBTP");
    limiter.ceiling *= float(pow(10.0, (MUSIC_TRUE_PEAK - truePeakDb - 0.1) / 20.0));
  }

  // Write.
  if (!musicWriteFile(oggPath, ogg)) return musicFail(oggPath, "cannot write the file");
  if (wavPath && !musicWriteFile(wavPath, musicEncodeWav(left, right))) return musicFail(wavPath, "cannot write the file");

  double seconds = double(left.size()) / SYNTH_RATE;
  printf("%s: %.2f s, %.1f LUFS, true peak %.2f dBTP, %.0f kbit/s, made in %.1f s\n", oggPath.c_str(), seconds,
         master.loudness, truePeakDb, ogg.size() * 8.0 / seconds / 1000.0, musicSeconds(started));
  printf("master: mix at %.1f LUFS, gain %+.1f dB; limiter at %.2f dBFS, active %.1f%% of the time, %.1f dB on "
         "average, %.1f dB at most\n",
         master.loudnessBefore, master.gain, loudnessDecibels(limiter.ceiling), 100.0 * master.limiterBusy,
         master.limiterMean, master.limiterGain);
  return 0;
}
