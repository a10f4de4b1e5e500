// Ogg Vorbis through libvorbisenc; WAV by hand.
#include "music/encode.h"

#include <math.h>
#include <string.h>
#include <vorbis/vorbisenc.h>
#include <vorbis/vorbisfile.h>

#include "loudness.h"

#include "synth/rate.h"

namespace {

// Frames per call to the analysis buffer. The last chunk may be shorter, and once `at` passes the
// end, `n` drops to zero or below, which marks the end of the stream.
const long ENCODE_CHUNK = 1024;  // frames handed to the encoder at a time

// An Ogg page is its header bytes followed by its body bytes. Appending both, in that order, gives
// the page as it sits in a file.
void musicPutPage(const ogg_page* page, std::vector<uint8_t>* out) {
  out->insert(out->end(), page->header, page->header + page->header_len);
  out->insert(out->end(), page->body, page->body + page->body_len);
}

// Little-endian, as RIFF requires: 0x01020304 is written as 04 03 02 01.
void musicPut32(std::vector<uint8_t>* out, uint32_t v) {
  for (int i = 0; i < 4; i++) out->push_back(uint8_t(v >> (8 * i)));
}
void musicPut16(std::vector<uint8_t>* out, uint16_t v) {
  out->push_back(uint8_t(v));
  out->push_back(uint8_t(v >> 8));
}
void musicPutText(std::vector<uint8_t>* out, const char* text) {
  while (*text) out->push_back(uint8_t(*text++));
}

// libvorbisfile reading from memory.
struct memoryReadert {
  const std::vector<uint8_t>* bytes;
  // Read offset into `bytes`. musicMemoryRead never moves it past `bytes->size()`.
  size_t at;
};

// fread-style callback. It copies whatever is left, up to `size * count` bytes, and returns the
// number of whole items copied; with `size` 0 it returns 0.
size_t musicMemoryRead(void* into, size_t size, size_t count, void* source) {
  memoryReadert* r = (memoryReadert*)source;
  size_t left = r->bytes->size() - r->at, n = size * count < left ? size * count : left;
  memcpy(into, r->bytes->data() + r->at, n);
  r->at += n;
  return size ? n / size : 0;
}

}  // namespace

bool musicDecodedTruePeak(const std::vector<uint8_t>& ogg, double* truePeak, long* frames) {
  memoryReadert reader = {&ogg, 0};
  // With only a read function and no seek, vorbisfile treats the source as a stream it cannot
  // seek.
  ov_callbacks callbacks = {musicMemoryRead, nullptr, nullptr, nullptr};
  OggVorbis_File vf;
  if (ov_open_callbacks(&reader, &vf, nullptr, 0, callbacks) != 0) return false;
  vorbis_info* vi = ov_info(&vf, -1);
  loudnessMetert* meter = new loudnessMetert;
  bool ok = vi && loudnessStart(meter, int(vi->rate), vi->channels);
  std::vector<float> interleaved;
  *frames = 0;
  while (ok) {
    float** pcm;
    int section;
    // `n` is frames per channel, in planar arrays. It is 0 at the end and negative on a decode
    // error, which ends the loop with false.
    long n = ov_read_float(&vf, &pcm, 4096, &section);
    if (n < 0) ok = false;
    if (n <= 0) break;
    // The meter takes interleaved samples, so each planar block is rearranged into L R L R order.
    interleaved.resize(size_t(n) * vi->channels);
    for (long j = 0; j < n; j++)
      for (int c = 0; c < vi->channels; c++) interleaved[j * vi->channels + c] = pcm[c][j];
    loudnessAdd(meter, interleaved.data(), n);
    *frames += n;
  }
  *truePeak = loudnessResult(meter).truePeak;
  delete meter;
  ov_clear(&vf);
  return ok;
}

bool musicEncodeOgg(const std::vector<float>& left, const std::vector<float>& right, const char* title,
                    std::vector<uint8_t>* out, std::string* error) {
  out->clear();
  vorbis_info vi;
  vorbis_info_init(&vi);
  if (vorbis_encode_init_vbr(&vi, 2, SYNTH_RATE, MUSIC_OGG_QUALITY) != 0) {
    vorbis_info_clear(&vi);
    return *error = "libvorbisenc refuses 44,100 Hz stereo at this quality", false;
  }
  vorbis_comment vc;
  vorbis_comment_init(&vc);
  vorbis_comment_add_tag(&vc, "TITLE", title);
  vorbis_dsp_state vd;
  vorbis_block vb;
  vorbis_analysis_init(&vd, &vi);
  vorbis_block_init(&vd, &vb);
  ogg_stream_state os;
  ogg_stream_init(&os, int(MUSIC_OGG_SERIAL));

  ogg_packet header, comments, codebooks;
  // The three header packets must come before any audio, and the flush below puts them on their
  // own pages.
  vorbis_analysis_headerout(&vd, &vc, &header, &comments, &codebooks);
  ogg_stream_packetin(&os, &header);
  ogg_stream_packetin(&os, &comments);
  ogg_stream_packetin(&os, &codebooks);
  ogg_page og;
  while (ogg_stream_flush(&os, &og)) musicPutPage(&og, out);  // audio starts on a page of its own

  const long frames = long(left.size());
  bool ended = false;
  // Example with 2500 frames: chunks of 1024, 1024 and 452, then `at` = 3072 gives `n` = -572, so
  // wrote(0) is called. The loop keeps draining until a page flagged end-of-stream comes out.
  for (long at = 0; !ended; at += ENCODE_CHUNK) {
    long n = frames - at < ENCODE_CHUNK ? frames - at : ENCODE_CHUNK;
    if (n > 0) {
      float** buffer = vorbis_analysis_buffer(&vd, int(n));
      for (long j = 0; j < n; j++) {
        buffer[0][j] = left[at + j];
        buffer[1][j] = right[at + j];
      }
      vorbis_analysis_wrote(&vd, int(n));
    } else {
      vorbis_analysis_wrote(&vd, 0);  // the end of the stream
    }
    ogg_packet op;
    while (vorbis_analysis_blockout(&vd, &vb) == 1) {
      vorbis_analysis(&vb, nullptr);
      vorbis_bitrate_addblock(&vb);
      while (vorbis_bitrate_flushpacket(&vd, &op)) {
        ogg_stream_packetin(&os, &op);
        while (ogg_stream_pageout(&os, &og)) {
          musicPutPage(&og, out);
          if (ogg_page_eos(&og)) ended = true;
        }
      }
    }
    // If pageout has not yet released the final page, flushing forces out the rest so the file is
    // complete.
    if (n <= 0 && !ended) {
      while (ogg_stream_flush(&os, &og)) musicPutPage(&og, out);
      ended = true;
    }
  }
  ogg_stream_clear(&os);
  vorbis_block_clear(&vb);
  vorbis_dsp_clear(&vd);
  vorbis_comment_clear(&vc);
  vorbis_info_clear(&vi);
  return true;
}

std::vector<uint8_t> musicEncodeWav(const std::vector<float>& left, const std::vector<float>& right) {
  // Four bytes per frame: two channels of 16 bits. `right` must hold at least `left.size()`
  // samples.
  const uint32_t frames = uint32_t(left.size()), bytes = frames * 4;
  std::vector<uint8_t> out;
  out.reserve(44 + bytes);
  musicPutText(&out, "RIFF");
  // The RIFF size excludes its own 8-byte header: 44 - 8 = 36 bytes of header plus the data.
  musicPut32(&out, 36 + bytes);
  musicPutText(&out, "WAVEfmt ");
  musicPut32(&out, 16);
  musicPut16(&out, 1);  // integer PCM
  musicPut16(&out, 2);
  musicPut32(&out, SYNTH_RATE);
  // The byte rate is the sample rate times the 4-byte block alignment written next.
  musicPut32(&out, SYNTH_RATE * 4);
  musicPut16(&out, 4);
  musicPut16(&out, 16);
  musicPutText(&out, "data");
  musicPut32(&out, bytes);
  for (uint32_t j = 0; j < frames; j++)
    for (float s : {left[j], right[j]}) {
      // 1.2 scales to 39320 and clamps to 32767. -1.0 gives -32767, so -32768 is reached only by
      // inputs below full scale.
      long v = lroundf(s * 32767.0f);
      musicPut16(&out, uint16_t(int16_t(v > 32767 ? 32767 : v < -32768 ? -32768 : v)));
    }
  return out;
}
