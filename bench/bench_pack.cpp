// The pack's costs: descrambling at start-up, checking the trailer's CRC,
// and the linear header walk of a lookup.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "pack/archive.h"
#include "pack/pack.h"
#include "rarpack/rarpack.h"

static void BM_Descramble(benchmark::State& state) {
  // The contents are a fixed byte, since only the size matters to the timing.
  std::vector<uint8_t> pack(size_t(state.range(0)), 0x5A);
  for (auto _ : state) {
    // Each pass scrambles the same buffer in place, so the contents change between passes while
    // the size stays the same.
    packScramble(pack.data(), int32_t(pack.size()));
    benchmark::DoNotOptimize(pack.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_Descramble)->Arg(1 << 20)->Arg(32 << 20);

static void BM_TrailerCrc(benchmark::State& state) {
  std::vector<uint8_t> file(size_t(state.range(0)), 0x5A);
  // This is zlib's crc32 over the whole buffer, starting from 0.
  for (auto _ : state) benchmark::DoNotOptimize(crc32(0, file.data(), uInt(file.size())));
  state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_TrailerCrc)->Arg(32 << 20);

// Loading the last of N small stored members walks N headers.
static void BM_LookupLastMember(benchmark::State& state) {
  rarWritert w;
  rarBegin(&w, false);
  std::vector<uint8_t> data(1024, 1);
  int n = int(state.range(0));
  // N stored members of 1024 bytes each, named data\member0.bin upward.
  for (int i = 0; i < n; i++)
    rarAddFile(&w, rarFindMethod("store"), "data\\member" + std::to_string(i) + ".bin", data.data(),
               uint32_t(data.size()), 0);
  // The archive is read from w's buffer, which stays alive for the whole benchmark.
  packUseMemory(w.out.data(), int32_t(w.out.size()));
  getFileInterface()->init(nullptr);
  // The last member's name forces the lookup to walk every header before it.
  std::string last = "data\\member" + std::to_string(n - 1) + ".bin";
  // The 4096-byte destination is larger than any 1024-byte member.
  std::vector<uint8_t> dest(4096);
  for (auto _ : state) {
    uint32_t size = 0;
    benchmark::DoNotOptimize(extractMember(dest.data(), uint32_t(dest.size()), &size, last.c_str(), nullptr));
  }
}
BENCHMARK(BM_LookupLastMember)->Arg(100)->Arg(1000);
