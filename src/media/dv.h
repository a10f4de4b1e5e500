// Video clips: the DV file, the clip record, and the decoder the clip
// service drives.
//
// A DV file is a memory image. Its first 64 bytes are the header: the magic
// "DV!!" and then the clip record. The frame table (8 bytes per frame) lies at
// offset 64 and the frames' MPEG-4 data follows it back to back. Loading keeps
// the whole file in the static heap and turns the stored offsets into system
// addresses in place, so the header becomes the clip record.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include "core/interfaces.h"
#include "platform/sysptr.h"
#include "render/render_types.h"

enum {
  DV_HEADER_BYTES = 64,  // magic + clip record
  DV_MAX_SIDE = 4096,    // largest width or height a clip may have
};

// One frame table entry. In the file `data` is unused; loading stores the
// address of the frame's bytes there.
struct dvframet {
  int32_t size;
  sysptr<uint8_t> data;
};
static_assert(sizeof(dvframet) == 8, "a frame table entry is 8 bytes");

// The clip record: the DV header from file offset 4 on.
struct clipt {
  sysptr<uint8_t> decoder;  // the clip's decoder parameter block (openClip)
  int32_t width;
  int32_t height;
  int32_t current;  // next frame nextFrame decodes; the players advance it too
  int32_t numFrames;
  float speed;              // playback speed factor of the players (0 means 1)
  float startTime;          // demo time the players started the clip (0 = not yet)
  sysptr<dvframet> frames;  // in the file: offset of the table from offset 64
  imaget frameImage;        // filled by openClip
};
static_assert(sizeof(clipt) == DV_HEADER_BYTES - 4, "the clip record is the header behind the magic");
static_assert(offsetof(clipt, frames) == 28, "frames lies at file offset 32");
static_assert(offsetof(clipt, frameImage) == 32, "frameImage lies at file offset 36");

// ---- The decoder -------------------------------------------------------------
// One entry point, driven by options. The handle is the clip record's address.
//
//   DEC_MEMORY_REQS  p1 = parameter block (width, height set), p2 = int32[6]:
//                    the byte sizes of the six work buffers for that size
//   DEC_INIT         p1 = complete parameter block: creates the instance
//   DEC_SET_PP       p1 = int32 postprocessing level (0 = off)
//   DEC_RESTORE      p1 = parameter block: makes that instance current
//   DEC_FRAME        p1 = frame request, p2 = parameter block: decodes one
//                    frame into the output buffer and saves the instance's
//                    state into the block
//   DEC_RELEASE      releases the current instance (or p1's, when given)
// Results: 0 on success, a negative DEC_ERR_* otherwise.
enum {
  DEC_FRAME = 0,
  DEC_MEMORY_REQS = 0x4000,
  DEC_INIT = 0x8000,
  DEC_RELEASE = 0x10000,
  DEC_RESTORE = 0x10001,
  DEC_SET_PP = 0x20000,
};
enum {
  DEC_OK = 0,
  DEC_ERR_PARAM = -1,    // a missing or malformed argument
  DEC_ERR_STATE = -2,    // no instance, or one that was released
  DEC_ERR_SIZE = -3,     // frame size out of range, or frame data too large
  DEC_ERR_DECODE = -4,   // the bitstream did not decode
  DEC_ERR_NOFRAME = -5,  // the data held no picture (the decoder waits for more)
  DEC_ERR_MEMORY = -6,   // the codec could not be set up
};
enum { DEC_OUTPUT_BGR0 = 8 };  // 32-bit pixels B, G, R, 0, top row first

// The parameter block, 100 bytes from the static heap, one per clip.
struct decoderStatet {
  sysptr<uint8_t> buffers[6];  // the work buffers, in the order of DEC_MEMORY_REQS
  uint32_t magic;              // DEC_STATE_MAGIC while an instance lives
  int32_t framesDecoded;       // pictures written since DEC_INIT
  int32_t lastResult;          // result of the most recent DEC_FRAME
  int32_t bitstreamBytes;      // usable size of the bitstream buffer
  uint8_t reserved[44];
};
static_assert(sizeof(decoderStatet) == 84, "the decoder state area is 84 bytes");

struct decoderParamt {
  int32_t width;
  int32_t height;
  int32_t outputFormat;  // DEC_OUTPUT_BGR0
  int32_t unused;
  decoderStatet state;
};
static_assert(sizeof(decoderParamt) == 100, "the decoder parameter block is 100 bytes");

// What one DEC_FRAME call decodes.
struct decoderFramet {
  sysptr<uint8_t> output;  // the frame image's pixels
  sysptr<uint8_t> data;    // the frame's MPEG-4 data
  int32_t size;            // its byte count
  int32_t render;          // 1: convert the picture into output
  int32_t stride;          // output row length in pixels
};
static_assert(sizeof(decoderFramet) == 20, "a frame request is five 32-bit fields");

// Work buffer sizes are multiples of 16; the bitstream buffer (buffer 0) holds
// one frame's data followed by DEC_PADDING zero bytes.
enum { DEC_PADDING = 64, DEC_BUFFERS = 6 };

int decore(clipt* handle, int option, void* param1, void* param2);

// Largest frame, in bytes, the decoder accepts for a clip of this size (at
// most TEMP_SIZE, the largest a pack member can be); the DV writer keeps to
// it. 0 when the size is out of range.
int32_t dvMaxFrameBytes(int32_t width, int32_t height);
