// Writing DV clips: the file layout the clip service loads, making a clip
// from a video file or an image sequence, and encoding pictures drawn in
// memory.
#pragma once
#include <stdint.h>

#include <string>
#include <vector>

// The bytes of a DV file holding these MPEG-4 frames, in order: the 64-byte
// header, the frame table at offset 64, then the frames back to back.
std::vector<uint8_t> dvBuild(int32_t width, int32_t height, const std::vector<std::vector<uint8_t>>& frames);

// Writes bytes to a file; false (and a message in *error) when it cannot.
bool dvWriteFile(const char* path, const std::vector<uint8_t>& bytes, std::string* error);

// True when the frame's first picture (VOP) is intra coded, i.e. decoding can
// start at this frame.
bool dvIsKeyFrame(const uint8_t* data, size_t size);

struct dvEncodeOptions {
  int32_t keyint = 30;    // frames between key frames
  int32_t quantiser = 4;  // MPEG-4 quantiser: 2 (finest, largest) to 31
};

// Encodes pictures drawn in memory, each width * height * 3 bytes of R, G, B
// with rows top first, as one MPEG-4 Visual frame each, in order, for
// dvBuild. The same pictures always give the same bytes. False and a
// message in *error on failure.
bool dvEncodeFrames(int32_t width, int32_t height, const std::vector<std::vector<uint8_t>>& pictures,
                    const dvEncodeOptions& options, std::vector<std::vector<uint8_t>>* frames, std::string* error);

struct dvMakeOptions {
  int32_t width = 0;  // 0: the input's own size
  int32_t height = 0;
  int32_t frames = 0;  // 0: every frame of the input
  int32_t keyint = 0;  // frames between key frames; 0: 30 (one a second)
};

struct dvMakeResult {
  int32_t width = 0;
  int32_t height = 0;
  int32_t frames = 0;
  int32_t keyFrames = 0;
  bool copied = false;  // frames taken over without re-encoding
  std::string note;     // something the user should know, or empty
};

// Makes OUT (a DV clip) from IN. Video files are sampled at 30 frames per
// second of clip time; image sequences (a file pattern such as img%03d.png,
// or a single picture) give one frame per picture. MPEG-4 Visual input of
// the wanted size without B-frames is copied frame for frame, unless a key
// frame interval is asked for. False and a message in *error on failure.
bool dvMake(const char* in, const char* out, const dvMakeOptions& options, dvMakeResult* result, std::string* error);
