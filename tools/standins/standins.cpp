// Placeholders for the demo's members that no content generator makes yet, so
// that the program carries a complete data pack and plays every part that has
// content of its own, timed as the finished demo will be:
//   - a 2D animation becomes a quiet placeholder of the right length: the
//     member's name in small type at the foot of the stage and a thin line
//     that runs across it as the animation plays; the opening and end screens
//     and the loading screen also show the title; the digital-rain backdrop
//     plays the glyph clip;
//   - the soundtrack becomes silence as long as the whole demo.
//   standins DIR MEMBER...   writes each named member into DIR
#include <stdio.h>
#include <string.h>

#include <string>

#include "artdirection.h"
#include "dznwrite.h"
#include "sound/ogg_encode.h"

namespace {

constexpr float STAGE_W = 500, STAGE_H = 375;
constexpr float PIXELS_PER_UNIT = 1.6f;
constexpr int LOOP_FRAMES = art::FRAMES_2D_PER_SECOND * 2;  // animations no part waits for
constexpr int TITLE_FADE_FRAMES = 25;
constexpr float LINE_Y = STAGE_H - 6, LINE_H = 0.75f;
// Captions: a part's leading animation at the foot of the stage, over the
// line; an animation drawn behind it at the top, so the two never overlap.
constexpr float CAPTION_X = 10, CAPTION_Y = STAGE_H - 24, CAPTION_Y_BEHIND = 6;
constexpr uint32_t CAPTION_COLOUR = 0x6f8aa8;  // ice blue, dimmed
constexpr int SOUND_RATE = 44100;

// Bitmap, shape and layer numbers inside one placeholder.
enum { BM_LINE = 1, BM_CAPTION, BM_TITLE, SH_LINE = 10, SH_CAPTION, SH_TITLE, SH_CLIP, SP_CLIP = 20 };
constexpr int CLIP_COLUMNS = 3, CLIP_ROWS = 2;
constexpr float CLIP_ALPHA = 0.7f;  // a backdrop: dimmer than what plays over it
enum { LAYER_CLIP = 1, LAYER_TITLE = LAYER_CLIP + CLIP_COLUMNS * CLIP_ROWS, LAYER_CAPTION, LAYER_LINE };

struct standinAnimationt {
  const char* member;
  int frames;         // the leading animation's length, or LOOP_FRAMES
  bool title;         // shows "_vREEEK"
  const char* clip;   // a clip that fills the stage behind, or null
};

const standinAnimationt standinAnimations[] = {
    {"load.dzn", LOOP_FRAMES, true, nullptr},
    {"license.dzn", art::LEADING_FRAMES[art::PART_OPENING], true, nullptr},
    {"intro.dzn", art::LEADING_FRAMES[art::PART_1], false, nullptr},
    {"stars.dzn", LOOP_FRAMES, false, nullptr},
    {"snowboard.dzn", art::LEADING_FRAMES[art::PART_2], false, nullptr},
    {"sun.dzn", LOOP_FRAMES, false, nullptr},
    {"papa.dzn", art::LEADING_FRAMES[art::PART_3], false, nullptr},
    {"matrix.dzn", art::LEADING_FRAMES[art::PART_4], false, nullptr},
    {"matrixbg.dzn", LOOP_FRAMES, false, "rain.dv"},
    {"end.dzn", art::LEADING_FRAMES[art::PART_5], true, nullptr},
};

std::string standinDir;

bool standinWrite(const char* member, const void* data, size_t size) {
  const std::string path = standinDir + "/" + member;
  FILE* f = fopen(path.c_str(), "wb");
  const bool ok = f && fwrite(data, 1, size, f) == size;
  if (f && fclose(f) != 0) return false;
  if (!ok) fprintf(stderr, "standins: %s: cannot write\n", path.c_str());
  return ok;
}

// A text bitmap and the shape that shows it at its own pixel size, its top
// left corner at (x, y) (x < 0: centred on the stage).
void standinText(dzn::Design& d, int bitmap, int shape, const std::string& text, const dzn::TextStyle& style, float x,
                 float y) {
  d.bitmaps.push_back(dzn::textBitmap(bitmap, text, style));
  const dzn::Bitmap& b = d.bitmaps.back();
  const float w = float(b.width) / PIXELS_PER_UNIT, h = float(b.height) / PIXELS_PER_UNIT;
  if (x < 0) x = (STAGE_W - w) / 2;
  d.shapes.push_back(dzn::Shape::rect(shape, x, y, w, h, bitmap, b.width, b.height));
}

bool standinAnimation(const standinAnimationt& a) {
  dzn::Design d;
  const int last = a.frames - 1;
  if (a.clip) {
    // The clip tiles the stage near its own size, so that it stays sharp.
    const float w = STAGE_W / CLIP_COLUMNS, h = STAGE_H / CLIP_ROWS;
    d.shapes.push_back(dzn::Shape::rect(SH_CLIP, 0, 0, w, h, 0, 64, 64));
    d.surface(SP_CLIP, SH_CLIP);
    for (int row = 0; row < CLIP_ROWS; row++)
      for (int column = 0; column < CLIP_COLUMNS; column++)
        d.main().add(0, dzn::Command::placeSprite(LAYER_CLIP + row * CLIP_COLUMNS + column, SP_CLIP,
                                                  dzn::Matrix::translate(column * w, row * h),
                                                  dzn::ColourTransform::alpha(CLIP_ALPHA), dzn::videoCommand(a.clip)));
  }
  if (a.title) {
    dzn::TextStyle title;
    title.pixelSize = 64;
    title.weight = 1;
    title.display = true;
    title.tracking = 0.08f;
    title.colour = art::ICE_BLUE;
    standinText(d, BM_TITLE, SH_TITLE, "_vREEEK", title, -1, STAGE_H * 0.42f);
    dzn::Tween fade;
    fade.layer = LAYER_TITLE;
    fade.shape = SH_TITLE;
    fade.keys = {{.frame = 0, .alpha = 0.01f}, {.frame = TITLE_FADE_FRAMES < last ? TITLE_FADE_FRAMES : last, .alpha = 1}};
    if (last > TITLE_FADE_FRAMES) fade.keys.push_back({.frame = last, .alpha = 1});
    dzn::tween(d.main(), fade);
  }
  dzn::TextStyle caption;
  caption.pixelSize = 15;
  caption.weight = 2;
  caption.tracking = 0.04f;
  caption.colour = CAPTION_COLOUR;
  const bool leading = a.frames != LOOP_FRAMES;
  standinText(d, BM_CAPTION, SH_CAPTION, std::string(a.member) + "  \u00b7  not made yet, a stand-in plays", caption,
              CAPTION_X, leading ? CAPTION_Y : CAPTION_Y_BEHIND);
  d.main().add(0, dzn::Command::placeShape(LAYER_CAPTION, SH_CAPTION, dzn::Matrix::translate(0, 0)));
  // The line grows from the left edge to the right one over the animation.
  if (leading) {
    d.bitmaps.push_back(dzn::losslessBitmap(BM_LINE, dzn::Pixels(4, 4, 0xFFFFFFFFu)));
    d.shapes.push_back(dzn::Shape::rect(SH_LINE, 0, LINE_Y, STAGE_W, LINE_H, BM_LINE, 4, 4));
    dzn::Tween line;
    line.layer = LAYER_LINE;
    line.shape = SH_LINE;
    line.keys = {{.frame = 0, .scaleX = 0.0f, .alpha = 0.35f, .ease = dzn::Ease::Linear},
                 {.frame = last, .scaleX = 1.0f, .alpha = 0.35f}};
    dzn::tween(d.main(), line);
  }
  d.main().frame(last);

  std::string error;
  if (!dzn::writeFile(d, (standinDir + "/" + a.member).c_str(), &error)) {
    fprintf(stderr, "standins: %s: %s\n", a.member, error.c_str());
    return false;
  }
  return true;
}

// Silence for the whole demo, at the soundtrack's own rate.
bool standinSoundtrack(const char* member) {
  const long frames = long(art::partStartSeconds(art::PART_COUNT) * SOUND_RATE);
  const bytest ogg = encodeOgg([](int, long) { return 0.0f; }, 2, SOUND_RATE, frames, 0.0f);
  if (ogg.empty()) {
    fprintf(stderr, "standins: %s: the Vorbis encoder refused\n", member);
    return false;
  }
  return standinWrite(member, ogg.data(), ogg.size());
}

bool standinMake(const char* member) {
  for (const standinAnimationt& a : standinAnimations)
    if (!strcmp(a.member, member)) return standinAnimation(a);
  const size_t n = strlen(member);
  if (n > 4 && !strcmp(member + n - 4, ".ogg")) return standinSoundtrack(member);
  fprintf(stderr, "standins: %s: no stand-in is known for this member\n", member);
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: standins DIR MEMBER...\n");
    return 2;
  }
  standinDir = argv[1];
  bool ok = true;
  for (int i = 2; i < argc; i++) ok = standinMake(argv[i]) && ok;
  return ok ? 0 : 1;
}
