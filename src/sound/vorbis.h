// The Ogg Vorbis stream record and the limits of one decode.
#pragma once
#include <ogg/ogg.h>
#include <stdint.h>
#include <vorbis/codec.h>

enum {
  FEED_BYTES = 4096,           // compressed bytes one feed hands to the synchroniser
  DECODE_MAX_SAMPLES = 65536,  // one decode never writes more samples than this
};

struct vorbis_streamt {
  ogg_sync_state sync;      // page synchroniser the compressed bytes go into
  ogg_stream_state stream;  // the logical stream of the first page's serial number
  ogg_page page;            // the last page taken out of the synchroniser
  ogg_packet packet;        // the last packet taken out of the stream
  vorbis_info info;         // from the three headers; channels drive the interleaving
  vorbis_comment comment;   // from the headers, otherwise unused
  vorbis_dsp_state dsp;     // synthesis state
  vorbis_block block;       // synthesis block
  uint8_t* raw;             // the whole Ogg file
  int32_t position;         // bytes of raw already fed
  int32_t size;             // bytes in raw
  // The page submitted last was the end of the bitstream; decode reports the
  // end once that page's packets are drained.
  int32_t lastPageTaken;
};
