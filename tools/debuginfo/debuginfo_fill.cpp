// debuginfo_fill: fills the crash reporter's debug-info block inside a linked
// program from the program's own ELF symbol table.
//
//   debuginfo_fill PROGRAM
//
// The block is the object `wreckonDebugInfo`; as linked it starts with "DBG!".
// The tool writes: the build number, the first function's address, one
// length per function (7-bit groups, most significant first), the class
// names, one name entry per function (plain, or class index + member), and
// the executable segments. Addresses are the program's link-time addresses,
// which are offsets from its load bias (for a position-independent program,
// from its load address); all must fit 32 bits.
#include <cxxabi.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "crash/crash.h"

namespace {

// Reads a whole ELF program into memory, takes its executable load segments from the program
// headers, and collects the function symbols and the location of the wreckonDebugInfo object from
// the symbol table. Functions sit in a map keyed by address, so the encoding pass meets them in
// address order and can take each length from the gap to the next start. The image vector is
// filled once by main before any call to rd, and rd exits through fail on any read past its end.
// The block's bytes are rebuilt in memory, then written back at the block's file offset, and the
// rest of the file is left as it was.
const char* const BLOCK_SYMBOL = "wreckonDebugInfo";

std::vector<uint8_t> image;

// Prints the tool's name, then fmt with its one string argument, and exits with status 1; only a
// wrong argument count returns 2 instead.
[[noreturn]] void fail(const char* fmt, const char* arg = "") {
  fprintf(stderr, "debuginfo_fill: ");
  fprintf(stderr, fmt, arg);
  fputc('\n', stderr);
  exit(1);
}

// Little-endian read of up to eight bytes; the bound is a subtraction so off + bytes cannot wrap.
// For example, off 10 with 4 bytes on a 12-byte image fails because 12 - 10 < 4.
uint64_t rd(size_t off, int bytes) {
  if (off > image.size() || image.size() - off < size_t(bytes)) fail("%s: truncated ELF file", "");
  uint64_t v = 0;
  for (int i = 0; i < bytes; i++) v |= uint64_t(image[off + size_t(i)]) << (8 * i);
  return v;
}

// An ELF section header widened to 64-bit fields for both ELF classes; link is the index of
// another section, used here to find the symbol table's strings.
struct sectiont {
  uint32_t name, type;
  uint64_t flags, addr, offset, size, link, entsize;
};

// global records a global binding, so that a global alias met later at the same address can
// replace a local one.
struct functiont {
  uint64_t start, size;
  std::string name;
  bool global;
};

// The demangled name without its parameter list and anonymous namespaces.
std::string cleanName(const char* raw) {
  // A name that does not demangle (status not 0, or a null result) is kept as it came.
  int status = 0;
  char* d = abi::__cxa_demangle(raw, nullptr, nullptr, &status);
  std::string n = status == 0 && d ? d : raw;
  free(d);
  const std::string anon = "(anonymous namespace)::";
  // Erases every "(anonymous namespace)::", so "(anonymous namespace)::foo(int)" becomes
  // "foo(int)".
  for (size_t p; (p = n.find(anon)) != std::string::npos;) n.erase(p, anon.size());
  // Cut the parameters: the first '(' at template depth 0 that does not
  // belong to an operator's own name.
  int depth = 0;
  // A '(' inside template brackets is passed over. For "ns::box<int(*)(int)>::run(int)" the cut
  // falls at the '(' after "run", leaving "ns::box<int(*)(int)>::run".
  for (size_t i = 0; i < n.size(); i++) {
    char c = n[i];
    if (c == '<') depth++;
    else if (c == '>' && depth > 0) depth--;
    else if (c == '(' && depth == 0) {
      // The "()" of operator() belongs to the name: skipping its ')' lets "f::operator()(int)" be
      // cut to "f::operator()".
      if (i >= 8 && n.compare(i - 8, 8, "operator") == 0 && n.compare(i, 2, "()") == 0) {
        i++;
        continue;
      }
      n.resize(i);
      break;
    }
  }
  // Names are capped at 200 bytes.
  if (n.size() > 200) n.resize(200);
  return n;
}

// The value is split into 7-bit groups from the low end and written from the high end, with bit 7
// set on every byte but the last. For 300 the groups are 0x2C and 0x02, giving 0x82 0x2C; zero
// gives a single 0 byte. Ten groups cover 64 bits.
void putVarint(std::vector<uint8_t>& out, uint64_t v) {
  uint8_t groups[10];
  int n = 0;
  do {
    groups[n++] = uint8_t(v & 0x7F);
    v >>= 7;
  } while (v);
  for (int i = n - 1; i >= 0; i--) out.push_back(uint8_t(groups[i] | (i ? 0x80 : 0)));
}

// Only the low 32 bits are written, least significant byte first.
void put32(std::vector<uint8_t>& out, uint64_t v) {
  for (int i = 0; i < 4; i++) out.push_back(uint8_t(v >> (8 * i)));
}

// The class part of a name at its last "::" outside template brackets.
size_t classSplit(const std::string& n) {
  // Returns the position of the last "::" at bracket depth 0, or npos. For "a::b<c::d>::f" it is
  // 10, the "::" before f, because the one inside <c::d> is at depth 1.
  int depth = 0;
  size_t at = std::string::npos;
  for (size_t i = 0; i + 1 < n.size(); i++) {
    if (n[i] == '<') depth++;
    else if (n[i] == '>' && depth > 0) depth--;
    else if (depth == 0 && n[i] == ':' && n[i + 1] == ':') at = i;
  }
  return at;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: debuginfo_fill PROGRAM\n");
    return 2;
  }
  const char* path = argv[1];
  FILE* f = fopen(path, "rb");
  if (!f) fail("cannot open %s", path);
  uint8_t buf[65536];
  size_t got;
  while ((got = fread(buf, 1, sizeof buf, f)) > 0) image.insert(image.end(), buf, buf + got);
  fclose(f);
  // 64 bytes is the ELF64 header size, enough for every header field read below in either class.
  if (image.size() < 64 || memcmp(image.data(), "\x7f" "ELF", 4) != 0) fail("%s is not an ELF file", path);
  // Class byte 2 marks a 64-bit file; anything else is read with the 32-bit layout.
  bool wide = image[4] == 2;
  // rd assembles bytes little-endian, so big-endian files are refused.
  if (image[5] != 1) fail("%s is not little-endian", path);

  // Section and program headers.
  uint64_t shoff = wide ? rd(0x28, 8) : rd(0x20, 4);
  uint64_t phoff = wide ? rd(0x20, 8) : rd(0x1C, 4);
  // The header fields sit at different offsets in the 32-bit and 64-bit layouts.
  size_t shentsize = size_t(rd(wide ? 0x3A : 0x2E, 2)), shnum = size_t(rd(wide ? 0x3C : 0x30, 2));
  size_t phentsize = size_t(rd(wide ? 0x36 : 0x2A, 2)), phnum = size_t(rd(wide ? 0x38 : 0x2C, 2));
  std::vector<sectiont> sections(shnum);
  for (size_t i = 0; i < shnum; i++) {
    size_t o = size_t(shoff) + i * shentsize;
    sectiont& s = sections[i];
    s.name = uint32_t(rd(o, 4));
    s.type = uint32_t(rd(o + 4, 4));
    // In ELF64 sh_link is at 40 and sh_entsize at 56; in ELF32 they are at 24 and 36.
    if (wide) {
      s.flags = rd(o + 8, 8);
      s.addr = rd(o + 16, 8);
      s.offset = rd(o + 24, 8);
      s.size = rd(o + 32, 8);
      s.link = rd(o + 40, 4);
      s.entsize = rd(o + 56, 8);
    } else {
      s.flags = rd(o + 8, 4);
      s.addr = rd(o + 12, 4);
      s.offset = rd(o + 16, 4);
      s.size = rd(o + 20, 4);
      s.link = rd(o + 24, 4);
      s.entsize = rd(o + 36, 4);
    }
  }
  // Program headers of type 1 (loadable) with flag bit 1 (executable) give the (address, size in
  // memory) pairs written at the end of the block.
  std::vector<std::pair<uint64_t, uint64_t>> segments;
  for (size_t i = 0; i < phnum; i++) {
    size_t o = size_t(phoff) + i * phentsize;
    uint32_t type = uint32_t(rd(o, 4));
    // p_flags follows p_type directly in ELF64 but comes after the sizes in ELF32.
    uint32_t pflags = uint32_t(wide ? rd(o + 4, 4) : rd(o + 24, 4));
    uint64_t vaddr = wide ? rd(o + 16, 8) : rd(o + 8, 4);
    uint64_t memsz = wide ? rd(o + 40, 8) : rd(o + 20, 4);
    if (type == 1 && (pflags & 1)) segments.push_back({vaddr, memsz});
  }

  // The symbol table.
  const sectiont* symtab = nullptr;
  // Type 2 is the full symbol table; if there are several, the last one is used.
  for (const sectiont& s : sections)
    if (s.type == 2) symtab = &s;
  if (!symtab || symtab->link >= sections.size()) fail("%s has no symbol table (stripped?)", path);
  const sectiont& strtab = sections[size_t(symtab->link)];
  size_t symsize = wide ? 24 : 16;
  // Both tables must lie inside the image before symName and the entry loop read from them.
  if (symtab->offset + symtab->size > image.size() || strtab.offset + strtab.size > image.size())
    fail("%s: symbol table outside the file", path);
  // Gives "" for an offset past the string table or a string with no terminator inside it, so
  // strcmp and cleanName always get a terminated string.
  auto symName = [&](uint32_t n) -> const char* {
    if (n >= strtab.size) return "";
    const char* p = reinterpret_cast<const char*>(image.data() + strtab.offset + n);
    if (!memchr(p, 0, size_t(strtab.size - n))) return "";
    return p;
  };
  uint64_t blockOffset = 0, blockSize = 0;
  bool haveBlock = false;
  std::map<uint64_t, functiont> functions;
  // Entries are 24 bytes in ELF64 and 16 in ELF32; a partial trailing entry is not read.
  for (uint64_t o = symtab->offset; o + symsize <= symtab->offset + symtab->size; o += symsize) {
    uint32_t name = uint32_t(rd(size_t(o), 4));
    // st_info and st_shndx come after st_name in ELF64 but after value and size in ELF32.
    uint8_t info = wide ? image[size_t(o) + 4] : image[size_t(o) + 12];
    uint16_t shndx = uint16_t(wide ? rd(size_t(o) + 6, 2) : rd(size_t(o) + 14, 2));
    uint64_t value = wide ? rd(size_t(o) + 8, 8) : rd(size_t(o) + 4, 4);
    uint64_t size = wide ? rd(size_t(o) + 16, 8) : rd(size_t(o) + 8, 4);
    const char* n = symName(name);
    // Section type 8 has no bytes in the file, so the block could not be patched there.
    if (!strcmp(n, BLOCK_SYMBOL) && shndx < sections.size()) {
      const sectiont& s = sections[shndx];
      if (s.type == 8) fail("%s: the debug-info block is not initialised data", path);
      // File offset = section offset + (symbol address - section address); a symbol at 0x4100 in a
      // section at address 0x4000 and offset 0x3000 lies at 0x3100.
      blockOffset = s.offset + (value - s.addr);
      blockSize = size;
      haveBlock = true;
    }
    // Low nibble 2 is a function symbol; high nibble 1 is a global binding.
    int type = info & 15, bind = info >> 4;
    // Skips zero-size and unnamed symbols, undefined ones (index 0), and special indexes past the
    // section count.
    if (type != 2 || size == 0 || !*n || shndx == 0 || shndx >= sections.size()) continue;
    if (!(sections[shndx].flags & 4)) continue;  // not code
    auto it = functions.find(value);
    // Of several names for one address the global one wins.
    if (it == functions.end() || (bind == 1 && !it->second.global))
      functions[value] = functiont{value, size, cleanName(n), bind == 1};
  }
  if (!haveBlock) fail("%s does not carry the crash reporter's debug-info block", path);
  // 24 bytes is the six 32-bit words written at the head of the block.
  if (blockOffset + blockSize > image.size() || blockSize < 24) fail("%s: debug-info block outside the file", path);
  uint8_t* block = image.data() + blockOffset;
  uint32_t current = uint32_t(block[0] | block[1] << 8 | block[2] << 16 | uint32_t(block[3]) << 24);
  // A block is accepted when it still has the "DBG!" marker from linking or already starts with
  // this build's number, as it does after an earlier run.
  if (memcmp(block, "DBG!", 4) != 0 && current != WRECKON_BUILD)
    fail("%s: the debug-info block does not start with its marker", path);
  if (functions.empty()) fail("%s has no functions in its symbol table", path);

  // Lists.
  std::vector<uint8_t> lengths, classes, names;
  std::map<std::string, uint32_t> classIndex;
  // The map is ordered, so this is the lowest function address.
  uint64_t first = functions.begin()->first;
  for (auto it = functions.begin(); it != functions.end(); ++it) {
    auto next = std::next(it);
    // Each length runs to the next function's start, so padding counts toward the earlier
    // function; only the last uses its own size. Functions at 0x1000 (size 0x20) and 0x1040 give a
    // first length of 0x40.
    uint64_t len = next == functions.end() ? it->second.size : next->first - it->first;
    putVarint(lengths, len);
    const std::string& n = it->second.name;
    size_t split = classSplit(n);
    bool encoded = false;
    // A class part needs text both before and after the split.
    if (split != std::string::npos && split > 0 && split + 2 < n.size()) {
      std::string cls = n.substr(0, split), member = n.substr(split + 2);
      auto ci = classIndex.find(cls);
      uint32_t index;
      if (ci == classIndex.end()) {
        index = uint32_t(classIndex.size());
        // At most 31 * 128 = 3968 classes get an index; past that the class is not recorded and
        // the function's name is stored plain.
        if (index < 31 * 128) {
          classIndex[cls] = index;
          classes.insert(classes.end(), cls.begin(), cls.end());
          classes.push_back(0);
        }
      } else {
        index = ci->second;
      }
      if (index < 31 * 128 && classIndex.count(cls)) {
        // b0 * 128 + b1 - 129 == index, with b1 never 0.
        names.push_back(uint8_t(1 + index / 128));
        // Index 200 gives 2 and 73, and 2 * 128 + 73 - 129 = 200; the first byte stays between 1
        // and 31.
        names.push_back(uint8_t(1 + index % 128));
        // The class's own last component decides whether the member is a constructor or
        // destructor.
        size_t lastColon = classSplit(cls);
        std::string last = lastColon == std::string::npos ? cls : cls.substr(lastColon + 2);
        // A constructor is stored as 1, a destructor as 2, and a member starting with a byte below
        // 32 as 3 without its text; "ns::Foo::Foo" becomes two index bytes, 1, 0.
        if (member == last) names.push_back(1);
        else if (member == "~" + last) names.push_back(2);
        else if (uint8_t(member[0]) < 32) names.push_back(3);
        else names.insert(names.end(), member.begin(), member.end());
        names.push_back(0);
        encoded = true;
      }
    }
    // Names with no class part, or whose class got no index, are stored whole.
    if (!encoded) {
      names.insert(names.end(), n.begin(), n.end());
      names.push_back(0);
    }
  }
  // The header holds the build number, the lengths size plus the 4 bytes of the first address, the
  // class and name sizes, the segment count and the first address; the byte lists and the 8-byte
  // segment pairs follow.
  std::vector<uint8_t> out;
  put32(out, WRECKON_BUILD);
  put32(out, 4 + lengths.size());
  put32(out, classes.size());
  put32(out, names.size());
  put32(out, segments.size());
  // Checked before put32, which would keep only the low 32 bits.
  if (first > 0xFFFFFFFFu) fail("%s: code lies above 4 GiB", path);
  put32(out, first);
  out.insert(out.end(), lengths.begin(), lengths.end());
  out.insert(out.end(), classes.begin(), classes.end());
  out.insert(out.end(), names.begin(), names.end());
  for (auto& s : segments) {
    if (s.first > 0xFFFFFFFFu || s.second > 0xFFFFFFFFu) fail("%s: code lies above 4 GiB", path);
    put32(out, s.first);
    put32(out, s.second);
  }
  // The tool fails instead of cutting the list short.
  if (out.size() > blockSize) {
    char msg[128];
    snprintf(msg, sizeof msg, "%zu bytes of symbols do not fit the %llu-byte block", out.size(),
             (unsigned long long)blockSize);
    fail("%s", msg);
  }
  // Zeroing the whole block clears bytes a longer earlier fill left past the new end.
  memset(block, 0, size_t(blockSize));
  memcpy(block, out.data(), out.size());

  // "r+b" patches the block in place without truncating the file.
  f = fopen(path, "r+b");
  if (!f) fail("cannot write %s", path);
  if (fseek(f, long(blockOffset), SEEK_SET) != 0 || fwrite(block, 1, size_t(blockSize), f) != blockSize) {
    fclose(f);
    fail("cannot write %s", path);
  }
  if (fclose(f) != 0) fail("cannot write %s", path);
  printf("debuginfo_fill: %zu functions, %zu classes, %zu of %llu bytes\n", functions.size(), classIndex.size(),
         out.size(), (unsigned long long)blockSize);
  return 0;
}
