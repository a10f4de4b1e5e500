// Bump allocation from the static heap against the C library's malloc, for
// the many small blocks loaders take (names, tables, records).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include "core/core.h"

static void BM_BumpMalloc(benchmark::State& state) {
  interfaces.log = getLogInterface();
  mem_Interface* mem = getMemInterface();
  mem->init(64 << 20);
  const int n = static_cast<int>(state.range(0));
  for (auto _ : state) {
    mem->mark();
    for (int i = 0; i < 10000; i++) benchmark::DoNotOptimize(mem->malloc(n + (i & 7)));
    mem->release();
  }
  state.SetItemsProcessed(state.iterations() * 10000);
  mem->close();
}
BENCHMARK(BM_BumpMalloc)->Arg(16)->Arg(164)->Arg(4096);

static void BM_LibcMalloc(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  static void* blocks[10000];
  for (auto _ : state) {
    for (int i = 0; i < 10000; i++) benchmark::DoNotOptimize(blocks[i] = malloc(n + (i & 7)));
    for (int i = 0; i < 10000; i++) free(blocks[i]);
  }
  state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_LibcMalloc)->Arg(16)->Arg(164)->Arg(4096);
