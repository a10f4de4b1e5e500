// The KELB sound library: plays one Ogg Vorbis stream through PortAudio and
// tells the demo how far playback has come. PCM is made inside the PortAudio
// callback, which pulls decoded frames through the stream's 32,768-frame
// buffer; the frames it hands out drive the music clock.
#include "sound/kelb.h"

#include <stdio.h>
#include <string.h>

#include <new>

#include "core/core.h"
#include "core/errors.h"
#include "crash/crash.h"
#include "platform/audio.h"
#include "sound/sound.h"

const char soundBanner[] = "KELB sound library v0.1";

// The callback thread is made known to the crash reporter once.
static std::atomic<bool> firstCallback{true};
static char outputName[128];

// ---- Device choice ---------------------------------------------------------
// A running JACK server is preferred: on a desk without a sound card that is
// the device that plays in real time. Otherwise the host's default output.
// ALSA's "null" device swallows samples as fast as they come, so it is never
// taken: its pace would make a useless clock.
static bool isNullDevice(PaDeviceIndex device) {
  const PaDeviceInfo* info = Pa_GetDeviceInfo(device);
  return !info || !info->name || !strcmp(info->name, "null") || info->maxOutputChannels < KELB_CHANNELS;
}

static PaDeviceIndex chooseOutputDevice(void) {
  PaHostApiIndex jack = Pa_HostApiTypeIdToHostApiIndex(paJACK);
  if (jack >= 0) {
    const PaHostApiInfo* api = Pa_GetHostApiInfo(jack);
    if (api && api->defaultOutputDevice >= 0 && !isNullDevice(api->defaultOutputDevice))
      return api->defaultOutputDevice;
  }
  PaDeviceIndex device = Pa_GetDefaultOutputDevice();
  if (device >= 0 && !isNullDevice(device)) return device;
  return paNoDevice;
}

const char* soundOutputName(void) {
  PaDeviceIndex device = chooseOutputDevice();
  if (device == paNoDevice) return nullptr;
  const PaDeviceInfo* info = Pa_GetDeviceInfo(device);
  const PaHostApiInfo* api = Pa_GetHostApiInfo(info->hostApi);
  snprintf(outputName, sizeof outputName, "%s: %s", api ? api->name : "?", info->name);
  return outputName;
}

bool soundStreamPlaying(kelb_streamt* stream) {
  return stream && stream->paStream && Pa_IsStreamActive(stream->paStream) == 1;
}

// ---- The music clock ---------------------------------------------------------
// Each callback knows when the first frame of its buffer reaches the listener
// (the DAC time, in PortAudio stream time) and how many frames came before
// it. Their difference is an offset that, added to the stream time, gives the
// heard position between callbacks. The position never passes the frames
// generated so far and never goes back.
//
// The DAC time is the callback's own "now" plus the latency, and the audio
// thread often runs late within its cycle (JACK without real-time priority
// on a busy machine: tens of ms), which makes an offset too small by that
// lateness, never too large. So the clock uses the largest offset of the last
// eight callbacks (about 1.5 s): a late callback is outvoted, while a lasting
// change (the device skipped our buffers) is taken once it has lasted that
// long. A drop of more than CLOCK_JUMP seconds is a discontinuity and is
// taken at once.
static const double CLOCK_JUMP = 0.25;
static const int CLOCK_WINDOW = 8;

static void markClock(kelb_streamt* stream, unsigned long frames, const PaStreamCallbackTimeInfo* timeInfo) {
  double dac = timeInfo ? timeInfo->outputBufferDacTime : 0;
  if (dac == 0) {
    double now = timeInfo && timeInfo->currentTime != 0 ? timeInfo->currentTime
                                                        : (stream->paStream ? Pa_GetStreamTime(stream->paStream) : 0);
    dac = now + stream->outputLatency;
  }
  int64_t before = stream->framesGenerated.load(std::memory_order_relaxed);
  double raw = double(before) / int(SAMPLE_RATE) - dac;
  double kept = stream->clockOffset.load(std::memory_order_relaxed);
  if (before == 0 || stream->clockRestart.exchange(false, std::memory_order_relaxed) || raw < kept - CLOCK_JUMP)
    stream->recentCount = 0;
  stream->recentOffsets[stream->recentCount++ % CLOCK_WINDOW] = raw;
  double offset = raw;
  int n = stream->recentCount < CLOCK_WINDOW ? stream->recentCount : CLOCK_WINDOW;
  for (int i = 0; i < n; i++)
    if (stream->recentOffsets[i] > offset) offset = stream->recentOffsets[i];
  // The new end first: a reader that sees the new offset also sees it.
  stream->framesGenerated.store(before + int64_t(frames), std::memory_order_release);
  stream->clockOffset.store(offset, std::memory_order_release);
}

double kelbClockAt(kelb_streamt* stream, double streamTime) {
  double offset = stream->clockOffset.load(std::memory_order_acquire);
  int64_t end = stream->framesGenerated.load(std::memory_order_acquire);
  double position = end ? streamTime + offset : 0;
  double endTime = double(end) / int(SAMPLE_RATE);
  if (position > endTime) position = endTime;
  if (position < 0) position = 0;
  double last = stream->lastTime.load(std::memory_order_relaxed);
  if (position < last) position = last;
  stream->lastTime.store(position, std::memory_order_relaxed);
  return position;
}

// ---- The callback -------------------------------------------------------------
static inline void copyFrames(short* out, const short* from, int32_t frames) {
  memcpy(out, from, size_t(frames) * KELB_CHANNELS * sizeof(short));
}

int kelbCallback(const void*, void* output, unsigned long framesWanted, const PaStreamCallbackTimeInfo* timeInfo,
                 PaStreamCallbackFlags statusFlags, void* userData) {
  kelb_streamt* s = static_cast<kelb_streamt*>(userData);
  if (firstCallback.load(std::memory_order_relaxed)) {
    registerThread("Sound Thread");
    firstCallback.store(false, std::memory_order_relaxed);
  }
  markClock(s, framesWanted, timeInfo);
  if (statusFlags & paOutputUnderflow) s->underflows.fetch_add(1, std::memory_order_relaxed);

  short* out = static_cast<short*>(output);
  long wanted = static_cast<long>(framesWanted);
  if (s->buffered > 0) {
    if (wanted < s->buffered) {
      copyFrames(out, s->buffer + s->readIndex * KELB_CHANNELS, int32_t(wanted));
      s->buffered -= int32_t(wanted);
      s->readIndex += int32_t(wanted);
      return paContinue;
    }
    copyFrames(out, s->buffer + s->readIndex * KELB_CHANNELS, s->buffered);
    out += s->buffered * KELB_CHANNELS;
    wanted -= s->buffered;
    s->buffered = s->readIndex = 0;
  }
  while (wanted > 0) {
    s->readIndex = 0;
    int decoded = interfaces.vorbis->decode(s->buffer, s->vorbis);
    bool exhausted = interfaces.vorbis->feed(s->vorbis) == -1;
    if (decoded > KELB_BUFFER_FRAMES) decoded = KELB_BUFFER_FRAMES;
    s->buffered = decoded > 0 ? decoded : 0;
    if (s->buffered == 0) {
      if (!exhausted) continue;
      // Nothing more will come: the rest of this buffer is silence and the
      // stream stops once it has played.
      memset(out, 0, size_t(wanted) * KELB_CHANNELS * sizeof(short));
      return paComplete;
    }
    if (wanted < s->buffered) {
      copyFrames(out, s->buffer, int32_t(wanted));
      s->buffered -= int32_t(wanted);
      s->readIndex = int32_t(wanted);
      return paContinue;
    }
    copyFrames(out, s->buffer, s->buffered);
    out += s->buffered * KELB_CHANNELS;
    wanted -= s->buffered;
    s->buffered = s->readIndex = 0;
  }
  return paContinue;
}

// ---- The operations -------------------------------------------------------------
static void kelbInit(void) {
  PaError err;
  platQuietAudioLibraries();
  if ((err = Pa_Initialize()) != paNoError) fatalError("Error 0x%x in Pa_Initialize() (file kelb(%d))\n", err, __LINE__);
}

static void kelbTerminate(void) { Pa_Terminate(); }

static kelb_streamt* kelbOpenStream(vorbis_streamt* stream) {
  kelb_streamt* sStream;
  PaError err;

  if (!(sStream = (kelb_streamt*)interfaces.mem->malloc(sizeof(kelb_streamt)))) {
    unexpectedError("(int)(sStream = (kelb_streamt *)interfaces.mem->malloc(sizeof(kelb_streamt))) (file kelb(%d)) returned 0x%x\n",
                    __LINE__, 0);
    return nullptr;
  }
  new (sStream) kelb_streamt();
  sStream->buffered = 0;
  sStream->readIndex = 0;
  sStream->vorbis = stream;

  // The default output, except that a running JACK server is preferred.
  PaStreamParameters out = {};
  out.device = chooseOutputDevice();
  out.channelCount = KELB_CHANNELS;
  out.sampleFormat = paInt16;
  const PaDeviceInfo* info = out.device != paNoDevice ? Pa_GetDeviceInfo(out.device) : nullptr;
  out.suggestedLatency = info ? info->defaultHighOutputLatency : 0;
  if ((err = out.device == paNoDevice ? paInvalidDevice
                                      : Pa_OpenStream(&sStream->paStream, nullptr, &out, SAMPLE_RATE,
                                                      KELB_FRAMES_PER_BUFFER, paNoFlag, kelbCallback, sStream)) != paNoError)
    fatalError("Error 0x%x in Pa_OpenDefaultStream(&sStream->paStream,0,2,paInt16,SAMPLE_RATE,0x2000,0,paCallback,sStream) (file kelb(%d))\n",
               err, __LINE__);
  const PaStreamInfo* streamInfo = Pa_GetStreamInfo(sStream->paStream);
  sStream->outputLatency = streamInfo ? streamInfo->outputLatency : 0;
  if ((err = Pa_StartStream(sStream->paStream)) != paNoError)
    fatalError("Error 0x%x in Pa_StartStream(sStream->paStream) (file kelb(%d))\n", err, __LINE__);
  return sStream;
}

static void kelbCloseStream(kelb_streamt* sStream) {
  PaError err;
  if (!sStream || !sStream->paStream) return;
  if ((err = Pa_StopStream(sStream->paStream)) != paNoError)
    unexpectedError("Error 0x%x in Pa_StopStream(sStream->paStream) (file kelb(%d))\n", err, __LINE__);
  if ((err = Pa_CloseStream(sStream->paStream)) != paNoError)
    unexpectedError("Error 0x%x in Pa_CloseStream(sStream->paStream) (file kelb(%d))\n", err, __LINE__);
  sStream->paStream = nullptr;
}

static double kelbGetTime(kelb_streamt* sStream) {
  if (!sStream || !sStream->paStream) return sStream ? sStream->lastTime.load(std::memory_order_relaxed) : 0;
  return kelbClockAt(sStream, Pa_GetStreamTime(sStream->paStream));
}

static void kelbSkip(kelb_streamt* sStream, int count) {
  PaError err;
  if (!sStream || !sStream->paStream) return;
  if ((err = Pa_StopStream(sStream->paStream)) != paNoError)
    unexpectedError("Error 0x%x in Pa_StopStream(sStream->paStream) (file kelb(%d))\n", err, __LINE__);
  sStream->clockRestart.store(true, std::memory_order_relaxed);
  for (int i = 0; i < count; i++) {
    sStream->readIndex = 0;
    int decoded = interfaces.vorbis->decode(sStream->buffer, sStream->vorbis);
    if (decoded > KELB_BUFFER_FRAMES) decoded = KELB_BUFFER_FRAMES;
    sStream->buffered = decoded > 0 ? decoded : 0;
    interfaces.vorbis->feed(sStream->vorbis);
  }
  if ((err = Pa_StartStream(sStream->paStream)) != paNoError)
    unexpectedError("Error 0x%x in Pa_StartStream(sStream->paStream) (file kelb(%d))\n", err, __LINE__);
}

static const sound_Interface soundTable = {
    .init = kelbInit,
    .terminate = kelbTerminate,
    .openStream = kelbOpenStream,
    .closeStream = kelbCloseStream,
    .getTime = kelbGetTime,
    .skip = kelbSkip,
};

const sound_Interface* getSoundInterface(void) { return &soundTable; }
