// Damaged and hostile files: each damage to a valid design is refused by the
// check pass with a reason in words, and load ends the program with the
// box; fields the player owns at run time are cleared whatever the file
// holds.
#include <functional>

#include "anim2d_support.h"

using namespace at;

namespace {

// A design with something of every record: two bitmaps, a shape, a main
// timeline placing the shape and a named sprite, sprites placing sprites.
dzn::Design sample() {
  dzn::Design d;
  d.bitmaps.push_back(dzn::losslessBitmap(1, dzn::Pixels(4, 4, 0xFF336699)));
  dzn::Pixels p(8, 8, 0x80FFFFFF);
  d.bitmaps.push_back(dzn::jpegAlphaBitmap(2, p));
  d.shapes.push_back(dzn::Shape::rect(10, 0, 0, 10, 10, 1, 4, 4));
  d.main().add(0, dzn::Command::placeShape(1, 10, move(5, 5), dzn::ColourTransform::alpha(0.5f)));
  // The name "inst" gives the sprite placement a name record, which the "name in a written record"
  // and "name without end" damages point elsewhere.
  d.main().add(0, dzn::Command::placeSprite(2, 20, move(1, 2), {}, std::string("inst")));
  // A remove command stores its layer in the data field itself rather than a pointer; the "remove
  // layer -1" damage overwrites that field directly.
  d.main().add(1, dzn::Command::remove(1));
  d.sprite(20).add(0, dzn::Command::placeShape(0, 10));
  // Sprite 21 places 22, and 22 places 99, which no call here creates; the "sprite inside itself"
  // damage turns that 99 into 21 to close a loop through two timelines.
  d.sprite(21).add(0, dzn::Command::placeSprite(0, 22));
  d.sprite(22).add(0, dzn::Command::placeSprite(0, 99));
  return d;
}

// A written file, and the same file checked and relocated in a copy, to
// find where its records lie. Offsets are counted from the data area.
struct Probe {
  // The written bytes that each damage changes; the relocated copy in `block` only serves as a map
  // of where fields lie.
  std::vector<uint8_t> file;
  uint8_t* block = nullptr;
  designt* design = nullptr;

  explicit Probe(const dzn::Design& d) {
    std::string error;
    file = dzn::write(d, &error);
    EXPECT_FALSE(file.empty()) << error;
    std::vector<uint8_t> copy = file;
    char problem[160];
    // If the fresh file fails to relocate, every damage case that follows would be measured
    // against a broken map, so this expectation guards the whole table.
    EXPECT_TRUE(relocate(copy, problem)) << problem;
    // The data area starts 8 bytes into the file, after the header that holds the table offset at
    // bytes 4 to 7.
    design = reinterpret_cast<designt*>(block + 8);
  }
  ~Probe() { platBlockFree(block); }

  // Checks bytes in a block of the system region; keeps the block.
  bool relocate(const std::vector<uint8_t>& bytes, char* problem) {
    if (block) platBlockFree(block);
    // The scratch area goes at the first 16-byte boundary after the bytes; the extra 16 bytes
    // allocated cover that padding, for example 100 bytes put scratch at 112.
    uint32_t scratch = anim2dScratchBytes(uint32_t(bytes.size()));
    // Each call frees the previous block, so `design` and `off()` are valid only until the next
    // relocate; damages use them before the test relocates again.
    block = static_cast<uint8_t*>(platBlockAlloc(bytes.size() + scratch + 16));
    memcpy(block, bytes.data(), bytes.size());
    problem[0] = 0;
    return anim2dRelocate(block, uint32_t(bytes.size()), block + ((bytes.size() + 15) & ~size_t(15)), scratch, problem,
                          160);
  }

  // Works because the copy keeps the file's layout, so an offset inside the block is also an
  // offset into `file`, counted from the data area.
  uint32_t off(const void* p) const { return uint32_t(static_cast<const uint8_t*>(p) - (block + 8)); }
  uint32_t get(uint32_t at) const {
    uint32_t v;
    memcpy(&v, &file[8 + at], 4);
    return v;
  }
  void set(uint32_t at, uint32_t v) { memcpy(&file[8 + at], &v, 4); }
  // Returns a reference into `file`, so it goes stale if a damage resizes the vector.
  uint32_t& tableOffset() { return *reinterpret_cast<uint32_t*>(&file[4]); }
  // Takes the field at `at` off the relocation table.
  void unlist(uint32_t at) {
    // The table starts with its entry count, with entries following at t + 4 + 4k. The search
    // starts at entry 1, so a field named only by entry 0 is reported as not listed. Removal moves
    // the last entry into the gap and shrinks the count, so entry order is not kept.
    uint32_t t = *reinterpret_cast<uint32_t*>(&file[4]), n = get(t);
    for (uint32_t k = 1; k < n; k++)
      if (get(t + 4 + 4 * k) == at) {
        set(t + 4 + 4 * k, get(t + 4 + 4 * (n - 1)));
        set(t, n - 1);
        return;
      }
    ADD_FAILURE() << "0x" << std::hex << at << " is not listed";
  }
  // Entry k lies at t + 4 + 4k, so entry 1 is at t + 8, the offset the "entry misaligned" and
  // "entry twice" damages read.
  void setEntry(uint32_t k, uint32_t at) { set(*reinterpret_cast<uint32_t*>(&file[4]) + 4 + 4 * k, at); }

  moviet* movie(int i) const { return design->movies[i]; }
  // First command of frame f of timeline m in the relocated copy; timeline 0 is the main one.
  commandt* command(int m, int f) const { return design->movies[m]->frames[f].first; }
  template <class T>
  T* data(const commandt* c) const {
    // The command's data field is a relocated system address in the copy, so it must be converted
    // before it can be followed.
    return static_cast<T*>(platFromSys(c->data));
  }
};

class Hostile : public Anim2d {};

TEST_F(Hostile, EachDamageIsRefusedWithItsReason) {
  struct damaget {
    const char* what;
    std::function<void(Probe&)> damage;
    const char* problem;
  };
  // Pointer fields in the file hold offsets from the data area, which is why damages write off()
  // values into them.
  const damaget cases[] = {
      {"cut short", [](Probe& p) { p.file.resize(20); }, "too short to hold a design"},
      {"table outside", [](Probe& p) { p.tableOffset() = uint32_t(p.file.size()); }, "relocation table at"},
      {"table misaligned", [](Probe& p) { p.tableOffset() += 2; }, "relocation table at"},
      {"too many entries", [](Probe& p) { p.set(p.tableOffset(), 0x10000000); }, "entries run past"},
      {"entry misaligned", [](Probe& p) { p.setEntry(1, p.get(p.tableOffset() + 8) + 1); }, "not on a 4-byte boundary"},
      {"entry outside", [](Probe& p) { p.setEntry(1, 0x7FFFFFF0); }, "lies outside the data"},
      {"entry twice", [](Probe& p) { p.setEntry(2, p.get(p.tableOffset() + 8)); }, "relocated twice"},
      {"entry in the table", [](Probe& p) { p.setEntry(1, p.tableOffset() + 4); }, "inside the relocation table"},
      {"pointer not listed", [](Probe& p) { p.unlist(offsetof(designt, movies)); }, "not in the relocation table"},
      {"pointer outside",
       [](Probe& p) { p.set(offsetof(designt, movies), uint32_t(p.file.size())); },
       "points outside the data"},
      {"no main timeline", [](Probe& p) { p.set(offsetof(designt, numMovies), 0); }, "main timeline is missing"},
      {"negative count", [](Probe& p) { p.set(offsetof(designt, numBitmaps), uint32_t(-1)); }, "bitmap count -1"},
      {"huge count", [](Probe& p) { p.set(offsetof(designt, numShapes), 0x3FFFFFFF); }, "longer than the file"},
      {"list runs out",
       [](Probe& p) { p.set(offsetof(designt, numMovies), uint32_t((p.file.size() - 8) / 4 - 1)); },
       "lies outside the data"},
      {"null entry", [](Probe& p) { p.unlist(p.off(&p.design->shapes[0])), p.set(p.off(&p.design->shapes[0]), 0); },
       "shape 0 is missing"},
      {"no frames", [](Probe& p) { p.set(p.off(&p.movie(1)->numFrames), 0); }, "has 0 frames"},
      {"layer 100", [](Probe& p) { p.set(p.off(&p.data<placet>(p.command(0, 0))->layer), 100); }, "names layer 100"},
      {"remove layer -1", [](Probe& p) { p.set(p.off(&p.command(0, 1)->data), uint32_t(-1)); }, "names layer -1"},
      {"sprite layer", [](Probe& p) { p.set(p.off(&p.data<sprt>(p.command(0, 0)->next)->layer), 1000); },
       "names layer 1000"},
      {"command loop", [](Probe& p) { p.set(p.off(&p.command(0, 0)->next), p.off(p.command(0, 0))); },
       "reached twice"},
      {"command loop, unlisted",
       [](Probe& p) { p.set(p.off(&p.command(0, 0)->next->next), p.off(p.command(0, 0))); },
       "not in the relocation table"},
      {"shared command", [](Probe& p) {
         uint32_t frame1 = p.off(&p.movie(0)->frames[1].first);
         // Frame 1 now begins at frame 0's first command, so one command is reached from two
         // frames.
         p.set(frame1, p.off(p.command(0, 0)));
       },
       "reached twice"},
      {"overlapping records",
       [](Probe& p) { p.set(p.off(&p.design->shapes[0]), p.off(p.design->bitmaps[1].get())); },
       "overlaps another record"},
      {"name in a written record",
       [](Probe& p) {
         sprt* s = p.data<sprt>(p.command(0, 0)->next);
         p.set(p.off(&s->name), p.off(&p.data<placet>(p.command(0, 0))->shape));
       },
       "overlaps a record the player writes into"},
      {"name without end",
       [](Probe& p) {
         sprt* s = p.data<sprt>(p.command(0, 0)->next);
         // The four appended bytes hold no zero, and the name starts at the old end of the data,
         // so the string can only end past it.
         uint32_t end = uint32_t(p.file.size() - 8);
         p.file.insert(p.file.end(), {'a', 'b', 'c', 'd'});
         p.set(p.off(&s->name), end);
       },
       "runs past the end of the data"},
      {"matrix outside",
       [](Probe& p) { p.set(p.off(&p.data<placet>(p.command(0, 0))->matrix), uint32_t(p.file.size() - 20)); },
       "lies outside the data"},
      {"matrix misaligned",
       [](Probe& p) {
         // A reference into `file`, so the added 2 lands on the stored offset and leaves it off a
         // 4-byte boundary.
         uint32_t& m = *reinterpret_cast<uint32_t*>(&p.file[8 + p.off(&p.data<placet>(p.command(0, 0))->matrix)]);
         m += 2;
       },
       "not on a 4-byte boundary"},
      {"sprite inside itself",
       [](Probe& p) { p.set(p.off(&p.data<sprt>(p.command(3, 0))->movieId), 21); },
       "placed inside itself"},
      {"bitmap data outside",
       [](Probe& p) { p.set(p.off(&p.design->bitmaps[0]->size), uint32_t(p.file.size())); },
       "lies outside the data"},
      {"negative data size", [](Probe& p) { p.set(p.off(&p.design->bitmaps[0]->size), uint32_t(-4)); },
       "data size of -4"},
      {"JPEG past its data", [](Probe& p) { p.set(p.off(p.design->bitmaps[1]->raw.get()), 0x7FFFFFFF); },
       "does not fit"},
      {"lossless format",
       [](Probe& p) { p.file[8 + p.off(p.design->bitmaps[0]->raw.get())] = 9; },
       "lossless format 9"},
      {"lossless header", [](Probe& p) { p.set(p.off(&p.design->bitmaps[0]->size), 8); }, "too short for its lossless"},
      {"outline count", [](Probe& p) { p.set(p.off(&p.design->shapes[0]->numPoints), uint32_t(-5)); },
       "-5 outline points"},
      {"outline missing",
       [](Probe& p) {
         p.unlist(p.off(&p.design->shapes[0]->points));
         p.set(p.off(&p.design->shapes[0]->points), 0);
       },
       "is missing"},
      {"placement missing",
       [](Probe& p) {
         p.unlist(p.off(&p.command(0, 0)->data));
         p.set(p.off(&p.command(0, 0)->data), 0);
       },
       "is missing"},
      {"null pointer listed",
       [](Probe& p) {
         // Entry 1 listed the design's bitmap list, which goes unused; it lists
         // the sprite placement's colour transform, null, instead.
         p.setEntry(1, p.off(&p.data<sprt>(p.command(0, 0)->next)->cxform));
         p.set(offsetof(designt, numBitmaps), 0);
       },
       "relocated but null"},
      {"count relocated", [](Probe& p) { p.setEntry(1, p.off(&p.movie(0)->numFrames)); }, nullptr},
  };
  for (const damaget& c : cases) {
    // A fresh probe for each case keeps damages from piling up.
    Probe p(sample());
    c.damage(p);
    char problem[160];
    // Relocates the damaged file, not the copy the offsets were taken from.
    bool ok = p.relocate(p.file, problem);
    if (!c.problem) {  // a damage whose first symptom depends on the layout: any refusal will do
      EXPECT_FALSE(ok) << c.what;
      EXPECT_NE(0, problem[0]) << c.what;
      continue;
    }
    EXPECT_FALSE(ok) << c.what;
    // Only a fragment of the reason is matched, since the full text also carries offsets and
    // counts.
    EXPECT_NE(nullptr, strstr(problem, c.problem)) << c.what << ": " << problem;
  }
}

TEST_F(Hostile, SpritesMayNestSixtyFourDeepButNoDeeper) {
  for (int chain : {int(MAX_NESTING), int(MAX_NESTING) + 1}) {
    dzn::Design d = squareDesign(1);
    d.main().add(0, dzn::Command::placeSprite(0, 1000));
    // Each sprite first places 5000; the following loop relinks all but the last so that each
    // timeline places the next.
    for (int i = 0; i < MAX_NESTING; i++) d.sprite(1000 + i).add(0, dzn::Command::placeSprite(0, 5000));
    // Timelines main, 1000 ... 1062 placing one another: 64 in a chain.
    for (int i = 0; i + 2 < MAX_NESTING; i++) d.movies[size_t(i) + 1].frames[0].commands[0].id = 1001 + i;
    Probe p(d);
    if (chain == MAX_NESTING + 1) {
      // The writer refuses the longer chain; patch the last link into the file.
      p.set(p.off(&p.data<sprt>(p.command(chain - 2, 0))->movieId), uint32_t(1000 + chain - 2));
    }
    char problem[160];
    bool ok = p.relocate(p.file, problem);
    // Exactly the 64-long chain must pass, and the 65-long chain must fail.
    EXPECT_EQ(chain == MAX_NESTING, ok) << chain << ": " << problem;
    if (!ok) {
      EXPECT_NE(nullptr, strstr(problem, "nest more than 64 deep")) << problem;
    }
  }
}

TEST_F(Hostile, RuntimeFieldsAreClearedWhateverTheFileHolds) {
  Probe p(sample());
  placet* place = p.data<placet>(p.command(0, 0));
  sprt* spr = p.data<sprt>(p.command(0, 0)->next);
  p.set(p.off(&place->shape), 0x1234);
  p.set(p.off(&spr->sMovie), 0x5678);
  p.set(p.off(&p.movie(1)->layers), 0x9ABC);
  float five = 5;
  // The time field is a float, so its bytes are copied in, since set() writes integers.
  memcpy(&p.file[8 + p.off(&p.movie(1)->time)], &five, 4);
  p.set(p.off(&p.design->shapes[0]->kind), SHAPE_VIDEO);
  p.set(p.off(&p.design->bitmaps[0]->texture), 7);
  // Entry 0 is never applied, whatever it names.
  p.setEntry(0, offsetof(designt, numBitmaps));
  serveMember("t.dzn", p.file);
  designt* d = interfaces.anim2d->load("t.dzn");
  EXPECT_NE(std::find(logLines().begin(), logLines().end(), "vantle loading DZN: t.dzn\n"), logLines().end());
  // Entry 0 now names the bitmap count; had it been applied the count would have changed, so 2
  // shows it was skipped.
  EXPECT_EQ(2, d->numBitmaps);
  placet* loadedPlace = static_cast<placet*>(platFromSys(d->movies[0]->frames[0].first->data));
  EXPECT_EQ(0u, loadedPlace->shape.addr);
  EXPECT_EQ(0u, d->movies[1]->layers.addr);
  EXPECT_EQ(0.0f, d->movies[1]->time);
  EXPECT_EQ(SHAPE_BITMAP, d->shapes[0]->kind);
  EXPECT_EQ(0u, d->bitmaps[0]->texture);
  // A remove command's data is its layer, never relocated.
  EXPECT_EQ(1u, d->movies[0]->frames[1].first->data);
  interfaces.anim2d->prepare(d);
  // Two quads: the shape on layer 1 and the one that sprite 20 places.
  EXPECT_EQ(2u, drawAt(d, 0).size());
}

using HostileDeathTest = Hostile;

TEST_F(HostileDeathTest, LoadEndsTheProgramWithTheReason) {
  Probe p(sample());
  // Each of the four leading header bytes, with one bit flipped in turn, must be enough for the
  // file to be rejected as no DZN file.
  for (int i = 0; i < 4; i++) {
    std::vector<uint8_t> f = p.file;
    f[size_t(i)] ^= 0x20;
    serveMember("not.dzn", f);
    EXPECT_EXIT(
        {
          captureBoxesToStderr();
          interfaces.anim2d->load("not.dzn");
        },
        ::testing::ExitedWithCode(255), "fatal error!\nVantle error: not\\.dzn not a DZN file!")
        << "byte " << i;
  }
  // A damage found after the header names the file and the check's reason in the box.
  p.set(p.off(&p.movie(1)->numFrames), uint32_t(-3));
  serveMember("bad.dzn", p.file);
  EXPECT_EXIT(
      {
        captureBoxesToStderr();
        interfaces.anim2d->load("bad.dzn");
      },
      ::testing::ExitedWithCode(255), "fatal error!\nVantle error: bad\\.dzn is damaged: timeline 1 has -3 frames");
  // A file that cannot be read ends the program in the file-loading step, with the failing call
  // quoted.
  EXPECT_EXIT(
      {
        captureBoxesToStderr();
        interfaces.anim2d->load("absent.dzn");
      },
      ::testing::ExitedWithCode(255),
      "size = interfaces.file->loadFileToTemp\\(dznfile\\) \\(file vantle\\([0-9]+\\)\\) returned 0x0");
}

}  // namespace
