// anim_opening OUTDIR: the opening screen, "license.dzn".
//
// Black, with a faint blue glow rising in the middle and a few specks of
// light drifting upwards. The underscore of "_vREEEK" blinks like a cursor
// on the beat; from the second bar the letters of the name appear one a
// beat, each rising into place with a flash of cyan light that settles to a
// soft halo. A hairline opens under the name and "a Quelm demo system
// production" fades in beneath it. Two bars before the end a glint runs
// through the letters; everything fades out over the last bar.
//
// The screen lasts 8 bars of the music less the 0.5 s the demo waits
// before it starts: 372 frames.
#include <math.h>

#include <string>
#include <vector>

#include "artdirection.h"
#include "pictures.h"
#include "stage.h"
#include "styles.h"

namespace {

const char* const PROGRAM = "anim_opening";
const uint64_t SEED = 0x0DE1A7;

// ---- Timing, frames of the 2D clock -------------------------------------------------------
const int32_t FRAMES = art::LEADING_FRAMES[art::PART_OPENING];
const float BEAT = float(art::BEAT_SECONDS * art::FRAMES_2D_PER_SECOND);  // 12 frames
const float BAR = BEAT * art::BEATS_PER_BAR;                              // 48 frames
float openingBar(float b) { return float(art::barFrame(art::PART_OPENING, b)); }
const float LETTERS_FROM_BAR = 1;   // the first letter after the underscore
const float LETTER_RISE = 16;       // frames a letter takes to settle
const float LINE_FROM_BAR = 2.5f, LINE_FRAMES = 36;
const float SUBTITLE_FROM_BAR = 3, SUBTITLE_FRAMES = 30;
const float GLINT_BAR = 5, GLINT_STAGGER = 4, GLINT_FRAMES = 16;
const float FADE_BAR = 7;           // the last bar fades everything out

// ---- Layout ----------------------------------------------------------------------------------
const char* const NAME = "_vREEEK";
const char* const SUBTITLE = "a Quelm demo system production";
const float NAME_PIXELS = 118;
const float NAME_BASELINE = 204, LETTER_DROP = 7;
const float LINE_Y = 226, SUBTITLE_BASELINE = 252;
const float HALO_REST = 0.2f, HALO_FLASH = 1.0f;
const float SKY_OPACITY = 0.7f;

// The letters of the name, one cut each, placed as the whole line sets them.
struct Letter {
  kit::Cut ink, halo;
  float x;  // pen position, stage units
};

std::vector<std::string> openingLetters(const std::string& text) {
  std::vector<std::string> out;
  for (size_t i = 0; i < text.size();) {
    size_t n = 1;
    while (i + n < text.size() && (uint8_t(text[i + n]) & 0xC0) == 0x80) n++;
    out.push_back(text.substr(i, n));
    i += n;
  }
  return out;
}

std::vector<Letter> openingName(kit::Stage& s) {
  kit::Type ink = kit::titleType(NAME_PIXELS);
  kit::Type halo = ink;
  halo.ink = 0;
  halo.glowRadius = 9;
  halo.glowStrength = 3.5f;
  halo.glowColour = art::CYAN;
  const std::vector<std::string> letters = openingLetters(NAME);
  const float width = s.measure(NAME, ink) - ink.tracking * ink.pixels;
  std::vector<Letter> out;
  std::string prefix;
  for (const std::string& l : letters) {
    prefix += l;
    const float pen = s.measure(prefix, ink) - s.measure(l, ink);
    out.push_back({s.text(l, ink, kit::Align::Left), s.text(l, halo, kit::Align::Left),
                   250 + (pen - width / 2) * kit::PIXEL});
  }
  return out;
}

// How much of everything is left in the last bar.
float openingFadeOut(int32_t f) { return 1 - kit::easeInOut((float(f) - openingBar(FADE_BAR)) / BAR); }

// The underscore blinks on the beat until the letters come, then stays.
float openingCursor(int32_t f) {
  if (float(f) >= openingBar(LETTERS_FROM_BAR)) return 1;
  const float sinceBeat = fmodf(float(f) - openingBar(0) + 2 * BAR, BEAT);
  return sinceBeat < BEAT / 2 ? 1 : 0.04f;
}

kit::Stage openingDesign() {
  kit::Stage s("license.dzn");
  s.setLength(FRAMES);

  const kit::Cut sky = s.backdrop(kit::skyPicture(512, 256, art::BLACK, art::BLACK, 0x13306a, 0.5f, 0.52f, 0.42f, 1),
                                  dzn::KIND_JPEG, 0, 0, kit::STAGE_WIDTH, kit::STAGE_HEIGHT);
  // Specks on pictures a little larger than the stage, drawn at half
  // resolution: they are soft points.
  const kit::Cut nearSpecks = s.backdrop(kit::specksPicture(256, 256, 26, SEED, art::ICE_BLUE, 0.6f, 1.1f),
                                         dzn::KIND_LOSSLESS_ALPHA, -10, -10, 520, 520);
  const kit::Cut farSpecks = s.backdrop(kit::specksPicture(256, 256, 40, SEED + 1, art::ICE_BLUE, 0.4f, 0.6f),
                                        dzn::KIND_LOSSLESS_ALPHA, -10, -10, 520, 520);
  const std::vector<Letter> name = openingName(s);
  const kit::Cut line = s.pictureCentred(kit::hairlinePicture(560, art::ICE_BLUE, 0.8f));
  const kit::Cut subtitle = s.text(SUBTITLE, kit::captionType(19));

  // The sky glow rises over the first two bars; the specks drift up.
  kit::Track& glow = s.track(kit::MAIN);
  kit::Track& far = s.track(kit::MAIN);
  kit::Track& near = s.track(kit::MAIN);
  for (int32_t f = 0; f < FRAMES; f++) {
    const float in = kit::easeInOut(float(f) / (2 * BAR)) * openingFadeOut(f);
    glow.show(f, sky.shape, {.alpha = SKY_OPACITY * in});
    const float u = float(f) / float(FRAMES);
    far.show(f, farSpecks.shape, {.x = 0, .y = -30 * u, .alpha = 0.35f * in});
    near.show(f, nearSpecks.shape, {.x = 12 * u, .y = -70 * u, .alpha = 0.5f * in});
  }

  // The letters: halos under the letters.
  for (size_t i = 0; i < name.size(); i++) {
    const float appear = i == 0 ? 0 : openingBar(LETTERS_FROM_BAR) + BEAT * float(i - 1);
    const float glint = openingBar(GLINT_BAR) + GLINT_STAGGER * float(i);
    kit::Track& halo = s.track(kit::MAIN);
    kit::Track& ink = s.track(kit::MAIN);
    for (int32_t f = int32_t(appear); f < FRAMES; f++) {
      const float t = float(f) - appear;
      const float settle = kit::easeOut(t / LETTER_RISE);
      float alpha = settle * openingFadeOut(f);
      if (i == 0) alpha *= openingCursor(f);
      const float y = NAME_BASELINE + LETTER_DROP * (1 - settle);
      ink.show(f, name[i].ink.shape, {.x = name[i].x, .y = y, .alpha = alpha});
      // A flash as the letter lands, settling to a halo; the glint later.
      float light = i == 0 ? HALO_REST * alpha : HALO_REST + (HALO_FLASH - HALO_REST) * expf(-t / 10) * kit::smooth(0, 4, t);
      const float g = float(f) - glint;
      if (g >= 0) light += 0.8f * expf(-g / (GLINT_FRAMES / 3)) * kit::smooth(0, 3, g);
      halo.show(f, name[i].halo.shape, {.x = name[i].x, .y = y, .alpha = std::min(0.99f, light * settle * openingFadeOut(f))});
    }
  }

  // The hairline opens from the middle; the subtitle fades in, closing up.
  kit::Track& rule = s.track(kit::MAIN);
  kit::Track& words = s.track(kit::MAIN);
  for (int32_t f = int32_t(openingBar(LINE_FROM_BAR)); f < FRAMES; f++) {
    const float open = kit::easeInOut((float(f) - openingBar(LINE_FROM_BAR)) / LINE_FRAMES);
    rule.show(f, line.shape, {.x = 250, .y = LINE_Y, .scaleX = std::max(open, 0.001f), .alpha = 0.8f * openingFadeOut(f)});
    const float in = kit::easeOut((float(f) - openingBar(SUBTITLE_FROM_BAR)) / SUBTITLE_FRAMES);
    if (float(f) >= openingBar(SUBTITLE_FROM_BAR))
      words.show(f, subtitle.shape,
                 {.x = 250, .y = SUBTITLE_BASELINE, .scaleX = 1.05f - 0.05f * in, .alpha = 0.9f * in * openingFadeOut(f)});
  }
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  kit::Generator out(argc, argv, PROGRAM);
  if (!out.ok()) return out.status();
  kit::Stage license = openingDesign();
  out.write(license);
  return out.status();
}
