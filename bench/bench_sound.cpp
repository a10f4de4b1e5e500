// The soundtrack's cost on the audio thread: decoding with the callback's
// feed/decode order, in frames per second (44,100 frames are one second of
// music; the callback has 186 ms for every 8192 frames).
#include <benchmark/benchmark.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "core/core.h"
#include "pack/pack.h"
#include "sound/kelb.h"
#include "sound/sound.h"
#include "sound/vorbis.h"
#include "sound/ogg_encode.h"

namespace {

// Ten seconds of a tone with noise, stereo, at the quality asked for.
std::vector<uint8_t> makeSoundtrack(float quality) {
  srand(1);
  return encodeOgg(
      [](int c, long j) {
        return float(0.3 * sin(j * (0.06 + 0.02 * c)) + 0.1 * (rand() % 2001 - 1000) / 1000.0);
      },
      2, 44100, 10 * 44100, quality);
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
