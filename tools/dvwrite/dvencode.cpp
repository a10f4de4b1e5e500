// Encoding pictures drawn in memory as MPEG-4 Visual frames for a DV clip,
// with libavcodec's MPEG-4 encoder at a fixed quantiser, no B-frames and the
// bit-exact switch, so that the same pictures always give the same bytes.
#include <string.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include "dvwrite.h"
#include "media/dv.h"

namespace {

// dvEncodeFrames checks the frame size, the quantiser and the pictures, then sets up an MPEG-4
// encoder, an RGB24-to-YUV420P converter, a frame and a packet inside a dvEncoder, which frees
// them on every return. Each picture is converted into the frame, sent, and followed by
// dvEncodeDrain, which moves the packets ready so far into frames. A null frame then flushes the
// encoder and a last drain collects the rest. On success there is one frame per picture, each
// within dvMaxFrameBytes.
std::string dvEncodeText(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

// Owns the four libav objects; the destructor releases whatever has been allocated, so every early
// return in dvEncodeFrames cleans up.
struct dvEncoder {
  AVCodecContext* enc = nullptr;
  SwsContext* sws = nullptr;
  AVFrame* picture = nullptr;
  AVPacket* pkt = nullptr;
  ~dvEncoder() {
    avcodec_free_context(&enc);
    sws_freeContext(sws);
    av_frame_free(&picture);
    av_packet_free(&pkt);
  }
};

// Moves every finished packet into frames; false with a reason on failure.
bool dvEncodeDrain(dvEncoder& e, int32_t maxBytes, std::vector<std::vector<uint8_t>>* frames, std::string* error) {
  int r;
  // Receives until EAGAIN (more input needed) or EOF (flushed); any other code is an error.
  while ((r = avcodec_receive_packet(e.enc, e.pkt)) == 0) {
    bool fits = e.pkt->size <= maxBytes;
    if (fits) frames->emplace_back(e.pkt->data, e.pkt->data + e.pkt->size);
    av_packet_unref(e.pkt);
    // An oversized packet is unreferenced, not kept, and ends the encoding.
    if (!fits) {
      *error = "an encoded frame is larger than a clip of this size may hold; raise the quantiser";
      return false;
    }
  }
  if (r != AVERROR(EAGAIN) && r != AVERROR_EOF) {
    *error = "encoding failed: " + dvEncodeText(r);
    return false;
  }
  return true;
}

}  // namespace

bool dvEncodeFrames(int32_t width, int32_t height, const std::vector<std::vector<uint8_t>>& pictures,
                    const dvEncodeOptions& o, std::vector<std::vector<uint8_t>>* frames, std::string* error) {
  frames->clear();
  // YUV 4:2:0 halves the colour planes in both directions, hence the even sides.
  if (width < 2 || height < 2 || width > DV_MAX_SIDE || height > DV_MAX_SIDE || width % 2 || height % 2) {
    *error = "frame size " + std::to_string(width) + "x" + std::to_string(height) + " must be even, 2 to " +
             std::to_string(int(DV_MAX_SIDE)) + " a side";
    return false;
  }
  if (o.quantiser < 2 || o.quantiser > 31 || o.keyint < 1) {
    *error = "the quantiser runs from 2 to 31 and key frames need a positive interval";
    return false;
  }
  if (pictures.empty()) {
    *error = "no pictures to encode";
    return false;
  }
  // RGB24 is 3 bytes a pixel with no row padding: 320x240 needs 230400 bytes.
  const size_t pictureBytes = size_t(width) * size_t(height) * 3;
  for (const auto& p : pictures)
    if (p.size() != pictureBytes) {
      *error = "a picture does not hold width x height x 3 bytes";
      return false;
    }

  dvEncoder e;
  const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
  if (!codec) {
    *error = "no MPEG-4 encoder available";
    return false;
  }
  e.enc = avcodec_alloc_context3(codec);
  e.picture = av_frame_alloc();
  e.pkt = av_packet_alloc();
  if (!e.enc || !e.picture || !e.pkt) {
    *error = "out of memory";
    return false;
  }
  e.enc->width = width;
  e.enc->height = height;
  e.enc->pix_fmt = AV_PIX_FMT_YUV420P;
  e.enc->time_base = AVRational{1, 30};
  e.enc->framerate = AVRational{30, 1};
  e.enc->gop_size = o.keyint;
  e.enc->max_b_frames = 0;
  e.enc->thread_count = 1;
  // With QSCALE the encoder uses the fixed quality given by global_quality, which is the quantiser
  // times FF_QP2LAMBDA.
  e.enc->flags |= AV_CODEC_FLAG_QSCALE | AV_CODEC_FLAG_BITEXACT;
  e.enc->global_quality = FF_QP2LAMBDA * o.quantiser;
  int r = avcodec_open2(e.enc, codec, nullptr);
  if (r < 0) {
    *error = "cannot set up the MPEG-4 encoder: " + dvEncodeText(r);
    return false;
  }
  e.picture->format = AV_PIX_FMT_YUV420P;
  e.picture->width = width;
  e.picture->height = height;
  e.sws = sws_getContext(width, height, AV_PIX_FMT_RGB24, width, height, AV_PIX_FMT_YUV420P,
                         SWS_BICUBIC | SWS_ACCURATE_RND | SWS_BITEXACT, nullptr, nullptr, nullptr);
  if (av_frame_get_buffer(e.picture, 0) < 0 || !e.sws) {
    *error = "out of memory";
    return false;
  }
  const int32_t maxBytes = dvMaxFrameBytes(width, height);
  for (size_t i = 0; i < pictures.size(); i++) {
    // The frame must be writable again before sws_scale overwrites it, in case the encoder still
    // holds its buffers.
    if (av_frame_make_writable(e.picture) < 0) {
      *error = "out of memory";
      return false;
    }
    const uint8_t* src[1] = {pictures[i].data()};
    const int stride[1] = {width * 3};
    sws_scale(e.sws, src, stride, 0, height, e.picture->data, e.picture->linesize);
    // The picture's index is its timestamp in the 1/30 time base.
    e.picture->pts = int64_t(i);
    e.picture->quality = e.enc->global_quality;  // a fixed quantiser is asked for frame by frame
    r = avcodec_send_frame(e.enc, e.picture);
    if (r < 0) {
      *error = "encoding failed: " + dvEncodeText(r);
      return false;
    }
    if (!dvEncodeDrain(e, maxBytes, frames, error)) return false;
  }
  // A null frame puts the encoder into draining, so the next drain runs until EOF.
  avcodec_send_frame(e.enc, nullptr);
  if (!dvEncodeDrain(e, maxBytes, frames, error)) return false;
  // Every picture must have given exactly one frame.
  if (frames->size() != pictures.size()) {
    *error = "the encoder gave " + std::to_string(frames->size()) + " frames for " +
             std::to_string(pictures.size()) + " pictures";
    return false;
  }
  return true;
}
