// The synthesizer: everything a song needs, in one include.
//
//   rate.h       sample rate, key to frequency
//   wavetable.h  band-limited oscillators (sine, saw, square, triangle, glass, pulse)
//   noise.h      fixed-seed white noise
//   envelope.h   ADSR envelopes
//   filter.h     resonant low-, high- and band-pass filters
//   voice.h      instruments (patches and drums) and their voices
//   delay.h      stereo ping-pong delay
//   reverb.h     feedback delay network reverb
//   limiter.h    the master's look-ahead limiter
//   song.h       patterns, tracks, clips; planning, rendering, mastering
//
// Nothing here reads the clock or an unseeded random source: the same song
// renders to the same samples every time.
#pragma once
#include "synth/delay.h"
#include "synth/envelope.h"
#include "synth/filter.h"
#include "synth/limiter.h"
#include "synth/noise.h"
#include "synth/rate.h"
#include "synth/reverb.h"
#include "synth/song.h"
#include "synth/voice.h"
#include "synth/wavetable.h"
