// The demo's art direction in numbers: the palette and the timeline that every
// generator (music, scenes, animations, pictures) shares, so that a colour or
// a bar line is changed in one place.
#pragma once
#include <stdint.h>

namespace art {

// ---- Palette (0xRRGGBB) -------------------------------------------------------------
constexpr uint32_t DEEP_BLUE = 0x050a1e;  // backgrounds
constexpr uint32_t ICE_BLUE = 0x9fd8ff;   // type, snow light, glows
constexpr uint32_t CYAN = 0x38e1ff;       // accents, highlights
constexpr uint32_t GLACIER_BLUE = 0x3f7cff;  // a deeper blue for lit 3D surfaces beside cyan and ice
constexpr uint32_t WHITE = 0xffffff;
constexpr uint32_t BLACK = 0x000000;
constexpr uint32_t MATRIX_GREEN = 0x1dff6a;  // part 4 only, on black
constexpr uint32_t SUN_GOLD = 0xffb347;      // part 2's sun, the only warm colour
constexpr uint32_t SUN_ROSE = 0xff6f61;      // the sun's low horizon glow

constexpr float red(uint32_t rgb) { return float((rgb >> 16) & 0xff) / 255.0f; }
constexpr float green(uint32_t rgb) { return float((rgb >> 8) & 0xff) / 255.0f; }
constexpr float blue(uint32_t rgb) { return float(rgb & 0xff) / 255.0f; }

// ---- Timeline ----------------------------------------------------------------------
// 125 BPM in 4/4: a beat is 0.48 s, a bar 1.92 s, 48 frames of the 2D clock.
constexpr double BPM = 125.0;
constexpr int BEATS_PER_BAR = 4;
constexpr double BEAT_SECONDS = 60.0 / BPM;
constexpr double BAR_SECONDS = BEAT_SECONDS * BEATS_PER_BAR;
constexpr int FRAMES_2D_PER_SECOND = 25;  // 2D animations are drawn at time x 25
constexpr int FRAMES_3D_PER_SECOND = 30;  // scenes and clips run at 30 frames a second
constexpr int LOADING_FRAMES_PER_TICK = 20;  // the loading animation: 20 frames per 700 ms

// The parts, in playing order, with the bar on which each starts. The music's
// sections change on these bars; the last entry is the end of the demo.
enum { PART_OPENING, PART_1, PART_2, PART_3, PART_4, PART_5, PART_COUNT };
constexpr int PART_START_BAR[PART_COUNT + 1] = {0, 8, 24, 40, 52, 68, 80};
// The opening screen and part 1 take 0.5 s off their clocks before they start.
constexpr double PART_TIME_OFFSET[PART_COUNT] = {0.5, 0.5, 0, 0, 0, 0};
// Frames of each part's leading animation, so that every part ends on its bar line.
constexpr int LEADING_FRAMES[PART_COUNT] = {372, 756, 768, 576, 768, 576};

constexpr double partStartSeconds(int part) { return PART_START_BAR[part] * BAR_SECONDS; }
constexpr int partBars(int part) { return PART_START_BAR[part + 1] - PART_START_BAR[part]; }

}  // namespace art
