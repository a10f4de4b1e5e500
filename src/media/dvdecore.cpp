// The clip decoder: MPEG-4 Visual frames decoded by libavcodec and converted
// by libswscale straight into the clip's frame image, behind the option-driven
// entry point the clip service drives.
//
// Each clip has its own codec instance, so clips decoded alternately each go
// on from their own last frame. The parameter block's state area holds the
// addresses of the work buffers:
//   buffer 0  bitstream: one frame's data copied in, followed by DEC_PADDING
//             zero bytes (the codec reads a little past the end of its input,
//             and the frame data in the clip has no such margin)
//   buffer 1  the instance record: the codec context, picture, packet and
//             colour converter of this clip
//   buffers 2 to 5  unused (size 0): reference pictures and tables live in
//             libavcodec's own memory
// DEC_RESTORE makes an instance current; DEC_FRAME decodes with it.
#include <string.h>

#include <algorithm>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

#include "core/core.h"
#include "media/dv.h"
#include "platform/platform.h"

namespace {

enum : uint32_t { DEC_STATE_MAGIC = 0x43454451 };  // "QDEC"

struct decoderInstancet {
  decoderParamt* block;  // the parameter block this instance belongs to
  AVCodecContext* codec;
  AVFrame* picture;
  AVPacket* packet;
  SwsContext* convert;
};

// The instance DEC_RESTORE made current; DEC_FRAME decodes with it.
decoderParamt* current;

int32_t roundUp16(int64_t n) { return static_cast<int32_t>((n + 15) & ~int64_t(15)); }

bool sizeOk(int32_t width, int32_t height) {
  return width >= 1 && height >= 1 && width <= DV_MAX_SIDE && height <= DV_MAX_SIDE;
}

void bufferSizes(const decoderParamt* block, int32_t sizes[DEC_BUFFERS]) {
  for (int i = 0; i < DEC_BUFFERS; i++) sizes[i] = 0;
  sizes[0] = roundUp16(int64_t(dvMaxFrameBytes(block->width, block->height)) + DEC_PADDING);
  sizes[1] = roundUp16(sizeof(decoderInstancet));
}

bool blockReadable(const decoderParamt* block) { return block && platInRegion(block, sizeof(decoderParamt)); }

// The live instance of a parameter block, or null.
decoderInstancet* instanceOf(decoderParamt* block) {
  if (!blockReadable(block) || block->state.magic != DEC_STATE_MAGIC) return nullptr;
  decoderInstancet* inst = reinterpret_cast<decoderInstancet*>(block->state.buffers[1].get());
  if (!inst || !platInRegion(inst, sizeof *inst) || inst->block != block || !inst->codec) return nullptr;
  return inst;
}

void release(decoderParamt* block) {
  decoderInstancet* inst = instanceOf(block);
  if (!inst) return;
  avcodec_free_context(&inst->codec);
  av_frame_free(&inst->picture);
  av_packet_free(&inst->packet);
  sws_freeContext(inst->convert);
  inst->convert = nullptr;
  inst->block = nullptr;
  block->state.magic = 0;
  if (current == block) current = nullptr;
}

int memoryReqs(decoderParamt* block, int32_t* sizes) {
  if (!blockReadable(block) || !sizes) return DEC_ERR_PARAM;
  if (!sizeOk(block->width, block->height)) {
    for (int i = 0; i < DEC_BUFFERS; i++) sizes[i] = 0;
    return DEC_ERR_SIZE;
  }
  bufferSizes(block, sizes);
  return DEC_OK;
}

int init(decoderParamt* block) {
  if (!blockReadable(block)) return DEC_ERR_PARAM;
  release(block);  // a second init replaces the instance instead of leaking it
  if (!sizeOk(block->width, block->height)) return DEC_ERR_SIZE;
  if (block->outputFormat != DEC_OUTPUT_BGR0) return DEC_ERR_PARAM;
  int32_t sizes[DEC_BUFFERS];
  bufferSizes(block, sizes);
  for (int i = 0; i < DEC_BUFFERS; i++)
    if (sizes[i] && !platInRegion(block->state.buffers[i].get(), sizes[i])) return DEC_ERR_PARAM;

  const AVCodec* mpeg4 = avcodec_find_decoder(AV_CODEC_ID_MPEG4);
  if (!mpeg4) return DEC_ERR_MEMORY;
  decoderInstancet* inst = reinterpret_cast<decoderInstancet*>(block->state.buffers[1].get());
  memset(inst, 0, sizeof *inst);
  inst->codec = avcodec_alloc_context3(mpeg4);
  inst->picture = av_frame_alloc();
  inst->packet = av_packet_alloc();
  if (inst->codec) {
    inst->codec->width = block->width;
    inst->codec->height = block->height;
    // One thread: pictures come out in the call that decodes them, and the
    // codec never runs beside the main thread.
    inst->codec->thread_count = 1;
    // The bitstream names its own picture size, and the codec allocates its
    // pictures for that size: a damaged or hostile frame could ask for
    // hundreds of megabytes behind a small clip's header. Pictures much
    // larger than the clip's frame are refused; the bound leaves room for
    // the borders and alignment the codec adds to its own pictures (a 64 x 48
    // clip needs about 55,000 pixels of it) and for bitstreams a little
    // larger than the header says.
    inst->codec->max_pixels = 2 * int64_t(block->width + 256) * int64_t(block->height + 256);
  }
  if (!inst->codec || !inst->picture || !inst->packet || avcodec_open2(inst->codec, mpeg4, nullptr) < 0) {
    avcodec_free_context(&inst->codec);
    av_frame_free(&inst->picture);
    av_packet_free(&inst->packet);
    return DEC_ERR_MEMORY;
  }
  inst->block = block;
  block->state.magic = DEC_STATE_MAGIC;
  block->state.framesDecoded = 0;
  block->state.lastResult = DEC_OK;
  block->state.bitstreamBytes = dvMaxFrameBytes(block->width, block->height);
  current = block;
  return DEC_OK;
}

// Converts the decoded picture into the output, scaled to the clip's size
// if the bitstream's own size differs from it.
int convertPicture(decoderInstancet* inst, const decoderFramet* request) {
  const decoderParamt* block = inst->block;
  AVFrame* pic = inst->picture;
  if (pic->width < 1 || pic->height < 1) return DEC_ERR_DECODE;
  inst->convert = sws_getCachedContext(inst->convert, pic->width, pic->height, AVPixelFormat(pic->format), block->width,
                                       block->height, AV_PIX_FMT_BGR0, SWS_BICUBIC, nullptr, nullptr, nullptr);
  if (!inst->convert) return DEC_ERR_MEMORY;
  uint8_t* dst[4] = {request->output.get(), nullptr, nullptr, nullptr};
  int dstStride[4] = {request->stride * 4, 0, 0, 0};
  sws_scale(inst->convert, pic->data, pic->linesize, 0, pic->height, dst, dstStride);
  return DEC_OK;
}

int decodeOne(const decoderFramet* request, decoderParamt* block) {
  // The clip's own block names the instance; a block without a live one
  // (never opened, or released) must not fall back on another clip's.
  if (block) {
    if (!instanceOf(block)) return DEC_ERR_STATE;
    current = block;
  }
  decoderInstancet* inst = instanceOf(current);
  if (!inst) return DEC_ERR_STATE;
  block = current;
  if (!request) return DEC_ERR_PARAM;

  int32_t size = request->size;
  if (size < 1 || size > block->state.bitstreamBytes) return DEC_ERR_SIZE;
  const uint8_t* data = request->data.get();
  if (!platInRegion(data, size)) return DEC_ERR_PARAM;
  bool render = request->render != 0;
  if (render) {
    int64_t outBytes = (int64_t(request->stride) * (block->height - 1) + block->width) * 4;
    if (request->stride < block->width || !platInRegion(request->output.get(), size_t(outBytes))) return DEC_ERR_PARAM;
  }

  uint8_t* bits = block->state.buffers[0].get();
  memcpy(bits, data, size);
  memset(bits + size, 0, DEC_PADDING);
  inst->packet->data = bits;
  inst->packet->size = size;
  int sent = avcodec_send_packet(inst->codec, inst->packet);
  inst->packet->data = nullptr;
  inst->packet->size = 0;

  // Take every picture the codec has ready; the last one is shown.
  int result = sent < 0 ? DEC_ERR_DECODE : DEC_ERR_NOFRAME;
  while (avcodec_receive_frame(inst->codec, inst->picture) == 0) {
    int converted = render ? convertPicture(inst, request) : DEC_OK;
    av_frame_unref(inst->picture);
    if (converted == DEC_OK) block->state.framesDecoded++;
    result = converted;
  }
  return result;
}

}  // namespace

int32_t dvMaxFrameBytes(int32_t width, int32_t height) {
  if (!sizeOk(width, height)) return 0;
  // Four bytes per pixel is well above what an intra frame of noise at the
  // finest quantiser takes; the margin covers headers of tiny frames. No
  // frame is larger than the pack member that holds its clip, so large clips
  // do not get a bitstream buffer larger than that.
  int64_t bytes = int64_t(width) * height * 4 + 8192;
  return int32_t(std::min<int64_t>(bytes, TEMP_SIZE));
}

int decore(clipt* handle, int option, void* param1, void* param2) {
  (void)handle;
  decoderParamt* block;
  switch (option) {
    case DEC_MEMORY_REQS:
      return memoryReqs(static_cast<decoderParamt*>(param1), static_cast<int32_t*>(param2));
    case DEC_INIT:
      return init(static_cast<decoderParamt*>(param1));
    case DEC_SET_PP:
      // libavcodec's MPEG-4 decoder has no postprocessing; level 0 (off) is
      // the only one there is.
      if (!param1) return DEC_ERR_PARAM;
      return *static_cast<int32_t*>(param1) == 0 ? DEC_OK : DEC_ERR_PARAM;
    case DEC_RESTORE:
      block = static_cast<decoderParamt*>(param1);
      if (!instanceOf(block)) return DEC_ERR_STATE;
      current = block;
      return DEC_OK;
    case DEC_FRAME: {
      block = static_cast<decoderParamt*>(param2);
      int result = decodeOne(static_cast<decoderFramet*>(param1), block);
      if (instanceOf(block)) block->state.lastResult = result;
      return result;
    }
    case DEC_RELEASE:
      block = param1 ? static_cast<decoderParamt*>(param1) : current;
      if (!instanceOf(block)) return DEC_ERR_STATE;
      release(block);
      return DEC_OK;
    default:
      return DEC_ERR_PARAM;
  }
}
