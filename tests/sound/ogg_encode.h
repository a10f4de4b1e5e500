// Ogg Vorbis files made with libvorbisenc, for the sound tests and the
// soundtrack benchmark.
#pragma once
#include <stdint.h>
#include <vorbis/vorbisenc.h>

#include <functional>
#include <vector>

typedef std::vector<uint8_t> bytest;

// A signal: the sample of channel c at frame j, in -1 .. 1 (beyond clips).
typedef std::function<float(int c, long j)> signalt;

// Encodes `frames` frames of the signal at the quality (-0.1 .. 1.0).
inline bytest encodeOgg(const signalt& signal, int channels, long rate, long frames, float quality) {
  bytest out;
  vorbis_info vi;
  vorbis_info_init(&vi);
  // An unsupported combination of channels, rate and quality gives back an empty vector rather
  // than a file.
  if (vorbis_encode_init_vbr(&vi, channels, rate, quality) != 0) return out;
  vorbis_comment vc;
  vorbis_comment_init(&vc);
  vorbis_dsp_state vd;
  vorbis_block vb;
  vorbis_analysis_init(&vd, &vi);
  vorbis_block_init(&vd, &vb);
  ogg_stream_state os;
  // A fixed stream serial number gives every page of every file made here the same serial.
  ogg_stream_init(&os, 12345);
  ogg_page og;
  ogg_packet op, header, comments, codebooks;
  auto put = [&](const ogg_page& page) {
    out.insert(out.end(), page.header, page.header + page.header_len);
    out.insert(out.end(), page.body, page.body + page.body_len);
  };
  vorbis_analysis_headerout(&vd, &vc, &header, &comments, &codebooks);
  ogg_stream_packetin(&os, &header);
  ogg_stream_packetin(&os, &comments);
  // The three header packets are flushed before any audio is queued, so the first audio packet
  // begins a fresh page.
  ogg_stream_packetin(&os, &codebooks);
  while (ogg_stream_flush(&os, &og)) put(og);

  const long chunk = 1024;
  for (long at = 0;; at += chunk) {
    // n is the smaller of the frames left and 1024; for 2500 frames the chunks are 1024, 1024 and
    // 452, and a fourth pass with n = 0 ends the stream.
    long n = frames - at < chunk ? frames - at : chunk;
    if (n <= 0) {
      // Writing zero frames tells libvorbis the input is over, so it finishes the last blocks and
      // marks the final packet as the end of the stream.
      vorbis_analysis_wrote(&vd, 0);
    } else {
      float** buffer = vorbis_analysis_buffer(&vd, int(n));
      for (int c = 0; c < channels; c++)
        for (long j = 0; j < n; j++) buffer[c][j] = signal(c, at + j);
      vorbis_analysis_wrote(&vd, int(n));
    }
    bool eos = false;
    while (vorbis_analysis_blockout(&vd, &vb) == 1) {
      vorbis_analysis(&vb, nullptr);
      vorbis_bitrate_addblock(&vb);
      while (vorbis_bitrate_flushpacket(&vd, &op)) {
        ogg_stream_packetin(&os, &op);
        while (ogg_stream_pageout(&os, &og)) {
          put(og);
          if (ogg_page_eos(&og)) eos = true;
        }
      }
    }
    // After the end-of-input pass, any partly filled page that pageout held back is flushed so no
    // audio is lost.
    if (n <= 0) {
      while (ogg_stream_flush(&os, &og)) put(og);
      (void)eos;
      break;
    }
  }
  ogg_stream_clear(&os);
  vorbis_block_clear(&vb);
  vorbis_dsp_clear(&vd);
  vorbis_comment_clear(&vc);
  vorbis_info_clear(&vi);
  return out;
}
