// Writing the rendered soundtrack: Ogg Vorbis for the demo, WAV for
// listening. Both take planar float samples at the synthesizer's rate,
// full scale at 1, and write the file whole or report why not.
#pragma once
#include <stdint.h>

#include <string>
#include <vector>

// The Ogg stream's serial number: fixed, so the same samples give the same file.
const uint32_t MUSIC_OGG_SERIAL = 0x7652454bu;
const float MUSIC_OGG_QUALITY = 0.5f;  // libvorbisenc's scale; about 160 kbit/s for stereo

// The Ogg Vorbis file as bytes; false with a reason when the encoder refuses.
bool musicEncodeOgg(const std::vector<float>& left, const std::vector<float>& right, const char* title,
                    std::vector<uint8_t>* out, std::string* error);
// Decodes an Ogg Vorbis file (libvorbisfile) and measures the true peak of
// what comes out, linear; false when it does not decode.
bool musicDecodedTruePeak(const std::vector<uint8_t>& ogg, double* truePeak, long* frames);
// 16-bit stereo PCM in a RIFF WAVE container, rounded to the nearest step.
std::vector<uint8_t> musicEncodeWav(const std::vector<float>& left, const std::vector<float>& right);
