// Reading a design description back from a loaded design. The loader has
// made its pointers into system addresses; here every address, count and
// string is checked against the member's bytes before it is followed, so a
// damaged design ends in an error text instead of a read outside the data.
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "anim2d/anim2d_internal.h"
#include "anim2d/dzn.h"
#include "dznwrite.h"
#include "platform/platform.h"

namespace dzn {

namespace {

// Bounds every followed address by base and length. error receives the text of the first failure.
struct Reader {
  uint32_t base;  // system address of the data area
  uint32_t length;
  std::string* error;

  // Formats into 256 characters (truncating longer text) and returns false, so callers can write
  // return fail(...).
  bool fail(const char* fmt, ...) __attribute__((format(printf, 2, 3))) {
    char text[256];
    va_list args;
    va_start(args, fmt);
    vsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    *error = text;
    return false;
  }

  // count records of `bytes` each at system address a, inside the data and,
  // for records of words, on a 4-byte boundary; null otherwise.
  template <class T>
  const T* at(uint32_t a, uint64_t count = 1) {
    // Address zero counts as null. a - base is computed only after a >= base, so the subtraction
    // cannot wrap.
    if (!a || a < base || a - base >= length) return nullptr;
    // Records whose size is a multiple of four must sit on a 4-byte boundary; byte-sized records
    // may sit anywhere.
    if (sizeof(T) % 4 == 0 && a % 4) return nullptr;
    // The product is computed in 64 bits and compared with the bytes left after a. With length 100
    // and a = base + 96, two 4-byte records need 8 bytes against 4 left, so the result is null.
    if (count * sizeof(T) > uint64_t(length - (a - base))) return nullptr;
    return static_cast<const T*>(platFromSys(a));
  }

  bool text(uint32_t a, std::string* s) {
    const char* p = at<char>(a);
    if (!p) return fail("an instance name lies outside the data");
    // The search for the terminator stops at the end of the data, so an unterminated name fails
    // instead of being read past the data.
    const void* end = memchr(p, 0, length - (a - base));
    if (!end) return fail("an instance name runs past the end of the data");
    s->assign(p, static_cast<const char*>(end));
    return true;
  }

  // A zero address means the record is absent, and the optional is left empty. Otherwise the
  // record is bounds-checked and converted.
  template <class T, class U>
  bool optional(uint32_t a, std::optional<U>* out, U (*convert)(const T&)) {
    out->reset();
    if (!a) return true;
    const T* rec = at<T>(a);
    if (!rec) return fail("a matrix or colour transform lies outside the data");
    *out = convert(*rec);
    return true;
  }

  // For a removal, data is the layer itself. For the two place commands, data is the address of
  // their record. Every other type keeps data unchanged.
  bool command(const commandt& c, Command* out) {
    out->type = c.type;
    if (c.type == COMMAND_REMOVE) {
      out->layer = int32_t(c.data);
      return true;
    }
    if (c.type == COMMAND_PLACE_SHAPE) {
      const placet* p = at<placet>(c.data);
      if (!p) return fail("a shape placement lies outside the data");
      out->id = p->shapeId;
      out->layer = p->layer;
      out->aux = p->aux;
      return optional(p->matrix.addr, &out->matrix, matrixOf) && optional(p->cxform.addr, &out->cxform, cxformOf);
    }
    if (c.type == COMMAND_PLACE_SPRITE) {
      const sprt* s = at<sprt>(c.data);
      if (!s) return fail("a sprite placement lies outside the data");
      out->id = s->movieId;
      out->layer = s->layer;
      out->aux = s->aux;
      if (s->name.addr) {
        std::string name;
        if (!text(s->name.addr, &name)) return false;
        out->name = name;
      }
      return optional(s->matrix.addr, &out->matrix, matrixOf) && optional(s->cxform.addr, &out->cxform, cxformOf);
    }
    out->data = c.data;
    return true;
  }

  // Static so that optional can take it as a plain function pointer; the same holds for cxformOf.
  static Matrix matrixOf(const mat2t& m) {
    Matrix r;
    memcpy(r.m, m.m, sizeof r.m);
    return r;
  }
  static ColourTransform cxformOf(const cxformt& c) {
    ColourTransform r;
    r.mulA = c.mulA, r.addA = c.addA, r.mulR = c.mulR, r.addR = c.addR;
    r.mulG = c.mulG, r.addG = c.addG, r.mulB = c.mulB, r.addB = c.addB;
    return r;
  }

  bool movie(const moviet& m, int32_t index, Movie* out) {
    out->id = m.id;
    if (m.numFrames < 1) return fail("timeline %d has %d frames", index, m.numFrames);
    const framet* frames = at<framet>(m.frames.addr, uint32_t(m.numFrames));
    if (!frames) return fail("the frame table of timeline %d lies outside the data", index);
    out->frames.resize(size_t(m.numFrames));
    // A list longer than the data can hold commands loops.
    const uint32_t most = length / sizeof(commandt);
    for (int32_t f = 0; f < m.numFrames; f++) {
      uint32_t n = 0;
      // Follows the next addresses until one is zero.
      for (uint32_t a = frames[f].first.addr; a;) {
        const commandt* c = at<commandt>(a);
        if (!c) return fail("a command of timeline %d frame %d lies outside the data", index, f);
        if (++n > most) return fail("the commands of timeline %d frame %d loop", index, f);
        Command cmd;
        if (!command(*c, &cmd)) return false;
        out->frames[size_t(f)].commands.push_back(cmd);
        a = c->next.addr;
      }
    }
    return true;
  }
};

}  // namespace

// The design starts the data area, so its system address is the base for every check. *out is
// cleared first; on failure it keeps whatever was read up to that point.
bool read(const designt* design, uint32_t dataBytes, Design* out, std::string* error) {
  Reader r{platToSys(design), dataBytes, error};
  *out = Design();
  // Checked before the header itself is read through the design pointer.
  if (dataBytes < sizeof(designt)) return r.fail("the data is too short to hold a design");
  const designt& d = *design;
  // At least one timeline is required. Zero bitmaps or zero shapes are allowed, and then their
  // list addresses are not checked.
  if (d.numBitmaps < 0 || d.numShapes < 0 || d.numMovies < 1) return r.fail("the design's counts are not valid");
  const sysptr<imaget>* bitmaps = d.numBitmaps ? r.at<sysptr<imaget>>(d.bitmaps.addr, uint32_t(d.numBitmaps)) : nullptr;
  const sysptr<shapet>* shapes = d.numShapes ? r.at<sysptr<shapet>>(d.shapes.addr, uint32_t(d.numShapes)) : nullptr;
  const sysptr<moviet>* movies = r.at<sysptr<moviet>>(d.movies.addr, uint32_t(d.numMovies));
  if ((d.numBitmaps && !bitmaps) || (d.numShapes && !shapes) || !movies)
    return r.fail("a list of the design lies outside the data");

  for (int32_t i = 0; i < d.numBitmaps; i++) {
    const imaget* b = r.at<imaget>(bitmaps[i].addr);
    if (!b) return r.fail("bitmap %d lies outside the data", i);
    Bitmap bitmap;
    bitmap.id = b->id;
    bitmap.kind = int32_t(b->flags);
    bitmap.width = b->width;
    bitmap.height = b->height;
    if (b->size < 0) return r.fail("bitmap %d has a size of %d bytes", i, b->size);
    if (b->size) {
      const uint8_t* data = r.at<uint8_t>(b->raw.addr, uint32_t(b->size));
      if (!data) return r.fail("the data of bitmap %d lies outside the data", i);
      bitmap.data.assign(data, data + b->size);
    }
    out->bitmaps.push_back(bitmap);
  }
  for (int32_t i = 0; i < d.numShapes; i++) {
    const shapet* s = r.at<shapet>(shapes[i].addr);
    if (!s) return r.fail("shape %d lies outside the data", i);
    Shape shape;
    shape.id = s->id;
    shape.xMin = s->xMin, shape.yMin = s->yMin, shape.xMax = s->xMax, shape.yMax = s->yMax;
    shape.bitmap = int32_t(s->bitmap);
    memcpy(shape.fill.m, s->fill.m, sizeof shape.fill.m);
    if (s->numPoints < 0) return r.fail("shape %d has %d points", i, s->numPoints);
    if (s->numPoints) {
      // Points are x, y float pairs, so the outline spans 2 * numPoints floats. The 2ull keeps
      // that product in 64 bits.
      const float* p = r.at<float>(s->points.addr, 2ull * uint32_t(s->numPoints));
      if (!p) return r.fail("the outline of shape %d lies outside the data", i);
      shape.points.assign(p, p + 2 * size_t(s->numPoints));
    }
    out->shapes.push_back(shape);
  }
  for (int32_t i = 0; i < d.numMovies; i++) {
    const moviet* m = r.at<moviet>(movies[i].addr);
    if (!m) return r.fail("timeline %d lies outside the data", i);
    out->movies.emplace_back();
    if (!r.movie(*m, i, &out->movies.back())) return false;
  }
  return true;
}

bool readBytes(const std::vector<uint8_t>& bytes, Design* out, std::string* error) {
  if (bytes.size() < 4 || memcmp(bytes.data(), "DZN!", 4) != 0) {
    *error = "not a DZN file";
    return false;
  }
  // The 16 MiB limit also keeps the size within the uint32_t the loader works with.
  if (bytes.size() > 16777216) {
    *error = "larger than a pack member may be (16 MiB)";
    return false;
  }
  const uint32_t size = uint32_t(bytes.size());
  const uint32_t scratchBytes = anim2dScratchBytes(size);
  // The 16 extra bytes cover the rounding of the scratch area's start, which is at most 15 bytes.
  uint8_t* block = static_cast<uint8_t*>(platBlockAlloc(size_t(size) + scratchBytes + 16));
  if (!block) {
    *error = "no room in the system region";
    return false;
  }
  // Scratch starts at the first 16-byte boundary after the copied file. A 100-byte file puts it at
  // block + 112.
  uint8_t* scratch = block + ((size + 15) & ~15u);
  memcpy(block, bytes.data(), size);
  char problem[160];
  bool ok = anim2dRelocate(block, size, scratch, scratchBytes, problem, sizeof problem);
  if (!ok)
    *error = std::string("damaged: ") + problem;
  else
    ok = read(reinterpret_cast<const designt*>(block + DZN_HEADER_BYTES), size - DZN_HEADER_BYTES, out, error);
  // Freed on both paths. read copies every bitmap, outline, name and command into *out, so nothing
  // in it points into the block.
  platBlockFree(block);
  return ok;
}

}  // namespace dzn
