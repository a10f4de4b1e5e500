// Making a DV clip from a video file or an image sequence: MPEG-4 Visual
// frames of the wanted size are copied, anything else is decoded, scaled and
// encoded with libavcodec's MPEG-4 encoder at 30 frames per second.
#include <math.h>
#include <string.h>

#include <algorithm>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavcodec/bsf.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include "dvwrite.h"
#include "media/dv.h"

namespace {

constexpr int CLIP_FPS = 30, DEFAULT_KEYINT = 30;

std::string avText(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

struct Input {
  AVFormatContext* fmt = nullptr;
  int stream = -1;
  AVBSFContext* unpack = nullptr;  // MPEG-4 only: splits packed B-frames
  bool flushed = false;
  ~Input() {
    av_bsf_free(&unpack);
    avformat_close_input(&fmt);
  }
  AVStream* st() const { return fmt->streams[stream]; }

  // The next packet of the video stream, with packed B-frames (two pictures
  // in one packet, as DivX writes them) split into one picture per packet.
  // False at the end of the input.
  bool next(AVPacket* pkt) {
    for (;;) {
      if (unpack) {
        int r = av_bsf_receive_packet(unpack, pkt);
        if (r == 0) return true;
        if (r != AVERROR(EAGAIN) || flushed) return false;
      }
      if (av_read_frame(fmt, pkt) < 0) {
        if (!unpack) return false;
        av_bsf_send_packet(unpack, nullptr);
        flushed = true;
        continue;
      }
      if (pkt->stream_index != stream) {
        av_packet_unref(pkt);
        continue;
      }
      if (!unpack) return true;
      if (av_bsf_send_packet(unpack, pkt) < 0) av_packet_unref(pkt);
    }
  }
};

bool openInput(const char* path, Input* in, std::string* error) {
  int r = avformat_open_input(&in->fmt, path, nullptr, nullptr);
  if (r < 0) {
    *error = std::string("cannot open ") + path + ": " + avText(r);
    return false;
  }
  r = avformat_find_stream_info(in->fmt, nullptr);
  if (r < 0) {
    *error = std::string("cannot read ") + path + ": " + avText(r);
    return false;
  }
  in->stream = av_find_best_stream(in->fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (in->stream < 0) {
    *error = std::string(path) + " holds no video";
    return false;
  }
  const AVBitStreamFilter* filter = av_bsf_get_by_name("mpeg4_unpack_bframes");
  if (in->st()->codecpar->codec_id == AV_CODEC_ID_MPEG4 && filter && av_bsf_alloc(filter, &in->unpack) >= 0) {
    in->unpack->time_base_in = in->st()->time_base;
    if (avcodec_parameters_copy(in->unpack->par_in, in->st()->codecpar) < 0 || av_bsf_init(in->unpack) < 0)
      av_bsf_free(&in->unpack);
  }
  return true;
}

// Pictures read one per file (a pattern, or a single picture) rather than a
// timed video stream.
bool isImageSequence(const AVFormatContext* fmt) {
  const char* name = fmt->iformat->name;
  return strstr(name, "image2") || strstr(name, "_pipe");
}

// Start codes 00 00 01 xx in a frame: how many VOPs, and whether one is a
// B-VOP or a VOL header is present.
struct vopScant {
  int vops = 0;
  bool bVop = false;
  bool vol = false;
};
vopScant scanVops(const uint8_t* d, size_t n) {
  vopScant s;
  for (size_t i = 0; i + 3 < n; i++) {
    if (d[i] || d[i + 1] || d[i + 2] != 1) continue;
    uint8_t code = d[i + 3];
    if (code >= 0x20 && code <= 0x2F) s.vol = true;
    if (code == 0xB6) {
      s.vops++;
      if (i + 4 < n && (d[i + 4] >> 6) == 2) s.bVop = true;
    }
  }
  return s;
}

// Takes over the input's MPEG-4 frames when they can be decoded one picture
// per frame, in order, from frame 0. False when they cannot (the caller then
// encodes); *frames is filled only on success.
bool copyFrames(Input& in, int32_t width, int32_t height, int32_t limit, std::vector<std::vector<uint8_t>>* frames) {
  const AVCodecParameters* par = in.st()->codecpar;
  if (par->codec_id != AV_CODEC_ID_MPEG4 || par->width != width || par->height != height || par->video_delay > 0)
    return false;
  int32_t maxBytes = dvMaxFrameBytes(width, height);
  std::vector<std::vector<uint8_t>> out;
  AVPacket* pkt = av_packet_alloc();
  int64_t lastPts = AV_NOPTS_VALUE;
  bool ok = true;
  while (ok && (limit == 0 || int32_t(out.size()) < limit) && in.next(pkt)) {
    {
      vopScant s = scanVops(pkt->data, pkt->size);
      // Reordered pictures (B-VOPs, or packed pairs) would come out of the
      // decoder one frame late.
      if (s.vops > 1 || s.bVop || (pkt->pts != AV_NOPTS_VALUE && lastPts != AV_NOPTS_VALUE && pkt->pts < lastPts))
        ok = false;
      if (pkt->pts != AV_NOPTS_VALUE) lastPts = pkt->pts;
      std::vector<uint8_t> f(pkt->data, pkt->data + pkt->size);
      // Containers keep the stream headers apart; frame 0 must carry them.
      if (out.empty() && !s.vol && par->extradata_size > 0)
        f.insert(f.begin(), par->extradata, par->extradata + par->extradata_size);
      if (out.empty() && !dvIsKeyFrame(f.data(), f.size())) ok = false;
      if (f.empty() || int64_t(f.size()) > maxBytes) ok = false;
      if (s.vops == 0) ok = false;
      out.push_back(std::move(f));
    }
    av_packet_unref(pkt);
  }
  av_packet_free(&pkt);
  if (!ok || out.empty()) return false;
  *frames = std::move(out);
  return true;
}

// Reports progress; false (and the message) once the clip passes its size limit.
bool dvMakeProgress(const dvMakeOptions& o, size_t frames, uint64_t bytes, std::string* error) {
  if (o.progress) o.progress(int32_t(frames), bytes, o.progressContext);
  if (o.maxBytes && bytes + DV_HEADER_BYTES + 8 * frames > o.maxBytes) {
    std::string limit = o.maxBytes % (1u << 20) ? std::to_string(o.maxBytes) + " bytes"
                                                : std::to_string(o.maxBytes >> 20) + " MiB";
    *error = "the clip passes " + limit + " at frame " + std::to_string(frames - 1) +
             ", more than a pack member may hold; raise the quantiser, make the clip smaller or give fewer frames";
    return false;
  }
  return true;
}

struct Encoder {
  AVCodecContext* dec = nullptr;
  AVCodecContext* enc = nullptr;
  SwsContext* sws = nullptr;
  AVFrame* picture = nullptr;  // decoded input picture
  AVFrame* pending = nullptr;  // converted picture waiting for its slots
  AVPacket* pkt = nullptr;
  bool havePending = false;
  int64_t nextSlot = 0;
  int32_t limit = 0;
  int32_t maxBytes = 0;
  uint64_t totalBytes = 0;
  const dvMakeOptions* options = nullptr;
  std::vector<std::vector<uint8_t>>* frames = nullptr;
  std::string error;

  ~Encoder() {
    avcodec_free_context(&dec);
    avcodec_free_context(&enc);
    sws_freeContext(sws);
    av_frame_free(&picture);
    av_frame_free(&pending);
    av_packet_free(&pkt);
  }

  bool full() const { return limit && nextSlot >= limit; }

  bool drain() {
    int r;
    while ((r = avcodec_receive_packet(enc, pkt)) == 0) {
      if (pkt->size > maxBytes) {
        error = "an encoded frame is larger than a clip of this size may hold; try a smaller size";
        av_packet_unref(pkt);
        return false;
      }
      frames->emplace_back(pkt->data, pkt->data + pkt->size);
      totalBytes += uint64_t(pkt->size);
      av_packet_unref(pkt);
      if (!dvMakeProgress(*options, frames->size(), totalBytes, &error)) return false;
    }
    if (r != AVERROR(EAGAIN) && r != AVERROR_EOF) {
      error = "encoding failed: " + avText(r);
      return false;
    }
    return true;
  }

  // Encodes the pending picture for every slot before `until`.
  bool emitUntil(int64_t until) {
    while (havePending && nextSlot < until && !full()) {
      pending->pts = nextSlot++;
      pending->pict_type = AV_PICTURE_TYPE_NONE;
      // With a fixed quantiser the encoder takes each frame's quality, not
      // the context's: without this every frame came out at its default.
      pending->quality = enc->global_quality;
      int r = avcodec_send_frame(enc, pending);
      if (r < 0) {
        error = "encoding failed: " + avText(r);
        return false;
      }
      if (!drain()) return false;
    }
    return true;
  }

  bool take(const AVFrame* src) {
    if (av_frame_make_writable(pending) < 0) {
      error = "out of memory";
      return false;
    }
    sws = sws_getCachedContext(sws, src->width, src->height, AVPixelFormat(src->format), enc->width, enc->height,
                               AV_PIX_FMT_YUV420P, SWS_BICUBIC, nullptr, nullptr, nullptr);
    if (!sws) {
      error = "cannot convert the input's pictures";
      return false;
    }
    sws_scale(sws, src->data, src->linesize, 0, src->height, pending->data, pending->linesize);
    havePending = true;
    return true;
  }
};

bool encodeFrames(Input& in, int32_t width, int32_t height, const dvMakeOptions& o,
                  std::vector<std::vector<uint8_t>>* frames, std::string* error) {
  Encoder e;
  e.frames = frames;
  e.options = &o;
  e.limit = o.frames;
  e.maxBytes = dvMaxFrameBytes(width, height);
  AVStream* st = in.st();
  const AVCodec* decoder = avcodec_find_decoder(st->codecpar->codec_id);
  const AVCodec* encoder = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
  if (!decoder || !encoder) {
    *error = decoder ? "no MPEG-4 encoder available" : "no decoder for the input's video";
    return false;
  }
  e.dec = avcodec_alloc_context3(decoder);
  e.enc = avcodec_alloc_context3(encoder);
  e.picture = av_frame_alloc();
  e.pending = av_frame_alloc();
  e.pkt = av_packet_alloc();
  if (!e.dec || !e.enc || !e.picture || !e.pending || !e.pkt) {
    *error = "out of memory";
    return false;
  }
  avcodec_parameters_to_context(e.dec, st->codecpar);
  e.dec->thread_count = 1;
  int r = avcodec_open2(e.dec, decoder, nullptr);
  if (r < 0) {
    *error = "cannot decode the input's video: " + avText(r);
    return false;
  }
  e.enc->width = width;
  e.enc->height = height;
  e.enc->pix_fmt = AV_PIX_FMT_YUV420P;
  e.enc->time_base = AVRational{1, CLIP_FPS};
  e.enc->framerate = AVRational{CLIP_FPS, 1};
  e.enc->gop_size = o.keyint > 0 ? o.keyint : DEFAULT_KEYINT;
  e.enc->max_b_frames = 0;
  e.enc->thread_count = 1;
  e.enc->flags |= AV_CODEC_FLAG_QSCALE;
  e.enc->global_quality = FF_QP2LAMBDA * (o.quantiser ? o.quantiser : 2);
  r = avcodec_open2(e.enc, encoder, nullptr);
  if (r < 0) {
    *error = "cannot set up the MPEG-4 encoder for " + std::to_string(width) + "x" + std::to_string(height) + ": " +
             avText(r);
    return false;
  }
  e.pending->format = AV_PIX_FMT_YUV420P;
  e.pending->width = width;
  e.pending->height = height;
  if (av_frame_get_buffer(e.pending, 0) < 0) {
    *error = "out of memory";
    return false;
  }

  bool sequence = isImageSequence(in.fmt);
  AVRational rate = st->avg_frame_rate.num > 0 ? st->avg_frame_rate : st->r_frame_rate;
  double frameSeconds = rate.num > 0 && rate.den > 0 ? av_q2d(av_inv_q(rate)) : 1.0 / CLIP_FPS;
  int64_t firstTs = AV_NOPTS_VALUE;
  int64_t lastTs = AV_NOPTS_VALUE;
  int64_t lastSlot = 0;
  double lastSeconds = 0;

  // Each decoded picture owns the slots from its own time to the next one's.
  auto onPicture = [&](AVFrame* pic) -> bool {
    int64_t slot;
    if (sequence) {
      slot = e.nextSlot + (e.havePending ? 1 : 0);
    } else {
      // A picture without a time follows the one before by one frame time.
      int64_t ts = pic->best_effort_timestamp;
      if (ts == AV_NOPTS_VALUE)
        ts =
            lastTs == AV_NOPTS_VALUE ? 0 : lastTs + std::max<int64_t>(1, llround(frameSeconds / av_q2d(st->time_base)));
      lastTs = ts;
      if (firstTs == AV_NOPTS_VALUE) firstTs = ts;
      lastSeconds = double(ts - firstTs) * av_q2d(st->time_base);
      slot = llround(lastSeconds * CLIP_FPS);
    }
    if (!e.emitUntil(slot)) return false;
    // A picture whose slot is already taken replaces the one waiting.
    if (e.havePending && slot < e.nextSlot) slot = e.nextSlot;
    lastSlot = slot;
    return e.take(pic);
  };

  auto receive = [&]() -> bool {
    int rr;
    while ((rr = avcodec_receive_frame(e.dec, e.picture)) == 0) {
      bool ok = onPicture(e.picture);
      av_frame_unref(e.picture);
      if (!ok) return false;
    }
    return true;
  };

  AVPacket* pkt = av_packet_alloc();
  bool ok = true;
  while (ok && !e.full() && in.next(pkt)) {
    {
      r = avcodec_send_packet(e.dec, pkt);
      // A damaged packet is skipped, as a player would.
      if (r < 0 && r != AVERROR(EAGAIN) && r != AVERROR_INVALIDDATA) {
        e.error = "cannot decode the input's video: " + avText(r);
        ok = false;
      }
      if (ok) ok = receive();
    }
    av_packet_unref(pkt);
  }
  av_packet_free(&pkt);
  if (ok && !e.full()) {
    avcodec_send_packet(e.dec, nullptr);
    ok = receive();
  }
  if (ok && e.havePending) {
    // The last picture lasts for its own frame time.
    int64_t end = sequence ? lastSlot + 1 : llround((lastSeconds + frameSeconds) * CLIP_FPS);
    if (end <= lastSlot) end = lastSlot + 1;
    ok = e.emitUntil(end);
  }
  if (ok) {
    avcodec_send_frame(e.enc, nullptr);
    ok = e.drain();
  }
  if (!ok) {
    *error = e.error;
    return false;
  }
  if (frames->empty()) {
    *error = "the input gave no pictures";
    return false;
  }
  return true;
}

}  // namespace

bool dvMakeBytes(const char* in, const dvMakeOptions& o, dvMakeResult* result, std::vector<uint8_t>* bytes,
                 std::string* error) {
  Input input;
  if (!openInput(in, &input, error)) return false;
  const AVCodecParameters* par = input.st()->codecpar;
  int32_t width = o.width > 0 ? o.width : par->width;
  int32_t height = o.height > 0 ? o.height : par->height;
  if (width < 1 || height < 1 || width > DV_MAX_SIDE || height > DV_MAX_SIDE) {
    *error = "clip size " + std::to_string(width) + "x" + std::to_string(height) + " out of range (1 to " +
             std::to_string(int(DV_MAX_SIDE)) + " a side)";
    return false;
  }
  if (o.frames < 0 || o.keyint < 0) {
    *error = "--frames and --keyint take positive numbers";
    return false;
  }
  if (o.quantiser && (o.quantiser < 2 || o.quantiser > 31)) {
    *error = "the quantiser runs from 2 (finest) to 31 (smallest)";
    return false;
  }

  std::vector<std::vector<uint8_t>> frames;
  bool copied = o.keyint == 0 && o.quantiser == 0 && copyFrames(input, width, height, o.frames, &frames);
  if (copied) {
    AVRational rate = input.st()->avg_frame_rate;
    if (rate.num > 0 && rate.den > 0 && fabs(av_q2d(rate) - CLIP_FPS) > 0.01)
      result->note = "the input runs at " + std::to_string(av_q2d(rate)).substr(0, 5) +
                     " frames per second and was copied as it is; clips play at 30 (give --keyint to re-encode)";
    uint64_t total = 0;
    for (size_t i = 0; i < frames.size(); i++) {
      total += frames[i].size();
      if (!dvMakeProgress(o, i + 1, total, error)) return false;
    }
  } else {
    Input again;  // the copy attempt may have read part of the input
    if (!openInput(in, &again, error)) return false;
    if (!encodeFrames(again, width, height, o, &frames, error)) return false;
  }

  *bytes = dvBuild(width, height, frames);
  result->width = width;
  result->height = height;
  result->frames = int32_t(frames.size());
  result->keyFrames = 0;
  for (const auto& f : frames) result->keyFrames += dvIsKeyFrame(f.data(), f.size());
  result->copied = copied;
  return true;
}

bool dvMake(const char* in, const char* out, const dvMakeOptions& o, dvMakeResult* result, std::string* error) {
  std::vector<uint8_t> bytes;
  return dvMakeBytes(in, o, result, &bytes, error) && dvWriteFile(out, bytes, error);
}

void dvLibraryMessages(bool verbose) { av_log_set_level(verbose ? AV_LOG_INFO : AV_LOG_ERROR); }
