// One frame of the start-up menu, composed in software: the desktop block
// turned bottom-up, the 182 x 218 background picture and the marker blended
// on top with the fade's weight. It runs on every paint, about once per
// display refresh.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <string.h>

#include <random>
#include <vector>

#include "menu/menu_art.h"
#include "menu/menu_state.h"
#include "platform/platform.h"

namespace {

// Owns a zeroed menu state and one block holding both pictures; the destructor frees both.
struct frameSetupt {
  menuStatet* m;
  std::vector<uint32_t> desktop;
  uint8_t* pictures;

  frameSetupt() : desktop(1920 * 1080) {
    std::mt19937 rng(1);
    // Random desktop pixels, with the top byte forced to 0xFF.
    for (uint32_t& p : desktop) p = uint32_t(rng()) | 0xFF000000u;
    m = static_cast<menuStatet*>(calloc(1, sizeof(menuStatet)));
    m->wWidth = MENU_WIDTH;
    m->wHeight = MENU_HEIGHT;
    m->screenWidth = 1920;
    m->screenHeight = 1080;
    // These coordinates centre the 182 x 218 menu on 1920 x 1080: (1920 - 182) / 2 = 869 and (1080
    // - 218) / 2 = 431.
    m->menuX = 869;
    m->menuY = 431;
    m->background = desktop.data();
    m->markerRow = MARKER_ROW_FIRST;
    const size_t backgroundBytes = MENU_WIDTH * MENU_HEIGHT * 4, markerBytes = MARKER_WIDTH * MARKER_HEIGHT * 4;
    pictures = static_cast<uint8_t*>(platBlockAlloc(backgroundBytes + markerBytes));
    // The + 18 skips the TGA file header to reach the pixel data.
    memcpy(pictures, menuBackgroundTga + 18, backgroundBytes);
    memcpy(pictures + backgroundBytes, menuMarkerTga + 18, markerBytes);
    m->backgroundImage = imaget{0, 0, MENU_WIDTH, MENU_HEIGHT, 0, 0, {}};
    m->backgroundImage.raw = pictures;
    m->markerImage = imaget{0, 0, MARKER_WIDTH, MARKER_HEIGHT, 0, 0, {}};
    m->markerImage.raw = pictures + backgroundBytes;
  }
  ~frameSetupt() {
    platBlockFree(pictures);
    free(m);
  }
};

void composeFrame(benchmark::State& state) {
  frameSetupt s;
  // Argument 500 gives a fade of 0.5 and 1000 gives 1.0.
  float fade = float(state.range(0)) / 1000.0f;
  for (auto _ : state) {
    menuCompose(s.m, fade);
    benchmark::DoNotOptimize(s.m->menuBits[0]);
  }
  state.SetItemsProcessed(state.iterations() * MENU_WIDTH * MENU_HEIGHT);
}
BENCHMARK(composeFrame)->Arg(500)->Arg(1000);

void blendBackground(benchmark::State& state) {
  frameSetupt s;
  for (auto _ : state) {
    // Only the background is blended, at the origin and at full weight, without the marker or the
    // desktop copy.
    menuBlend(s.m->menuBits, &s.m->backgroundImage, 0, 0, MENU_WIDTH, MENU_HEIGHT, 1.0f);
    benchmark::DoNotOptimize(s.m->menuBits[0]);
  }
  state.SetItemsProcessed(state.iterations() * MENU_WIDTH * MENU_HEIGHT);
}
BENCHMARK(blendBackground);

}  // namespace
