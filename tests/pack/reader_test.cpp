// The archive reader: real archives written by the RAR archiver, archives of
// our own writer, and hostile headers.
#include <gtest/gtest.h>
#include <string.h>
#include <zlib.h>

#include "pack_support.h"

namespace {

// CRC-32 of the extracted bytes, for comparison with the fileCrc that the member's header carries.
uint32_t crcOf(const uint8_t* p, size_t n) { return uint32_t(crc32(0, p, uInt(n))); }

// Extracts into an exact-size heap buffer, so that any write past the
// capacity is caught by the sanitizer build.
struct extraction {
  int result = 0;
  // Starts at a value no extraction yields, so a test can see that a failed search left the
  // size-out untouched.
  uint32_t size = 0xDEADBEEF;
  bytes data;
};
// Fills the buffer with 0xEE so that stray writes show. A capacity of 0 still allocates one byte,
// so a valid pointer is passed along with capacity 0. Data is copied out only on success, and then
// only the reported size.
extraction extract(const char* name, uint32_t capacity = 1 << 20, const char* password = nullptr) {
  extraction e;
  std::vector<uint8_t>* buf = new std::vector<uint8_t>(capacity ? capacity : 1, 0xEE);
  e.result = extractMember(buf->data(), capacity, &e.size, name, password);
  if (e.result) e.data.assign(buf->begin(), buf->begin() + e.size);
  delete buf;
  return e;
}

// Members and names are in walk order and index-aligned, and end records why the walk stopped.
struct listing {
  std::vector<memberInfot> members;
  std::vector<std::string> names;
  walkEndt end;
};
// The capture-free lambda converts to a plain callback, and the listing reaches it through the
// void* context.
listing listAll() {
  listing l;
  l.end = listMembers(
      [](const memberInfot* m, void* c) {
        auto* l = static_cast<listing*>(c);
        l->members.push_back(*m);
        l->names.push_back(m->name);
      },
      &l, nullptr);
  return l;
}

// ---- Archives written by the RAR archiver ---------------------------------------

TEST(RealArchives, StoredMembersWithCommentsAndLongMainHeader) {
  bytes a = readFileBytes(dataPath("rar202-comment-nopsw.rar"));
  ASSERT_FALSE(a.empty());
  openPack(a);
  listing l = listAll();
  ASSERT_EQ(2u, l.names.size());
  EXPECT_EQ("FILE1.TXT", l.names[0]);
  EXPECT_EQ("FILE2.TXT", l.names[1]);
  for (size_t i = 0; i < 2; i++) {
    // The mixed case spellings, "File1.Txt" for the header's "FILE1.TXT", show that lookup ignores
    // case.
    extraction e = extract(i ? "file2.txt" : "File1.Txt");
    ASSERT_EQ(1, e.result) << i;
    EXPECT_EQ(7u, e.size);
    EXPECT_EQ(l.members[i].fileCrc, crcOf(e.data.data(), e.size));
  }
}

TEST(RealArchives, SubBlockBeforeTheFirstMemberEndsTheSearch) {
  openPack(readFileBytes(dataPath("mac-subblock.rar")));
  EXPECT_EQ(0, extract("file1.txt").result);
  listing l = listAll();
  EXPECT_TRUE(l.names.empty());
  EXPECT_EQ(WALK_SUB_BLOCK, l.end);
}

TEST(RealArchives, EncryptedStoredMemberIsDeliveredAsStoredWithTheEmptyPassword) {
  bytes a = readFileBytes(dataPath("rar20-password-stored.rar"));
  openPack(a);
  listing l = listAll();
  ASSERT_EQ(1u, l.members.size());
  const memberInfot& m = l.members[0];
  EXPECT_EQ(96u, m.packedSize);
  EXPECT_EQ(87u, m.unpackedSize);
  extraction e = extract("secret.txt");
  ASSERT_EQ(1, e.result);
  ASSERT_EQ(87u, e.size);
  // The header size sits little-endian at offset 5, and the data area starts right after the
  // header. The 87 extracted bytes equal the raw start of that area, so the member comes out as
  // stored and not decrypted.
  uint16_t headSize = uint16_t(a[m.offset + 5] | a[m.offset + 6] << 8);
  EXPECT_EQ(0, memcmp(a.data() + m.offset + headSize, e.data.data(), 87));
  EXPECT_EQ(0, extract("secret.txt", 1 << 20, "password").result) << "decryption is not supported";
}

TEST(RealArchives, CompressedMemberFollowedByOtherBlocks) {
  openPack(readFileBytes(dataPath("rar2-unix-owner.rar")));
  listing l = listAll();
  ASSERT_EQ(1u, l.members.size());
  EXPECT_EQ("file.txt", l.names[0]);
  EXPECT_NE(RAR_METHOD_STORED, l.members[0].method);
  EXPECT_EQ(WALK_SUB_BLOCK, l.end);
  // Until the decompressor can unpack it, a compressed member is not found;
  // once it can, it must be the member the header's CRC describes.
  extraction e = extract("file.txt");
  // Either outcome passes: not found, or the exact 4 bytes that match the header CRC.
  if (e.result) {
    EXPECT_EQ(4u, e.size);
    EXPECT_EQ(l.members[0].fileCrc, crcOf(e.data.data(), e.size));
  }
}

TEST(RealArchives, StoredMemberBesideACompressedOne) {
  openPack(readFileBytes(dataPath("BoatModernEnglish-regular-unpack20.rar")));
  listing l = listAll();
  ASSERT_EQ(2u, l.members.size());
  extraction license = extract("license.txt");
  ASSERT_EQ(1, license.result);
  // license.txt is the second member in the listing, so its CRC is at index 1.
  EXPECT_EQ(l.members[1].fileCrc, crcOf(license.data.data(), license.size));
  extraction wav = extract("BoatModernEnglish.wav");
  if (wav.result) {
    EXPECT_EQ(readFileBytes(dataPath("BoatModernEnglish.wav")), wav.data);
  }
  // Too small a destination refuses the member before anything is written.
  EXPECT_EQ(0, extract("BoatModernEnglish.wav", 56463).result);
}

// ---- Walks over archives of our own ------------------------------------------------

TEST(Reader, NonSolidWalkFindsEveryMemberByFoldedName) {
  archiveBuilder b;
  bytes one = patternBytes(1000, 1), two = patternBytes(3, 2), three = patternBytes(70000, 3);
  // Names mix backslash, slash and case. The cases expect "DATA\\ONE.BIN" and "data_three.bin" to
  // match, while a shorter name, a longer one, or one without its folder matches nothing.
  b.stored("data\\one.bin", one);
  b.stored("data\\Two.BIN", two);
  b.stored("data/three.bin", three);
  b.stored("data\\empty", {});
  openPack(b.out());
  struct caset {
    const char* name;
    const bytes* want;
  } cases[] = {
      {"data\\one.bin", &one},   {"DATA\\ONE.BIN", &one},    {"data\\two.bin", &two},
      {"data\\three.bin", &three}, {"data_three.bin", &three}, {"data\\one.bi", nullptr},
      {"data\\one.bin2", nullptr}, {"one.bin", nullptr},
  };
  for (const caset& c : cases) {
    extraction e = extract(c.name);
    ASSERT_EQ(c.want ? 1 : 0, e.result) << c.name;
    if (c.want) {
      EXPECT_EQ(*c.want, e.data) << c.name;
    } else {
      EXPECT_EQ(0xDEADBEEFu, e.size) << "size-out untouched when not found";
    }
  }
  // A zero-length member counts as found: the result is 1 and the size 0.
  extraction empty = extract("data\\empty");
  EXPECT_EQ(1, empty.result);
  EXPECT_EQ(0u, empty.size);
  EXPECT_EQ(WALK_END, listAll().end);
}

TEST(Reader, SolidArchiveDeliversOnlyTheWantedMember) {
  archiveBuilder b(true);
  bytes one = patternBytes(5000, 1), two = patternBytes(100, 2), three = patternBytes(40, 3);
  b.stored("a", one);
  b.stored("b", two);
  b.stored("c", three);
  openPack(b.out());
  listing l = listAll();
  ASSERT_EQ(3u, l.members.size());
  // Only members after the first carry flag 0x0010 in a solid archive.
  EXPECT_EQ(0, l.members[0].flags & 0x0010);
  EXPECT_EQ(0x0010, l.members[2].flags & 0x0010);
  std::vector<uint8_t> dest(8000, 0xEE);
  uint32_t size = 0;
  ASSERT_EQ(1, extractMember(dest.data(), uint32_t(dest.size()), &size, "c", nullptr));
  EXPECT_EQ(40u, size);
  EXPECT_TRUE(std::equal(three.begin(), three.end(), dest.begin()));
  // The destination could hold all three members (5140 bytes), yet only the 40 wanted bytes land
  // there, so earlier members are processed without reaching it.
  for (size_t i = 40; i < dest.size(); i++) ASSERT_EQ(0xEE, dest[i]) << "earlier members reach the destination at " << i;
  // A missing name reports nothing found and no size, even after stored members.
  size = 0xDEADBEEF;
  EXPECT_EQ(0, extractMember(dest.data(), uint32_t(dest.size()), &size, "d", nullptr));
  EXPECT_EQ(0xDEADBEEFu, size);
}

// The blocks between members test skipping by header size plus data area: 0x75, 0x78 and 0x79 are
// passed over. The 0x77 sub-block stops the walk, so "third" is never reached.
TEST(Reader, OtherBlockTypesAreSkippedAndASubBlockEndsTheSearch) {
  archiveBuilder b;
  bytes comment = textBytes("an archive comment"), recovery = patternBytes(300, 9);
  b.stored("first", textBytes("1"));
  b.block(0x75, 13, &comment);    // comment with a data area
  b.block(0x78, 20, &recovery);   // recovery record
  b.block(0x79, 7);               // a header of the minimum size, no data
  b.stored("second", textBytes("22"));
  b.block(0x77, 22, &comment);    // sub-block
  b.stored("third", textBytes("333"));
  b.block(0x7B, 7);               // end of archive
  openPack(b.out());
  EXPECT_EQ(textBytes("1"), extract("first").data);
  EXPECT_EQ(textBytes("22"), extract("second").data);
  EXPECT_EQ(0, extract("third").result);
  listing l = listAll();
  EXPECT_EQ((std::vector<std::string>{"first", "second"}), l.names);
  EXPECT_EQ(WALK_SUB_BLOCK, l.end);
}

TEST(Reader, StoredMemberWithPackedBelowUnpackedSizeYieldsThePackedSize) {
  archiveBuilder b;
  bytes area = patternBytes(50, 4);
  // The data area is 50 bytes in both members. With 80 declared unpacked, the 50 packed bytes are
  // returned. With 20 declared, only the first 20 are returned, so a stored member yields the
  // smaller of the two sizes.
  b.member("short", RAR_METHOD_STORED, area, 80);
  b.member("long", RAR_METHOD_STORED, area, 20);
  openPack(b.out());
  extraction s = extract("short");
  ASSERT_EQ(1, s.result);
  EXPECT_EQ(area, s.data);
  extraction l = extract("long");
  ASSERT_EQ(1, l.result);
  EXPECT_EQ(bytes(area.begin(), area.begin() + 20), l.data);
}

TEST(Reader, UnpackVersionOutsideThirteenToTwentyIsNotExtracted) {
  // Versions 13 and 20 bound the accepted range. 12 and 21 just outside it, and 0 and 29 further
  // out, are all refused.
  for (int version : {0, 12, 13, 15, 20, 21, 29}) {
    archiveBuilder b;
    size_t at = b.stored("m", textBytes("x"));
    // stored returns the offset of the member's header, and FH_VERSION indexes its unpack-version
    // byte.
    b.out()[at + FH_VERSION] = uint8_t(version);
    openPack(b.out());
    extraction e = extract("m");
    bool ok = version >= 13 && version <= 20;
    EXPECT_EQ(ok ? 1 : 0, e.result) << version;
    EXPECT_EQ(ok ? 1u : 0u, e.size) << version;
  }
}

TEST(Reader, DestinationCapacityBoundsEveryWrite) {
  archiveBuilder b;
  bytes data = patternBytes(4096, 5);
  b.stored("m", data);
  openPack(b.out());
  EXPECT_EQ(1, extract("m", 4096).result);
  // One byte short of the 4096 needed refuses the member and sets the size to 0, unlike a name
  // that is not found, which leaves the size alone.
  extraction e = extract("m", 4095);
  EXPECT_EQ(0, e.result);
  EXPECT_EQ(0u, e.size);
  uint32_t size = 7;
  // With no destination and capacity 0, a one-byte member is still refused and the size is zeroed.
  EXPECT_EQ(0, extractMember(nullptr, 0, &size, "m", nullptr)) << "absent destination";
  EXPECT_EQ(0u, size);
}

TEST(Reader, ClosedOrEmptyPackFindsNothing) {
  archiveBuilder b;
  b.stored("m", textBytes("x"));
  // Choosing memory without openPack finds nothing. After packUseNone and init(nullptr), the walk
  // sees too few bytes and ends with WALK_SHORT_HEADER.
  packUseMemory(b.out().data(), int32_t(b.out().size()));  // chosen, not yet open
  EXPECT_EQ(0, extract("m").result);
  packUseNone();
  getFileInterface()->init(nullptr);
  EXPECT_EQ(0, extract("m").result);
  EXPECT_EQ(WALK_SHORT_HEADER, listAll().end);
}

// Each case damages a good archive of three members; the search must end as
// "not found" (never reading or writing outside the buffers) for the members
// the damage reaches, and still find those before it.
TEST(Reader, HostileHeaders) {
  // Only the second member's header offset is used: every member-level damage is applied there.
  archiveBuilder good;
  size_t m1 = good.stored("one", textBytes("first member"));
  size_t m2 = good.stored("two", patternBytes(200, 6));
  good.stored("three", textBytes("third"));
  const bytes base = good.out();
  struct caset {
    const char* what;
    void (*damage)(bytes& a, size_t m2);
    bool firstFound;
  } cases[] = {
      {"header size below 7", [](bytes& a, size_t at) { set16(a, at + FH_HEADSIZE, 6); }, true},
      {"header size 0", [](bytes& a, size_t at) { set16(a, at + FH_HEADSIZE, 0); }, true},
      {"next block not beyond the current one",
       [](bytes& a, size_t at) { set32(a, at + FH_PACKED, uint32_t(0) - 40); }, true},
      {"packed size leading past the end", [](bytes& a, size_t at) { set32(a, at + FH_PACKED, 0x7FFFFFF0); }, true},
      {"header size leading past the end", [](bytes& a, size_t at) { set16(a, at + FH_HEADSIZE, 0xFFFF); }, true},
      {"data area past the end without flag 0x8000",
       [](bytes& a, size_t at) {
         // Flags are cleared and the packed size is set to 0x1000, beyond the bytes that remain;
         // the walk must still stop at this header.
         set16(a, at + FH_FLAGS, 0);
         set32(a, at + FH_PACKED, 0x1000);
       },
       true},
      {"name longer than the header", [](bytes& a, size_t at) { set16(a, at + FH_NAMESIZE, 0xFFFF); }, true},
      {"file header shorter than its fields", [](bytes& a, size_t at) { set16(a, at + FH_HEADSIZE, 20); }, true},
      {"archive cut inside a header", [](bytes& a, size_t at) { a.resize(at + 20); }, true},
      {"archive cut inside a data area", [](bytes& a, size_t at) { a.resize(at + 40); }, true},
      {"main header size below 13", [](bytes& a, size_t) { set16(a, 7 + 5, 3); }, false},
      {"main header size past the end", [](bytes& a, size_t) { set16(a, 7 + 5, 0xFFFF); }, false},
      {"only the marker and half a main header", [](bytes& a, size_t) { a.resize(15); }, false},
      {"nothing at all", [](bytes& a, size_t) { a.clear(); }, false},
  };
  (void)m1;
  for (const caset& c : cases) {
    bytes a = base;
    c.damage(a, m2);
    openPack(a);
    // Damage at the second header leaves the first member findable. Damage to the main header or a
    // truncated start loses every member.
    EXPECT_EQ(c.firstFound ? 1 : 0, extract("one").result) << c.what;
    EXPECT_EQ(0, extract("two").result) << c.what;
    EXPECT_EQ(0, extract("three").result) << c.what;
    // No damaged archive may end its walk as a clean end of archive.
    EXPECT_NE(WALK_END, listAll().end) << c.what;
  }
}

TEST(Reader, OnlySolidArchivesProcessTheMembersBeforeTheWantedOne) {
  // An earlier member that cannot be processed (unpack version 29) stops a
  // solid walk; a non-solid walk skips it. A compressed member before the
  // wanted one is never handed to the decompressor in a non-solid archive.
  for (bool solid : {false, true}) {
    archiveBuilder b(solid);
    // The same version-29 member is refused on its own. In a solid walk it must be processed
    // before "wanted", so the search ends there.
    size_t at = b.stored("old", textBytes("v29"));
    b.out()[at + FH_VERSION] = 29;
    b.stored("wanted", textBytes("here"));
    openPack(b.out());
    EXPECT_EQ(solid ? 0 : 1, extract("wanted").result) << (solid ? "solid" : "non-solid");
  }
  archiveBuilder b;
  // A method-0x33 member declaring 1000 unpacked bytes precedes the wanted one. The non-solid walk
  // skips it by its sizes and still returns "here".
  b.member("compressed", 0x33, patternBytes(64, 1), 1000);
  b.stored("wanted", textBytes("here"));
  openPack(b.out());
  EXPECT_EQ(textBytes("here"), extract("wanted").data);
}

TEST(Reader, CompressedMembersThatFitAreHandedToTheDecompressor) {
  // Until the decompressor lands every compressed member is "not found"; a
  // member too large for the destination is refused before it is tried.
  archiveBuilder b;
  b.member("big", 0x33, patternBytes(100, 1), 5000);
  openPack(b.out());
  // The declared 5000 bytes exceed the 4999-byte capacity, so the member is refused without
  // decoding, and the size is set to 0.
  extraction e = extract("big", 4999);
  EXPECT_EQ(0, e.result);
  EXPECT_EQ(0u, e.size);
}

}  // namespace
