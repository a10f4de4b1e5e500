// loadScene on small hand-made members: the relocation rules, the fatal
// paths, and damaged members that must end in a clear message.
#include <gtest/gtest.h>

#include <set>

#include "scene3d/loadq9x.h"
#include "scene3d/q9x.h"
#include "scene_support.h"
#include "test_support.h"

namespace {

// A scene of one root node, laid out by hand (data-area offsets):
//   0 scenet      root -> 72, contents -> 40, speed 1, startTime -1, length 4800
//  40 contentst   nodes -> 236, one node
//  72 nodet       visible, name -> 240
// 236 node list   [72]
// 240 "root"
// 248 relocation table: 5 entries, entry 0 unused, then 0, 16, 44, 80
struct Member {
  // Data area only, addressed by the offsets in the layout above; file() puts the 8-byte header in
  // front of it.
  std::vector<uint8_t> data;
  // Offset of the relocation table inside the data area; file() writes it as the header's second
  // word, and setTable writes the table at this offset.
  uint32_t table = 248;
  std::vector<uint32_t> entries;

  // data(248) starts zero-filled, so every field not set below reads as 0. Offset 44 is the
  // contents record's node-list pointer, 60 its node count and 80 the node's name pointer.
  Member() : data(248) {
    put(0, 72);
    put(16, 40);
    putFloat(24, 1);
    putFloat(28, -1);
    put(36, 4800);
    put(44, 236);
    // Node count at contents + 20; several damaged cases below overwrite this word to make the
    // count negative or too large.
    put(60, 1);
    put(72, 1);
    put(80, 240);
    putFloat(72 + 44, 1);  // scale x
    put(236, 72);
    memcpy(&data[240], "root", 5);
    setTable({0, 0, 16, 44, 80});
  }
  // Writes the four bytes of v in host order at a data-area offset; get reads them back the same
  // way.
  void put(uint32_t at, uint32_t v) { memcpy(&data[at], &v, 4); }
  void putFloat(uint32_t at, float v) { memcpy(&data[at], &v, 4); }
  uint32_t get(uint32_t at) const {
    uint32_t v;
    memcpy(&v, &data[at], 4);
    return v;
  }
  // Rebuilds the table at its fixed offset as a count word followed by the entries, and resizes
  // data to end right after them. Five entries give 248 + 4 + 20 = 272 bytes, and an empty list
  // gives 252. Anything that lay past the old table is cut off.
  void setTable(const std::vector<uint32_t>& list) {
    entries = list;
    data.resize(table + 4 + 4 * list.size());
    put(table, uint32_t(list.size()));
    for (size_t i = 0; i < list.size(); i++) put(table + 4 + 4 * uint32_t(i), list[i]);
  }
  // Builds the member file as the magic, the table offset and then the data area; the default
  // member is 8 + 272 = 280 bytes.
  std::vector<uint8_t> file() const {
    std::vector<uint8_t> f(8 + data.size());
    memcpy(f.data(), "Q9X!", 4);
    memcpy(f.data() + 4, &table, 4);
    std::copy(data.begin(), data.end(), f.begin() + 8);
    return f;
  }
};

// Gives platToSys's 32-bit value for a host pointer. A relocated field holds this base plus its
// offset, as the expected values below show.
uint32_t sysOf(const void* p) { return platToSys(p); }

TEST_F(SceneLoading, RelocatesListedFieldsAndListEntriesAndNothingElse) {
  Member m;
  // The second load in EveryLoadIsAnIndependentCopy reuses the name given here, so the bytes stay
  // available under that name after this call.
  scenet* scene = load("one.q9x", m.file());
  ASSERT_NE(nullptr, scene);
  const uint8_t* data = reinterpret_cast<const uint8_t*>(scene);
  const uint32_t base = sysOf(scene);
  // The data area follows the 8-byte header, so a 16-aligned block start leaves the scene 8 bytes
  // past a 16-byte boundary.
  EXPECT_EQ(8u, base % 16) << "the member starts on a static heap block";
  // Entries 1 .. n - 1 of the table and the node list's entry gain the base,
  // and the scene record's memory field (0 in the member) becomes the base;
  // every other byte is as the member holds it.
  std::set<uint32_t> moved = {0, 8, 16, 44, 80, 236};
  // The loop also covers the relocation table at 248..271, so the table's count and entries must
  // come through unchanged.
  for (uint32_t at = 0; at + 4 <= m.data.size(); at += 4) {
    uint32_t v;
    memcpy(&v, data + at, 4);
    // For example, the member holds 72 at offset 0, so the loaded root field must read base + 72;
    // offset 72, which is not in the set, keeps the member's 1.
    EXPECT_EQ(m.get(at) + (moved.count(at) ? base : 0), v) << "at " << at;
  }
  EXPECT_STREQ("root", scene->root->name.get());
  // The root field and the node list's only entry are relocated through different routes, a table
  // entry and the list walk, and must reach the same node.
  EXPECT_EQ(scene->root.get(), scene->contents->nodes[0].get());
  EXPECT_EQ(4800, scene->length);
  EXPECT_EQ(-1.0f, scene->startTime);
  // The header keeps the magic and now gives the data's length.
  EXPECT_EQ(0, memcmp(data - 8, "Q9X!", 4));
  // In the member this word held the table offset 248; after loading it holds the data length 272.
  uint32_t length;
  memcpy(&length, data - 4, 4);
  EXPECT_EQ(m.data.size(), length);
  // The member takes its own size in the static heap, in one block.
  uint8_t* next = static_cast<uint8_t*>(interfaces.mem->malloc(0));
  // The 280-byte file rounds up to 288, so the next allocation starts 288 bytes after the header.
  EXPECT_EQ(data - 8 + ((m.file().size() + 15) & ~size_t(15)), next);
}

TEST_F(SceneLoading, EntryZeroIsNeverApplied) {
  Member m;
  // This table has four entries, so only 16, 44 and 80 are applied.
  m.setTable({0, 16, 44, 80});  // entry 0 names the root field
  scenet* scene = load("zero.q9x", m.file());
  EXPECT_EQ(72u, scene->root.addr);  // still an offset
  // The node list entry at 236 is still relocated, because the relocated node-list pointer at 44
  // is followed.
  EXPECT_EQ(sysOf(scene) + 72, scene->contents->nodes[0].addr);
}

TEST_F(SceneLoading, OneEntryTableRelocatesNothing) {
  Member m;
  // With contents at 0 there is no node list to walk, so the table is the only source of
  // relocation.
  m.put(16, 0);  // no object lists: the data area holds no listed pointer
  m.setTable({16});
  scenet* scene = load("flat.q9x", m.file());
  EXPECT_EQ(72u, scene->root.addr);
  EXPECT_EQ(0u, scene->contents.addr);
  // The node at offset 72 keeps its name offset 240 because nothing relocated it.
  EXPECT_EQ(240u, reinterpret_cast<nodet*>(reinterpret_cast<uint8_t*>(scene) + 72)->name.addr);
  // The table shrinks to its count word alone, and the data becomes 252 bytes.
  m.setTable({});  // n = 0 likewise
  EXPECT_EQ(72u, load("empty.q9x", m.file())->root.addr);
}

TEST_F(SceneLoading, EveryLoadIsAnIndependentCopy) {
  Member m;
  scenet* a = load("twice.q9x", m.file());
  // Loads the same member again, without handing the bytes over a second time.
  scenet* b = interfaces.loader->loadScene("twice.q9x");
  ASSERT_NE(a, b);
  a->speed = 1.5f;
  a->root->visible = 0;
  EXPECT_EQ(1.0f, b->speed);
  EXPECT_EQ(1, b->root->visible);
  // b's root is relocated against b's own base, not a's.
  EXPECT_EQ(sysOf(b) + 72, b->root.addr);
}

// Damaged members: each mutation of the good member, and the words of the
// text relocateScene gives for it.
TEST_F(SceneLoading, DamagedMembersAreRefusedWithAReason) {
  // damage changes the file bytes, in which data offset x sits at f[8 + x]. problem must appear
  // somewhere in relocateScene's message.
  struct Case {
    const char* what;
    void (*damage)(Member&, std::vector<uint8_t>&);
    const char* problem;
  };
  // For example, the "huge entry count" case sets the top byte of the count at f[8 + 248 + 3],
  // which turns 5 into 0x40000005.
  const Case cases[] = {
      {"table offset past the end", [](Member&, std::vector<uint8_t>& f) { memset(&f[4], 0xF0, 4); },
       "the relocation table at 0xf0f0f0f0 lies outside the data"},
      {"table at the last word", [](Member& m, std::vector<uint8_t>& f) {
         // The table starts at offset 269, so its 4-byte count word would end past the 272-byte
         // data.
         uint32_t last = uint32_t(m.data.size() - 3);
         memcpy(&f[4], &last, 4);
       }, "relocation table at"},
      {"huge entry count", [](Member& m, std::vector<uint8_t>& f) { f[8 + m.table + 3] = 0x40; },
       "entries run past the end of the data"},
      {"entry outside", [](Member& m, std::vector<uint8_t>& f) { memset(&f[8 + m.table + 8], 0xFF, 4); },
       "relocation entry at 0xffffffff is not on a 4-byte boundary"},
      {"entry past the end", [](Member& m, std::vector<uint8_t>& f) {
         // The entry names offset 272, which is exactly the data length and one word past the last
         // valid word.
         uint32_t at = uint32_t(m.data.size());
         memcpy(&f[8 + m.table + 8], &at, 4);
       }, "lies outside the data"},
      {"entry unaligned", [](Member& m, std::vector<uint8_t>& f) { f[8 + m.table + 12] = 17; },
       "at 0x11 is not on a 4-byte boundary"},
      {"entry inside the table", [](Member& m, std::vector<uint8_t>& f) { f[8 + m.table + 12] = uint8_t(m.table + 4); },
       "lies inside the relocation table"},
      {"field listed twice", [](Member& m, std::vector<uint8_t>& f) { f[8 + m.table + 16] = 16; },
       "the pointer at 0x10 is relocated twice"},
      {"pointer outside", [](Member&, std::vector<uint8_t>& f) { f[8 + 80 + 2] = 1; },
       "points outside the data (0x100f0)"},
      {"lists not relocated", [](Member& m, std::vector<uint8_t>& f) { f[8 + m.table + 12] = 84; },
       "object lists are not in the relocation table"},
      {"node list not relocated", [](Member& m, std::vector<uint8_t>& f) { f[8 + m.table + 16] = 84; },
       "the node list is not in the relocation table"},
      {"negative count", [](Member&, std::vector<uint8_t>& f) { memset(&f[8 + 60], 0xFF, 4); },
       "the node count -1 is not valid"},
      {"list past the end", [](Member&, std::vector<uint8_t>& f) { f[8 + 60] = 200; },
       "the node list (200 entries at 0xec) runs past the end"},
      {"list entry outside", [](Member&, std::vector<uint8_t>& f) { f[8 + 236 + 2] = 0x10; },
       "an object list entry at 0xec points outside the data"},
      {"list entry too close to the end", [](Member& m, std::vector<uint8_t>& f) {
         // Here 272 - 100 = 172, which leaves too few bytes after 172 for the check to accept a
         // node there.
         uint32_t at = uint32_t(m.data.size() - 100);
         memcpy(&f[8 + 236], &at, 4);
       }, "points outside the data"},
      {"mesh count without a mesh list", [](Member&, std::vector<uint8_t>& f) { f[8 + 56] = 1, f[8 + 40] = 40; },
       "mesh list is not in the relocation table"},
      {"list entry unaligned", [](Member&, std::vector<uint8_t>& f) { f[8 + 236] = 74; },
       "an object list entry at 0xec points to 0x4a, not on a 4-byte boundary"},
      {"unlisted lists with bit 31 set", [](Member& m, std::vector<uint8_t>& f) {
         // Replacing entry 44 with 84 drops the node-list pointer from the table, and the next
         // line also sets bit 31 of the contents pointer.
         f[8 + m.table + 12] = 84;
         f[8 + 16 + 3] = 0x80;
       }, "object lists are not in the relocation table"},
      {"list entry with bit 31 set", [](Member&, std::vector<uint8_t>& f) { f[8 + 236 + 3] = 0x80; },
       "an object list entry at 0xec points outside the data (0x80000048)"},
      {"list entry on a relocated field", [](Member&, std::vector<uint8_t>& f) { f[8 + 44] = 16; },
       "the pointer at 0x10 is relocated twice"},
      {"count turned into a pointer", [](Member& m, std::vector<uint8_t>& f) { f[8 + m.table + 20] = 60; },
       "the node count"},
      {"nine lights", [](Member&, std::vector<uint8_t>& f) { f[8 + 68] = 9; }, "it has 9 lights, at most 8"},
      {"cut to the header", [](Member&, std::vector<uint8_t>& f) { f.resize(8 + 39); },
       "it is too short to hold a scene (47 bytes)"},
      {"table cut off", [](Member&, std::vector<uint8_t>& f) { f.erase(f.end() - 8, f.end()); },
       "entries run past the end of the data"},
  };
  // relocateScene changes the buffer in place, so each case copies a fresh file into the same
  // 4096-byte block.
  uint8_t* raw = static_cast<uint8_t*>(interfaces.mem->malloc(4096));
  for (const Case& c : cases) {
    Member m;
    std::vector<uint8_t> f = m.file();
    c.damage(m, f);
    memcpy(raw, f.data(), f.size());
    // The message starts empty, so strstr fails plainly if relocateScene writes no message.
    char problem[160] = "";
    // relocateScene takes the whole file, header included, together with its length.
    EXPECT_FALSE(relocateScene(raw, uint32_t(f.size()), problem, sizeof problem)) << c.what;
    EXPECT_NE(nullptr, strstr(problem, c.problem)) << c.what << ": " << problem;
  }
}

TEST_F(SceneLoading, ListOverlappingTheListsRecordIsRefused) {
  Member m;
  // The node list then starts at offset 40, the lists record itself, and its one entry is read
  // from inside that record.
  m.put(44, 40);  // the node list is the lists record itself
  std::vector<uint8_t> f = m.file();
  uint8_t* raw = static_cast<uint8_t*>(interfaces.mem->malloc(4096));
  memcpy(raw, f.data(), f.size());
  char problem[160] = "";
  EXPECT_FALSE(relocateScene(raw, uint32_t(f.size()), problem, sizeof problem));
  EXPECT_STREQ("an object list entry at 0x28 lies inside the object lists", problem);
}

using SceneLoadingDeathTest = SceneLoading;

TEST_F(SceneLoadingDeathTest, WrongMagicInAnyByteIsFatal) {
  for (int i = 0; i < 4; i++) {
    Member m;
    std::vector<uint8_t> f = m.file();
    // Flips the 0x20 bit of one magic byte at a time, so each of the four bytes is shown to be
    // checked.
    f[i] ^= 0x20;
    // Each EXPECT_EXIT runs the load in a child process that must exit with code 255 and print
    // text matching the regular expression.
    serveMember("notq9x.q9x", f);
    EXPECT_EXIT(
        {
          captureBoxesToStderr();
          interfaces.loader->loadScene("notq9x.q9x");
        },
        ::testing::ExitedWithCode(255), "fatal error!\nQ9X error: notq9x\\.q9x not a Q9X file!")
        << "byte " << i;
  }
  // Two bytes are shorter than the magic and get the same message as a wrong magic.
  serveMember("tiny.q9x", {'Q', '9'});
  EXPECT_EXIT(
      {
        captureBoxesToStderr();
        interfaces.loader->loadScene("tiny.q9x");
      },
      ::testing::ExitedWithCode(255), "Q9X error: tiny\\.q9x not a Q9X file!");
}

TEST_F(SceneLoadingDeathTest, MissingMemberIsFatal) {
  // No member is served under this name, so the failed load reports the call that returned 0 and
  // where it was made. The regular expression escapes its dots and parentheses.
  EXPECT_EXIT(
      {
        captureBoxesToStderr();
        interfaces.loader->loadScene("absent.q9x");
      },
      ::testing::ExitedWithCode(255),
      "fatal error!\nsize = interfaces\\.file->loadFileToTemp\\(q9xfile\\) \\(file loadq9x\\(19\\)\\) returned 0x0\n");
}

TEST_F(SceneLoadingDeathTest, DamagedMemberEndsWithItsNameAndTheDamage) {
  Member m;
  std::vector<uint8_t> f = m.file();
  // A node count of 200 makes the list at 0xec (236) run past the end. The fatal message gives the
  // member's name before the damage.
  f[8 + 60] = 200;
  serveMember("broken.q9x", f);
  EXPECT_EXIT(
      {
        captureBoxesToStderr();
        interfaces.loader->loadScene("broken.q9x");
      },
      ::testing::ExitedWithCode(255),
      "fatal error!\nQ9X error: broken\\.q9x is damaged: the node list \\(200 entries at 0xec\\) runs past the end");
}

}  // namespace
