// anim_part4 OUTDIR: part 4's two animations.
//
//   matrixbg.dzn  behind the torus: the green glyph rain clip ("rain.dv")
//                 tiled over black, every other tile mirrored and the
//                 columns staggered so that the tiling does not show; over
//                 it the plugin's green plasma breathes faintly; a shade
//                 keeps the middle calm where the torus turns. The rain
//                 comes up out of black over the first bar.
//   matrix.dzn    in front: lines typed out letter by letter in green at
//                 the foot of the screen, a cursor blinking on the beat;
//                 from the climax on, big glyphs flash on every beat and
//                 "_vREEEK" flickers up like a display waking; the last
//                 half bar fades to black. It leads the part: 16 bars,
//                 768 frames.
#include <math.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "artdirection.h"
#include "pictures.h"
#include "stage.h"
#include "styles.h"

namespace {

const char* const PROGRAM = "anim_part4";
const uint64_t SEED = 0x4A7121;

// ---- Timing ---------------------------------------------------------------------------
const int32_t FRAMES = art::LEADING_FRAMES[art::PART_4];
const float BEAT = float(art::BEAT_SECONDS * art::FRAMES_2D_PER_SECOND);  // 12 frames
const float BAR = BEAT * art::BEATS_PER_BAR;
const float CLIMAX_BAR = 12;
const float FADE_OUT_FRAMES = BAR / 2;

// ---- The rain ---------------------------------------------------------------------------
const int32_t CLIP_SIDE = 256;
const float TILE_PIXELS = 300;  // each tile of the clip on screen
const int TILE_COLUMNS = 3, TILE_ROWS = 3;
// Columns are staggered (screen pixels), so that no row of glyphs lines up
// with its copy in the next column.
const float COLUMN_DROP[TILE_COLUMNS] = {0, -130, -210};
// The clip's rate in 1/128: three eighths of its own, so that one run of
// it lasts 8.5 s and four relay the rain through the part (each surface
// holds a copy of the clip and its decoder in the static heap).
const int RAIN_SPEED = 48;
const int32_t RAIN_CLIP_FRAMES = 96;
const int32_t RELAY_OVERLAP = 4;  // frames a new run is drawn, hidden, before it takes over
const float RAIN_BRIGHTNESS = 0.7f;
const float PLASMA_LIGHT = 0.12f;

// ---- The typed lines --------------------------------------------------------------------
struct Line {
  const char* text;
  float fromBar, toBar;
};
const Line LINES[] = {
    {"> the cold is only code", 1, 4},
    {"> every flake a number", 4.5f, 7.5f},
    {"> follow the green", 8, 11},
    {"> _vREEEK.run()", 11.5f, 15.5f},
};
const float TYPE_X = 56, TYPE_Y = 552, TYPE_PIXELS = 24;
const float LETTER_FRAMES = 2;  // a letter typed every two frames
const char* const GLYPHS = "01VREK7Z3";

const uint32_t PALE_GREEN = 0xb8ffd0;

kit::Type part4Green(float pixels, float glow, uint32_t colour = PALE_GREEN) {
  kit::Type t;
  t.pixels = pixels;
  t.weight = 3;
  t.tracking = 0.06f;
  t.colour = colour;
  t.glowRadius = glow;
  t.glowStrength = 0.9f;
  t.glowColour = art::MATRIX_GREEN;
  return t;
}

// ---- matrixbg.dzn -------------------------------------------------------------------------

// A shade: black, deepest in the middle where the torus turns and again in
// the corners, clear between.
dzn::Pixels part4Shade() {
  const int w = 512, h = 512;
  paint::Canvas c(w, h);
  const paint::Colour black = paint::hex(art::BLACK);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      const float dx = ((x + 0.5f) / w - 0.5f) * 1.33f, dy = (y + 0.5f) / h - 0.5f;
      const float r = sqrtf(dx * dx + dy * dy);
      const float middle = 0.72f * expf(-r * r * 14), corner = 0.6f * kit::smooth(0.45f, 0.85f, r);
      c.over(x, y, black, kit::clamp01(middle + corner));
    }
  return c.pixels();
}

kit::Stage part4Background() {
  kit::Stage s("matrixbg.dzn");
  s.setLength(FRAMES);
  dzn::Pixels black(4, 4, 0xFF000000);
  const kit::Cut ground = s.backdrop(black, dzn::KIND_LOSSLESS, -8, -8, kit::STAGE_WIDTH + 16, kit::STAGE_HEIGHT + 16);
  s.track(kit::MAIN).show(0, ground.shape, {});

  // The rain. A clip plays once through from its surface's first draw and
  // then stands still, so the rain is a relay of surfaces, each running the
  // clip once: the next one starts a few frames before the last one ends,
  // under it, so that its first pictures are decoded before it shows, and
  // takes over where the loop of the clip meets its start. Every surface
  // is opened once and shown on all the tiles (tiles after the first place
  // the same sprite unnamed).
  const float tile = TILE_PIXELS * kit::PIXEL;
  const float relay = float(RAIN_CLIP_FRAMES) / art::FRAMES_3D_PER_SECOND / (float(RAIN_SPEED) / 128) *
                      art::FRAMES_2D_PER_SECOND;
  const int runs = int(ceilf(float(FRAMES) / relay));
  std::vector<int32_t> clips;
  for (int k = 0; k < runs; k++) clips.push_back(s.videoSurface(-tile / 2, -tile / 2, tile, tile, CLIP_SIDE, CLIP_SIDE));
  // Later runs first, so that each lies under the one before it.
  for (int k = runs - 1; k >= 0; k--) {
    const int32_t from = k == 0 ? 0 : int32_t(roundf(float(k) * relay)) - RELAY_OVERLAP;
    const int32_t to = k == runs - 1 ? FRAMES : int32_t(roundf(float(k + 1) * relay));
    for (int row = 0; row < TILE_ROWS; row++)
      for (int col = 0; col < TILE_COLUMNS; col++) {
        const bool first = row == 0 && col == 0, mirrored = (row + col) % 2 == 1;
        kit::Track& t = s.spriteTrack(kit::MAIN, clips[size_t(k)],
                                      first ? "video(rain.dv," + std::to_string(RAIN_SPEED) + ")" : "");
        for (int32_t f = from; f < to; f += 2) {
          const float light = RAIN_BRIGHTNESS * kit::easeInOut(float(f) / BAR);
          t.move(f, {.x = tile * (float(col) + 0.5f), .y = tile * (float(row) + 0.5f) + COLUMN_DROP[col] * kit::PIXEL,
                     .scaleX = mirrored ? -1.0f : 1.0f, .red = light, .green = light, .blue = light});
          if (f > BAR) break;  // the fade in is done; the pose holds
        }
        if (to < FRAMES) t.hide(to);
      }
  }

  // Over the rain, the plasma breathes a faint light of green waves.
  const int32_t plasma = s.effectSurface(0, 0, kit::STAGE_WIDTH, kit::STAGE_HEIGHT, 256);
  kit::Track& breath = s.spriteTrack(kit::MAIN, plasma, "effect(plasma_green)");
  for (int32_t f = 0; f < FRAMES; f += 2) {
    const float in = kit::easeInOut(float(f) / BAR);
    const float wave = 0.75f + 0.25f * sinf(2 * float(M_PI) * float(f) / (4 * BAR));
    breath.move(f, {.alpha = PLASMA_LIGHT * in * wave});
  }

  const kit::Cut shade = s.backdrop(part4Shade(), dzn::KIND_JPEG_ALPHA, 0, 0, kit::STAGE_WIDTH, kit::STAGE_HEIGHT, 90);
  s.track(kit::MAIN).show(0, shade.shape, {});
  return s;
}

// ---- matrix.dzn ---------------------------------------------------------------------------

// A line typed out: a sprite of its own in which each letter appears in
// turn (one picture per letter of the alphabet the lines use, placed where
// the whole line's setting puts it), shown on the main timeline with the
// cursor after the last letter typed; the sprite's colour fades the line.
void part4TypeLine(kit::Stage& s, const Line& line, const kit::Cut& cursor, std::map<char, kit::Cut>& letterCuts) {
  const std::string text = line.text;
  const kit::Type type = part4Green(TYPE_PIXELS, 5);
  const int32_t from = int32_t(line.fromBar * BAR), to = int32_t(line.toBar * BAR);
  // The sprite runs on the main clock (its length is the main timeline's),
  // so its frames are the main timeline's frames.
  const int32_t letters = s.sprite(FRAMES);
  std::vector<float> ends;  // pixels from the line's start to the end of each letter
  for (size_t n = 0; n < text.size(); n++) {
    const std::string one(1, text[n]);
    const float end = s.measure(text.substr(0, n + 1), type);
    ends.push_back(end);
    if (text[n] == ' ') continue;
    if (!letterCuts.count(text[n])) letterCuts[text[n]] = s.text(one, type, kit::Align::Left);
    const float x = end - s.measure(one, type);
    s.track(letters).show(from + int32_t(float(n) * LETTER_FRAMES), letterCuts[text[n]].shape, {.x = x * kit::PIXEL});
  }
  kit::Track& line_ = s.spriteTrack(kit::MAIN, letters);
  kit::Track& caret = s.track(kit::MAIN);
  for (int32_t f = from; f < to; f++) {
    const float t = float(f - from);
    const size_t typed = std::min(text.size(), size_t(t / LETTER_FRAMES) + 1);
    // The line fades over its last beat.
    const float fade = 1 - kit::smooth(float(to) - BEAT, float(to), float(f));
    line_.move(f, {.x = TYPE_X * kit::PIXEL, .y = TYPE_Y * kit::PIXEL, .alpha = fade});
    // The cursor blinks on the beat once the line is typed, steady while typing.
    const bool typing = typed < text.size();
    const bool on = typing || fmodf(float(f), BEAT) < BEAT / 2;
    caret.show(f, cursor.shape,
               {.x = (TYPE_X + ends[typed - 1] + 6) * kit::PIXEL, .y = TYPE_Y * kit::PIXEL, .alpha = on ? fade : 0});
  }
  line_.hide(to);
  caret.hide(to);
}

dzn::Pixels part4Cursor() {
  const int w = 16, h = 32;
  paint::Canvas c(w, h);
  paint::Field block(w, h);
  block.box({8, 14}, {5, 11}, 1);
  c.glow(paint::blur(block.coverage(1), 2), paint::hex(art::MATRIX_GREEN), 0.6f);
  c.paint(block, paint::hex(PALE_GREEN));
  return c.pixels();
}

kit::Stage part4Front() {
  kit::Stage s("matrix.dzn");
  s.setLength(FRAMES);
  const kit::Cut cursor = s.picture(part4Cursor(), {2, 25});
  std::map<char, kit::Cut> letterCuts;
  for (const Line& line : LINES) part4TypeLine(s, line, cursor, letterCuts);

  // Big glyphs flash on every beat of the climax, each somewhere new, and
  // die away before the next.
  std::vector<kit::Cut> glyphs;
  for (const char* g = GLYPHS; *g; g++) glyphs.push_back(s.text(std::string(1, *g), part4Green(120, 14, art::MATRIX_GREEN)));
  kit::Random random(SEED);
  const int32_t climax = int32_t(CLIMAX_BAR * BAR);
  for (int lane = 0; lane < 2; lane++) {
    kit::Track& flash = s.track(kit::MAIN);
    for (int32_t beat = climax + lane * int32_t(BEAT / 2); beat + int32_t(BEAT) <= FRAMES - int32_t(FADE_OUT_FRAMES);
         beat += int32_t(BEAT)) {
      const kit::Cut& g = glyphs[random.next() % glyphs.size()];
      // Away from the middle, where the torus is.
      const float side = random.uniform() < 0.5f ? -1 : 1;
      const float x = 400 + side * random.range(190, 330), y = random.range(150, 470);
      for (int32_t f = beat; f < beat + int32_t(BEAT) / 2; f++) {
        const float k = expf(-float(f - beat) / 3);
        flash.show(f, g.shape, {.x = x * kit::PIXEL, .y = y * kit::PIXEL, .scaleX = 1 + 0.1f * (1 - k),
                                .scaleY = 1 + 0.1f * (1 - k), .alpha = 0.9f * k});
      }
      flash.move(beat + int32_t(BEAT) / 2, {.x = x * kit::PIXEL, .y = y * kit::PIXEL, .alpha = 0});
    }
  }

  // The name wakes like a display: flickers, then holds, at the head of the screen.
  kit::Type big = part4Green(84, 10, 0x7dffa8);
  big.weight = 1;
  big.display = true;
  big.tracking = 0.14f;
  const kit::Cut name = s.text("_vREEEK", big);
  kit::Track& title = s.track(kit::MAIN);
  for (int32_t f = climax; f < FRAMES; f++) {
    const float t = float(f - climax);
    float a = kit::smooth(0, 2 * BEAT, t);
    if (t < 2 * BEAT && random.uniform() < 0.45f) a *= 0.15f;  // the flicker
    title.show(f, name.shape, {.x = 250, .y = 96 * kit::PIXEL, .alpha = 0.99f * a});
  }

  // The last half bar fades everything, torus and rain too, to black.
  kit::Track& veil = s.track(kit::MAIN);
  for (int32_t f = FRAMES - int32_t(FADE_OUT_FRAMES); f < FRAMES; f++) {
    const float k = kit::easeIn(float(f - (FRAMES - int32_t(FADE_OUT_FRAMES)) + 1) / FADE_OUT_FRAMES);
    veil.show(f, s.veil(k).shape, {});
  }
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  kit::Generator out(argc, argv, PROGRAM);
  if (!out.ok()) return out.status();
  kit::Stage background = part4Background(), front = part4Front();
  out.write(background);
  out.write(front);
  return out.status();
}
