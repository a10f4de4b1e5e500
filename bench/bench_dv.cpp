// Decoding clip frames into the frame image, as the players do once per
// demo frame: the clip service and its decoder against the 30 frames per
// second clips run at.
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "core/core.h"
#include "dvwrite.h"
#include "media/dv.h"
#include "media/media.h"
#include "pack/pack.h"

namespace {

// Holds the clip file's bytes. They are served as a pack member, so they must stay alive while the
// clip is open.
std::vector<uint8_t> member;

// A 60-frame clip of ffmpeg's moving test pattern, a key frame a second.
bool makeClip(int width, int height) {
  std::string size = std::to_string(width) + "x" + std::to_string(height);
  std::string src = "/tmp/quelm-bench-dv-" + size + ".mkv";
  std::string out = "/tmp/quelm-bench-dv-" + size + ".dv";
  std::string cmd =
      "ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc2=s=" + size + ":r=30 -frames:v 60 -c:v ffv1 " + src;
  // system returns non-zero when ffmpeg fails or cannot be run.
  if (system(cmd.c_str()) != 0) return false;
  dvMakeResult r;
  std::string error;
  bool ok = dvMake(src.c_str(), out.c_str(), dvMakeOptions{}, &r, &error);
  // The intermediate source file is removed whether or not the conversion succeeded.
  remove(src.c_str());
  if (!ok) return false;
  FILE* f = fopen(out.c_str(), "rb");
  member.clear();
  uint8_t buf[65536];
  size_t n;
  while (f && (n = fread(buf, 1, sizeof buf, f)) > 0) member.insert(member.end(), buf, buf + n);
  if (f) fclose(f);
  remove(out.c_str());
  return !member.empty();
}

void BM_NextFrame(benchmark::State& state) {
  int width = int(state.range(0)), height = int(state.range(1));
  if (!makeClip(width, height)) {
    state.SkipWithError("could not make the clip (ffmpeg missing?)");
    return;
  }
  interfaces.log = getLogInterface();
  interfaces.mem = getMemInterface();
  packMembert clipMember = {"bench.dv", member.data(), uint32_t(member.size())};
  packUseMembers(&clipMember, 1);
  interfaces.file = getFileInterface();
  interfaces.file->init(nullptr);
  interfaces.dv = getDvInterface();
  // The heap holds the file, 12 bytes per pixel and 1 MiB more. For 640 x 480 that is the file
  // size plus 3,686,400 plus 1,048,576 bytes.
  interfaces.mem->init(int(member.size()) + width * height * 12 + (1 << 20));
  clipt* clip = interfaces.dv->loadClip("bench.dv");
  // Opening before the loop means each iteration decodes exactly one further frame.
  interfaces.dv->openClip(clip, &clip->frameImage);
  for (auto _ : state) interfaces.dv->nextFrame(clip, &clip->frameImage);
  state.SetItemsProcessed(state.iterations());
  // kIsRate divides the iteration count by elapsed seconds, giving frames decoded per second to
  // set against 30.
  state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
  interfaces.dv->closeClip(clip);
  interfaces.mem->close();
}
BENCHMARK(BM_NextFrame)->Args({256, 256})->Args({320, 240})->Args({640, 480})->Unit(benchmark::kMicrosecond);

}  // namespace
