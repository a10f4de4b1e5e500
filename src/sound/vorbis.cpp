// The Ogg Vorbis stream: the whole compressed soundtrack is held in memory,
// its three headers are parsed at open, and afterwards the audio callback
// alternates decode (every complete page the synchroniser holds, into signed
// 16-bit interleaved PCM) and feed (the next 4096 compressed bytes).
#include "sound/vorbis.h"

#include <string.h>

#include "core/core.h"
#include "core/errors.h"
#include "sound/sound.h"

const char vorbisBanner[] = "Ogg Vorbis interface library v0.1";

static const double PCM_SCALE = 32767.0;
static int pullFrames = 2048;  // most frames taken from the synthesis at a time

static int vorbisFeed(vorbis_streamt* stream) {
  if (!stream) return -1;
  char* buffer = ogg_sync_buffer(&stream->sync, FEED_BYTES);
  int32_t n = FEED_BYTES;
  if (stream->position + FEED_BYTES > stream->size) n = stream->size - stream->position;
  if (n < 0 || !buffer || !stream->raw) n = 0;
  if (n) memcpy(buffer, stream->raw + stream->position, n);
  ogg_sync_wrote(&stream->sync, n);
  stream->position += n;
  return n ? n : -1;
}

// One sample of the synthesis as a 16-bit value: scaled, truncated toward
// zero, clamped. Out-of-range and non-numbers never reach the integer cast.
static inline short toSample(float value) {
  double v = value * PCM_SCALE;
  if (v >= 32767.0) return 32767;
  if (v <= -32768.0) return -32768;
  if (v != v) return 0;
  return static_cast<short>(static_cast<int>(v));
}

// Moves the frames the synthesis offers into the output, at most pullFrames
// per pull. False when frames are still waiting but the output is full: they
// stay in the synthesis for the next decode.
static bool drainSynthesis(vorbis_streamt* stream, short* buffer, int* total, int capacity) {
  const int channels = stream->info.channels;
  float** pcm;
  int n;
  while ((n = vorbis_synthesis_pcmout(&stream->dsp, &pcm)) > 0) {
    int m = n < pullFrames ? n : pullFrames;
    if (m > capacity - *total) m = capacity - *total;
    if (m <= 0) return false;
    short* out = buffer + *total * channels;
    for (int c = 0; c < channels; c++) {
      const float* in = pcm[c];
      for (int j = 0; j < m; j++) out[c + j * channels] = toSample(in[j]);
    }
    *total += m;
    vorbis_synthesis_read(&stream->dsp, m);
  }
  return true;
}

static int vorbisDecode(short* buffer, vorbis_streamt* stream) {
  if (!stream || !buffer) return -1;
  const int capacity = DECODE_MAX_SAMPLES / stream->info.channels;
  int total = 0;
  for (;;) {
    // Frames left in the synthesis by a decode that filled its output, then
    // the packets of the page taken last.
    if (!drainSynthesis(stream, buffer, &total, capacity)) return total;
    for (;;) {
      int result = ogg_stream_packetout(&stream->stream, &stream->packet);
      if (result == 0) break;
      if (result < 0) continue;  // a gap in the data: take the next packet
      if (vorbis_synthesis(&stream->block, &stream->packet) == 0)
        vorbis_synthesis_blockin(&stream->dsp, &stream->block);
      if (!drainSynthesis(stream, buffer, &total, capacity)) return total;
    }
    if (stream->lastPageTaken) {
      // The end of the bitstream. Its frames are delivered; the end shows as
      // -1 only when this call has nothing else to give.
      stream->lastPageTaken = 0;
      return total ? total : -1;
    }
    int result;
    while ((result = ogg_sync_pageout(&stream->sync, &stream->page)) < 0) {
    }
    if (result == 0) return total;
    ogg_stream_pagein(&stream->stream, &stream->page);
    stream->lastPageTaken = ogg_page_eos(&stream->page) ? 1 : 0;
  }
}

static vorbis_streamt* vorbisOpen(const char* oggfile) {
  vorbis_streamt* stream;
  int size;

  if (!(stream = (vorbis_streamt*)interfaces.mem->malloc(sizeof(vorbis_streamt)))) {
    unexpectedError("(int)(stream = (vorbis_streamt *)interfaces.mem->malloc(sizeof(vorbis_streamt))) (file vorbis(%d)) returned 0x%x\n",
                    __LINE__, 0);
    return nullptr;
  }
  memset(stream, 0, sizeof *stream);

  unsigned loaded = interfaces.file->loadFileToTemp(oggfile);
  if (loaded > TEMP_SIZE) loaded = TEMP_SIZE;  // nothing lies beyond the scratch block
  if (!(size = static_cast<int>(loaded)))
    unexpectedError("size = interfaces.file->loadFileToTemp(oggfile) (file vorbis(%d)) returned 0x%x\n", __LINE__, size);
  if (size) {
    if (!(stream->raw = (uint8_t*)interfaces.mem->malloc(size)))
      unexpectedError("(int)(stream->raw = interfaces.mem->malloc(size)) (file vorbis(%d)) returned 0x%x\n", __LINE__, 0);
    else
      size = static_cast<int>(interfaces.mem->copyFromTemp(stream->raw, size));
  }
  stream->size = stream->raw ? size : 0;
  stream->position = 0;

  ogg_sync_init(&stream->sync);
  vorbisFeed(stream);
  if (ogg_sync_pageout(&stream->sync, &stream->page) != 1)
    fatalError("Input does not appear to be an Ogg bitstream.\n");
  ogg_stream_init(&stream->stream, ogg_page_serialno(&stream->page));
  vorbis_info_init(&stream->info);
  vorbis_comment_init(&stream->comment);
  if (ogg_stream_pagein(&stream->stream, &stream->page) < 0)
    fatalError("Error reading first page of Ogg bitstream data.\n");
  if (ogg_stream_packetout(&stream->stream, &stream->packet) != 1)
    fatalError("Error reading initial header packet.\n");
  if (vorbis_synthesis_headerin(&stream->info, &stream->comment, &stream->packet) < 0)
    fatalError("This Ogg bitstream does not contain Vorbis audio data.\n");

  // The comment and setup headers. A file that ends before both are read,
  // or headers that libvorbis rejects, would leave a synthesis that cannot
  // decode: both end here.
  int i = 0;
  while (i < 2) {
    int result;
    while (i < 2 && (result = ogg_sync_pageout(&stream->sync, &stream->page)) != 0) {
      if (result < 0) continue;
      ogg_stream_pagein(&stream->stream, &stream->page);
      while (i < 2) {
        result = ogg_stream_packetout(&stream->stream, &stream->packet);
        if (result == 0) break;
        if (result < 0 || vorbis_synthesis_headerin(&stream->info, &stream->comment, &stream->packet) < 0)
          fatalError("Corrupt secondary header.  Exiting.\n");
        i++;
      }
    }
    if (vorbisFeed(stream) < 0 && i < 2) fatalError("Corrupt secondary header.  Exiting.\n");
  }

  if (vorbis_synthesis_init(&stream->dsp, &stream->info) != 0) fatalError("Corrupt secondary header.  Exiting.\n");
  vorbis_block_init(&stream->dsp, &stream->block);
  return stream;
}

static void vorbisClose(vorbis_streamt* stream) {
  if (!stream) return;
  ogg_stream_clear(&stream->stream);
  vorbis_block_clear(&stream->block);
  vorbis_dsp_clear(&stream->dsp);
  vorbis_comment_clear(&stream->comment);
  vorbis_info_clear(&stream->info);
  ogg_sync_clear(&stream->sync);
}

static const vorbis_Interface vorbisTable = {
    .open = vorbisOpen,
    .close = vorbisClose,
    .decode = vorbisDecode,
    .feed = vorbisFeed,
};

const vorbis_Interface* getVorbisInterface(void) { return &vorbisTable; }
