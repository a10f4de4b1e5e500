// Audio libraries: what the engine needs from the platform around PortAudio.
#pragma once

// The system audio libraries under PortAudio (ALSA, JACK) print their own
// diagnostics to stderr while devices are probed: "ALSA lib ... Unknown PCM"
// on a machine without a sound card, "Cannot connect to server socket" when
// no JACK server runs. The engine reports audio failures in its own boxes, so
// these lines are routed nowhere. Call before the audio library starts.
void platQuietAudioLibraries(void);
