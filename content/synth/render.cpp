// Rendering a planned song: voices per track, the track strip (low cut,
// level, ducking, pan, sends), the delay and reverb returns.
#include <math.h>
#include <string.h>

#include <algorithm>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

#include "synth/rate.h"
#include "synth/song.h"

namespace {

constexpr int RENDER_BLOCK = 32;  // frames between updates of pitch, cut-off and automation

// How the pumping tracks push the others down: a quick dip, then a smooth
// recovery over most of a beat.
const float DUCK_ATTACK = 0.004f;   // seconds
const float DUCK_RELEASE = 0.26f;   // seconds
const float CHOKE_SECONDS = 0.012f;  // release of a choked note
// A track's level glides to each new value with this time constant, so that
// a clip that starts at another level than the last one ended does not step.
const float LEVEL_GLIDE_SECONDS = 0.01f;

struct trackStatet {
  std::vector<voicet> voices;
  std::vector<int> sounding;  // indices of the active voices, oldest first
  std::vector<int> idle;      // indices of the free ones
  size_t next;           // next note of the plan to start
  svft lowCutL, lowCutR;
  float gain;            // linear level, gliding toward the clip's
  float panL, panR;
};

struct renderStatet {
  std::vector<trackStatet> tracks;
  std::vector<long> pumps;  // start samples of all pumping notes, in order
  size_t nextPump;
  float duck;               // present depth of the dip, 0 .. 1
  float duckFrom;           // depth when the last dip began
  long sincePump;           // samples since the last pumping note (-1: none yet)
  delayt delay;
  reverbt reverb;
};

float synthRenderDb(float db) { return powf(10.0f, db / 20.0f); }

// The clip's level (dB) and brightness at a frame, or the track's last.
void synthRenderAutomation(const songt* song, const songPlant* plan, int t, long frame, float* levelDb,
                           float* bright) {
  double barFrames = plan->stepFrames * song->stepsPerBar;
  long bar = long(frame / barFrames);
  if (bar >= song->bars) bar = song->bars - 1;
  int c = -1;
  for (long b = bar; b >= 0 && c < 0; b--) c = plan->barClip[t][b];
  if (c < 0) {
    *levelDb = 0.0f;
    *bright = 0.0f;
    return;
  }
  const clipt* clip = &song->clips[c];
  double x = (frame - clip->bar * barFrames) / (clip->bars * barFrames);
  x = x < 0.0 ? 0.0 : x > 1.0 ? 1.0 : x;
  *levelDb = float(clip->levelFrom + (clip->levelTo - clip->levelFrom) * x);
  *bright = float(clip->brightFrom + (clip->brightTo - clip->brightFrom) * x);
}

// The ducking depth for each frame of the block.
void synthRenderDuck(renderStatet* st, long from, int frames, float* duck) {
  const float attack = DUCK_ATTACK * SYNTH_RATE, release = DUCK_RELEASE * SYNTH_RATE;
  for (int i = 0; i < frames; i++) {
    long now = from + i;
    while (st->nextPump < st->pumps.size() && st->pumps[st->nextPump] <= now) {
      if (st->pumps[st->nextPump] == now) {
        st->duckFrom = st->duck;
        st->sincePump = 0;
      }
      st->nextPump++;
    }
    if (st->sincePump >= 0) {
      float t = float(st->sincePump);
      if (t < attack) {
        float x = t / attack;
        st->duck = st->duckFrom + (1.0f - st->duckFrom) * x * x * (3.0f - 2.0f * x);
      } else if (t < attack + release) {
        float x = (t - attack) / release;
        st->duck = 0.5f * (1.0f + cosf(float(SYNTH_PI) * x));
      } else {
        st->duck = 0.0f;
      }
      st->sincePump++;
    }
    duck[i] = st->duck;
  }
}

// Starts the notes of track t that begin before `end`; cuts short the
// voices of the tracks it chokes.
void synthRenderStartNotes(const songt* song, const songPlant* plan, renderStatet* st, int t, long end) {
  trackStatet* ts = &st->tracks[t];
  const std::vector<notet>& notes = plan->notes[t];
  while (ts->next < notes.size() && notes[ts->next].start < end) {
    const notet& n = notes[ts->next];
    // The plan has counted the voices each track needs; a full track cannot happen.
    if (!ts->idle.empty()) {
      int i = ts->idle.back();
      ts->idle.pop_back();
      ts->sounding.push_back(i);
      synthVoiceStart(&ts->voices[i], &song->tracks[t].instrument, n.key, n.velocity, n.start, n.length,
                      uint32_t(t * 1000003 + ts->next));
    }
    for (int u = 0; u < song->trackCount; u++)
      if (song->tracks[u].chokedBy == t)
        for (int i : st->tracks[u].sounding) {
          voicet* other = &st->tracks[u].voices[i];
          if (other->start < n.start) synthVoiceChokeAt(other, n.start, CHOKE_SECONDS);
        }
    ts->next++;
  }
}

void synthRenderInit(const songt* song, const songPlant* plan, renderStatet* st) {
  synthWavetablesInit();
  st->tracks.resize(song->trackCount);
  for (int t = 0; t < song->trackCount; t++) {
    trackStatet* ts = &st->tracks[t];
    const trackt* track = &song->tracks[t];
    ts->voices.assign(SONG_VOICES_PER_TRACK, voicet{});
    for (int i = SONG_VOICES_PER_TRACK - 1; i >= 0; i--) ts->idle.push_back(i);
    ts->next = 0;
    synthFilterReset(&ts->lowCutL);
    synthFilterReset(&ts->lowCutR);
    if (track->lowCut > 0.0f) {
      synthFilterSet(&ts->lowCutL, FILTER_HIGHPASS, track->lowCut, 0.707f);
      synthFilterSet(&ts->lowCutR, FILTER_HIGHPASS, track->lowCut, 0.707f);
    }
    float levelDb, bright;
    synthRenderAutomation(song, plan, t, 0, &levelDb, &bright);
    ts->gain = synthRenderDb(track->volume + levelDb);
    float angle = (track->pan + 1.0f) * float(SYNTH_PI) * 0.25f;
    ts->panL = cosf(angle) * float(M_SQRT2);
    ts->panR = sinf(angle) * float(M_SQRT2);
    if (track->pumps)
      for (const notet& n : plan->notes[t]) st->pumps.push_back(n.start);
  }
  std::sort(st->pumps.begin(), st->pumps.end());
  st->nextPump = 0;
  st->duck = st->duckFrom = 0.0f;
  st->sincePump = -1;
  synthDelayInit(&st->delay, &song->delay);
  synthReverbInit(&st->reverb, &song->reverb);
}

// Filters, delay and reverb ring down toward zero for ever; on x86 numbers
// that small (denormals) cost a hundred times more to compute. Rounding them
// to zero changes nothing audible and keeps rendering fast. Returns the
// previous setting, for synthRenderRestoreDenormals.
unsigned synthRenderFlushDenormals() {
#if defined(__SSE__)
  unsigned old = _mm_getcsr();
  _mm_setcsr(old | 0x8040);  // flush to zero, denormals are zero
  return old;
#else
  return 0;
#endif
}

void synthRenderRestoreDenormals(unsigned old) {
#if defined(__SSE__)
  _mm_setcsr(old);
#else
  (void)old;
#endif
}

}  // namespace

void synthSongRender(const songt* song, const songPlant* plan, std::vector<float>* left, std::vector<float>* right,
                     const renderHookst* hooks) {
  unsigned denormals = synthRenderFlushDenormals();
  renderStatet st;
  synthRenderInit(song, plan, &st);
  left->assign(plan->frames, 0.0f);
  right->assign(plan->frames, 0.0f);
  const float delayReturn = synthRenderDb(song->delayReturn), reverbReturn = synthRenderDb(song->reverbReturn);
  const float glide = float(1.0 - exp(-1.0 / (LEVEL_GLIDE_SECONDS * SYNTH_RATE)));
  const double barFrames = plan->stepFrames * song->stepsPerBar;
  int barsDone = 0;

  for (long from = 0; from < plan->frames; from += RENDER_BLOCK) {
    int frames = int(plan->frames - from < RENDER_BLOCK ? plan->frames - from : RENDER_BLOCK);
    float duck[RENDER_BLOCK];
    float delayL[RENDER_BLOCK] = {}, delayR[RENDER_BLOCK] = {}, reverbL[RENDER_BLOCK] = {},
          reverbR[RENDER_BLOCK] = {};
    synthRenderDuck(&st, from, frames, duck);
    for (int t = 0; t < song->trackCount; t++) synthRenderStartNotes(song, plan, &st, t, from + frames);

    float* outL = left->data() + from;
    float* outR = right->data() + from;
    for (int t = 0; t < song->trackCount; t++) {
      const trackt* track = &song->tracks[t];
      trackStatet* ts = &st.tracks[t];
      float levelDb, bright;
      synthRenderAutomation(song, plan, t, from + frames, &levelDb, &bright);
      float l[RENDER_BLOCK] = {}, r[RENDER_BLOCK] = {};
      bool sounding = !ts->sounding.empty();
      size_t kept = 0;
      for (size_t k = 0; k < ts->sounding.size(); k++) {
        int i = ts->sounding[k];
        voicet* v = &ts->voices[i];
        long start = v->start > from ? v->start : from;
        int offset = int(start - from);
        synthVoiceRender(v, &track->instrument, start, frames - offset, bright, l + offset, r + offset);
        if (v->active) ts->sounding[kept++] = i;
        else ts->idle.push_back(i);
      }
      ts->sounding.resize(kept);
      // The level glides toward the clip's.
      float gain = synthRenderDb(track->volume + levelDb);
      // A silent track whose low cut has rung out adds nothing: skip its strip.
      bool ringing = track->lowCut > 0.0f && fabsf(ts->lowCutL.ic1) + fabsf(ts->lowCutL.ic2) +
                                                   fabsf(ts->lowCutR.ic1) + fabsf(ts->lowCutR.ic2) > 1e-9f;
      if (!sounding && !ringing) {
        ts->gain = gain;
        if (hooks && hooks->observe) hooks->observe(hooks->user, t, from, frames, l, r);
        continue;
      }
      for (int i = 0; i < frames; i++) {
        ts->gain += (gain - ts->gain) * glide;
        float g = ts->gain * (1.0f - track->duck * duck[i]);
        if (track->lowCut > 0.0f) {
          l[i] = synthFilterNext(&ts->lowCutL, l[i]);
          r[i] = synthFilterNext(&ts->lowCutR, r[i]);
        }
        l[i] *= g;
        r[i] *= g;
      }
      if (hooks && hooks->observe) hooks->observe(hooks->user, t, from, frames, l, r);
      for (int i = 0; i < frames; i++) {
        float pl = l[i] * ts->panL, pr = r[i] * ts->panR;
        outL[i] += pl;
        outR[i] += pr;
        delayL[i] += pl * track->delaySend;
        delayR[i] += pr * track->delaySend;
        reverbL[i] += pl * track->reverbSend;
        reverbR[i] += pr * track->reverbSend;
      }
    }
    // The delay's echoes are reverberated too, as in a real send chain.
    float echoL[RENDER_BLOCK] = {}, echoR[RENDER_BLOCK] = {};
    synthDelayProcess(&st.delay, delayL, delayR, echoL, echoR, frames);
    for (int i = 0; i < frames; i++) {
      outL[i] += delayReturn * echoL[i];
      outR[i] += delayReturn * echoR[i];
      reverbL[i] += 0.5f * delayReturn * echoL[i];
      reverbR[i] += 0.5f * delayReturn * echoR[i];
    }
    float wetL[RENDER_BLOCK] = {}, wetR[RENDER_BLOCK] = {};
    synthReverbProcess(&st.reverb, reverbL, reverbR, wetL, wetR, frames);
    for (int i = 0; i < frames; i++) {
      outL[i] += reverbReturn * wetL[i];
      outR[i] += reverbReturn * wetR[i];
    }
    while (barsDone < song->bars && (barsDone + 1) * barFrames <= from + frames) {
      barsDone++;
      if (hooks && hooks->progress) hooks->progress(hooks->user, barsDone, song->bars);
    }
  }
  synthRenderRestoreDenormals(denormals);
}
