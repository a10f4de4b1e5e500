// The playing output stream record, its callback and its clock.
#pragma once
#include <portaudio.h>
#include <stdint.h>

#include <atomic>

#include "sound/vorbis.h"

enum {
  SAMPLE_RATE = 44100,
  KELB_CHANNELS = 2,
  KELB_BUFFER_FRAMES = DECODE_MAX_SAMPLES / KELB_CHANNELS,  // 32,768 stereo frames
  KELB_FRAMES_PER_BUFFER = 0x2000,                           // about 186 ms per PortAudio buffer
};

struct kelb_streamt {
  int32_t buffered;   // frames decoded into buffer and not yet played
  int32_t readIndex;  // next frame to play from buffer
  short buffer[KELB_BUFFER_FRAMES * KELB_CHANNELS];
  PaStream* paStream;
  vorbis_streamt* vorbis;

  // The music clock. The callback writes the frames generated so far and the
  // offset that turns PortAudio stream time into heard position (seconds);
  // getTime on the main thread reads both.
  std::atomic<int64_t> framesGenerated;
  std::atomic<double> clockOffset;
  std::atomic<double> lastTime;  // the last position getTime returned; it never goes back
  std::atomic<int32_t> underflows;  // callbacks told that output ran dry (the device missed frames)
  std::atomic<bool> clockRestart;  // set while stopped: the next callback starts the offset afresh
  double recentOffsets[8];         // callback only: the raw offsets of the last callbacks
  int32_t recentCount;
  double outputLatency;            // of the open stream, for hosts that give no DAC time
};

// The PortAudio callback: plays buffered frames, pulls more from the Vorbis
// stream, and returns paComplete once the soundtrack is used up.
int kelbCallback(const void* input, void* output, unsigned long framesWanted,
                 const PaStreamCallbackTimeInfo* timeInfo, PaStreamCallbackFlags flags, void* userData);

// The heard position in seconds at PortAudio stream time `streamTime`.
double kelbClockAt(kelb_streamt* stream, double streamTime);
