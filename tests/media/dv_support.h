// Helpers for the clip tests: clips made with ffmpeg, and picture comparison.
#pragma once
#include <stdint.h>

#include <string>
#include <vector>

#include "media/dv.h"
#include "test_support.h"

// Runs a shell command; true when it exits with 0.
bool run(const std::string& command);

// ffmpeg's own decoding of a video file: every frame as B, G, R, 0 pixels.
std::vector<std::vector<uint8_t>> ffmpegFrames(const std::string& path, int width, int height);

// PSNR over the B, G and R bytes of two BGR0 pictures of the same size;
// 1000 when they are identical.
double psnr(const uint8_t* a, const uint8_t* b, size_t pixels);

// The MPEG-4 frames of a DV file, back to back: a raw .m4v stream.
std::vector<uint8_t> dvFramesAsStream(const std::vector<uint8_t>& dv);
