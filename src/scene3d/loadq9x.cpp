// The scene loader: a Q9X member is copied whole into the static heap and its
// stored offsets are turned into system addresses in place.
//
// File layout: "Q9X!", the relocation table's offset, then the data area
// (the data base), which starts with the scenet record. The relocation table
// is a count n and n offsets of pointer fields; entries 1 to n - 1 are
// applied, entry 0 never is. The entries of the four object lists are not in
// the table: the loader converts them itself.
//
// A damaged member must never make the loader read or write outside its copy,
// so everything the pass follows is checked first: the table and every
// applied entry lie inside the data, each pointer field sits on a word
// outside the table and points into the data; the object lists record and
// its arrays were relocated, their counts fit (at most 8 lights, as the
// renderer has 8), and each list entry points at a whole record on a word.
// While the pass runs, a converted field carries bit 31 as a mark (every
// checked offset is below 16 MiB), which finds fields that are converted
// twice; the base is added at the end, once per field. A scene without
// object lists (contents null) loads with nothing to convert there.
#include "scene3d/loadq9x.h"

#include <string.h>

#include "core/core.h"
#include "core/errors.h"
#include "core/format.h"
#include "scene3d/engine.h"
#include "scene3d/q9x.h"
#include "scene3d/scene3d.h"

namespace {

enum : uint32_t { MARK = 0x80000000u, HEADER_BYTES = 8 };

uint32_t word(const uint8_t* p) {
  uint32_t v;
  memcpy(&v, p, 4);
  return v;
}

void setWord(uint8_t* p, uint32_t v) { memcpy(p, &v, 4); }

struct passt {
  uint8_t* data;     // the data base
  uint32_t length;   // bytes from the data base to the end of the member
  uint32_t table;    // the relocation table: count and entries
  uint32_t tableEnd;
  uint32_t lists;    // the contentst record while its lists are converted
  uint32_t listsEnd;
  char* problem;
  size_t cap;
};

bool fail(passt& p, const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  formatTextV(p.problem, p.cap, fmt, args);
  va_end(args);
  return false;
}

// Checks that a pointer field at pos lies inside the data, on a word, and
// outside the relocation table and the object lists record.
bool checkField(passt& p, uint32_t pos, const char* what) {
  if (pos % 4) return fail(p, "%s at 0x%x is not on a 4-byte boundary", what, pos);
  if (pos > p.length - 4) return fail(p, "%s at 0x%x lies outside the data (0x%x bytes)", what, pos, p.length);
  if (pos + 4 > p.table && pos < p.tableEnd) return fail(p, "%s at 0x%x lies inside the relocation table", what, pos);
  if (pos + 4 > p.lists && pos < p.listsEnd) return fail(p, "%s at 0x%x lies inside the object lists", what, pos);
  return true;
}

// Checks that the offset v stored at pos points into the data, with room
// for a record of recordBytes there when that size is known.
bool checkTarget(passt& p, uint32_t pos, uint32_t v, uint32_t recordBytes, const char* what) {
  if (v >= p.length || recordBytes > p.length - v)
    return fail(p, "%s at 0x%x points outside the data (0x%x)", what, pos, v);
  if (recordBytes && v % 4) return fail(p, "%s at 0x%x points to 0x%x, not on a 4-byte boundary", what, pos, v);
  return true;
}

uint32_t entry(const passt& p, uint32_t k) { return word(p.data + p.table + 4 + 4 * k); }

// True when the relocation table applies an entry to the field at pos.
bool listed(const passt& p, uint32_t n, uint32_t pos) {
  for (uint32_t k = 1; k < n; k++)
    if (entry(p, k) == pos) return true;
  return false;
}

struct listt {
  const char* name;
  uint32_t recordBytes;
  uint32_t at;  // offset of the array
  int32_t count;
};

}  // namespace

bool relocateScene(uint8_t* raw, uint32_t size, char* problem, size_t cap) {
  passt p{};
  p.problem = problem;
  p.cap = cap;
  if (size < HEADER_BYTES + sizeof(scenet)) return fail(p, "it is too short to hold a scene (%u bytes)", size);
  p.data = raw + HEADER_BYTES;
  p.length = size - HEADER_BYTES;

  // The relocation table. Every applied entry is checked before any field
  // is touched, so that a mark found while marking means a second listing.
  p.table = word(raw + 4);
  if (p.table > p.length - 4) return fail(p, "the relocation table at 0x%x lies outside the data", p.table);
  uint32_t n = word(p.data + p.table);
  if (n > (p.length - p.table - 4) / 4)
    return fail(p, "the relocation table's %u entries run past the end of the data", n);
  p.tableEnd = p.table + 4 + 4 * n;
  for (uint32_t k = 1; k < n; k++) {
    uint32_t pos = entry(p, k);
    if (!checkField(p, pos, "relocation entry") ||
        !checkTarget(p, pos, word(p.data + pos), 0, "relocation entry"))
      return false;
  }
  for (uint32_t k = 1; k < n; k++) {
    uint8_t* field = p.data + entry(p, k);
    if (word(field) & MARK) return fail(p, "the pointer at 0x%x is relocated twice", entry(p, k));
    setWord(field, word(field) | MARK);
  }

  // The four object lists. A scene without lists leaves contents null. The
  // lists record and its arrays must have been relocated above.
  listt lists[4] = {{"mesh", sizeof(objt), 0, 0},
                    {"node", sizeof(nodet), 0, 0},
                    {"camera", sizeof(nodet), 0, 0},
                    {"light", sizeof(nodet), 0, 0}};
  uint32_t contents = word(p.data + offsetof(scenet, contents));
  bool hasLists = listed(p, n, offsetof(scenet, contents));
  if (contents && !hasLists) return fail(p, "the scene's object lists are not in the relocation table");
  if (hasLists) {
    contents &= ~MARK;
    if (contents % 4 || sizeof(contentst) > p.length - contents)
      return fail(p, "the object lists record at 0x%x lies outside the data", contents);
    p.lists = contents;
    p.listsEnd = contents + sizeof(contentst);
    for (int i = 0; i < 4; i++) {
      listt& l = lists[i];
      int32_t count = int32_t(word(p.data + contents + offsetof(contentst, numMeshes) + 4 * i));
      if (count < 0) return fail(p, "the %s count %d is not valid", l.name, count);
      if (i == 3 && count > MAX_SCENE_LIGHTS)
        return fail(p, "it has %d lights, at most %d are possible", count, int(MAX_SCENE_LIGHTS));
      if (count == 0) continue;
      if (!listed(p, n, contents + 4 * i)) return fail(p, "the %s list is not in the relocation table", l.name);
      l.at = word(p.data + contents + 4 * i) & ~MARK;
      if (uint64_t(l.at) + 4ull * uint32_t(count) > p.length)
        return fail(p, "the %s list (%d entries at 0x%x) runs past the end of the data", l.name, count, l.at);
      for (int32_t j = 0; j < count; j++) {
        uint32_t pos = l.at + 4 * j;
        if (!checkField(p, pos, "an object list entry")) return false;
        uint32_t v = word(p.data + pos);
        if (v & MARK) {
          bool again = listed(p, n, pos);
          for (int e = 0; e < i; e++) again |= pos >= lists[e].at && pos - lists[e].at < 4 * uint32_t(lists[e].count);
          if (again) return fail(p, "the pointer at 0x%x is relocated twice", pos);
        }
        if (!checkTarget(p, pos, v, l.recordBytes, "an object list entry")) return false;
        setWord(p.data + pos, v | MARK);
      }
      l.count = count;  // counted only once its entries are marked
    }
  }

  // Every marked field takes the data base's system address, once.
  uint32_t base = platToSys(p.data);
  for (uint32_t k = 1; k < n; k++) {
    uint8_t* field = p.data + entry(p, k);
    setWord(field, (word(field) & ~MARK) + base);
  }
  for (const listt& l : lists)
    for (int32_t j = 0; j < l.count; j++) {
      uint8_t* field = p.data + l.at + 4 * j;
      setWord(field, (word(field) & ~MARK) + base);
    }

  // Where the scene lies, for preparation and drawing.
  setWord(raw + 4, p.length);
  setWord(p.data + offsetof(scenet, memory), base);
  return true;
}

// The header word behind "Q9X!" holds the data length, with this bit once
// the scene is prepared (a member is at most 16 MiB).
enum : uint32_t { PREPARED = 0x80000000u };

bool sceneMemory(const scenet* scene, sceneMemoryt* out) {
  if (!scene || !scene->memory) return false;
  uint8_t* base = static_cast<uint8_t*>(platFromSys(scene->memory));
  if (!platInRegion(base - HEADER_BYTES, HEADER_BYTES) || memcmp(base - HEADER_BYTES, "Q9X!", 4) != 0) return false;
  uint32_t state = word(base - 4);
  uint32_t bytes = state & ~PREPARED;
  if (bytes < sizeof(scenet) || bytes > TEMP_SIZE || !platInRegion(base, bytes)) return false;
  out->base = base;
  out->baseAddr = scene->memory;
  out->bytes = bytes;
  out->prepared = (state & PREPARED) != 0;
  return true;
}

void sceneSetPrepared(const scenet* scene) {
  sceneMemoryt m;
  if (sceneMemory(scene, &m)) setWord(m.base - 4, m.bytes | PREPARED);
}

static scenet* loadScene(const char* q9xfile) {
  unsigned size;
  uint8_t* raw;
  if (!(size = interfaces.file->loadFileToTemp(q9xfile)))
    fatalError("size = interfaces.file->loadFileToTemp(q9xfile) (file loadq9x(%d)) returned 0x%x\n", 19, size);
  // temparea never holds more; a larger size is a fault of the file service.
  if (size > TEMP_SIZE) fatalError("Q9X error: %s is damaged: its size %u exceeds the scratch area", q9xfile, size);
  if (!(raw = static_cast<uint8_t*>(interfaces.mem->malloc(int(size)))))
    fatalError("(int)(raw = interfaces.mem->malloc(size)) (file loadq9x(%d)) returned 0x%x\n", 20, 0);
  interfaces.mem->copyFromTemp(raw, size);
  if (size < 4 || memcmp(raw, "Q9X!", 4) != 0) fatalError("Q9X error: %s not a Q9X file!", q9xfile);
  char problem[160];
  if (!relocateScene(raw, size, problem, sizeof problem))
    fatalError("Q9X error: %s is damaged: %s", q9xfile, problem);
  return reinterpret_cast<scenet*>(raw + HEADER_BYTES);
}

static const loader_Interface loaderTable = {
    loadScene,     // member name -> relocated scene; damage ends the program
    prepareScene,  // textures, vertex normals, renderer preparation; once per scene
    drawScene,     // one draw at interfaces.time through the scene's camera
};

const loader_Interface* getLoaderInterface(void) { return &loaderTable; }
