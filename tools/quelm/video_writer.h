// Writing captured frames and the soundtrack to a video file: H.264 video
// and AAC sound, in MP4 or Matroska by the file name's extension, through
// libavformat and libavcodec.
#pragma once
#include <stdint.h>

#include <string>

#include "demo_session.h"

struct videoWritert;

// True when the path names a container the writer makes (.mp4, .m4v, .mov,
// .mkv).
bool videoWriterKnowsExtension(const std::string& path);

// Opens the file for width x height frames at fps frames a second (both sides
// even). The sound is the track from `from` seconds on; null or an empty
// track writes no sound. Null with *error set on failure.
videoWritert* videoWriterOpen(const std::string& path, int width, int height, int fps, const soundtrackt* track,
                              double from, std::string* error);

// Adds the next frame: width x height pixels of B, G, R, X bytes, rows from
// the bottom of the picture up (as OpenGL reads them). The sound is written
// up to the frame's end alongside it.
bool videoWriterFrame(videoWritert* writer, const uint8_t* pixels, std::string* error);

// Flushes the encoders, finishes the file and frees the writer (also after
// a failure). False with *error set when the file could not be finished.
bool videoWriterClose(videoWritert* writer, std::string* error);
