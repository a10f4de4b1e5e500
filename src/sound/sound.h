// The soundtrack services: the Ogg Vorbis stream (`vorbis`) that turns the
// compressed soundtrack into 16-bit PCM, and the KELB audio output (`sound`)
// that plays it and whose position is the demo's music clock.
#pragma once
#include "core/interfaces.h"

const vorbis_Interface* getVorbisInterface(void);
const sound_Interface* getSoundInterface(void);

extern const char vorbisBanner[];
extern const char soundBanner[];

// For tools and tests, outside the tables. After `sound` `init`: the name of
// the output device a stream would play on ("host API: device"), or null when
// there is none.
const char* soundOutputName(void);
// True while the stream's output is running; false once it stopped by itself
// at the end of the data or was stopped.
bool soundStreamPlaying(kelb_streamt* stream);
