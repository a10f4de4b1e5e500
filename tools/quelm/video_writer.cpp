/*
 * Encodes captured frames to H.264 and an optional soundtrack to AAC, muxed by libavformat into
 * the container that the path's extension picks. videoWriterOpen builds the output context and
 * opens the video encoder, plus the audio encoder for a non-empty track. It then opens the file
 * and writes the header; any failure frees everything through videoWriterFree. Each
 * videoWriterFrame converts one bottom-up BGRX frame to YUV 4:2:0, encodes it, then encodes sound
 * up to that frame's end, so audio keeps pace with video. videoWriterClose flushes both encoders,
 * writes the trailer only once a header exists, and frees the writer.
 */
#include "video_writer.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/imgutils.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <ctype.h>
#include <string.h>

namespace {

// H.264 at a constant quality that keeps thin type and glows clean, and AAC
// sound at a rate that keeps the soundtrack's highs.
const char VIDEO_CRF[] = "18";
const char VIDEO_PRESET[] = "medium";
const int64_t AUDIO_BIT_RATE = 192000;

// Turns a libav error code into the library's message text for it.
std::string videoWriterAvText(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

// Case-insensitive suffix test that lowers only the path's characters, so `tail` must be lower
// case. For example, "CLIP.MP4" matches ".mp4".
bool videoWriterEndsWith(const std::string& s, const char* tail) {
  size_t n = strlen(tail);
  if (s.size() < n) return false;
  for (size_t i = 0; i < n; i++)
    if (tolower(static_cast<unsigned char>(s[s.size() - n + i])) != tail[i]) return false;
  return true;
}

}  // namespace

// The writer's state: libav contexts released together by videoWriterFree, plus the counters that
// give each video and sound frame its timestamp.
struct videoWritert {
  AVFormatContext* format = nullptr;
  AVCodecContext* video = nullptr;
  AVCodecContext* audio = nullptr;
  AVStream* videoStream = nullptr;
  AVStream* audioStream = nullptr;
  SwsContext* scale = nullptr;
  AVFrame* picture = nullptr;
  AVFrame* sound = nullptr;
  AVPacket* packet = nullptr;
  int width = 0, height = 0, fps = 0;
  int64_t frames = 0;  // video frames written
  const soundtrackt* track = nullptr;
  int64_t firstSample = 0;  // the track's frame at the video's start
  int64_t samples = 0;      // sound frames written
  // Set only after avformat_write_header succeeds; videoWriterClose flushes and writes a trailer
  // only when it is true.
  bool headerWritten = false;
};

namespace {

// Sends one frame (null: flush) to an encoder and writes what comes out.
bool videoWriterDrain(videoWritert* w, AVCodecContext* codec, AVStream* stream, AVFrame* frame, std::string* error) {
  int e = avcodec_send_frame(codec, frame);
  if (e < 0) return *error = "encoding failed: " + videoWriterAvText(e), false;
  for (;;) {
    e = avcodec_receive_packet(codec, w->packet);
    // EAGAIN means the encoder wants more input, and EOF means a flush has finished; either one
    // ends this call successfully.
    if (e == AVERROR(EAGAIN) || e == AVERROR_EOF) return true;
    if (e < 0) return *error = "encoding failed: " + videoWriterAvText(e), false;
    // Every video frame lasts one frame; without a duration the container
    // would end the stream at the last frame's start and players drop it.
    if (codec == w->video && w->packet->duration == 0) w->packet->duration = 1;
    // Packets carry codec ticks (1/fps or 1/sample rate), but the stream's time base can differ
    // once the header is written, so they are rescaled before muxing.
    av_packet_rescale_ts(w->packet, codec->time_base, stream->time_base);
    w->packet->stream_index = stream->index;
    e = av_interleaved_write_frame(w->format, w->packet);
    if (e < 0) return *error = "writing failed: " + videoWriterAvText(e), false;
  }
}

// Opens the H.264 encoder (libx264 first, else any H.264 encoder) at one tick per frame. Adds a
// stream copying its parameters, a reusable YUV 4:2:0 picture, and the BGRX-to-YUV converter.
bool videoWriterOpenVideo(videoWritert* w, std::string* error) {
  // The encoder's banner and settings dump would bury the capture's own
  // progress line; warnings and errors still show.
  av_log_set_level(AV_LOG_WARNING);
  const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
  if (!codec) codec = avcodec_find_encoder(AV_CODEC_ID_H264);
  if (!codec) return *error = "this libavcodec has no H.264 encoder", false;
  w->video = avcodec_alloc_context3(codec);
  w->video->width = w->width;
  w->video->height = w->height;
  w->video->time_base = AVRational{1, w->fps};
  w->video->framerate = AVRational{w->fps, 1};
  w->video->pix_fmt = AV_PIX_FMT_YUV420P;
  // A keyframe at least every two seconds, e.g. every 60 frames at 30 fps.
  w->video->gop_size = w->fps * 2;
  w->video->max_b_frames = 2;
  // Containers that keep codec headers out of band need the encoder to put them in its extradata.
  if (w->format->oformat->flags & AVFMT_GLOBALHEADER) w->video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  // crf and preset are encoder-private options; av_opt_set's result is not checked, so an encoder
  // lacking them opens with its defaults.
  av_opt_set(w->video->priv_data, "crf", VIDEO_CRF, 0);
  av_opt_set(w->video->priv_data, "preset", VIDEO_PRESET, 0);
  int e = avcodec_open2(w->video, codec, nullptr);
  if (e < 0) return *error = "cannot open the H.264 encoder: " + videoWriterAvText(e), false;
  w->videoStream = avformat_new_stream(w->format, nullptr);
  w->videoStream->time_base = w->video->time_base;
  avcodec_parameters_from_context(w->videoStream->codecpar, w->video);

  w->picture = av_frame_alloc();
  w->picture->format = AV_PIX_FMT_YUV420P;
  w->picture->width = w->width;
  w->picture->height = w->height;
  if (av_frame_get_buffer(w->picture, 0) < 0) return *error = "out of memory", false;
  // Input and output share one size, so this only converts BGR0 to YUV 4:2:0.
  w->scale = sws_getContext(w->width, w->height, AV_PIX_FMT_BGR0, w->width, w->height, AV_PIX_FMT_YUV420P,
                            SWS_BICUBIC, nullptr, nullptr, nullptr);
  if (!w->scale) return *error = "cannot convert the frames' colours", false;
  return true;
}

// Opens the AAC encoder at the track's rate and channel count with planar float samples. Also
// allocates a reusable sound frame of the encoder's frame size, or 1024 samples when the encoder
// reports none.
bool videoWriterOpenAudio(videoWritert* w, std::string* error) {
  const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
  if (!codec) return *error = "this libavcodec has no AAC encoder", false;
  w->audio = avcodec_alloc_context3(codec);
  w->audio->sample_fmt = AV_SAMPLE_FMT_FLTP;
  w->audio->sample_rate = w->track->rate;
  av_channel_layout_default(&w->audio->ch_layout, w->track->channels);
  w->audio->bit_rate = AUDIO_BIT_RATE;
  // One tick per sample frame, so a sound frame's pts is simply the count of sample frames written
  // before it.
  w->audio->time_base = AVRational{1, w->track->rate};
  if (w->format->oformat->flags & AVFMT_GLOBALHEADER) w->audio->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  int e = avcodec_open2(w->audio, codec, nullptr);
  if (e < 0) return *error = "cannot open the AAC encoder: " + videoWriterAvText(e), false;
  w->audioStream = avformat_new_stream(w->format, nullptr);
  w->audioStream->time_base = w->audio->time_base;
  avcodec_parameters_from_context(w->audioStream->codecpar, w->audio);

  w->sound = av_frame_alloc();
  w->sound->format = AV_SAMPLE_FMT_FLTP;
  w->sound->sample_rate = w->audio->sample_rate;
  av_channel_layout_copy(&w->sound->ch_layout, &w->audio->ch_layout);
  w->sound->nb_samples = w->audio->frame_size > 0 ? w->audio->frame_size : 1024;
  if (av_frame_get_buffer(w->sound, 0) < 0) return *error = "out of memory", false;
  return true;
}

// Encodes sound frames until `until` track frames past the video's start are
// written (a whole encoder frame at a time; past the track's end, silence).
bool videoWriterSound(videoWritert* w, int64_t until, std::string* error) {
  if (!w->audio) return true;
  // The track's samples are interleaved by channel, so 88200 values in stereo make 44100 sample
  // frames.
  const int64_t total = int64_t(w->track->samples.size() / size_t(w->track->channels));
  const int channels = w->track->channels;
  while (w->samples < until) {
    if (av_frame_make_writable(w->sound) < 0) return *error = "out of memory", false;
    const int n = w->sound->nb_samples;
    for (int c = 0; c < channels; c++) {
      float* out = reinterpret_cast<float*>(w->sound->data[c]);
      for (int i = 0; i < n; i++) {
        // Position in the track offset by the video's start; indices before 0 or past the end
        // become silence.
        const int64_t at = w->firstSample + w->samples + i;
        out[i] = at >= 0 && at < total ? w->track->samples[size_t(at) * channels + c] / 32768.0f : 0.0f;
      }
    }
    w->sound->pts = w->samples;
    if (!videoWriterDrain(w, w->audio, w->audioStream, w->sound, error)) return false;
    // Only whole encoder frames are written, so `samples` can pass `until` by up to one frame less
    // one; the next call continues from there.
    w->samples += n;
  }
  return true;
}

// Releases whatever was set up, whether or not opening finished. The file is closed only when the
// format writes through an AVIO handle that this code opened.
void videoWriterFree(videoWritert* w) {
  if (w->format && w->format->pb && !(w->format->oformat->flags & AVFMT_NOFILE)) avio_closep(&w->format->pb);
  avformat_free_context(w->format);
  avcodec_free_context(&w->video);
  avcodec_free_context(&w->audio);
  av_frame_free(&w->picture);
  av_frame_free(&w->sound);
  av_packet_free(&w->packet);
  sws_freeContext(w->scale);
  delete w;
}

}  // namespace

bool videoWriterKnowsExtension(const std::string& path) {
  return videoWriterEndsWith(path, ".mp4") || videoWriterEndsWith(path, ".m4v") || videoWriterEndsWith(path, ".mov") || videoWriterEndsWith(path, ".mkv");
}

videoWritert* videoWriterOpen(const std::string& path, int width, int height, int fps, const soundtrackt* track,
                              double from, std::string* error) {
  // YUV 4:2:0 stores chroma at half width and height, hence the even sides.
  if (width % 2 || height % 2) return *error = "H.264 needs an even width and height", nullptr;
  videoWritert* w = new videoWritert;
  w->width = width;
  w->height = height;
  w->fps = fps;
  // An empty track counts as none, so no audio encoder or stream is made for it.
  w->track = track && !track->samples.empty() ? track : nullptr;
  // Rounds to the nearest sample frame: from 1.5 s at 44100 Hz starts at frame 66150.
  w->firstSample = w->track ? int64_t(from * w->track->rate + 0.5) : 0;
  w->packet = av_packet_alloc();
  // With no format or format name given, libavformat picks the container from the path's
  // extension.
  int e = avformat_alloc_output_context2(&w->format, nullptr, nullptr, path.c_str());
  if (e < 0 || !w->format) {
    *error = "cannot make a " + path + " file: " + videoWriterAvText(e);
    videoWriterFree(w);
    return nullptr;
  }
  if (!videoWriterOpenVideo(w, error) || (w->track && !videoWriterOpenAudio(w, error))) {
    videoWriterFree(w);
    return nullptr;
  }
  // Formats flagged AVFMT_NOFILE write no file themselves, so no handle is opened for them.
  if (!(w->format->oformat->flags & AVFMT_NOFILE) && (e = avio_open(&w->format->pb, path.c_str(), AVIO_FLAG_WRITE)) < 0) {
    *error = "cannot write " + path + ": " + videoWriterAvText(e);
    videoWriterFree(w);
    return nullptr;
  }
  if ((e = avformat_write_header(w->format, nullptr)) < 0) {
    *error = "cannot write " + path + ": " + videoWriterAvText(e);
    videoWriterFree(w);
    return nullptr;
  }
  w->headerWritten = true;
  return w;
}

bool videoWriterFrame(videoWritert* w, const uint8_t* pixels, std::string* error) {
  if (av_frame_make_writable(w->picture) < 0) return *error = "out of memory", false;
  // OpenGL's rows run from the bottom up: start at the last row and step
  // backwards.
  const int stride = w->width * 4;
  const uint8_t* rows[1] = {pixels + size_t(stride) * (w->height - 1)};
  const int strides[1] = {-stride};
  sws_scale(w->scale, rows, strides, 0, w->height, w->picture->data, w->picture->linesize);
  // pts counts frames in the 1/fps time base.
  w->picture->pts = w->frames++;
  if (!videoWriterDrain(w, w->video, w->videoStream, w->picture, error)) return false;
  if (!w->track) return true;
  // Sound target is this frame's end in sample frames: after 3 frames at 30 fps and 48000 Hz,
  // 3*48000/30 = 4800. Multiplying before dividing keeps rounding from drifting.
  return videoWriterSound(w, w->frames * w->track->rate / w->fps, error);
}

bool videoWriterClose(videoWritert* w, std::string* error) {
  bool ok = true;
  if (w->headerWritten) {
    // A failed video flush skips the audio flush, but the trailer is still written and the writer
    // freed; the first error message is the one kept.
    ok = videoWriterDrain(w, w->video, w->videoStream, nullptr, error);
    if (ok && w->audio) ok = videoWriterDrain(w, w->audio, w->audioStream, nullptr, error);
    int e = av_write_trailer(w->format);
    if (ok && e < 0) ok = (*error = "cannot finish the file: " + videoWriterAvText(e), false);
  }
  videoWriterFree(w);
  return ok;
}
