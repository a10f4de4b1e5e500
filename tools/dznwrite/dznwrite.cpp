// Writing DZN files. The data area is laid out record by record, every
// record on a 4-byte boundary: the design, its three lists, the bitmap,
// shape and timeline records, then each timeline's frame table with every
// command followed by its placement, matrix, colour transform and name, then
// the shapes' outlines and the bitmaps' data, and the relocation table last.
// Every non-null pointer field goes into the relocation table; entry 0 is
// never applied and is 0.
#include "dznwrite.h"

#include <math.h>
#include <stdarg.h>
#include <stddef.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <map>

#include "anim2d/anim2d_internal.h"
#include "anim2d/dzn.h"

namespace dzn {

namespace {

// The attribute lets the compiler check each call's arguments against its format.
std::string say(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string say(const char* fmt, ...) {
  char text[256];
  va_list args;
  va_start(args, fmt);
  // vsnprintf cuts longer messages to 255 characters plus the terminating NUL.
  vsnprintf(text, sizeof text, fmt, args);
  va_end(args);
  return text;
}

// The data area under construction; offset 0 is the design, so 0 can stand
// for a null pointer.
struct Image {
  // data holds the area's bytes; relocs holds the offsets of the pointer fields that hold a
  // non-zero target.
  std::vector<uint8_t> data;
  std::vector<uint32_t> relocs;

  // First pads the end to 4 bytes, then reserves the request rounded up to 4. The new bytes are
  // zero, because resize value-initialises them. Example: with size 6, alloc(5) pads to 8, returns
  // 8 and leaves the size at 16.
  uint32_t alloc(size_t bytes) {
    data.resize((data.size() + 3) & ~size_t(3));
    uint32_t at = uint32_t(data.size());
    data.resize(data.size() + ((bytes + 3) & ~size_t(3)));
    return at;
  }
  template <class T>
  void store(uint32_t at, const T& record) {
    // Copies the record's raw bytes; the range must already have been allocated.
    memcpy(&data[at], &record, sizeof record);
  }
  // Stores target in the 32-bit field at `at` and lists it for relocation.
  void pointer(uint32_t at, uint32_t target) {
    memcpy(&data[at], &target, 4);
    // A zero target is left out of relocs, so a null field stays 0 when loaded.
    if (target) relocs.push_back(at);
  }
  void word(uint32_t at, uint32_t v) { memcpy(&data[at], &v, 4); }
  uint32_t bytes(const void* p, size_t n) {
    // Empty input allocates nothing and gives 0, a null pointer.
    if (!n) return 0;
    uint32_t at = alloc(n);
    memcpy(&data[at], p, n);
    return at;
  }
  // The terminating NUL is stored with the text.
  uint32_t text(const std::string& s) { return bytes(s.c_str(), s.size() + 1); }
};

mat2t toRecord(const Matrix& m) {
  mat2t r;
  // Copies the six floats in the record's order.
  memcpy(r.m, m.m, sizeof r.m);
  return r;
}

cxformt toRecord(const ColourTransform& c) {
  // The order of the brace list follows the order of cxformt's fields: each multiply comes before
  // its add, alpha first.
  return {c.mulA, c.addA, c.mulR, c.addR, c.mulG, c.addG, c.mulB, c.addB};
}

int32_t le32(const std::vector<uint8_t>& d, size_t at) {
  uint32_t v = 0;
  // Reads 4 bytes in host byte order; the caller makes sure that at + 4 is within the data.
  memcpy(&v, &d[at], 4);
  return int32_t(v);
}

// What the loader's check refuses in a bitmap's data.
bool checkBitmap(const Bitmap& b, size_t index, std::string* error) {
  // A bitmap that could not be built, such as text that failed to render, carries its reason in
  // problem.
  if (!b.problem.empty()) {
    *error = say("bitmap %zu (id %d): %s", index, b.id, b.problem.c_str());
    return false;
  }
  const size_t size = b.data.size();
  if (b.kind == KIND_JPEG_ALPHA) {
    // The first 4 bytes give the JPEG's length, which must be non-negative and fit in the bytes
    // after them: with 100 bytes, 96 passes and 97 fails. The size test comes first, so le32 never
    // reads past the end.
    if (size < 4 || le32(b.data, 0) < 0 || size_t(le32(b.data, 0)) > size - 4) {
      *error = say("bitmap %zu (id %d): JPEG with alpha needs its JPEG length, then the JPEG within the data", index, b.id);
      return false;
    }
  }
  if (b.kind == KIND_LOSSLESS || b.kind == KIND_LOSSLESS_ALPHA) {
    int format = size ? b.data[0] : 0;
    // Format 3 needs 10 header bytes, while formats 4 and 5 need 9; empty data counts as format 0
    // and fails.
    if (format < 3 || format > 5 || size < size_t(format == 3 ? 10 : 9)) {
      *error = say("bitmap %zu (id %d): lossless data needs a format of 3, 4 or 5 and its whole header", index, b.id);
      return false;
    }
  }
  return true;
}

// The sprite a placement of id shows: index of the first sprite with it.
int32_t spriteIndex(const Design& d, int32_t id) {
  // -1 is the id moveSprite writes, and it names no sprite. Timeline 0 is the main timeline and is
  // skipped; with duplicate ids, the first timeline wins.
  if (id == -1) return -1;
  for (size_t i = 1; i < d.movies.size(); i++)
    if (d.movies[i].id == id) return int32_t(i);
  return -1;
}

// Iterative depth-first search: state 0 means unseen, 1 means on the current chain and 2 means
// finished. height holds the longest chain of sprite placements below each timeline.
bool checkNesting(const Design& d, std::string* error) {
  // Longest chain below each timeline, found depth first; a timeline met
  // again on its own chain is placed inside itself.
  const size_t n = d.movies.size();
  std::vector<int> state(n, 0), height(n, 0);
  // A step's children are gathered once, when it is pushed; next indexes the next child to visit.
  struct Step {
    size_t movie;
    std::vector<int32_t> children;
    size_t next;
  };
  // Each unvisited timeline starts a search, so sprites that are never reached from the main
  // timeline are checked too.
  for (size_t root = 0; root < n; root++) {
    if (state[root]) continue;
    std::vector<Step> stack;
    auto push = [&](size_t m) {
      Step s{m, {}, 0};
      for (const Frame& f : d.movies[m].frames)
        for (const Command& c : f.commands)
          if (c.type == COMMAND_PLACE_SPRITE) {
            int32_t child = spriteIndex(d, c.id);
            if (child >= 0) s.children.push_back(child);
          }
      state[m] = 1;
      stack.push_back(s);
    };
    push(root);
    while (!stack.empty()) {
      // push can reallocate the stack and leave top dangling, which is why the branch that pushes
      // goes straight on to the next pass of the loop.
      Step& top = stack.back();
      if (top.next < top.children.size()) {
        int32_t child = top.children[top.next++];
        // A child that is still on the chain is a cycle.
        if (state[child] == 1) {
          *error = say("timeline %d (id %d) is placed inside itself", child, d.movies[child].id);
          return false;
        }
        if (state[child] == 2) {
          // A finished child adds its known height without being searched again.
          height[top.movie] = std::max(height[top.movie], height[child] + 1);
        } else {
          push(size_t(child));
          continue;
        }
      } else {
        state[top.movie] = 2;
        size_t done = top.movie;
        stack.pop_back();
        // When a timeline finishes, its parent's height grows to at least one more than its own.
        if (!stack.empty()) height[stack.back().movie] = std::max(height[stack.back().movie], height[done] + 1);
      }
      // This test runs after every step except a push. Example with a limit of 2: for main placing
      // A and A placing B, popping B sets A's height to 1, and popping A sets main's height to 2,
      // which fails.
      if (!stack.empty() && height[stack.back().movie] >= MAX_NESTING) {
        *error = say("sprites nest more than %d deep", int(MAX_NESTING));
        return false;
      }
    }
  }
  return true;
}

}  // namespace

// ---- Small records ------------------------------------------------------------------

Matrix Matrix::translate(float x, float y) { return {{1, 0, 0, 1, x, y}}; }
Matrix Matrix::scale(float sx, float sy) { return {{sx, 0, 0, sy, 0, 0}}; }
Matrix Matrix::rotate(float degrees) {
  const double a = degrees * M_PI / 180;
  const float c = float(cos(a)), s = float(sin(a));
  // x' = cos * x - sin * y and y' = sin * x + cos * y, so 90 degrees takes (1, 0) to (0, 1).
  return {{c, -s, s, c, 0, 0}};
}
void Matrix::apply(float x, float y, float* ox, float* oy) const {
  *ox = m[0] * x + m[1] * y + m[4];
  *oy = m[2] * x + m[3] * y + m[5];
}
// a * b applies b first. Example: translate(5, 0) * scale(2, 2) gives {2, 0, 0, 2, 5, 0}, which
// takes (1, 0) to (7, 0).
Matrix operator*(const Matrix& a, const Matrix& b) {
  const float* P = a.m;
  const float* C = b.m;
  return {{P[0] * C[0] + P[1] * C[2], P[0] * C[1] + P[1] * C[3], P[2] * C[0] + P[3] * C[2], P[2] * C[1] + P[3] * C[3],
           P[0] * C[4] + P[1] * C[5] + P[4], P[2] * C[4] + P[3] * C[5] + P[5]}};
}
// Compares bits, so 0 and -0 differ and a NaN equals the same NaN.
bool operator==(const Matrix& a, const Matrix& b) { return !memcmp(a.m, b.m, sizeof a.m); }

ColourTransform ColourTransform::alpha(float a) {
  ColourTransform c;
  // Only mulA is set; the other fields keep ColourTransform's defaults.
  c.mulA = a;
  return c;
}
ColourTransform ColourTransform::tint(float r, float g, float b, float a) {
  ColourTransform c;
  c.mulR = r, c.mulG = g, c.mulB = b, c.mulA = a;
  return c;
}
bool operator==(const ColourTransform& a, const ColourTransform& b) {
  // Multiplies are compared by their bits and adds with ==.
  return !memcmp(&a.mulA, &b.mulA, 4) && !memcmp(&a.mulR, &b.mulR, 4) && !memcmp(&a.mulG, &b.mulG, 4) &&
         !memcmp(&a.mulB, &b.mulB, 4) && a.addA == b.addA && a.addR == b.addR && a.addG == b.addG && a.addB == b.addB;
}

bool operator==(const Bitmap& a, const Bitmap& b) {
  // problem is left out of the comparison.
  return a.id == b.id && a.kind == b.kind && a.width == b.width && a.height == b.height && a.data == b.data;
}

Shape Shape::rect(int32_t id, float x, float y, float w, float h, int32_t bitmap, int32_t bitmapWidth,
                  int32_t bitmapHeight, bool bottomUp) {
  Shape s;
  s.id = id;
  s.xMin = x, s.yMin = y, s.xMax = x + w, s.yMax = y + h;
  // A closed outline of five points whose last repeats the first; lint expects exactly these 10
  // floats.
  s.points = {x, y, x + w, y, x + w, y + h, x, y + h, x, y};
  s.bitmap = bitmap;
  // Bitmap space spans width / 32 by height / 32 units.
  const float bw = bitmapWidth > 0 ? float(bitmapWidth) : 32, bh = bitmapHeight > 0 ? float(bitmapHeight) : 32;
  // Scales bitmap space onto the rectangle: a 64-pixel-wide bitmap spans 2 units, and a width of
  // 128 needs a scale of 128 * 32 / 64 = 64. bottomUp flips y and starts at y + h, so the bitmap's
  // first row lands at the bottom edge. A missing size counts as 32, one unit.
  s.fill = bottomUp ? Matrix{{w * 32 / bw, 0, 0, -h * 32 / bh, x, y + h}} : Matrix{{w * 32 / bw, 0, 0, h * 32 / bh, x, y}};
  return s;
}
bool operator==(const Shape& a, const Shape& b) {
  return a.id == b.id && !memcmp(&a.xMin, &b.xMin, 4) && !memcmp(&a.yMin, &b.yMin, 4) &&
         !memcmp(&a.xMax, &b.xMax, 4) && !memcmp(&a.yMax, &b.yMax, 4) && a.points.size() == b.points.size() &&
         (a.points.empty() || !memcmp(a.points.data(), b.points.data(), 4 * a.points.size())) &&
         a.bitmap == b.bitmap && a.fill == b.fill;
}

Command Command::remove(int32_t layer) {
  Command c;
  c.type = COMMAND_REMOVE;
  c.layer = layer;
  return c;
}
Command Command::placeShape(int32_t layer, int32_t shapeId, std::optional<Matrix> matrix,
                            std::optional<ColourTransform> cxform) {
  Command c;
  c.type = COMMAND_PLACE_SHAPE;
  c.layer = layer;
  c.id = shapeId;
  c.matrix = matrix;
  c.cxform = cxform;
  return c;
}
Command Command::placeSprite(int32_t layer, int32_t spriteId, std::optional<Matrix> matrix,
                             std::optional<ColourTransform> cxform, std::optional<std::string> name) {
  // Built on placeShape, then given the sprite type and the name.
  Command c = placeShape(layer, spriteId, matrix, cxform);
  c.type = COMMAND_PLACE_SPRITE;
  c.name = name;
  return c;
}
Command Command::moveSprite(int32_t layer, std::optional<Matrix> matrix, std::optional<ColourTransform> cxform) {
  // Writes id -1 and no name.
  return placeSprite(layer, -1, matrix, cxform);
}
bool operator==(const Command& a, const Command& b) {
  return a.type == b.type && a.layer == b.layer && a.id == b.id && a.aux == b.aux && a.name == b.name &&
         a.matrix == b.matrix && a.cxform == b.cxform && a.data == b.data;
}

Frame& Movie::frame(int32_t k) {
  // Grows the list so that frame k exists; the frames added have no commands.
  if (k >= int32_t(frames.size())) frames.resize(size_t(k) + 1);
  return frames[size_t(k)];
}
bool operator==(const Movie& a, const Movie& b) {
  // Only ids and commands are compared.
  if (a.id != b.id || a.frames.size() != b.frames.size()) return false;
  for (size_t f = 0; f < a.frames.size(); f++)
    if (!(a.frames[f].commands == b.frames[f].commands)) return false;
  return true;
}

namespace {
std::string speedDigits(float speed) {
  // Speed is counted in steps of 1/128, rounded, and negative values become 0: 1.5 gives 192 and
  // 0.333 gives 43.
  long v = lroundf(speed * 128);
  return std::to_string(v < 0 ? 0 : v);
}
}  // namespace

std::string videoCommand(const std::string& clip, float speed) { return "video(" + clip + "," + speedDigits(speed) + ")"; }
std::string sceneCommand(const std::string& scene, const std::string& camera, int32_t frameOffset, float speed) {
  // Example: scene "s", camera "c", offset 10 and speed 1 give "scene(s,c,10,128)".
  return "scene(" + scene + "," + camera + "," + std::to_string(frameOffset) + "," + speedDigits(speed) + ")";
}
std::string effectCommand(const std::string& effect) { return "effect(" + effect + ")"; }

Movie& Design::main() {
  // The main timeline is made on demand and is always movies[0].
  if (movies.empty()) movies.emplace_back();
  return movies[0];
}
Movie& Design::sprite(int32_t id) {
  // Making the main timeline first keeps any sprite from landing at index 0, which spriteIndex
  // never searches.
  main();
  movies.emplace_back();
  movies.back().id = id;
  return movies.back();
}
Movie& Design::surface(int32_t spriteId, int32_t shapeId) {
  Movie& m = sprite(spriteId);
  // Frame 0 starts with a shape placement on layer 0, which is what check asks of a sprite that an
  // embedded command acts on.
  m.add(0, Command::placeShape(0, shapeId, Matrix()));
  return m;
}
bool operator==(const Design& a, const Design& b) {
  return a.bitmaps == b.bitmaps && a.shapes == b.shapes && a.movies == b.movies;
}

// ---- Checking -----------------------------------------------------------------------

bool check(const Design& d, std::string* error) {
  // write refuses a design with no timelines.
  if (d.movies.empty()) {
    *error = "a design needs its main timeline";
    return false;
  }
  for (size_t i = 0; i < d.bitmaps.size(); i++)
    if (!checkBitmap(d.bitmaps[i], i, error)) return false;
  for (size_t m = 0; m < d.movies.size(); m++) {
    const Movie& movie = d.movies[m];
    if (movie.frames.empty()) {
      *error = say("timeline %zu (id %d) has no frames", m, movie.id);
      return false;
    }
    for (size_t f = 0; f < movie.frames.size(); f++)
      for (const Command& c : movie.frames[f].commands) {
        // Removals count here too, so their layers go through the same range test.
        bool placing = c.type == COMMAND_REMOVE || c.type == COMMAND_PLACE_SHAPE || c.type == COMMAND_PLACE_SPRITE;
        if (placing && (c.layer < 0 || c.layer >= LAYERS)) {
          *error = say("timeline %zu frame %zu: layer %d, layers run from 0 to %d", m, f, c.layer, LAYERS - 1);
          return false;
        }
        // A name is stored as NUL-terminated text, so an inner NUL would cut it short.
        if (c.name && c.name->find('\0') != std::string::npos) {
          *error = say("timeline %zu frame %zu: an instance name holds a NUL character", m, f);
          return false;
        }
        // An embedded command acts on its sprite's first placement, which
        // must place a shape; anything else stops the demo.
        embeddedt e;
        // Only named sprite placements are parsed; everything else counts as no embedded command.
        if (c.type == COMMAND_PLACE_SPRITE && c.name) anim2dParseEmbedded(c.name->c_str(), &e);
        else e.kind = EMBEDDED_NONE;
        int32_t target = c.type == COMMAND_PLACE_SPRITE ? spriteIndex(d, c.id) : -1;
        if (e.kind != EMBEDDED_NONE && target >= 0) {
          const Movie& s = d.movies[size_t(target)];
          // An empty first frame passes this test.
          if (!s.frames[0].commands.empty() && s.frames[0].commands[0].type != COMMAND_PLACE_SHAPE) {
            *error = say("timeline %zu frame %zu: \"%s\" acts on sprite %d, whose first command does not place a shape",
                         m, f, c.name->c_str(), c.id);
            return false;
          }
        }
      }
  }
  // Nesting is checked last, once every command has passed the tests above.
  return checkNesting(d, error);
}

// Gathers warnings without stopping; write does not call it.
std::vector<std::string> lint(const Design& d) {
  std::vector<std::string> out;
  // Shapes and sprites share one map, so a shape and a sprite with the same id are reported.
  std::map<int32_t, std::string> names;  // shape and sprite ids
  std::map<int32_t, size_t> bitmapIds;
  for (size_t i = 0; i < d.bitmaps.size(); i++) {
    const Bitmap& b = d.bitmaps[i];
    // On a duplicate, emplace keeps the first index, and the message names both.
    if (!bitmapIds.emplace(b.id, i).second) out.push_back(say("bitmaps %zu and %zu share the id %d", bitmapIds[b.id], i, b.id));
    if (b.width > 1024 || b.height > 1024)
      out.push_back(say("bitmap %d is %d x %d, larger than a texture may be (1024)", b.id, b.width, b.height));
  }
  for (size_t i = 0; i < d.shapes.size(); i++) {
    const Shape& s = d.shapes[i];
    if (!names.emplace(s.id, say("shape %zu", i)).second)
      out.push_back(say("shape %zu has the id %d of %s", i, s.id, names[s.id].c_str()));
    // Bitmap id 0 means no fill.
    if (s.bitmap && !bitmapIds.count(s.bitmap))
      out.push_back(say("shape %d is filled with bitmap %d, which does not exist", s.id, s.bitmap));
    if (!s.points.empty() && s.points.size() != 10)
      out.push_back(say("shape %d has an outline of %zu points; only outlines of 5 are drawn", s.id, s.points.size() / 2));
  }
  // Starts at 1, so the main timeline's id is never compared.
  for (size_t m = 1; m < d.movies.size(); m++)
    if (!names.emplace(d.movies[m].id, say("timeline %zu", m)).second)
      out.push_back(say("timeline %zu has the id %d of %s", m, d.movies[m].id, names[d.movies[m].id].c_str()));
  auto isShape = [&](int32_t id) {
    for (const Shape& s : d.shapes)
      if (s.id == id) return true;
    return false;
  };
  for (size_t m = 0; m < d.movies.size(); m++)
    for (size_t f = 0; f < d.movies[m].frames.size(); f++)
      for (const Command& c : d.movies[m].frames[f].commands) {
        if (c.type == COMMAND_PLACE_SHAPE && !isShape(c.id))
          out.push_back(say("timeline %zu frame %zu places shape %d, which does not exist", m, f, c.id));
        if (c.type == COMMAND_PLACE_SPRITE && c.id != -1 && spriteIndex(d, c.id) < 0)
          out.push_back(say("timeline %zu frame %zu places sprite %d, which does not exist", m, f, c.id));
        if (c.type != COMMAND_PLACE_SPRITE || !c.name) continue;
        embeddedt e;
        anim2dParseEmbedded(c.name->c_str(), &e);
        if (e.kind != EMBEDDED_NONE && !e.wellFormed)
          out.push_back(say("timeline %zu frame %zu: the command \"%s\" is malformed", m, f, c.name->c_str()));
        if (e.kind != EMBEDDED_NONE && e.wellFormed) {
          int32_t target = spriteIndex(d, c.id);
          // Passes when the target's first command has the id of a shape, whatever that command's
          // type.
          bool surface = target >= 0 && !d.movies[size_t(target)].frames[0].commands.empty() &&
                         isShape(d.movies[size_t(target)].frames[0].commands[0].id);
          if (!surface)
            out.push_back(say("timeline %zu frame %zu: \"%s\" names no sprite whose first placement shows a shape", m, f,
                              c.name->c_str()));
        }
      }
  return out;
}

// ---- Writing -------------------------------------------------------------------------

std::vector<uint8_t> write(const Design& d, std::string* error) {
  // An empty result means failure, with error already set.
  if (!check(d, error)) return {};
  Image img;
  // The first allocation, so the design sits at offset 0 and 0 can stand for null.
  const uint32_t designAt = img.alloc(sizeof(designt));
  // Empty lists become null pointers; the timeline list is never empty once check has passed.
  const uint32_t bitmapList = d.bitmaps.empty() ? 0 : img.alloc(4 * d.bitmaps.size());
  const uint32_t shapeList = d.shapes.empty() ? 0 : img.alloc(4 * d.shapes.size());
  const uint32_t movieList = img.alloc(4 * d.movies.size());
  std::vector<uint32_t> bitmapAt(d.bitmaps.size()), shapeAt(d.shapes.size()), movieAt(d.movies.size());
  // Every fixed-size record is allocated before any is filled, so the lists can point to them at
  // once and all variable data follows.
  for (uint32_t& at : bitmapAt) at = img.alloc(sizeof(imaget));
  for (uint32_t& at : shapeAt) at = img.alloc(sizeof(shapet));
  for (uint32_t& at : movieAt) at = img.alloc(sizeof(moviet));

  designt design{};
  design.numBitmaps = int32_t(d.bitmaps.size());
  design.numShapes = int32_t(d.shapes.size());
  design.numMovies = int32_t(d.movies.size());
  img.store(designAt, design);
  img.pointer(designAt + offsetof(designt, bitmaps), bitmapList);
  img.pointer(designAt + offsetof(designt, shapes), shapeList);
  img.pointer(designAt + offsetof(designt, movies), movieList);
  for (size_t i = 0; i < bitmapAt.size(); i++) img.pointer(bitmapList + 4 * uint32_t(i), bitmapAt[i]);
  for (size_t i = 0; i < shapeAt.size(); i++) img.pointer(shapeList + 4 * uint32_t(i), shapeAt[i]);
  for (size_t i = 0; i < movieAt.size(); i++) img.pointer(movieList + 4 * uint32_t(i), movieAt[i]);

  // Timelines, their frames and commands.
  for (size_t m = 0; m < d.movies.size(); m++) {
    const Movie& movie = d.movies[m];
    moviet rec{};
    rec.id = movie.id;
    rec.numFrames = int32_t(movie.frames.size());
    img.store(movieAt[m], rec);
    // Each frame record's first 4 bytes head that frame's chain of commands.
    const uint32_t frames = img.alloc(sizeof(framet) * movie.frames.size());
    img.pointer(movieAt[m] + offsetof(moviet, frames), frames);
    for (size_t f = 0; f < movie.frames.size(); f++) {
      // Example: with an 8-byte framet, frame 2's chain starts at frames + 16.
      uint32_t link = frames + uint32_t(f * sizeof(framet));  // the field that points to the next command
      for (const Command& c : movie.frames[f].commands) {
        const uint32_t cmd = img.alloc(sizeof(commandt));
        // Each new command hangs on the previous link; the last command's next stays 0 from the
        // zeroed allocation.
        img.pointer(link, cmd);
        link = cmd + offsetof(commandt, next);
        img.word(cmd + offsetof(commandt, type), uint32_t(c.type));
        uint32_t record = 0;
        if (c.type == COMMAND_REMOVE) {
          // A removal stores its layer in the data word directly and has no record.
          img.word(cmd + offsetof(commandt, data), uint32_t(c.layer));
        } else if (c.type == COMMAND_PLACE_SHAPE) {
          placet p{};
          p.shapeId = c.id;
          p.layer = c.layer;
          p.aux = c.aux;
          record = img.alloc(sizeof p);
          img.store(record, p);
          img.pointer(cmd + offsetof(commandt, data), record);
        } else if (c.type == COMMAND_PLACE_SPRITE) {
          sprt s{};
          s.movieId = c.id;
          s.layer = c.layer;
          s.aux = c.aux;
          record = img.alloc(sizeof s);
          img.store(record, s);
          img.pointer(cmd + offsetof(commandt, data), record);
        } else {
          // Any other command stores c.data as a plain word and has no record, so the matrix,
          // colour transform and name are not written for it.
          img.word(cmd + offsetof(commandt, data), c.data);
        }
        if (!record) continue;
        const bool sprite = c.type == COMMAND_PLACE_SPRITE;
        if (c.matrix) {
          uint32_t at = img.alloc(sizeof(mat2t));
          img.store(at, toRecord(*c.matrix));
          // The field offsets differ between sprite and shape records.
          img.pointer(record + (sprite ? offsetof(sprt, matrix) : offsetof(placet, matrix)), at);
        }
        if (c.cxform) {
          uint32_t at = img.alloc(sizeof(cxformt));
          img.store(at, toRecord(*c.cxform));
          img.pointer(record + (sprite ? offsetof(sprt, cxform) : offsetof(placet, cxform)), at);
        }
        // The name is written after the matrix and colour transform, as NUL-terminated text.
        if (sprite && c.name) img.pointer(record + offsetof(sprt, name), img.text(*c.name));
      }
    }
  }

  // Shapes and their outlines.
  for (size_t i = 0; i < d.shapes.size(); i++) {
    const Shape& s = d.shapes[i];
    shapet rec{};
    rec.id = s.id;
    rec.xMin = s.xMin, rec.yMin = s.yMin, rec.xMax = s.xMax, rec.yMax = s.yMax;
    // Points are float pairs, 8 bytes each; an empty outline gets a null pointer.
    rec.numPoints = int32_t(s.points.size() / 2);
    rec.bitmap = uint32_t(s.bitmap);
    rec.fill = toRecord(s.fill);
    img.store(shapeAt[i], rec);
    img.pointer(shapeAt[i] + offsetof(shapet, points), img.bytes(s.points.data(), 8 * size_t(rec.numPoints)));
  }

  // Bitmaps and their data.
  for (size_t i = 0; i < d.bitmaps.size(); i++) {
    const Bitmap& b = d.bitmaps[i];
    imaget rec{};
    rec.id = b.id;
    rec.flags = uint32_t(b.kind);
    rec.width = b.width;
    rec.height = b.height;
    rec.size = int32_t(b.data.size());
    img.store(bitmapAt[i], rec);
    // Empty data gets a null pointer.
    img.pointer(bitmapAt[i] + offsetof(imaget, raw), img.bytes(b.data.data(), b.data.size()));
  }

  // The relocation table: the count, entry 0 (never applied), the fields.
  std::vector<uint32_t> entries = img.relocs;
  // Entries are written in ascending offset order.
  std::sort(entries.begin(), entries.end());
  // The count includes entry 0: three pointer fields give a count of 4 and a table of 5 words.
  const uint32_t tableAt = img.alloc(4 * (entries.size() + 2));
  img.word(tableAt, uint32_t(entries.size() + 1));
  img.word(tableAt + 4, 0);
  for (size_t i = 0; i < entries.size(); i++) img.word(tableAt + 8 + 4 * uint32_t(i), entries[i]);

  // The header holds the magic and the table's offset; tableAt counts from the data area, not from
  // the file's start.
  std::vector<uint8_t> file(DZN_HEADER_BYTES);
  memcpy(file.data(), "DZN!", 4);
  memcpy(file.data() + 4, &tableAt, 4);
  file.insert(file.end(), img.data.begin(), img.data.end());
  // The limit is checked after the header is added, on the whole file.
  if (file.size() > 16777216) {
    *error = say("the design takes %zu bytes, more than the 16 MiB a pack member may unpack to", file.size());
    return {};
  }
  return file;
}

bool writeFile(const Design& design, const char* path, std::string* error) {
  std::vector<uint8_t> bytes = write(design, error);
  // write has already set error.
  if (bytes.empty()) return false;
  FILE* f = fopen(path, "wb");
  if (!f) {
    *error = say("cannot create %s", path);
    return false;
  }
  bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // fclose always runs, and its failure counts as a failed write.
  ok = fclose(f) == 0 && ok;
  if (!ok) *error = say("cannot write %s", path);
  return ok;
}

// Reads in 64 KiB chunks until fread returns nothing; bytes is cleared only once the file has
// opened.
bool readFile(const char* path, std::vector<uint8_t>* bytes, std::string* error) {
  FILE* f = fopen(path, "rb");
  if (!f) {
    *error = say("cannot open %s", path);
    return false;
  }
  bytes->clear();
  uint8_t buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) bytes->insert(bytes->end(), buf, buf + n);
  // Zero reads can mean the end of the file or an error, so ferror tells the two apart.
  bool ok = !ferror(f);
  fclose(f);
  if (!ok) *error = say("cannot read %s", path);
  return ok;
}

}  // namespace dzn
