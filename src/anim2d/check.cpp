// The check pass of the DZN loader: relocation and every check that makes a
// damaged or hostile design harmless before anything uses it.
//
// The relocation table is a count n and n offsets of pointer fields; entries
// 1 to n - 1 are applied, entry 0 never is. While the pass runs, an applied
// field carries bit 31 as a mark (every checked offset is below 16 MiB): a
// field marked twice is listed twice, and a non-null pointer the walk
// follows without a mark was never listed. The base is added at the end.
//
// The walk reaches every record from the design, as prepare and draw will,
// and bounds each one inside the data by subtraction before reading it. Two
// classes of records are told apart. Records the player writes into at run
// time (bitmap records and their encoded data, shapes, timelines, commands,
// placements) are owned: each is reached once, and no two owned records
// share a byte. Everything else (the design, lists, frame tables, outlines,
// matrices, colour transforms, names) is only read, may be shared, and must
// not overlap an owned record, so that nothing the player writes can change
// a pointer, a count or a string's terminator after this pass. A first walk
// claims the owned bytes in a bit map; a second one tests each read-only
// range against that map with prefix counts, in constant time per range.
//
// Sprite placements name timelines by id. Those links must not loop (a
// sprite inside itself would never end drawing) and may nest at most
// MAX_NESTING deep, which bounds the player's recursion.
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>

#include "anim2d/anim2d_internal.h"
#include "core/format.h"
#include "platform/platform.h"

namespace {

enum : uint32_t { MARK = 0x80000000u };
enum walkmodet { CLAIM, SHARED };

uint32_t word(const uint8_t* p) {
  uint32_t v;
  memcpy(&v, p, 4);
  return v;
}
int32_t sword(const uint8_t* p) { return int32_t(word(p)); }
void setWord(uint8_t* p, uint32_t v) { memcpy(p, &v, 4); }

struct checkt {
  uint8_t* data;    // the data area
  uint32_t length;  // its bytes, to the end of the member
  uint32_t table;   // the relocation table: count and entries
  uint32_t tableEnd;
  walkmodet mode;
  uint64_t* owned;   // one bit per data byte: owned by a record the player writes
  uint32_t* prefix;  // owned bits before each 64-byte block
  uint32_t blocks;
  char* problem;
  size_t cap;
};

bool anim2dCheckFail(checkt& c, const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  formatTextV(c.problem, c.cap, fmt, args);
  va_end(args);
  return false;
}

// "bitmap 3", or the plain name when there is no index.
const char* anim2dCheckName(char* buf, size_t cap, const char* what, int32_t index) {
  if (index < 0) return what;
  formatText(buf, cap, "%s %d", what, index);
  return buf;
}

// The pointer field at pos, inside a record already bounded: 0 for null,
// otherwise the offset it holds, after checking that the field was listed
// for relocation and that `bytes` bytes lie there inside the data, on a
// 4-byte boundary when the record is made of words.
bool anim2dFollow(checkt& c, uint32_t pos, uint64_t bytes, bool words, const char* what, int32_t index,
                  uint32_t* out) {
  char name[64];
  uint32_t v = word(c.data + pos);
  *out = 0;
  if (!v) return true;
  const char* n = anim2dCheckName(name, sizeof name, what, index);
  if (!(v & MARK)) return anim2dCheckFail(c, "the pointer to %s at 0x%x is not in the relocation table", n, pos);
  v &= ~MARK;
  // A listed 0 would become the address of the design itself.
  if (!v) return anim2dCheckFail(c, "the pointer to %s at 0x%x is relocated but null", n, pos);
  if (v >= c.length || bytes > c.length - v)
    return anim2dCheckFail(c, "%s (at 0x%x) lies outside the data", n, v);
  if (words && v % 4) return anim2dCheckFail(c, "%s at 0x%x is not on a 4-byte boundary", n, v);
  *out = v;
  return true;
}

// As anim2dFollow, for a pointer that must not be null.
bool anim2dFollowSome(checkt& c, uint32_t pos, uint64_t bytes, const char* what, int32_t index, uint32_t* out) {
  if (!anim2dFollow(c, pos, bytes, true, what, index, out)) return false;
  if (*out) return true;
  char name[64];
  return anim2dCheckFail(c, "%s is missing (a null pointer at 0x%x)", anim2dCheckName(name, sizeof name, what, index),
                         pos);
}

bool anim2dOwnedBit(const checkt& c, uint32_t at) { return (c.owned[at / 64] >> (at % 64)) & 1; }

// First walk: the bytes [at, at + bytes) become an owned record's, unless
// some other owned record holds one of them already.
bool anim2dClaim(checkt& c, uint32_t at, uint32_t bytes, const char* what, int32_t index) {
  if (c.mode != CLAIM) return true;
  for (uint32_t i = at; i < at + bytes; i++)
    if (anim2dOwnedBit(c, i)) {
      char name[64];
      return anim2dCheckFail(c, "%s at 0x%x overlaps another record, or is reached twice",
                             anim2dCheckName(name, sizeof name, what, index), at);
    }
  for (uint32_t i = at; i < at + bytes; i++) c.owned[i / 64] |= uint64_t(1) << (i % 64);
  return true;
}

// Owned bytes before offset at.
uint32_t anim2dOwnedBefore(const checkt& c, uint32_t at) {
  uint32_t block = at / 64, bit = at % 64;
  uint32_t n = c.prefix[block];
  if (bit) n += uint32_t(__builtin_popcountll(c.owned[block] & ((uint64_t(1) << bit) - 1)));
  return n;
}

// Second walk: a read-only range must hold no owned byte.
bool anim2dShared(checkt& c, uint32_t at, uint64_t bytes, const char* what, int32_t index) {
  if (c.mode != SHARED || !bytes) return true;
  if (anim2dOwnedBefore(c, uint32_t(at + bytes)) == anim2dOwnedBefore(c, at)) return true;
  char name[64];
  return anim2dCheckFail(c, "%s at 0x%x overlaps a record the player writes into",
                         anim2dCheckName(name, sizeof name, what, index), at);
}

// A list of count 4-byte pointers whose address is in the field at pos.
bool anim2dList(checkt& c, uint32_t pos, int32_t count, const char* what, uint32_t* out) {
  *out = 0;
  if (count == 0) return true;
  if (uint32_t(count) > c.length / 4) return anim2dCheckFail(c, "the %s of %d entries is longer than the file", what, count);
  if (!anim2dFollowSome(c, pos, 4ull * uint32_t(count), what, -1, out)) return false;
  return anim2dShared(c, *out, 4ull * uint32_t(count), what, -1);
}

bool anim2dCheckLayer(checkt& c, int32_t layer, int32_t movie, int32_t frame) {
  if (layer >= 0 && layer < MAX_LAYERS) return true;
  return anim2dCheckFail(c, "timeline %d frame %d names layer %d, layers run from 0 to %d", movie, frame, layer,
                         MAX_LAYERS - 1);
}

// A bitmap record and its encoded data. The data is owned: decoding may
// rewrite the first bytes of a JPEG stream.
bool anim2dCheckBitmap(checkt& c, uint32_t pos, int32_t i) {
  uint32_t b;
  if (!anim2dFollowSome(c, pos, sizeof(imaget), "bitmap", i, &b)) return false;
  if (!anim2dClaim(c, b, sizeof(imaget), "bitmap", i)) return false;
  uint8_t* rec = c.data + b;
  if (c.mode == CLAIM) setWord(rec + offsetof(imaget, texture), 0);
  const int32_t kind = sword(rec + offsetof(imaget, flags));
  if (kind < BITMAP_JPEG || kind > BITMAP_LOSSLESS_ALPHA) return true;  // not decoded: its data is never read
  const int32_t size = sword(rec + offsetof(imaget, size));
  if (size < 0) return anim2dCheckFail(c, "bitmap %d has a data size of %d bytes", i, size);
  uint32_t raw;
  if (!anim2dFollow(c, b + offsetof(imaget, raw), uint32_t(size), false, "the data of bitmap", i, &raw)) return false;
  if (!raw && size) return anim2dCheckFail(c, "bitmap %d has %d bytes of data but no data pointer", i, size);
  const uint8_t* d = c.data + raw;
  if (kind == BITMAP_JPEG_ALPHA) {
    if (size < 4) return anim2dCheckFail(c, "bitmap %d is too short for its JPEG length (%d bytes)", i, size);
    int32_t jpeg = sword(d);
    if (jpeg < 0 || jpeg > size - 4)
      return anim2dCheckFail(c, "bitmap %d: its JPEG of %d bytes does not fit in its %d bytes of data", i, jpeg, size);
  }
  if (kind == BITMAP_LOSSLESS || kind == BITMAP_LOSSLESS_ALPHA) {
    // Format, width, height (and a palette count), then a zlib stream whose
    // last 4 bytes (the check value) the decoder withholds.
    int format = size > 0 ? d[0] : 0;
    if (format != LOSSLESS_PALETTE && format != LOSSLESS_RGB16 && format != LOSSLESS_ARGB32)
      return anim2dCheckFail(c, "bitmap %d has the lossless format %d; 3, 4 and 5 exist", i, format);
    int32_t least = format == LOSSLESS_PALETTE ? 10 : 9;
    if (size < least) return anim2dCheckFail(c, "bitmap %d is too short for its lossless header (%d bytes)", i, size);
  }
  return raw ? anim2dClaim(c, raw, uint32_t(size), "the data of bitmap", i) : true;
}

bool anim2dCheckShape(checkt& c, uint32_t pos, int32_t i) {
  uint32_t s;
  if (!anim2dFollowSome(c, pos, sizeof(shapet), "shape", i, &s)) return false;
  if (!anim2dClaim(c, s, sizeof(shapet), "shape", i)) return false;
  uint8_t* rec = c.data + s;
  if (c.mode == CLAIM) setWord(rec + offsetof(shapet, kind), SHAPE_BITMAP);
  int32_t n = sword(rec + offsetof(shapet, numPoints));
  if (n < 0 || uint32_t(n) > c.length / 8) return anim2dCheckFail(c, "shape %d has %d outline points", i, n);
  if (!n) return true;
  uint32_t points;
  if (!anim2dFollowSome(c, s + offsetof(shapet, points), 8ull * uint32_t(n), "the outline of shape", i, &points))
    return false;
  return anim2dShared(c, points, 8ull * uint32_t(n), "the outline of shape", i);
}

bool anim2dCheckTransforms(checkt& c, uint32_t matrixField, uint32_t cxformField, int32_t movie) {
  uint32_t at;
  if (!anim2dFollow(c, matrixField, sizeof(mat2t), true, "a matrix in timeline", movie, &at)) return false;
  if (at && !anim2dShared(c, at, sizeof(mat2t), "a matrix in timeline", movie)) return false;
  if (!anim2dFollow(c, cxformField, sizeof(cxformt), true, "a colour transform in timeline", movie, &at)) return false;
  return !at || anim2dShared(c, at, sizeof(cxformt), "a colour transform in timeline", movie);
}

bool anim2dCheckCommand(checkt& c, uint32_t cmd, int32_t m, int32_t f) {
  const uint8_t* rec = c.data + cmd;
  const int32_t type = sword(rec + offsetof(commandt, type));
  const uint32_t dataField = cmd + offsetof(commandt, data);
  if (type == COMMAND_REMOVE) return anim2dCheckLayer(c, sword(rec + offsetof(commandt, data)), m, f);
  if (type == COMMAND_PLACE_SHAPE) {
    uint32_t p;
    if (!anim2dFollowSome(c, dataField, sizeof(placet), "the shape placement in timeline", m, &p)) return false;
    if (!anim2dClaim(c, p, sizeof(placet), "a shape placement in timeline", m)) return false;
    if (c.mode == CLAIM) setWord(c.data + p + offsetof(placet, shape), 0);
    if (!anim2dCheckLayer(c, sword(c.data + p + offsetof(placet, layer)), m, f)) return false;
    return anim2dCheckTransforms(c, p + offsetof(placet, matrix), p + offsetof(placet, cxform), m);
  }
  if (type == COMMAND_PLACE_SPRITE) {
    uint32_t s;
    if (!anim2dFollowSome(c, dataField, sizeof(sprt), "the sprite placement in timeline", m, &s)) return false;
    if (!anim2dClaim(c, s, sizeof(sprt), "a sprite placement in timeline", m)) return false;
    if (c.mode == CLAIM) setWord(c.data + s + offsetof(sprt, sMovie), 0);
    if (!anim2dCheckLayer(c, sword(c.data + s + offsetof(sprt, layer)), m, f)) return false;
    uint32_t name;
    if (!anim2dFollow(c, s + offsetof(sprt, name), 1, false, "an instance name in timeline", m, &name)) return false;
    if (name) {
      const void* end = memchr(c.data + name, 0, c.length - name);
      if (!end) return anim2dCheckFail(c, "an instance name in timeline %d runs past the end of the data", m);
      uint32_t bytes = uint32_t(static_cast<const uint8_t*>(end) - (c.data + name)) + 1;
      if (!anim2dShared(c, name, bytes, "an instance name in timeline", m)) return false;
    }
    return anim2dCheckTransforms(c, s + offsetof(sprt, matrix), s + offsetof(sprt, cxform), m);
  }
  return true;  // other types are ignored, their data never read
}

bool anim2dCheckMovie(checkt& c, uint32_t pos, int32_t m) {
  uint32_t at;
  if (!anim2dFollowSome(c, pos, sizeof(moviet), "timeline", m, &at)) return false;
  if (!anim2dClaim(c, at, sizeof(moviet), "timeline", m)) return false;
  uint8_t* rec = c.data + at;
  if (c.mode == CLAIM) {
    setWord(rec + offsetof(moviet, layers), 0);
    setWord(rec + offsetof(moviet, time), 0);
  }
  const int32_t n = sword(rec + offsetof(moviet, numFrames));
  if (n < 1 || uint32_t(n) > c.length / 8)
    return anim2dCheckFail(c, "timeline %d has %d frames; it needs at least 1 and no more than the file holds", m, n);
  uint32_t frames;
  if (!anim2dFollowSome(c, at + offsetof(moviet, frames), 8ull * uint32_t(n), "the frame table of timeline", m, &frames))
    return false;
  if (!anim2dShared(c, frames, 8ull * uint32_t(n), "the frame table of timeline", m)) return false;
  for (int32_t f = 0; f < n; f++) {
    uint32_t cmd;
    uint32_t field = frames + 8 * uint32_t(f);
    // Each command is owned, so a list that loops or joins another one is
    // caught by its claim.
    for (;;) {
      if (!anim2dFollow(c, field, sizeof(commandt), true, "a command in timeline", m, &cmd)) return false;
      if (!cmd) break;
      if (!anim2dClaim(c, cmd, sizeof(commandt), "a command in timeline", m)) return false;
      if (!anim2dCheckCommand(c, cmd, m, f)) return false;
      field = cmd + offsetof(commandt, next);
    }
  }
  return true;
}

bool anim2dWalk(checkt& c) {
  const uint8_t* d = c.data;
  if (!anim2dShared(c, 0, sizeof(designt), "the design", -1)) return false;
  const int32_t nb = sword(d + offsetof(designt, numBitmaps));
  const int32_t ns = sword(d + offsetof(designt, numShapes));
  const int32_t nm = sword(d + offsetof(designt, numMovies));
  if (nb < 0) return anim2dCheckFail(c, "the bitmap count %d is not valid", nb);
  if (ns < 0) return anim2dCheckFail(c, "the shape count %d is not valid", ns);
  if (nm < 1) return anim2dCheckFail(c, "it has %d timelines, the main timeline is missing", nm);
  uint32_t list;
  if (!anim2dList(c, offsetof(designt, bitmaps), nb, "bitmap list", &list)) return false;
  for (int32_t i = 0; i < nb; i++)
    if (!anim2dCheckBitmap(c, list + 4 * uint32_t(i), i)) return false;
  if (!anim2dList(c, offsetof(designt, shapes), ns, "shape list", &list)) return false;
  for (int32_t i = 0; i < ns; i++)
    if (!anim2dCheckShape(c, list + 4 * uint32_t(i), i)) return false;
  if (!anim2dList(c, offsetof(designt, movies), nm, "timeline list", &list)) return false;
  for (int32_t i = 0; i < nm; i++)
    if (!anim2dCheckMovie(c, list + 4 * uint32_t(i), i)) return false;
  return true;
}

// ---- Sprite nesting ------------------------------------------------------------

struct movieIdt {
  int32_t id;
  int32_t index;
};

int anim2dCompareIds(const void* a, const void* b) {
  const movieIdt* x = static_cast<const movieIdt*>(a);
  const movieIdt* y = static_cast<const movieIdt*>(b);
  if (x->id != y->id) return x->id < y->id ? -1 : 1;
  return x->index < y->index ? -1 : x->index > y->index;
}

// The timeline a sprite placement of this id shows: the first sprite with
// the id (the main timeline is never one), or -1.
int32_t anim2dIdIndex(const movieIdt* ids, int32_t n, int32_t id) {
  if (id == -1) return -1;
  int32_t lo = 0, hi = n;
  while (lo < hi) {
    int32_t mid = lo + (hi - lo) / 2;
    if (ids[mid].id < id) lo = mid + 1;
    else hi = mid;
  }
  return lo < n && ids[lo].id == id ? ids[lo].index : -1;
}

// A timeline being walked: where the search for its next sprite stands.
struct nestFramet {
  int32_t movie;
  int32_t frame;
  uint32_t command;  // offset of the next command to look at, 0: the frame's first
  int32_t height;    // deepest chain of sprites below it found so far
};

// Offsets (masks gone) of the relocated records the nesting walk reads; the
// walk has checked them all.
uint32_t anim2dTarget(const checkt& c, uint32_t field) { return word(c.data + field) & ~MARK; }

// The next sprite placed by the timeline of frame e (its command list walked
// from e.command), or -1 when it has no more. The placement's timeline index
// goes to *child.
bool anim2dNextSprite(const checkt& c, nestFramet& e, uint32_t movieAt, const movieIdt* ids, int32_t nIds,
                      int32_t* child) {
  const int32_t frames = sword(c.data + movieAt + offsetof(moviet, numFrames));
  const uint32_t table = anim2dTarget(c, movieAt + offsetof(moviet, frames));
  while (e.frame < frames) {
    uint32_t cmd = e.command ? e.command : anim2dTarget(c, table + 8 * uint32_t(e.frame));
    while (cmd) {
      uint32_t next = anim2dTarget(c, cmd + offsetof(commandt, next));
      if (sword(c.data + cmd) == COMMAND_PLACE_SPRITE) {
        uint32_t s = anim2dTarget(c, cmd + offsetof(commandt, data));
        int32_t index = anim2dIdIndex(ids, nIds, sword(c.data + s + offsetof(sprt, movieId)));
        if (index >= 0) {
          e.command = next;
          if (!next) e.frame++;
          *child = index;
          return true;
        }
      }
      cmd = next;
    }
    e.frame++;
    e.command = 0;
  }
  return false;
}

bool anim2dCheckNesting(checkt& c, uint8_t* scratch) {
  const int32_t nm = sword(c.data + offsetof(designt, numMovies));
  const uint32_t list = anim2dTarget(c, offsetof(designt, movies));
  movieIdt* ids = reinterpret_cast<movieIdt*>(scratch);
  uint8_t* state = scratch + 8 * size_t(nm);  // 0 new, 1 on the walk's stack, 2 done
  uint8_t* height = state + nm;
  int32_t nIds = 0;
  for (int32_t i = 1; i < nm; i++) {
    uint32_t at = anim2dTarget(c, list + 4 * uint32_t(i));
    ids[nIds++] = {sword(c.data + at + offsetof(moviet, id)), i};
  }
  qsort(ids, size_t(nIds), sizeof *ids, anim2dCompareIds);
  memset(state, 0, 2 * size_t(nm));

  nestFramet stack[MAX_NESTING];
  for (int32_t root = 0; root < nm; root++) {
    if (state[root]) continue;
    int sp = 0;
    stack[sp++] = {root, 0, 0, 0};
    state[root] = 1;
    while (sp) {
      nestFramet& top = stack[sp - 1];
      int32_t child;
      if (anim2dNextSprite(c, top, anim2dTarget(c, list + 4 * uint32_t(top.movie)), ids, nIds, &child)) {
        if (state[child] == 1) return anim2dCheckFail(c, "timeline %d is placed inside itself", child);
        if (state[child] == 2) {
          if (height[child] + 1 > top.height) top.height = height[child] + 1;
        } else if (sp == MAX_NESTING) {
          return anim2dCheckFail(c, "sprites nest more than %d deep", int(MAX_NESTING));
        } else {
          state[child] = 1;
          stack[sp++] = {child, 0, 0, 0};
        }
        if (top.height >= MAX_NESTING) return anim2dCheckFail(c, "sprites nest more than %d deep", int(MAX_NESTING));
        continue;
      }
      state[top.movie] = 2;
      height[top.movie] = uint8_t(top.height);
      sp--;
      if (sp && top.height + 1 > stack[sp - 1].height) stack[sp - 1].height = top.height + 1;
    }
  }
  return true;
}

size_t anim2dAlign8(size_t n) { return (n + 7) & ~size_t(7); }

}  // namespace

uint32_t anim2dScratchBytes(uint32_t size) {
  uint32_t length = size > DZN_HEADER_BYTES ? size - DZN_HEADER_BYTES : 0;
  size_t blocks = (size_t(length) + 63) / 64 + 1;
  size_t movies = length / (4 + sizeof(moviet)) + 1;  // each needs a list entry and its record
  size_t nesting = anim2dAlign8(movies * sizeof(movieIdt) + 2 * movies);
  return uint32_t(blocks * 8 + anim2dAlign8(blocks * 4) + nesting);
}

bool anim2dRelocate(uint8_t* raw, uint32_t size, uint8_t* scratch, uint32_t scratchBytes, char* problem, size_t cap) {
  checkt c{};
  c.problem = problem;
  c.cap = cap;
  if (size < DZN_HEADER_BYTES + sizeof(designt))
    return anim2dCheckFail(c, "it is too short to hold a design (%u bytes)", size);
  if (!scratch || scratchBytes < anim2dScratchBytes(size))
    return anim2dCheckFail(c, "there is no room to check it (%u bytes)", size);
  c.data = raw + DZN_HEADER_BYTES;
  c.length = size - DZN_HEADER_BYTES;
  c.blocks = (c.length + 63) / 64 + 1;
  c.owned = reinterpret_cast<uint64_t*>(scratch);
  c.prefix = reinterpret_cast<uint32_t*>(scratch + 8 * size_t(c.blocks));
  uint8_t* nestScratch = scratch + 8 * size_t(c.blocks) + anim2dAlign8(4 * size_t(c.blocks));
  memset(c.owned, 0, 8 * size_t(c.blocks));

  // The relocation table. Every applied entry is checked before any field
  // is touched, so that a mark found while marking means a second listing.
  c.table = word(raw + 4);
  if (c.table > c.length - 4 || c.table % 4)
    return anim2dCheckFail(c, "the relocation table at 0x%x lies outside the data", c.table);
  const uint32_t n = word(c.data + c.table);
  if (n > (c.length - c.table - 4) / 4)
    return anim2dCheckFail(c, "the relocation table's %u entries run past the end of the data", n);
  c.tableEnd = c.table + 4 + 4 * n;
  for (uint32_t k = 1; k < n; k++) {
    uint32_t pos = word(c.data + c.table + 4 + 4 * k);
    if (pos % 4) return anim2dCheckFail(c, "relocation entry %u (0x%x) is not on a 4-byte boundary", k, pos);
    if (pos > c.length - 4) return anim2dCheckFail(c, "relocation entry %u (0x%x) lies outside the data", k, pos);
    if (pos + 4 > c.table && pos < c.tableEnd)
      return anim2dCheckFail(c, "relocation entry %u (0x%x) lies inside the relocation table", k, pos);
    if (word(c.data + pos) >= c.length)
      return anim2dCheckFail(c, "the pointer at 0x%x points outside the data (0x%x)", pos, word(c.data + pos));
  }
  for (uint32_t k = 1; k < n; k++) {
    uint8_t* field = c.data + word(c.data + c.table + 4 + 4 * k);
    if (word(field) & MARK) return anim2dCheckFail(c, "the pointer at 0x%x is relocated twice", uint32_t(field - c.data));
    setWord(field, word(field) | MARK);
  }

  // The two walks, then the nesting of sprites.
  c.mode = CLAIM;
  if (!anim2dClaim(c, c.table, c.tableEnd - c.table, "the relocation table", -1)) return false;
  if (!anim2dWalk(c)) return false;
  uint32_t before = 0;
  for (uint32_t b = 0; b < c.blocks; b++) {
    c.prefix[b] = before;
    before += uint32_t(__builtin_popcountll(c.owned[b]));
  }
  c.mode = SHARED;
  if (!anim2dWalk(c)) return false;
  if (!anim2dCheckNesting(c, nestScratch)) return false;

  // Every field still marked takes the data's system address; runtime
  // fields the walk cleared stay null.
  const uint32_t base = platToSys(c.data);
  for (uint32_t k = 1; k < n; k++) {
    uint8_t* field = c.data + word(c.data + c.table + 4 + 4 * k);
    if (word(field) & MARK) setWord(field, (word(field) & ~MARK) + base);
  }
  return true;
}
