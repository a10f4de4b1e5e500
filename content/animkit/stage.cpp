// The stage: timelines, tracks, cuts on shared pages, type, veils, media
// surfaces, and the checks before writing.
#include "stage.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>

#include "fontrender.h"

namespace kit {

namespace {

const int PAGE_LIMIT = 1024;  // the largest texture side
const int GUTTER = 2;         // clear pixels between pictures on a page, so filtering never bleeds
const int VEIL_BLOCK = 4;     // pixels of one opacity in the veil picture
// A veil reaches a little past the stage on every side.
const float VEIL_MARGIN = 8;

// This gives the smallest power of two at or above v, starting from 1, so v ≤ 1 gives 1. For
// example, 300 gives 512.
int kitPow2(int v) {
  int p = 1;
  while (p < v) p <<= 1;
  return p;
}

// v & (v - 1) clears the lowest set bit, which leaves zero only for powers of two; zero and
// negative values are rejected first.
bool kitIsPow2(int v) { return v > 0 && (v & (v - 1)) == 0; }

std::string kitFrameText(int32_t f) { return "frame " + std::to_string(f); }

}  // namespace

bool operator==(const Pose& a, const Pose& b) {
  return a.x == b.x && a.y == b.y && a.scaleX == b.scaleX && a.scaleY == b.scaleY && a.rotation == b.rotation &&
         a.alpha == b.alpha && a.red == b.red && a.green == b.green && a.blue == b.blue && a.lift == b.lift;
}

dzn::Matrix poseMatrix(const Pose& p) {
  return dzn::Matrix::translate(p.x, p.y) * dzn::Matrix::rotate(p.rotation) * dzn::Matrix::scale(p.scaleX, p.scaleY);
}

// ---- Tracks ---------------------------------------------------------------------------

// Poses are kept to what shows: positions to 1/64 of a unit, scales and
// colours to 1/1024, turns to 1/100 degree. Values that creep towards a
// resting state then reach it, and the track stops writing placements.
static Pose kitQuantize(Pose p) {
  // q rounds to the nearest 1/steps. For example, 10.3 with 64 steps gives round(659.2) / 64 =
  // 10.296875.
  auto q = [](float v, float steps) { return roundf(v * steps) / steps; };
  p.x = q(p.x, 64), p.y = q(p.y, 64);
  p.scaleX = q(p.scaleX, 1024), p.scaleY = q(p.scaleY, 1024);
  p.rotation = q(p.rotation, 100);
  p.alpha = q(p.alpha, 1024);
  p.red = q(p.red, 1024), p.green = q(p.green, 1024), p.blue = q(p.blue, 1024);
  return p;
}

void Track::show(int32_t frame, int32_t shape, const Pose& unrounded) {
  // Poses are quantized before they are stored, so the == test in flush treats poses that differ
  // only below these steps as equal, and no placement is written for them.
  const Pose pose = kitQuantize(unrounded);
  // A show at or after the hide frame records a problem but still stores the state. flush reports
  // the problem and places nothing from the hide frame on.
  if (hiddenAt_ >= 0 && frame >= hiddenAt_)
    problem_ = "layer " + std::to_string(layer_) + " is filled again at " + kitFrameText(frame) +
               " after its removal; a second appearance needs a track of its own";
  if (frame < 0) problem_ = "layer " + std::to_string(layer_) + " is placed before frame 0";
  // Sprite tracks store shape 0, because flush places the track's sprite id and not a shape.
  states_[frame] = {sprite_ ? 0 : shape, pose};
}

void Track::move(int32_t frame, const Pose& pose) {
  // upper_bound finds the first state after the frame, so the state before it is the latest one at
  // or before the frame. begin() means there is no such state.
  auto it = states_.upper_bound(frame);
  if (it == states_.begin()) {
    // A shape track has no shape to carry forward yet. A sprite track can start with a move,
    // because its shape is never used.
    if (!sprite_) {
      problem_ = "layer " + std::to_string(layer_) + " is moved at " + kitFrameText(frame) + " before it shows anything";
      return;
    }
    show(frame, 0, pose);
    return;
  }
  // move keeps the shape of the latest earlier state and changes only the pose.
  show(frame, std::prev(it)->second.shape, pose);
}

void Track::hide(int32_t frame) {
  // Only the first hide counts; later calls leave the earlier frame in place.
  if (hiddenAt_ >= 0) return;
  hiddenAt_ = frame;
}

// ---- Stage ----------------------------------------------------------------------------

Stage::Stage(const std::string& member) : member_(member) {
  design_.main();
  // nextLayer_ holds one next-free-layer counter per timeline, indexed like timelineIndex's
  // results; the main timeline takes slot 0.
  nextLayer_.push_back(0);
}

void Stage::setLength(int32_t frames) {
  dzn::Movie& m = design_.movies[0];
  // A length below one records a problem and leaves the timeline's frames as they were.
  if (frames < 1) {
    problems_.push_back("the main timeline needs at least one frame");
    return;
  }
  m.frames.resize(size_t(frames));
}

int32_t Stage::sprite(int32_t frames) {
  const int32_t id = newId();
  dzn::Movie& m = design_.sprite(id);
  // A sprite timeline always gets at least one frame, even when frames is zero or negative.
  m.frames.resize(size_t(std::max(frames, 1)));
  nextLayer_.push_back(0);
  return id;
}

int32_t Stage::timelineIndex(int32_t handle) const {
  // MAIN is always index 0. Other handles are searched by id from index 1 on, and -1 means
  // unknown.
  if (handle == MAIN) return 0;
  for (size_t i = 1; i < design_.movies.size(); i++)
    if (design_.movies[i].id == handle) return int32_t(i);
  return -1;
}

dzn::Movie& Stage::timeline(int32_t handle) {
  const int32_t i = timelineIndex(handle);
  // An unknown handle falls back to the main timeline, so callers that must not write there check
  // timelineIndex first.
  return design_.movies[size_t(i < 0 ? 0 : i)];
}

Track& Stage::track(int32_t timeline) {
  // The track is kept even when its timeline is unknown, so finish still flushes it and reports
  // its problems.
  tracks_.emplace_back();
  Track& t = tracks_.back();
  const int32_t i = timelineIndex(timeline);
  if (i < 0) {
    problems_.push_back("a track on timeline " + std::to_string(timeline) + ", which does not exist");
    return t;
  }
  t.timeline_ = timeline;
  // Layers are handed out per timeline in the order tracks are made.
  t.layer_ = nextLayer_[size_t(i)]++;
  // Running past dzn::LAYERS only records a problem; the track is still returned with its layer.
  if (t.layer_ >= dzn::LAYERS)
    problems_.push_back("timeline " + std::to_string(timeline) + " needs more than " + std::to_string(dzn::LAYERS) +
                        " layers");
  return t;
}

Track& Stage::spriteTrack(int32_t timeline, int32_t sprite, const std::string& name) {
  Track& t = track(timeline);
  t.sprite_ = sprite;
  t.name_ = name;
  return t;
}

void Stage::tween(int32_t timeline, dzn::Tween t) {
  // A track that stays empty holds the layer; the tween writes into it.
  t.layer = track(timeline).layer();
  // The check keeps a tween for an unknown timeline from landing on the main timeline through the
  // fallback in timeline().
  if (timelineIndex(timeline) >= 0) dzn::tween(this->timeline(timeline), t);
}

// Writes a track's placements: one where the object changes and one on the
// frame before each change; every placement carries the whole state.
void Stage::flush(Track& t) {
  // Problems found while recording a track are reported only here, when finish flushes it.
  if (!t.problem_.empty()) problems_.push_back(t.problem_);
  if (t.states_.empty()) return;
  dzn::Movie& m = timeline(t.timeline_);
  const int32_t length = int32_t(m.frames.size());
  // The choice is made for the whole track: if any state is not neutral, every placement carries a
  // colour transform, including the neutral ones.
  bool coloured = false;
  for (const auto& [frame, s] : t.states_) {
    const Pose& p = s.pose;
    coloured |= p.alpha != 1 || p.red != 1 || p.green != 1 || p.blue != 1 || p.lift != 0;
  }
  const int32_t first = t.states_.begin()->first, last = t.states_.rbegin()->first;
  // A state or a hide at or past the timeline's length rejects the whole track, and nothing of it
  // is written.
  if (last >= length || (t.hiddenAt_ >= length)) {
    problems_.push_back("layer " + std::to_string(t.layer_) + " of timeline " + std::to_string(t.timeline_) +
                        " is written past the timeline's " + std::to_string(length) + " frames");
    return;
  }
  auto stateAt = [&](int32_t f) { return std::prev(t.states_.upper_bound(f))->second; };
  auto same = [](const Track::State& a, const Track::State& b) { return a.shape == b.shape && a.pose == b.pose; };
  bool placed = false;
  // Placements stop at the last state, or at the frame before the hide if that is earlier.
  const int32_t end = t.hiddenAt_ >= 0 ? std::min(t.hiddenAt_ - 1, last) : last;
  for (int32_t f = first; f <= end; f++) {
    const Track::State s = stateAt(f);
    // For example, with states at frames 0 and 10, frames 0, 9 and 10 are written. Frames 1 to 8
    // match both neighbours and are skipped. stateAt(f - 1) only runs when f > first, so a state
    // always exists.
    const bool changes = f == first || !same(s, stateAt(f - 1)) || (f < end && !same(s, stateAt(f + 1)));
    if (!changes) continue;
    std::optional<dzn::ColourTransform> cx;
    if (coloured) {
      dzn::ColourTransform c = dzn::ColourTransform::tint(s.pose.red, s.pose.green, s.pose.blue, s.pose.alpha);
      c.addR = c.addG = c.addB = s.pose.lift;
      cx = c;
    }
    const dzn::Matrix matrix = poseMatrix(s.pose);
    // Shape tracks place their shape every time. A sprite track places its sprite once, with its
    // optional name, and after that only moves it on the same layer.
    if (!t.sprite_)
      m.add(f, dzn::Command::placeShape(t.layer_, s.shape, matrix, cx));
    else if (!placed)
      m.add(f, dzn::Command::placeSprite(t.layer_, t.sprite_, matrix, cx,
                                         t.name_.empty() ? std::optional<std::string>() : t.name_));
    else
      m.add(f, dzn::Command::moveSprite(t.layer_, matrix, cx));
    placed = true;
  }
  if (t.hiddenAt_ >= 0 && t.hiddenAt_ < length) m.add(t.hiddenAt_, dzn::Command::remove(t.layer_));
}

// ---- Pictures -------------------------------------------------------------------------

Cut Stage::picture(const dzn::Pixels& pixels, paint::Vec anchor, float scale) {
  Cut c;
  c.shape = newId();
  // left and top are the picture's bounds relative to its anchor in stage units. An anchor of (10,
  // 20) at scale 0.5 gives -5 and -10.
  c.left = -anchor.x * scale;
  c.top = -anchor.y * scale;
  c.width = float(pixels.width) * scale;
  c.height = float(pixels.height) * scale;
  // The gutter is counted on both sides, as kitShelves does. A picture that is too large is still
  // queued; finish stops on the recorded problem before packing.
  if (pixels.width + 2 * GUTTER > PAGE_LIMIT || pixels.height + 2 * GUTTER > PAGE_LIMIT)
    problems_.push_back("a picture of " + std::to_string(pixels.width) + " x " + std::to_string(pixels.height) +
                        " pixels does not fit a page");
  // The pixels wait in pending_ until pack; the Cut's shape id is valid now, but its shape is
  // created in pack.
  pending_.push_back({pixels, c.shape, anchor, scale});
  return c;
}

Cut Stage::pictureCentred(const dzn::Pixels& pixels, float scale) {
  return picture(pixels, {float(pixels.width) / 2, float(pixels.height) / 2}, scale);
}

Cut Stage::backdrop(const dzn::Pixels& pixels, int32_t kind, float x, float y, float w, float h, int quality) {
  Cut c;
  c.shape = newId();
  c.left = x, c.top = y, c.width = w, c.height = h;
  // A backdrop gets a bitmap of its own instead of a place on a page, so its own sides must be
  // powers of two up to PAGE_LIMIT. A bad size records a problem but the bitmap is still built.
  if (!kitIsPow2(pixels.width) || !kitIsPow2(pixels.height) || pixels.width > PAGE_LIMIT || pixels.height > PAGE_LIMIT)
    problems_.push_back("a backdrop of " + std::to_string(pixels.width) + " x " + std::to_string(pixels.height) +
                        " pixels: its sides must be powers of two up to 1024");
  const int32_t id = newId();
  dzn::Bitmap b;
  switch (kind) {
    case dzn::KIND_JPEG:
      b = dzn::jpegBitmap(id, pixels, quality);
      break;
    case dzn::KIND_JPEG_ALPHA:
      b = dzn::jpegAlphaBitmap(id, pixels, quality);
      break;
    case dzn::KIND_LOSSLESS: {
      // A palette where 256 colours are enough, else 16-bit colour.
      dzn::Bitmap palette = dzn::losslessBitmap(id, pixels, dzn::Lossless::Palette, false);
      b = palette.problem.empty() ? palette : dzn::losslessBitmap(id, pixels, dzn::Lossless::Rgb16, false);
      break;
    }
    default:
      b = dzn::losslessBitmap(id, pixels);
      break;
  }
  design_.bitmaps.push_back(b);
  // The rectangle spreads the whole bitmap, at its pixel size, over x, y, w, h in stage units.
  design_.shapes.push_back(dzn::Shape::rect(c.shape, x, y, w, h, id, pixels.width, pixels.height));
  return c;
}

float Stage::measure(const std::string& utf8, const Type& type) {
  fontrender::TextStyle style;
  style.pixelSize = type.pixels;
  style.weight = fontrender::Weight(std::clamp(type.weight, 0, 8));
  style.display = type.display;
  style.tracking = type.tracking;
  float width = 0;
  std::string error;
  // On failure the error is recorded and the width left at zero is returned.
  if (!fontrender::measureLine(utf8.c_str(), style, &width, &error)) problems_.push_back(error);
  return width;
}

Cut Stage::text(const std::string& utf8, const Type& type, Align align) {
  // A glow without letters is soft: set at half the size and drawn twice
  // as large, it looks the same and takes a quarter of the texture.
  const float res = type.ink > 0 ? 1.0f : 0.5f;
  fontrender::TextStyle style;
  style.pixelSize = type.pixels * res;
  style.weight = fontrender::Weight(std::clamp(type.weight, 0, 8));
  style.display = type.display;
  style.tracking = type.tracking;
  // The padding leaves room for the blur: 2 pixels plus 2.5 glow radii at render size. A
  // glowRadius of 4 with ink gives 12.
  style.padding = 2 + int(ceilf(type.glowRadius * res * 2.5f));
  fontrender::Coverage ink;
  std::string error;
  float advance = 0;
  if (!fontrender::renderLine(utf8.c_str(), style, &ink, &error) ||
      !fontrender::measureLine(utf8.c_str(), style, &advance, &error)) {
    problems_.push_back("text \"" + utf8 + "\": " + error);
    return {};
  }
  paint::Plane cover(ink.width, ink.height);
  for (int y = 0; y < ink.height; y++)
    for (int x = 0; x < ink.width; x++) cover.at(x, y) = float(ink.at(x, y)) / 255;
  paint::Canvas canvas(ink.width, ink.height);
  if (type.glowRadius > 0)
    canvas.glow(paint::blur(cover, std::max(1, int(ceilf(type.glowRadius * res)))), paint::hex(type.glowColour),
                type.glowStrength);
  const paint::Colour colour = paint::hex(type.colour);
  for (int y = 0; y < ink.height; y++)
    for (int x = 0; x < ink.width; x++) canvas.over(x, y, colour, cover.at(x, y) * type.ink);
  // The tracking after the last letter is not part of the line's look.
  advance -= type.tracking * style.pixelSize;
  const float pen = float(style.padding);
  // The anchor sits on the baseline, and at the start, middle or end of the trimmed advance,
  // measured from the padding.
  const float ax = align == Align::Left ? pen : align == Align::Centre ? pen + advance / 2 : pen + advance;
  // PIXEL / res undoes the half-size render, so glow-only text is drawn at twice PIXEL.
  return picture(canvas.pixels(), {ax, float(ink.baseline)}, PIXEL / res);
}

Cut Stage::veil(float opacity) {
  // The opacity is rounded to the nearest of VEIL_LEVELS steps, and values outside 0 ... 1 select
  // the end levels.
  const int level = std::clamp(int(lroundf(opacity * float(VEIL_LEVELS - 1))), 0, VEIL_LEVELS - 1);
  // The picture and every level's shape are built on the first call; later calls only pick a
  // shape.
  if (!veilShapes_[0]) {
    const int32_t id = newId();
    dzn::Pixels p(VEIL_LEVELS * VEIL_BLOCK, VEIL_BLOCK);
    for (int y = 0; y < p.height; y++)
      for (int x = 0; x < p.width; x++) p.at(x, y)[3] = uint8_t(lroundf(255.0f * float(x / VEIL_BLOCK) / (VEIL_LEVELS - 1)));
    design_.bitmaps.push_back(dzn::losslessBitmap(id, p));
    // Each level's shape covers the stage and maps it onto a point in the
    // middle of its block, so every pixel samples the same opacity.
    const float x0 = -VEIL_MARGIN, y0 = -VEIL_MARGIN, x1 = STAGE_WIDTH + VEIL_MARGIN, y1 = STAGE_HEIGHT + VEIL_MARGIN;
    const float k = (x1 - x0) * 32;  // the whole veil spans one pixel of the picture
    for (int i = 0; i < VEIL_LEVELS; i++) {
      dzn::Shape s = dzn::Shape::rect(newId(), x0, y0, x1 - x0, y1 - y0, id, p.width, p.height);
      // cx and cy are the centre of level i's block in the fill matrix's 1/32-pixel units; for i =
      // 2 with 4-pixel blocks that is pixel 10, so cx = 10/32. Since the veil spans one pixel, it
      // samples 9.5 ... 10.5, inside the block's 8 ... 12.
      const float cx = (float(i * VEIL_BLOCK) + VEIL_BLOCK / 2.0f) / 32, cy = (VEIL_BLOCK / 2.0f) / 32;
      s.fill = dzn::Matrix{{k, 0, 0, k, (x0 + x1) / 2 - k * cx, (y0 + y1) / 2 - k * cy}};
      veilShapes_[i] = s.id;
      design_.shapes.push_back(s);
    }
  }
  Cut c;
  c.shape = veilShapes_[level];
  c.left = -VEIL_MARGIN, c.top = -VEIL_MARGIN;
  // The Cut reports the stage plus the margin on every side.
  c.width = STAGE_WIDTH + 2 * VEIL_MARGIN, c.height = STAGE_HEIGHT + 2 * VEIL_MARGIN;
  return c;
}

// ---- Media surfaces -----------------------------------------------------------------------

int32_t Stage::videoSurface(float x, float y, float w, float h, int32_t clipWidth, int32_t clipHeight) {
  const int32_t shape = newId(), sprite = newId();
  // A surface shape refers to bitmap 0 and a source size instead of a packed picture.
  design_.shapes.push_back(dzn::Shape::rect(shape, x, y, w, h, 0, clipWidth, clipHeight));
  design_.surface(sprite, shape);
  // A surface's timeline starts handing out layers at 1, so its tracks never take layer 0.
  nextLayer_.push_back(1);
  return sprite;
}

int32_t Stage::sceneSurface(float w, float h) {
  const int32_t shape = newId(), sprite = newId();
  // The scene surface is pinned to the stage's bottom-left corner, with its top at STAGE_HEIGHT -
  // h.
  design_.shapes.push_back(dzn::Shape::rect(shape, 0, STAGE_HEIGHT - h, w, h, 0, 32, 32));
  design_.surface(sprite, shape);
  nextLayer_.push_back(1);
  return sprite;
}

int32_t Stage::effectSurface(float x, float y, float w, float h, int32_t side) {
  const int32_t shape = newId(), sprite = newId();
  design_.shapes.push_back(dzn::Shape::rect(shape, x, y, w, h, 0, side, side, true));
  design_.surface(sprite, shape);
  nextLayer_.push_back(1);
  return sprite;
}

// ---- Finishing ------------------------------------------------------------------------------

// Where the pictures of one page go: shelves of the given width, tallest
// pictures first, from order[next] on while they fit under PAGE_LIMIT.
struct kitSpot {
  // item indexes items in sorted order; x and y are the picture's top-left corner on the page.
  size_t item;
  int x, y;
};
// For width 64 with pictures of 30×30 then 30×20: the first goes at (2, 2), and the second starts
// a new shelf at (2, 34). The function returns 34 + 20 + 2 = 56, which the caller rounds up to 64.
static int kitShelves(const std::vector<dzn::Pixels*>& items, size_t next, int width, std::vector<kitSpot>* spots) {
  int x = GUTTER, y = GUTTER, shelf = 0;
  spots->clear();
  for (size_t i = next; i < items.size(); i++) {
    const dzn::Pixels& p = *items[i];
    // Packing stops at the first picture that does not fit, and later pictures are not tried, so
    // each page holds a run that continues from next.
    if (p.width + 2 * GUTTER > width) break;
    if (x + p.width + GUTTER > width) x = GUTTER, y += shelf + GUTTER, shelf = 0;
    if (y + p.height + GUTTER > PAGE_LIMIT) break;
    spots->push_back({i, x, y});
    x += p.width + GUTTER;
    shelf = std::max(shelf, p.height);
  }
  return y + shelf + GUTTER;
}

// Shelf packing onto pages of power-of-two sides; each page takes the width
// that wastes the least texture for what it holds.
bool Stage::pack(std::string* error) {
  std::vector<size_t> order(pending_.size());
  for (size_t i = 0; i < order.size(); i++) order[i] = i;
  // Sorting is by height, then width, both descending; the stable sort keeps ties in call order,
  // so the packing is the same on every run.
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    if (pending_[a].pixels.height != pending_[b].pixels.height) return pending_[a].pixels.height > pending_[b].pixels.height;
    return pending_[a].pixels.width > pending_[b].pixels.width;
  });
  std::vector<dzn::Pixels*> items;
  for (size_t i : order) items.push_back(&pending_[i].pixels);
  size_t next = 0;
  while (next < items.size()) {
    int bestWidth = 0, bestHeight = 0;
    size_t bestCount = 0;
    double bestWaste = 0;
    std::vector<kitSpot> spots;
    // Every power-of-two width from 16 to PAGE_LIMIT is tried, with the height used rounded up to
    // a power of two.
    for (int width = 16; width <= PAGE_LIMIT; width <<= 1) {
      const int height = kitPow2(kitShelves(items, next, width, &spots));
      if (spots.empty()) continue;
      double used = 0;
      for (const kitSpot& s : spots) used += double(items[s.item]->width) * items[s.item]->height;
      const double waste = double(width) * height - used;
      // More pictures on the page first, then less waste.
      if (spots.size() > bestCount || (spots.size() == bestCount && waste < bestWaste))
        bestWidth = width, bestHeight = height, bestCount = spots.size(), bestWaste = waste;
    }
    if (!bestCount) {
      *error = "a picture does not fit a page";
      return false;
    }
    // The packing is run again at the best width, because spots still holds the last width tried.
    kitShelves(items, next, bestWidth, &spots);
    dzn::Pixels page(bestWidth, bestHeight);
    const int32_t bitmap = newId();
    for (const kitSpot& s : spots) {
      const Pending& item = pending_[order[s.item]];
      for (int py = 0; py < item.pixels.height; py++)
        memcpy(page.at(s.x, s.y + py), item.pixels.at(0, py), size_t(item.pixels.width) * 4);
      const float sc = item.scale, ax = item.anchor.x, ay = item.anchor.y;
      const float w = float(item.pixels.width), h = float(item.pixels.height);
      dzn::Shape shape;
      shape.id = item.shape;
      // These bounds match the Cut that picture() returned, around the anchor in stage units.
      shape.xMin = -ax * sc, shape.yMin = -ay * sc, shape.xMax = (w - ax) * sc, shape.yMax = (h - ay) * sc;
      shape.points = {shape.xMin, shape.yMin, shape.xMax, shape.yMin, shape.xMax, shape.yMax, shape.xMin, shape.yMax,
                      shape.xMin, shape.yMin};
      shape.bitmap = bitmap;
      // Bitmap space counts 32 pixels a unit; the anchor lands on the origin.
      shape.fill = dzn::Matrix{{32 * sc, 0, 0, 32 * sc, -(float(s.x) + ax) * sc, -(float(s.y) + ay) * sc}};
      design_.shapes.push_back(shape);
    }
    design_.bitmaps.push_back(dzn::losslessBitmap(bitmap, page));
    // The placed spots are consecutive from next, so their count moves next past them.
    next += spots.size();
  }
  // Clearing pending_ keeps a second finish from packing the same pictures again.
  pending_.clear();
  return true;
}

bool Stage::finish(std::string* error) {
  // Tracks are flushed first, so their problems join problems_ before the check; clearing them
  // keeps a second finish from writing them twice.
  for (Track& t : tracks_) flush(t);
  tracks_.clear();
  if (!problems_.empty()) {
    *error = problems_.front();
    return false;
  }
  if (!pack(error)) return false;
  // This check covers every bitmap: pages, backdrops and the veil picture.
  for (const dzn::Bitmap& b : design_.bitmaps)
    if (!kitIsPow2(b.width) || !kitIsPow2(b.height)) {
      *error = "bitmap " + std::to_string(b.id) + " is " + std::to_string(b.width) + " x " + std::to_string(b.height) +
               "; its sides must be powers of two";
      return false;
    }
  // The first lint message stops writing, before the final check.
  std::vector<std::string> lint = dzn::lint(design_);
  if (!lint.empty()) {
    *error = lint.front();
    return false;
  }
  return dzn::check(design_, error);
}

// ---- Small helpers ----------------------------------------------------------------------

uint32_t Random::next() {
  // A counter steps by a fixed amount and is mixed by shifts and multiplies, and the top 32 bits
  // are returned. The same seed always gives the same sequence.
  uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return uint32_t((z ^ (z >> 31)) >> 32);
}
// The top 24 bits over 2^24 give evenly spaced values in [0, 1), each exact in a float.
float Random::uniform() { return float(next() >> 8) / 16777216.0f; }
float Random::range(float low, float high) { return low + (high - low) * uniform(); }

float clamp01(float v) { return v < 0 ? 0 : v > 1 ? 1 : v; }
float easeInOut(float u) { return dzn::ease(dzn::Ease::InOut, u); }
float easeOut(float u) { return dzn::ease(dzn::Ease::Out, u); }
float easeIn(float u) { return dzn::ease(dzn::Ease::In, u); }
// t is clamped, so the result is 0 before edge0 and 1 past edge1. For example, smooth(0, 0.3,
// 0.15) gives 0.5.
float smooth(float edge0, float edge1, float x) {
  const float t = clamp01((x - edge0) / (edge1 - edge0));
  return t * t * (3 - 2 * t);
}

// ---- Generator -------------------------------------------------------------------------

Generator::Generator(int argc, char** argv, const char* program) : program_(program) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s OUTDIR\n", program);
    // Status 2 marks a wrong argument count, and from then on write() refuses every stage.
    status_ = 2;
    return;
  }
  folder_ = argv[1];
}

bool Generator::write(Stage& stage) {
  if (status_ == 2) return false;
  const std::string path = folder_ + "/" + stage.member();
  std::string error;
  // A failing stage is reported with its path and sets status 1; later stages are still written.
  if (!stage.finish(&error) || !dzn::writeFile(stage.design(), path.c_str(), &error)) {
    fprintf(stderr, "%s: %s: %s\n", program_, path.c_str(), error.c_str());
    status_ = 1;
    return false;
  }
  return true;
}

}  // namespace kit
