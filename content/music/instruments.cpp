// The instruments and the mixing desk: one track per sound.
#include "music/composition.h"

namespace {

// ---- Drums -----------------------------------------------------------------

const drumt KICK = {
    .kind = DRUM_KICK, .tune = 47.0f, .sweep = 5.5f, .sweepTime = 0.028f, .decay = 0.42f,
    .noise = 0.0f, .noiseDecay = 0.0f, .tone = 0.0f, .click = 0.30f, .drive = 1.6f, .gain = 0.95f,
};
const drumt CLAP = {
    .kind = DRUM_CLAP, .tune = 0.0f, .sweep = 1.0f, .sweepTime = 1.0f, .decay = 0.17f,
    .noise = 1.0f, .noiseDecay = 0.0f, .tone = 1250.0f, .click = 0.0f, .drive = 2.5f, .gain = 0.55f,
};
const drumt SNARE = {
    .kind = DRUM_SNARE, .tune = 188.0f, .sweep = 1.0f, .sweepTime = 1.0f, .decay = 0.11f,
    .noise = 0.6f, .noiseDecay = 0.17f, .tone = 4200.0f, .click = 0.0f, .drive = 1.6f, .gain = 0.55f,
};
const drumt HAT = {
    .kind = DRUM_HAT, .tune = 640.0f, .sweep = 1.0f, .sweepTime = 1.0f, .decay = 0.045f,
    .noise = 0.35f, .noiseDecay = 0.0f, .tone = 10500.0f, .click = 0.0f, .drive = 0.0f, .gain = 0.40f,
};
const drumt OPEN_HAT = {
    .kind = DRUM_HAT, .tune = 640.0f, .sweep = 1.0f, .sweepTime = 1.0f, .decay = 0.30f,
    .noise = 0.40f, .noiseDecay = 0.0f, .tone = 9500.0f, .click = 0.0f, .drive = 0.0f, .gain = 0.32f,
};
const drumt CRASH = {
    .kind = DRUM_CRASH, .tune = 900.0f, .sweep = 1.0f, .sweepTime = 1.0f, .decay = 2.6f,
    .noise = 0.55f, .noiseDecay = 0.0f, .tone = 7500.0f, .click = 0.0f, .drive = 0.0f, .gain = 0.40f,
};
const drumt TOM = {
    .kind = DRUM_TOM, .tune = 95.0f, .sweep = 1.8f, .sweepTime = 0.05f, .decay = 0.30f,
    .noise = 0.12f, .noiseDecay = 0.05f, .tone = 1800.0f, .click = 0.15f, .drive = 1.0f, .gain = 0.60f,
};

// ---- Tonal instruments --------------------------------------------------------

// Saw and sine, pushed into saturation, through a low-pass that snaps open
// on each note: a round bass with a bite at its front.
const patcht BASS = {
    .osc = {{.wave = WAVE_SAW, .level = 0.55f, .unison = 1},
            {.wave = WAVE_SINE, .level = 0.75f, .unison = 1}},
    .amp = {0.003f, 0.25f, 0.8f, 0.05f},
    .velocity = 0.4f,
    .filter = FILTER_LOWPASS, .cutoff = 240.0f, .q = 1.3f, .keyTrack = 0.3f, .envOctaves = 2.6f,
    .filterEnv = {0.001f, 0.16f, 0.15f, 0.1f},
    .drive = 1.4f,
    .gain = 0.55f,
};

// A soft sine-and-triangle sub for the breakdown's long notes.
const patcht SUB = {
    .osc = {{.wave = WAVE_SINE, .level = 0.8f, .unison = 1},
            {.wave = WAVE_TRIANGLE, .level = 0.3f, .unison = 1}},
    .amp = {0.04f, 0.0f, 1.0f, 0.35f},
    .filter = FILTER_LOWPASS, .cutoff = 300.0f, .q = 0.7f,
    .gain = 0.55f,
};

// The icy pad: a wide stack of detuned saws with an octave of shimmer,
// slowly breathing through its low-pass.
const patcht PAD = {
    .osc = {{.wave = WAVE_SAW, .level = 0.55f, .unison = 5, .spread = 24.0f},
            {.wave = WAVE_SAW, .level = 0.18f, .semitones = 12.0f, .unison = 3, .spread = 16.0f}},
    .amp = {0.9f, 1.0f, 0.85f, 1.6f},
    .velocity = 0.3f,
    .filter = FILTER_LOWPASS, .cutoff = 1300.0f, .q = 0.8f, .keyTrack = 0.4f, .envOctaves = 0.9f,
    .filterEnv = {1.4f, 2.5f, 0.35f, 1.6f},
    .stereo = 1.0f,
    .gain = 0.30f,
};

// The plucked arpeggio: a narrow pulse and a saw an octave up, a resonant
// filter that closes fast after each note.
const patcht ARP = {
    .osc = {{.wave = WAVE_PULSE, .level = 0.5f, .unison = 2, .spread = 8.0f, .width = 0.32f, .pwmHz = 0.3f,
             .pwmDepth = 0.12f},
            {.wave = WAVE_SAW, .level = 0.22f, .semitones = 12.0f, .unison = 1}},
    .amp = {0.002f, 0.28f, 0.25f, 0.14f},
    .velocity = 0.6f,
    .filter = FILTER_LOWPASS, .cutoff = 620.0f, .q = 2.4f, .keyTrack = 0.6f, .envOctaves = 3.6f,
    .filterEnv = {0.001f, 0.17f, 0.0f, 0.1f},
    .stereo = 0.5f,
    .gain = 0.42f,
};

// Short chord stabs: saws and a square, a snappy filter envelope.
const patcht STAB = {
    .osc = {{.wave = WAVE_SAW, .level = 0.5f, .unison = 3, .spread = 14.0f},
            {.wave = WAVE_SQUARE, .level = 0.2f, .semitones = -12.0f, .unison = 1}},
    .amp = {0.002f, 0.3f, 0.2f, 0.22f},
    .velocity = 0.5f,
    .filter = FILTER_LOWPASS, .cutoff = 850.0f, .q = 1.6f, .keyTrack = 0.5f, .envOctaves = 3.0f,
    .filterEnv = {0.001f, 0.22f, 0.1f, 0.2f},
    .stereo = 0.7f,
    .gain = 0.28f,
};

// The lead that sings the theme: seven detuned saws and a pulse, a touch of
// delayed vibrato.
const patcht LEAD = {
    .osc = {{.wave = WAVE_SAW, .level = 0.55f, .unison = 7, .spread = 28.0f},
            {.wave = WAVE_PULSE, .level = 0.22f, .semitones = -12.0f, .unison = 1, .width = 0.4f}},
    .amp = {0.006f, 0.35f, 0.8f, 0.22f},
    .velocity = 0.4f,
    .filter = FILTER_LOWPASS, .cutoff = 2400.0f, .q = 1.1f, .keyTrack = 0.5f, .envOctaves = 1.2f,
    .filterEnv = {0.004f, 0.4f, 0.3f, 0.3f},
    .vibratoHz = 5.2f, .vibratoCents = 16.0f, .vibratoDelay = 0.22f,
    .stereo = 0.7f,
    .gain = 0.32f,
};

// A bell: an FM pair with an inharmonic modulator whose brightness fades,
// over a glassy wavetable; it rings out on its own.
const patcht BELL = {
    .osc = {{.wave = WAVE_GLASS, .level = 0.35f, .unison = 2, .spread = 6.0f}},
    .fmLevel = 0.6f, .fmRatio = 3.5f, .fmIndex = 3.2f, .fmIndexSustain = 0.25f, .fmIndexDecay = 0.35f,
    .amp = {0.002f, 1.6f, 0.0f, 0.9f},
    .velocity = 0.5f,
    .stereo = 0.4f,
    .gain = 0.30f,
};

// Noise through a band-pass that the arrangement sweeps upward: the riser.
const patcht RISER = {
    .noise = 1.0f,
    .amp = {1.4f, 0.0f, 1.0f, 0.25f},
    .filter = FILTER_BANDPASS, .cutoff = 900.0f, .q = 2.2f,
    .gain = 0.28f,
};

}  // namespace

// In the order of musicTrackt: name, instrument, volume dB, pan, delay
// send, reverb send, duck, pumps, low cut Hz, swing, choked by.
const trackt musicTracks[TRACK_COUNT] = {
    {"kick", {nullptr, &KICK}, -3.0f, 0.0f, 0.0f, 0.02f, 0.0f, true, 0.0f, 0.0f, SONG_NO_TRACK},
    {"clap", {nullptr, &CLAP}, 0.0f, 0.05f, 0.0f, 0.20f, 0.0f, false, 200.0f, 0.0f, SONG_NO_TRACK},
    {"snare", {nullptr, &SNARE}, 0.0f, -0.05f, 0.0f, 0.18f, 0.0f, false, 120.0f, 0.0f, SONG_NO_TRACK},
    {"hat", {nullptr, &HAT}, -2.0f, 0.25f, 0.0f, 0.04f, 0.0f, false, 3000.0f, 0.08f, SONG_NO_TRACK},
    {"open hat", {nullptr, &OPEN_HAT}, -5.0f, 0.25f, 0.0f, 0.06f, 0.0f, false, 3000.0f, 0.0f, TRACK_HAT},
    {"crash", {nullptr, &CRASH}, -3.0f, -0.2f, 0.0f, 0.15f, 0.0f, false, 1000.0f, 0.0f, SONG_NO_TRACK},
    {"tom", {nullptr, &TOM}, -2.0f, -0.15f, 0.05f, 0.15f, 0.0f, false, 50.0f, 0.0f, SONG_NO_TRACK},
    {"bass", {&BASS, nullptr}, -3.0f, 0.0f, 0.0f, 0.0f, 0.6f, false, 30.0f, 0.0f, SONG_NO_TRACK},
    {"sub", {&SUB, nullptr}, -10.0f, 0.0f, 0.0f, 0.0f, 0.3f, false, 25.0f, 0.0f, SONG_NO_TRACK},
    {"pad", {&PAD, nullptr}, -5.5f, 0.0f, 0.05f, 0.35f, 0.45f, false, 110.0f, 0.0f, SONG_NO_TRACK},
    {"arp", {&ARP, nullptr}, -6.5f, 0.1f, 0.35f, 0.20f, 0.3f, false, 250.0f, 0.0f, SONG_NO_TRACK},
    {"stab", {&STAB, nullptr}, -1.0f, -0.1f, 0.20f, 0.22f, 0.4f, false, 200.0f, 0.0f, SONG_NO_TRACK},
    {"lead", {&LEAD, nullptr}, 0.0f, 0.0f, 0.22f, 0.25f, 0.2f, false, 220.0f, 0.0f, SONG_NO_TRACK},
    {"bell", {&BELL, nullptr}, -3.0f, 0.15f, 0.30f, 0.40f, 0.0f, false, 300.0f, 0.0f, SONG_NO_TRACK},
    {"riser", {&RISER, nullptr}, -4.0f, 0.0f, 0.0f, 0.30f, 0.0f, false, 200.0f, 0.0f, SONG_NO_TRACK},
};
