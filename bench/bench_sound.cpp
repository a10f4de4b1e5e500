// The soundtrack's cost on the audio thread: decoding with the callback's
// feed/decode order, in frames per second (44,100 frames are one second of
// music; the callback has 186 ms for every 8192 frames).
#include <benchmark/benchmark.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>
#include <vorbis/vorbisenc.h>

#include <vector>

#include "core/core.h"
#include "pack/pack.h"
#include "sound/kelb.h"
#include "sound/sound.h"
#include "sound/vorbis.h"

namespace {

// Ten seconds of a tone with noise, stereo, at the quality asked for.
std::vector<uint8_t> makeSoundtrack(float quality) {
  std::vector<uint8_t> out;
  vorbis_info vi;
  vorbis_info_init(&vi);
  vorbis_encode_init_vbr(&vi, 2, 44100, quality);
  vorbis_comment vc;
  vorbis_comment_init(&vc);
  vorbis_dsp_state vd;
  vorbis_block vb;
  vorbis_analysis_init(&vd, &vi);
  vorbis_block_init(&vd, &vb);
  ogg_stream_state os;
  ogg_stream_init(&os, 1);
  ogg_packet h0, h1, h2, op;
  ogg_page og;
  auto put = [&] {
    out.insert(out.end(), og.header, og.header + og.header_len);
    out.insert(out.end(), og.body, og.body + og.body_len);
  };
  vorbis_analysis_headerout(&vd, &vc, &h0, &h1, &h2);
  ogg_stream_packetin(&os, &h0);
  ogg_stream_packetin(&os, &h1);
  ogg_stream_packetin(&os, &h2);
  while (ogg_stream_flush(&os, &og)) put();
  srand(1);
  for (long at = 0; at <= 10 * 44100; at += 1024) {
    long n = at < 10 * 44100 ? 1024 : 0;
    if (n) {
      float** b = vorbis_analysis_buffer(&vd, int(n));
      for (long j = 0; j < n; j++)
        for (int c = 0; c < 2; c++)
          b[c][j] = float(0.3 * sin((at + j) * (0.06 + 0.02 * c)) + 0.1 * (rand() % 2001 - 1000) / 1000.0);
    }
    vorbis_analysis_wrote(&vd, int(n));
    while (vorbis_analysis_blockout(&vd, &vb) == 1) {
      vorbis_analysis(&vb, nullptr);
      vorbis_bitrate_addblock(&vb);
      while (vorbis_bitrate_flushpacket(&vd, &op)) {
        ogg_stream_packetin(&os, &op);
        while (ogg_stream_pageout(&os, &og)) put();
      }
    }
  }
  while (ogg_stream_flush(&os, &og)) put();
  ogg_stream_clear(&os);
  vorbis_block_clear(&vb);
  vorbis_dsp_clear(&vd);
  vorbis_comment_clear(&vc);
  vorbis_info_clear(&vi);
  return out;
}

std::vector<uint8_t> soundtrack;

void BM_DecodeSoundtrack(benchmark::State& state) {
  soundtrack = makeSoundtrack(float(state.range(0)) / 10);
  interfaces.log = getLogInterface();
  interfaces.mem = getMemInterface();
  if (!interfaces.mem->temparea) interfaces.mem->init(8 << 20);
  packMembert music = {"data\\music.ogg", soundtrack.data(), uint32_t(soundtrack.size())};
  packUseMembers(&music, 1);
  interfaces.file = getFileInterface();
  interfaces.file->init(nullptr);
  interfaces.vorbis = getVorbisInterface();
  static short buffer[DECODE_MAX_SAMPLES];
  int64_t frames = 0;
  for (auto _ : state) {
    interfaces.mem->mark();
    vorbis_streamt* stream = interfaces.vorbis->open("data\\music.ogg");
    bool exhausted = false;
    for (;;) {
      int n = interfaces.vorbis->decode(buffer, stream);
      if (n > 0) frames += n;
      else if (exhausted) break;
      if (interfaces.vorbis->feed(stream) == -1) exhausted = true;
    }
    interfaces.vorbis->close(stream);
    interfaces.mem->release();
  }
  state.SetItemsProcessed(frames);
  state.counters["kbit/s"] = double(soundtrack.size()) * 8 / 10 / 1000;
}
BENCHMARK(BM_DecodeSoundtrack)->Arg(0)->Arg(5)->Arg(10)->Unit(benchmark::kMillisecond);

}  // namespace
