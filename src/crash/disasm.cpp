// The report disassembler: decodes one instruction at a time from the tables
// in disasm_tables.cpp and renders it in Intel syntax with a 9-character
// mnemonic column; the context decodes a code window once to instruction
// starts and renders each line on demand.
#include "crash/disasm.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "crash/disasm_tables.h"

namespace {

// The names without REX: indexes 4 to 7 are the high bytes ah, ch, dh and bh.
const char* const reg8[8] = {"al", "cl", "dl", "bl", "ah", "ch", "dh", "bh"};
// With any REX prefix, indexes 4 to 7 name spl to dil instead, and 8 to 15 name r8b to r15b.
const char* const reg8rex[16] = {"al",  "cl",  "dl",   "bl",   "spl",  "bpl",  "sil",  "dil",
                                 "r8b", "r9b", "r10b", "r11b", "r12b", "r13b", "r14b", "r15b"};
const char* const reg16[16] = {"ax", "cx", "dx",  "bx",  "sp",  "bp",  "si",  "di",
                               "r8w", "r9w", "r10w", "r11w", "r12w", "r13w", "r14w", "r15w"};
const char* const reg32[16] = {"eax", "ecx", "edx",  "ebx",  "esp",  "ebp",  "esi",  "edi",
                               "r8d", "r9d", "r10d", "r11d", "r12d", "r13d", "r14d", "r15d"};
const char* const reg64[16] = {"rax", "rcx", "rdx", "rbx", "rsp", "rbp", "rsi", "rdi",
                               "r8",  "r9",  "r10", "r11", "r12", "r13", "r14", "r15"};
const char* const sregs[8] = {"es", "cs", "ss", "ds", "fs", "gs", "???", "???"};
// Indexed by op - OP_CS, so this order must follow the OP_CS to OP_GS codes, not the hardware
// encoding that sregs uses.
const char* const segOperands[6] = {"cs", "ds", "ss", "es", "fs", "gs"};
// The base and index pairs of 16-bit addressing, indexed by the rm field.
const char* const mem16[8] = {"bx+si", "bx+di", "bp+si", "bp+di", "si", "di", "bp", "bx"};

// Every text buffer the decoder writes into holds TEXT_BYTES bytes, so a line keeps at most 255
// characters.
enum { TEXT_BYTES = 256 };

// A flags word packs three 6-bit operand codes in bits 0 to 17, the size form in bits 18 and 19,
// the kind in bits 20 to 25 and the group in bits 26 to 31. For example, opField(flags, 1) is
// (flags >> 6) & 63.
uint32_t opField(uint32_t flags, int i) { return (flags >> (6 * i)) & 63; }
int kindOf(uint32_t flags) { return int((flags >> 20) & 63); }
int groupOf(uint32_t flags) { return int((flags >> 26) & 63); }
int form16Of(uint32_t flags) { return int((flags >> 18) & 3); }

// The test goes by contiguous ranges of OP_ codes, so each ModR/M-reading operand code must lie
// inside one of these ranges.
bool isModrmOperand(uint32_t op) {
  return (op >= OP_CR && op <= OP_GV) || (op >= OP_EV32 && op <= OP_EV34) || (op >= OP_PQ && op <= OP_SREG) ||
         (op >= OP_VX && op <= OP_GD);
}

// The state of one instruction's decode; disDecodeUnbounded makes a fresh one per call. Prefix
// handling fills the first group of fields, the opcode steps the next, and parseModrm the ModR/M
// group. The text is appended to out.
struct Decoder {
  const uint8_t* code;
  size_t count;
  size_t pos;
  // start is the position of the instruction's first byte, and pos the next byte to read; their
  // difference is the length so far.
  size_t start;
  // The address of code[start], from which here() and jump targets are computed.
  uint64_t address;
  int mode;
  disSymbolLookup symbols;

  // Prefixes.
  bool toggled16 = false;  // 32-bit mode: operand size toggled
  // In 32-bit code each 67 prefix flips the address size, so two of them cancel.
  bool toggledAd = false;
  bool has66 = false;
  bool has67 = false;
  // The last REX byte seen. Every later prefix clears it, because a REX byte only counts directly
  // before the opcode.
  int rex = 0;
  // The segment prefix's text from the opcode table; it is empty when there is none.
  const char* seg = "";
  // The repeat-class prefixes in order, kept so they print before the mnemonic. A slot is set to 0
  // when an instruction form takes that prefix as part of its encoding.
  uint8_t prefixBytes[16];
  const char* prefixText[16];
  int prefixCount = 0;
  // The last repeat-class prefix other than F0, which selects an SSE variant.
  int mandatory = 0;  // F2/F3 prefix taken by an SSE form
  // Set when 66 selected an instruction form, so that it no longer shrinks the operand size to 16
  // bits.
  bool used66 = false;

  // The instruction.
  uint8_t opcode = 0;
  // The position just after the opcode byte or bytes; an unknown instruction is cut back to it.
  size_t opcodeEnd = 0;
  bool twoByte = false;
  // Set for instructions whose operand size is 64 bits in 64-bit code without REX.W.
  bool default64 = false;
  bool xmmForm = false;  // MMX operands shown as XMM (66 prefix, 64-bit mode)
  // Only mov with a register in the opcode and REX.W sets this; then OP_IV reads eight bytes.
  bool imm64 = false;
  int opsize = 32;
  int adsize = 32;

  // ModR/M.
  bool haveModrm = false;
  // mod, reg and rm are only valid once haveModrm is set.
  int mod = 0, reg = 0, rm = 0;
  // The text of a memory operand, built while the ModR/M byte and its displacement are read.
  char mem[96];

  char* out;
  // The length of the text in out; put keeps it at or below TEXT_BYTES - 1.
  size_t len = 0;

  // Past count this yields 0 but still advances pos, so a decode can run beyond the input;
  // disDecode then checks the length.
  uint8_t byte() {
    uint8_t b = pos < count ? code[pos] : 0;
    pos++;
    return b;
  }
  // Reads the next byte without taking it; it yields 0 past the input.
  uint8_t peek() const { return pos < count ? code[pos] : 0; }
  // Reads a little-endian value of the given byte count.
  uint64_t read(int bytes) {
    uint64_t v = 0;
    for (int i = 0; i < bytes; i++) v |= uint64_t(byte()) << (8 * i);
    return v;
  }
  // The address of the next unread byte. A relative jump read last measures from here: EB 05 at
  // 1000 gives here() = 1002 and a target of 1007.
  uint64_t here() const { return address + (pos - start); }

  // Appends formatted text, cutting it off at TEXT_BYTES - 1 characters; once the text is full,
  // further calls add nothing.
  void put(const char* fmt, ...) __attribute__((format(printf, 2, 3))) {
    if (len >= TEXT_BYTES - 1) return;
    va_list args;
    va_start(args, fmt);
    int n = vsnprintf(out + len, TEXT_BYTES - len, fmt, args);
    va_end(args);
    if (n > 0) len += size_t(n);
    if (len > TEXT_BYTES - 1) len = TEXT_BYTES - 1;
  }

  bool is64() const { return mode == DIS_MODE64; }
  int rexW() const { return (rex >> 3) & 1; }
  int rexR() const { return (rex >> 2) & 1; }
  int rexX() const { return (rex >> 1) & 1; }
  int rexB() const { return rex & 1; }

  // 8-bit names switch to the REX table whenever any REX byte was seen: n = 6 gives "dh" without
  // REX and "sil" with it.
  const char* regBySize(int size, int n) const {
    switch (size) {
      case 8: return rex ? reg8rex[n & 15] : reg8[n & 7];
      case 16: return reg16[n & 15];
      case 64: return reg64[n & 15];
      default: return reg32[n & 15];
    }
  }
  // Address registers follow the address size, which is 64, 32 or 16 bits.
  const char* addrReg(int n) const {
    return adsize == 64 ? reg64[n & 15] : adsize == 16 ? reg16[n & 15] : reg32[n & 15];
  }
  // Any size other than 8, 16 or 64 bits is shown as dword.
  const char* sizeWord(int size) const {
    return size == 8 ? "byte ptr" : size == 16 ? "word ptr" : size == 64 ? "qword ptr" : "dword ptr";
  }
  // The segment text a memory operand shows: in 64-bit code fs and gs still
  // select something, so they are shown there.
  const char* memSeg() const {
    // Code that is not 64-bit shows no segment on a ModR/M memory operand at all.
    if (!is64()) return "";
    return (!strcmp(seg, "fs:") || !strcmp(seg, "gs:")) ? seg : "";
  }

  void parseModrm();
  void memory32or64();
  void memory16();
  void operand(uint32_t op);
  void modrmOperand(int regSize, bool mmx, bool xmm);
};

// Reads the ModR/M byte and, for memory forms, the SIB byte and displacement in one go, so that an
// immediate read afterwards comes from the right place. haveModrm makes repeated calls harmless.
void Decoder::parseModrm() {
  if (haveModrm) return;
  haveModrm = true;
  uint8_t m = byte();
  mod = m >> 6;
  reg = (m >> 3) & 7;
  rm = m & 7;
  mem[0] = 0;
  // A register form has no memory text; the operand routines name the register from rm.
  if (mod == 3) return;
  if (adsize == 16)
    memory16();
  else
    memory32or64();
}

// mod 0 with rm 6 is a bare 16-bit address, not [bp].
void Decoder::memory16() {
  // bx/bp with si/di, with an 8-bit or 16-bit displacement.
  if (mod == 0 && rm == 6) {
    snprintf(mem, sizeof mem, "%s[%04x]", memSeg(), unsigned(read(2)));
    return;
  }
  if (mod == 0) {
    snprintf(mem, sizeof mem, "%s[%s]", memSeg(), mem16[rm]);
  } else if (mod == 1) {
    // An 8-bit displacement is signed: byte F8 after [bx+si] gives "[bx+si-8]".
    snprintf(mem, sizeof mem, "%s[%s%+d]", memSeg(), mem16[rm], int(int8_t(byte())));
  } else {
    snprintf(mem, sizeof mem, "%s[%s+0%xh]", memSeg(), mem16[rm], unsigned(read(2)));
  }
}

// The text is built in body first, and the segment is put in front of it at the end.
void Decoder::memory32or64() {
  char body[80];
  size_t n = 0;
  // Each piece is bounded by the room left in body, and n is clamped so the final terminator
  // always fits.
  auto add = [&](const char* fmt, auto... args) {
    if (n < sizeof body) {
      int k = snprintf(body + n, sizeof body - n, fmt, args...);
      if (k > 0) n += size_t(k);
      if (n >= sizeof body) n = sizeof body - 1;
    }
  };
  // rm 4 means a SIB byte follows.
  if (rm == 4) {
    uint8_t sib = byte();
    // REX.X extends the index and REX.B the base. For example, SIB 88 gives scale 2 (times 4),
    // index 1 and base 0, so 32-bit code shows "[eax+ecx*4]".
    int scale = sib >> 6, index = ((sib >> 3) & 7) | rexX() << 3, base = (sib & 7) | rexB() << 3;
    bool wrote = false;
    add("[");
    // Base 5 with mod 0 means no base register; a 32-bit displacement follows instead.
    if (!((base & 7) == 5 && mod == 0)) {
      add("%s", addrReg(base));
      wrote = true;
    }
    // Index 4 means no index, but with REX.X it is 12 and r12 is shown.
    if (index != 4) {
      add("%s%s", wrote ? "+" : "", addrReg(index));
      if (scale) add("*%d", 1 << scale);
      wrote = true;
    }
    if (mod == 1) {
      add("%+d", int(int8_t(byte())));
    } else if (mod == 2 || (mod == 0 && (base & 7) == 5)) {
      uint32_t d = uint32_t(read(4));
      // In 64-bit code a negative displacement after a register is shown as a subtraction: d =
      // FFFFFFF8 gives "-00000008".
      if (is64() && int32_t(d) < 0 && wrote)
        add("-%08x", unsigned(-int64_t(int32_t(d))));
      else
        add("%s%08x", wrote ? "+" : "", unsigned(d));
    }
    add("]");
  } else {
    int base = rm | rexB() << 3;
    // mod 0 with rm 5 is RIP-relative in 64-bit code, shown as a signed offset, and an absolute
    // address in 32-bit code.
    if (mod == 0 && rm == 5) {
      uint32_t d = uint32_t(read(4));
      if (is64())
        add("[%s%+d]", adsize == 64 ? "rip" : "eip", int(int32_t(d)));
      else
        add("[0%08xh]", unsigned(d));
    } else if (mod == 0) {
      add("[%s]", addrReg(base));
    } else if (mod == 1) {
      add("[%s%+d]", addrReg(base), int(int8_t(byte())));
    } else {
      uint32_t d = uint32_t(read(4));
      if (is64() && int32_t(d) < 0)
        add("[%s-0%xh]", addrReg(base), unsigned(-int64_t(int32_t(d))));
      else
        add("[%s+0%xh]", addrReg(base), unsigned(d));
    }
  }
  body[n] = 0;
  snprintf(mem, sizeof mem, "%s%s", memSeg(), body);
}

// The register form is named by rm: xmm registers take REX.B, MMX registers use the 3-bit field
// alone, and general registers take REX.B and the given size.
void Decoder::modrmOperand(int regSize, bool mmx, bool xmm) {
  parseModrm();
  if (mod != 3) {
    put("%s", mem);
    return;
  }
  int r = rm | rexB() << 3;
  if (xmm)
    put("xmm%d", r);
  else if (mmx)
    put("mm%d", rm);
  else
    put("%s", regBySize(regSize, r));
}

// Renders one operand code. Immediates and displacements are read as the operand is shown, so
// operands must be rendered in encoding order, after parseModrm.
void Decoder::operand(uint32_t op) {
  // The reg field extended by REX.R, used by every reg-field operand below.
  int r = reg | rexR() << 3;
  switch (op) {
    case OP_AL: put("al"); break;
    case OP_CL: put("cl"); break;
    case OP_DX: put("dx"); break;
    case OP_ACC: put("%s", regBySize(opsize, 0)); break;
    case OP_CS: case OP_DS: case OP_SS: case OP_ES: case OP_FS: case OP_GS:
      put("%s", segOperands[op - OP_CS]);
      break;
    case OP_ONE: put("1"); break;
    case OP_THREE: put("3"); break;
    case OP_FAR: {
      // A far pointer stores the offset first and the 2-byte selector after it.
      uint64_t offset = read(opsize == 16 ? 2 : 4);
      unsigned selector = unsigned(read(2));
      if (opsize == 16)
        put("%04x:%04x", selector, unsigned(offset));
      else
        put("%04x:%08x", selector, unsigned(offset));
      break;
    }
    case OP_CR: parseModrm(); put("cr%d", r); break;
    case OP_DR: parseModrm(); put("dr%d", r); break;
    case OP_EB: modrmOperand(8, false, false); break;
    case OP_ED: case OP_ED19:
      modrmOperand(rexW() ? 64 : 32, false, false);
      break;
    case OP_ED21: modrmOperand(32, false, false); break;
    case OP_EV: case OP_EV20: case OP_EV32: case OP_EV33: case OP_EV34:
      modrmOperand(opsize, false, false);
      break;
    case OP_EW: modrmOperand(16, false, false); break;
    case OP_GB: parseModrm(); put("%s", regBySize(8, r)); break;
    case OP_GV: parseModrm(); put("%s", regBySize(opsize, r)); break;
    case OP_GD: parseModrm(); put("%s", regBySize(rexW() ? 64 : 32, r)); break;
    case OP_IB: put("%02x", unsigned(byte())); break;
    case OP_IB2: pos++; put("%d", int(byte())); break;
    case OP_IV:
      if (opsize == 16) {
        put("%04x", unsigned(read(2)));
      } else if (opsize == 64) {
        // Without imm64 a 64-bit immediate is four bytes, sign-extended: FFFFFFFF shows as
        // ffffffffffffffff.
        uint64_t v = imm64 ? read(8) : uint64_t(int64_t(int32_t(uint32_t(read(4)))));
        put("%016llx", (unsigned long long)v);
      } else {
        put("%08x", unsigned(read(4)));
      }
      break;
    case OP_IW: put("%04x", unsigned(read(2))); break;
    case OP_JB: {
      int8_t d = int8_t(byte());
      // The 8-bit displacement counts from the byte after it; 16-bit address size wraps the target
      // to 16 bits.
      uint64_t target = here() + int64_t(d);
      if (is64())
        put("%llx", (unsigned long long)target);
      else if (adsize == 16)
        put("%x", unsigned(target & 0xFFFF));
      else
        put("%08x", unsigned(target));
      break;
    }
    // A near jump or call target is shown by its symbol name when the lookup gives one, and by its
    // address otherwise.
    case OP_JV: {
      if (!is64() && adsize == 16) {
        int16_t d = int16_t(read(2));
        put("%x", unsigned((here() + int64_t(d)) & 0xFFFF));
        break;
      }
      int32_t d = int32_t(uint32_t(read(4)));
      // In 32-bit code the target wraps to 32 bits.
      uint64_t target = is64() ? here() + int64_t(d) : uint32_t(here() + int64_t(d));
      char name[256];
      name[0] = 0;
      if (symbols) symbols(target, name);
      if (name[0])
        put("%s", name);
      else if (is64())
        put("%llx", (unsigned long long)target);
      else
        put("%08x", unsigned(target));
      break;
    }
    // The absolute address of the accumulator move is as wide as the address size: eight bytes in
    // 64-bit code unless 67 is present.
    case OP_OB: case OP_OV: {
      int size = op == OP_OB ? 8 : opsize;
      const char* pre = memSeg();
      if (adsize == 64)
        put("%s%s [%016llx]", pre, sizeWord(size), (unsigned long long)read(8));
      else if (adsize == 16)
        put("%s%s [%04x]", pre, sizeWord(size), unsigned(read(2)));
      else
        put("%s%s [%08x]", pre, sizeWord(size), unsigned(read(4)));
      break;
    }
    case OP_PQ: case OP_PQ2:
      parseModrm();
      if (xmmForm) put("xmm%d", r);
      else put("mm%d", reg);
      break;
    case OP_NQ:
      parseModrm();
      if (xmmForm) put("xmm%d", rm | rexB() << 3);
      else put("mm%d", rm);
      break;
    case OP_QQ: case OP_QQ2: modrmOperand(64, true, xmmForm); break;
    case OP_VX: parseModrm(); put("xmm%d", r); break;
    case OP_WX: modrmOperand(64, false, true); break;
    case OP_RD:
      parseModrm();
      put("%s", is64() ? reg64[rm | rexB() << 3] : reg32[rm]);
      break;
    case OP_SREG: parseModrm(); put("%s", sregs[reg]); break;
    case OP_XB: case OP_XV:
      // String operands are always [esi] (or [rsi]/[si]) for the source and [edi] for the
      // destination, chosen by address size; the segment prefix text is shown as given.
      put("%s%s [%s]", seg, sizeWord(op == OP_XB ? 8 : opsize), addrReg(6));
      break;
    case OP_YB: case OP_YV:
      put("%s%s [%s]", seg, sizeWord(op == OP_YB ? 8 : opsize), addrReg(7));
      break;
    // Odd opcodes take an immediate of the full operand size but never eight bytes, so imm64 is
    // switched off for that one read.
    case OP_IBV:
      if (opcode & 1) {
        bool saved = imm64;
        imm64 = false;
        operand(OP_IV);
        imm64 = saved;
      } else {
        operand(OP_IB);
      }
      break;
    // A sign-extended byte shown at operand size: F0 gives fffffff0 at 32 bits and fff0 at 16
    // bits.
    case OP_IBS: {
      int8_t v = int8_t(byte());
      if (opsize == 16) put("%04x", unsigned(uint16_t(v)));
      else if (opsize == 64) put("%016llx", (unsigned long long)int64_t(v));
      else put("%08x", unsigned(int32_t(v)));
      break;
    }
    // The register sits in the opcode's low three bits, extended by REX.B.
    case OP_RBOP: put("%s", regBySize(8, (opcode & 7) | rexB() << 3)); break;
    case OP_ROP: put("%s", regBySize(opsize, (opcode & 7) | rexB() << 3)); break;
    default: put("?"); break;
  }
}

// One-byte opcodes that mean something else, or nothing, in 64-bit code.
bool oneByte64(uint8_t b, disEntryt* e) {
  // A true return with a null mnemonic makes the byte an unknown instruction in 64-bit code; 63
  // becomes movsxd. False keeps the common table's entry.
  switch (b) {
    case 0x06: case 0x07: case 0x0E: case 0x16: case 0x17: case 0x1E: case 0x1F:
    case 0x27: case 0x2F: case 0x37: case 0x3F: case 0x60: case 0x61: case 0x62:
    case 0x82: case 0x9A: case 0xC4: case 0xC5: case 0xCE: case 0xD4: case 0xD5: case 0xEA:
      *e = {nullptr, 0};
      return true;
    case 0x63:
      *e = {"movsxd", uint32_t(OP_GV) | uint32_t(OP_ED21) << 6};
      return true;
    // C6 and C7 keep their table entries here; the xabort and xbegin forms are picked later in
    // disDecodeUnbounded.
    case 0xC6:
    case 0xC7:
      return false;
    default:
      return false;
  }
}

// In 64-bit code these default to 64-bit operands: push and pop of registers and flags, pop to
// memory, ret and leave, and the two-byte push and pop of fs and gs.
bool isDefault64(uint8_t b, bool twoByte) {
  if (twoByte) return b == 0xA0 || b == 0xA1 || b == 0xA8 || b == 0xA9;
  return (b >= 0x50 && b <= 0x5F) || b == 0x68 || b == 0x6A || b == 0x8F || b == 0x9C || b == 0x9D || b == 0xC2 ||
         b == 0xC3 || b == 0xC9;
}

// Two-byte opcodes added for 64-bit code (no mandatory prefix involved).
bool twoByte64(Decoder& d, uint8_t b, disEntryt* e) {
  const uint32_t ev = OP_EV;
  switch (b) {
    case 0x05: *e = {"syscall", 0}; return true;
    case 0x07: *e = {"sysret", 0}; return true;
    case 0x34: *e = {"sysenter", 0}; return true;
    case 0x35: *e = {"sysexit", 0}; return true;
    case 0x19: case 0x1A: case 0x1B: case 0x1C: case 0x1D: case 0x1F:
      *e = {"nop", ev};
      return true;
    case 0x1E:
      // F3 0F 1E FA or FB is endbr; the fourth byte is taken here, so no ModR/M byte is parsed
      // afterwards.
      if (d.mandatory == 0xF3 && (d.peek() == 0xFA || d.peek() == 0xFB)) {
        *e = {d.peek() == 0xFA ? "endbr64" : "endbr32", 0};
        d.pos++;
        return true;
      }
      *e = {"nop", ev};
      return true;
    case 0x01: {
      // Some register-form ModR/M bytes after 0F 01 name a whole instruction; that byte is taken
      // and no operands follow.
      uint8_t m = d.peek();
      const char* name = m == 0xD0 ? "xgetbv" : m == 0xD1 ? "xsetbv" : m == 0xF8 ? "swapgs" : m == 0xF9 ? "rdtscp"
                         : m == 0xD5 ? "xend" : m == 0xD6 ? "xtest" : m == 0xCA ? "clac" : m == 0xCB ? "stac" : nullptr;
      if (name) {
        d.pos++;
        *e = {name, 0};
        return true;
      }
      return false;
    }
    case 0xAE: {
      uint8_t m = d.peek();
      int row = (m >> 3) & 7;
      // Register forms of 0F AE in rows 0 to 4 name no instruction; rows 5 to 7 go on to the group
      // table.
      if ((m >> 6) == 3) {
        if (row >= 5) return false;  // the fences of the group table
        *e = {nullptr, 0};
        return true;
      }
      static const char* const memRows[8] = {"fxsave", "fxrstor", "ldmxcsr", "stmxcsr",
                                             "xsave",  "xrstor",  "xsaveopt", "clflush"};
      const char* name = memRows[row];
      // REX.W selects the 64-bit names of fxsave, fxrstor and the xsave family.
      if (d.rexW() && row <= 1) name = row == 0 ? "fxsave64" : "fxrstor64";
      if (d.rexW() && row >= 4 && row <= 6) name = row == 4 ? "xsave64" : row == 5 ? "xrstor64" : "xsaveopt64";
      *e = {name, uint32_t(OP_ED)};
      return true;
    }
    case 0xC7: {
      uint8_t m = d.peek();
      int row = (m >> 3) & 7;
      // Register forms in rows 6 and 7 are rdrand and rdseed; the memory form in row 1 with REX.W
      // is cmpxchg16b.
      if ((m >> 6) == 3 && (row == 6 || row == 7)) {
        *e = {row == 6 ? "rdrand" : "rdseed", ev};
        return true;
      }
      if ((m >> 6) != 3 && row == 1 && d.rexW()) {
        *e = {"cmpxchg16b", uint32_t(OP_ED)};
        return true;
      }
      return false;
    }
    case 0xD4: case 0xF4: case 0xFB:
      return false;  // in the prefix table
    default:
      return false;
  }
}

// Instructions whose ModR/M operand must be memory: with a register operand
// they do not exist (later processors give these encodings other meanings).
bool memoryOnly(const Decoder& d) {
  // Only decides while the ModR/M byte is unread, from the mod bits of the next byte; a true
  // result drops the mnemonic later.
  if ((d.peek() >> 6) != 3 || d.haveModrm) return false;
  if (!d.twoByte)
    return d.opcode == 0x62 || d.opcode == 0x8D || d.opcode == 0xC4 || d.opcode == 0xC5 ||
           (d.opcode == 0xFF && (((d.peek() >> 3) & 7) == 3 || ((d.peek() >> 3) & 7) == 5));
  if (d.opcode == 0xB2 || d.opcode == 0xB4 || d.opcode == 0xB5) return true;
  if (d.opcode == 0x01) {
    int row = (d.peek() >> 3) & 7;
    // Of 0F 01, only rows 4 and 6 have register forms here.
    return row != 4 && row != 6;
  }
  if (d.opcode == 0xC7 || d.opcode == 0x0D || d.opcode == 0x18) return true;
  return false;
}

// A linear search of sseTable, which ends at an entry with opcode 0, so opcode 0 is never found.
const disSset* findSse(uint8_t b) {
  for (const disSset* s = sseTable; s->opcode; s++)
    if (s->opcode == b) return s;
  return nullptr;
}

// True when any of the three operand fields is an MMX operand code, PQ to QQ2.
bool usesMmxOperands(uint32_t flags) {
  for (int i = 0; i < 3; i++) {
    uint32_t op = opField(flags, i);
    if (op >= OP_PQ && op <= OP_QQ2) return true;
  }
  return false;
}


// ---- VEX-encoded instructions (64-bit code) ---------------------------------
// AVX, AVX2, FMA and the BMI integer instructions that today's library code
// (memcpy, strlen and friends, the maths library) is full of.

struct vext {
  int map;       // 1: 0F, 2: 0F 38, 3: 0F 3A
  int vvvv;      // the extra register (0 when the field holds 1111)
  bool wide;     // L: 256-bit registers
  bool w;        // W
  int pp;        // 0: none, 1: 66, 2: F3, 3: F2
};

// Formats into the caller's buffer, so each register in one put needs its own buffer; that is why
// decodeVex keeps a, b and c.
const char* vreg(const vext& v, int n, char* buf) {
  snprintf(buf, 8, "%s%d", v.wide ? "ymm" : "xmm", n & 15);
  return buf;
}

// Operand shapes of the VEX forms.
enum {
  VF_NONE,
  VF_VW,     // dest, [vvvv,] source        (the extra register when encoded)
  VF_WV,     // memory/register destination, source
  VF_VW3,    // dest, vvvv, source           (always three)
  VF_VE,     // xmm dest, [vvvv,] general register or memory
  VF_EV,     // general register or memory, xmm source
  VF_GW,     // general register, xmm source
  VF_SHIFT,  // vvvv, register source, imm8  (shifts by an immediate)
  VF_GEV,    // general: reg, rm, vvvv
  VF_GVE,    // general: reg, vvvv, rm
  VF_VGE,    // general: vvvv, rm
  VF_VWX,    // dest (ymm/xmm by L), xmm source  (broadcasts)
  VF_XW,     // xmm destination, ymm source   (vextract..128 store)
};

// Whether a VEX form takes no extra register: moves, conversions of whole
// registers, tests and the like. The field then holds 1111, which cannot be
// told from xmm0 by itself.
bool vexTwoOperands(int map, uint8_t op, int pp, int mod) {
  if (map == 1) {
    switch (op) {
      // movss and movsd take three registers in the register form (pp 2 or 3, mod 3) and two with
      // memory.
      case 0x10: case 0x11: return pp < 2 || mod != 3;
      case 0x12: case 0x16: return pp >= 2;
      case 0x13: case 0x17: case 0x28: case 0x29: case 0x2B: case 0x2C: case 0x2D: case 0x2E: case 0x2F:
      case 0x50: case 0x5B: case 0x6E: case 0x6F: case 0x70: case 0x7E: case 0x7F: case 0xD6: case 0xD7:
      case 0xE6: case 0xE7: case 0xF7:
        return true;
      case 0x51: case 0x52: case 0x53: case 0x5A: return pp < 2;
      default: return false;
    }
  }
  if (map == 2) return op == 0x17 || (op >= 0x1C && op <= 0x1E) || (op >= 0x20 && op <= 0x25) || (op >= 0x30 && op <= 0x35);
  return op == 0x08 || op == 0x09 || (op >= 0x60 && op <= 0x63) || op == 0xDF;
}

bool decodeVex(Decoder& d, uint8_t first, disDecodedt* result) {
  vext v;
  uint8_t p0 = d.byte();
  // R is stored inverted: bit 7 clear means the reg field is extended.
  int R = !(p0 >> 7), X = 0, B = 0;
  v.map = 1;
  v.w = false;
  if (first == 0xC5) {
    // vvvv is stored inverted too: 1111 gives register 0 and 0000 gives 15.
    v.vvvv = (~p0 >> 3) & 15;
    v.wide = (p0 >> 2) & 1;
    v.pp = p0 & 3;
  } else {
    X = !((p0 >> 6) & 1);
    B = !((p0 >> 5) & 1);
    // The map comes from the low five bits; only maps 1 to 3 are named below, and any other stays
    // unknown.
    v.map = p0 & 31;
    uint8_t p1 = d.byte();
    v.w = p1 >> 7;
    v.vvvv = (~p1 >> 3) & 15;
    v.wide = (p1 >> 2) & 1;
    v.pp = p1 & 3;
  }
  // REX.W follows VEX.W, so the rexW to rexB accessors work unchanged.
  d.rex = 0x40 | (v.w ? 8 : 0) | R << 2 | X << 1 | B;
  uint8_t op = d.byte();
  d.opcode = op;
  d.twoByte = true;
  d.opcodeEnd = d.pos;
  d.opsize = v.w ? 64 : 32;
  // Address size is 64 bits unless 67 was present.
  d.adsize = d.has67 ? 32 : 64;

  char name[32];
  name[0] = 0;
  int form = VF_NONE;
  bool imm = false, noModrm = false;
  auto setName = [&](const char* n) { snprintf(name, sizeof name, "v%s", n); };

  if (v.map == 1) {
    const disSset* s = findSse(op);
    // 0F 77 without a prefix takes no ModR/M byte; L selects vzeroall over vzeroupper.
    if (op == 0x77 && v.pp == 0) {
      snprintf(name, sizeof name, "%s", v.wide ? "vzeroall" : "vzeroupper");
      noModrm = true;
    } else if (s && s->mnemonic[v.pp] && op != 0xC3 && op != 0xB8 && op != 0xBC && op != 0xBD &&
               !usesMmxOperands(s->flags[v.pp])) {
      // Forms without a VEX encoding are left out: movnti, popcnt, tzcnt and
      // lzcnt, and every form with an MMX operand (cvtpi2ps, cvttps2pi, the
      // MMX paddq, pmuludq and psubq).
      setName(s->mnemonic[v.pp]);
      uint32_t f = s->flags[v.pp];
      // The operand codes of the SSE table entry choose the shape: an xmm/memory destination, a
      // general destination, a general source, or xmm on both sides.
      uint32_t o1 = f & 63, o2 = (f >> 6) & 63, o3 = (f >> 12) & 63;
      imm = o3 == OP_IB;
      if (o1 == OP_WX || (o1 == OP_ED && o2 == OP_VX)) form = o1 == OP_WX ? VF_WV : VF_EV;
      else if (o1 == OP_GV || o1 == OP_GD) form = VF_GW;
      else if (o2 == OP_EV || o2 == OP_ED) form = VF_VE;
      else form = VF_VW;
      // With 66 and W set, movd becomes vmovq.
      if ((op == 0x6E || op == 0x7E) && v.pp == 1 && v.w) snprintf(name, sizeof name, "vmovq");
      // vpinsrw takes a general register or memory source and an immediate.
      if (op == 0xC4) form = VF_VE, imm = true;
      // movlps and movhps with a register source are renamed vmovhlps and vmovlhps.
      if ((op == 0x12 || op == 0x16) && v.pp == 0 && (d.peek() >> 6) == 3)
        snprintf(name, sizeof name, "%s", op == 0x12 ? "vmovhlps" : "vmovlhps");
    } else if (v.pp == 1 && op >= 0x71 && op <= 0x73) {
      // The ModR/M reg field picks the row in the same shift groups that the legacy path reaches
      // as groups 10 to 12.
      int row = (d.peek() >> 3) & 7;
      const disEntryt& g = groupTables[9 + (op - 0x71)][row];
      const char* n = g.mnemonic;
      if (op == 0x73 && row == 3) n = "psrldq";
      if (op == 0x73 && row == 7) n = "pslldq";
      if (n) setName(n);
      form = VF_SHIFT;
      imm = true;
    } else if (v.pp == 1 && twoByteMap[op].mnemonic && usesMmxOperands(twoByteMap[op].flags) && op != 0x6E &&
               op != 0x7E && op != 0xF7 && op != 0xE7) {
      setName(twoByteMap[op].mnemonic);
      form = VF_VW;
      imm = ((twoByteMap[op].flags >> 12) & 63) == OP_IB;
    }
  } else if (v.map == 2) {
    if (v.pp == 1) {
      // The last matching entry names the instruction, and the avx2 table below overrides it.
      for (const disThreeBytet* t = threeByte38; t->mnemonic; t++)
        if (t->opcode == op) setName(t->mnemonic);
      if (name[0]) form = VF_VW;
      // nw is the name used when W is set; a null nw keeps the plain name.
      static const struct { uint8_t op; const char* n; const char* nw; int form; } avx2[] = {
          {0x18, "vbroadcastss", nullptr, VF_VWX}, {0x19, "vbroadcastsd", nullptr, VF_VWX},
          {0x1A, "vbroadcastf128", nullptr, VF_VWX}, {0x5A, "vbroadcasti128", nullptr, VF_VWX},
          {0x58, "vpbroadcastd", nullptr, VF_VWX}, {0x59, "vpbroadcastq", nullptr, VF_VWX},
          {0x78, "vpbroadcastb", nullptr, VF_VWX}, {0x79, "vpbroadcastw", nullptr, VF_VWX},
          {0x36, "vpermd", nullptr, VF_VW3}, {0x16, "vpermps", nullptr, VF_VW3},
          {0x45, "vpsrlvd", "vpsrlvq", VF_VW3}, {0x46, "vpsravd", nullptr, VF_VW3},
          {0x47, "vpsllvd", "vpsllvq", VF_VW3}, {0x0C, "vpermilps", nullptr, VF_VW3},
          {0x0D, "vpermilpd", nullptr, VF_VW3}, {0x13, "vcvtph2ps", nullptr, VF_VWX},
          {0x2C, "vmaskmovps", nullptr, VF_VW3}, {0x2D, "vmaskmovpd", nullptr, VF_VW3},
          {0x8C, "vpmaskmovd", "vpmaskmovq", VF_VW3},
      };
      for (const auto& a : avx2)
        if (a.op == op) {
          snprintf(name, sizeof name, "%s", v.w && a.nw ? a.nw : a.n);
          form = a.form;
        }
      // FMA: the high nibble gives the operand order (9 → 132, A → 213, B → 231), the low nibble 6
      // to F the operation, odd k from 2 up is scalar, and W picks double. For example, B9 with W
      // set gives vfmadd231sd and A8 without W gives vfmadd213ps.
      if (op >= 0x96 && op <= 0xBF && (op & 15) >= 6) {
        static const char* const kinds[10] = {"fmaddsub", "fmsubadd", "fmadd", "fmadd", "fmsub",
                                              "fmsub",    "fnmadd",   "fnmadd", "fnmsub", "fnmsub"};
        int k = (op & 15) - 6;
        const char* order = (op >> 4) == 9 ? "132" : (op >> 4) == 0xA ? "213" : "231";
        bool scalar = k >= 2 && (k & 1);
        snprintf(name, sizeof name, "v%s%s%s", kinds[k], order,
                 scalar ? (v.w ? "sd" : "ss") : (v.w ? "pd" : "ps"));
        form = VF_VW3;
      }
    } else {
      // BMI: general registers.
      int row = (d.peek() >> 3) & 7;
      if (op == 0xF7) {
        static const char* const n[4] = {"bextr", "shlx", "sarx", "shrx"};
        snprintf(name, sizeof name, "%s", n[v.pp]);
        form = VF_GEV;
      } else if (op == 0xF5 && v.pp != 1) {
        snprintf(name, sizeof name, "%s", v.pp == 0 ? "bzhi" : v.pp == 2 ? "pext" : "pdep");
        form = v.pp == 0 ? VF_GEV : VF_GVE;
      } else if (op == 0xF2 && v.pp == 0) {
        snprintf(name, sizeof name, "andn");
        form = VF_GVE;
      } else if (op == 0xF3 && v.pp == 0 && row >= 1 && row <= 3) {
        snprintf(name, sizeof name, "%s", row == 1 ? "blsr" : row == 2 ? "blsmsk" : "blsi");
        form = VF_VGE;
      } else if (op == 0xF6 && v.pp == 3) {
        snprintf(name, sizeof name, "mulx");
        form = VF_GVE;
      }
    }
  } else if (v.map == 3) {
    // Every map-3 form takes an imm8.
    imm = true;
    if (v.pp == 1) {
      for (const disThreeBytet* t = threeByte3A; t->mnemonic; t++)
        if (t->opcode == op) setName(t->mnemonic);
      if (name[0]) form = VF_VW;
      static const struct { uint8_t op; const char* n; int form; } avx2[] = {
          {0x18, "vinsertf128", VF_VW3}, {0x38, "vinserti128", VF_VW3}, {0x19, "vextractf128", VF_XW},
          {0x39, "vextracti128", VF_XW}, {0x06, "vperm2f128", VF_VW3}, {0x46, "vperm2i128", VF_VW3},
          {0x00, "vpermq", VF_VW},       {0x01, "vpermpd", VF_VW},       {0x02, "vpblendd", VF_VW3},
          {0x04, "vpermilps", VF_VW},    {0x05, "vpermilpd", VF_VW},    {0x4A, "vblendvps", VF_VW3},
          {0x4B, "vblendvpd", VF_VW3},   {0x4C, "vpblendvb", VF_VW3},   {0x1D, "vcvtps2ph", VF_XW},
          {0x16, nullptr, VF_EV},        {0x14, "vpextrb", VF_EV},      {0x20, "vpinsrb", VF_VE},
          {0x22, nullptr, VF_VE},
      };
      for (const auto& a : avx2)
        if (a.op == op) {
          // 16 and 22 are named by W: vpextrd or vpextrq, vpinsrd or vpinsrq.
          const char* n = a.n ? a.n : op == 0x16 ? (v.w ? "vpextrq" : "vpextrd") : (v.w ? "vpinsrq" : "vpinsrd");
          snprintf(name, sizeof name, "%s", n);
          form = a.form;
        }
    } else if (v.pp == 3 && op == 0xF0) {
      snprintf(name, sizeof name, "rorx");
      form = VF_GEV;
    }
  }

  // The ModR/M byte is read even for an unknown form so that the length passes over it, and a
  // pending immediate is skipped unread.
  if (!noModrm) d.parseModrm();
  if (!name[0] || (form == VF_NONE && !noModrm)) {
    if (imm) d.pos++;
    d.put("???");
    result->known = false;
    result->length = int(d.pos - d.start);
    return true;
  }
  // Prefixes not taken by a form are printed before the name.
  for (int i = 0; i < d.prefixCount; i++)
    if (d.prefixBytes[i]) d.put("%s ", d.prefixText[i]);
  d.put("%s", name);
  if (form == VF_NONE) {
    result->length = int(d.pos - d.start);
    return true;
  }
  while (d.len < 9) d.put(" ");
  d.put(" ");
  char a[8], b[8], c[8];
  // reg and rm are extended by the VEX R and B bits.
  int reg = d.reg | R << 3, rm = d.rm | B << 3;
  auto rmText = [&](bool vector) -> const char* {
    // rmText returns a per-thread buffer that the next call overwrites; each put below calls it at
    // most once.
    static thread_local char t[128];
    if (d.mod != 3) snprintf(t, sizeof t, "%s", d.mem);
    else if (vector) snprintf(t, sizeof t, "%s", vreg(v, rm, c));
    else snprintf(t, sizeof t, "%s", d.regBySize(d.opsize, rm));
    return t;
  };
  // gen and genV are general registers at the size set by W, for the BMI forms.
  const char* gen = d.regBySize(d.opsize, reg);
  const char* genV = d.regBySize(d.opsize, v.vvvv);
  switch (form) {
    case VF_VW:
      if (!vexTwoOperands(v.map, op, v.pp, d.mod)) d.put("%s,%s,%s", vreg(v, reg, a), vreg(v, v.vvvv, b), rmText(true));
      else d.put("%s,%s", vreg(v, reg, a), rmText(true));
      break;
    case VF_VW3: d.put("%s,%s,%s", vreg(v, reg, a), vreg(v, v.vvvv, b), rmText(true)); break;
    case VF_WV:
      if (!vexTwoOperands(v.map, op, v.pp, d.mod)) d.put("%s,%s,%s", rmText(true), vreg(v, v.vvvv, b), vreg(v, reg, a));
      else d.put("%s,%s", rmText(true), vreg(v, reg, a));
      break;
    case VF_VE: {
      vext x = v;
      // General-register and memory forms work on xmm registers whatever L says.
      x.wide = false;
      if (op != 0x6E) d.put("%s,%s,%s", vreg(x, reg, a), vreg(x, v.vvvv, b), rmText(false));
      else d.put("%s,%s", vreg(x, reg, a), rmText(false));
      break;
    }
    case VF_EV: {
      vext x = v;
      x.wide = false;
      d.put("%s,%s", rmText(false), vreg(x, reg, a));
      break;
    }
    case VF_GW: d.put("%s,%s", d.regBySize(v.w ? 64 : 32, reg), rmText(true)); break;
    case VF_SHIFT: d.put("%s,%s", vreg(v, v.vvvv, b), rmText(true)); break;
    case VF_GEV: d.put("%s,%s,%s", gen, rmText(false), genV); break;
    case VF_GVE: d.put("%s,%s,%s", gen, genV, rmText(false)); break;
    case VF_VGE: d.put("%s,%s", genV, rmText(false)); break;
    case VF_VWX: {
      vext x = v;
      x.wide = false;
      d.put("%s,%s", vreg(v, reg, a), d.mod == 3 ? vreg(x, rm, c) : d.mem);
      break;
    }
    case VF_XW: {
      vext x = v;
      x.wide = false;
      d.put("%s,%s", d.mod == 3 ? vreg(x, rm, c) : d.mem, vreg(v, reg, a));
      break;
    }
  }
  // The immediate comes last, as two hex digits.
  if (imm) d.put(",%02x", unsigned(d.byte()));
  result->length = int(d.pos - d.start);
  return true;
}

}  // namespace

// Decodes the instruction at code[pos] as if the bytes went on with zeros
// past `count`; disDecode then checks what it took.
static disDecodedt disDecodeUnbounded(const uint8_t* code, size_t count, size_t pos, uint64_t address, int mode,
                                      char* text, disSymbolLookup symbols) {
  Decoder d;
  d.code = code;
  d.count = count;
  d.pos = pos;
  d.start = pos;
  d.address = address;
  // Any mode other than DIS_MODE64 is decoded as 32-bit code.
  d.mode = mode == DIS_MODE64 ? DIS_MODE64 : DIS_MODE32;
  d.symbols = symbols;
  d.out = text;
  text[0] = 0;
  // The result starts as a known instruction; each unknown path below clears known.
  disDecodedt result = {0, true};

  const char* mnemonic = nullptr;
  uint32_t flags = 0;
  for (;;) {
    if (d.pos - d.start >= 15) {
      // Only prefixes: no instruction can be this long.
      d.put("???");
      result.known = false;
      result.length = int(d.pos - d.start);
      return result;
    }
    uint8_t b = d.byte();
    // REX is only recorded; the opcode that follows uses it.
    if (d.is64() && (b & 0xF0) == 0x40) {
      d.rex = b;
      continue;
    }
    // In 64-bit code C4 and C5 always start VEX; in 32-bit code they stay les and lds from the
    // table.
    if (d.is64() && (b == 0xC4 || b == 0xC5)) {
      decodeVex(d, b, &result);
      return result;
    }
    // The three payload bytes after 62 are skipped, then the opcode and ModR/M are read, plus an
    // imm8 for map 3 and the listed map-1 opcodes.
    if (d.is64() && b == 0x62) {
      // EVEX (AVX-512): not named, but taken whole so that the lines after
      // it stay in step.
      uint8_t p0 = d.byte();
      d.byte();
      d.byte();
      uint8_t op = d.byte();
      int map = p0 & 3;
      d.adsize = d.has67 ? 32 : 64;
      d.parseModrm();
      if (map == 3 || (map == 1 && ((op >= 0x70 && op <= 0x73) || op == 0xC2 || (op >= 0xC4 && op <= 0xC6)))) d.pos++;
      d.put("???");
      result.known = false;
      result.length = int(d.pos - d.start);
      return result;
    }
    // x87 register forms: the row is the escape byte times 8 plus the reg field. For example, DC
    // E9 is row 4 × 8 + 5 = 37, and the format gets register number m & 7 = 1.
    if (b >= 0xD8 && b <= 0xDF && d.peek() >= 0xC0) {
      uint8_t m = d.byte();
      const disX87t& x = x87RegForms[(b - 0xD8) * 8 + (m - 0xC0) / 8];
      for (int i = 0; i < d.prefixCount; i++) d.put("%s ", d.prefixText[i]);
      if (x.mnemonic) {
        d.put("%s\t", x.mnemonic);
        d.put(x.format, m & 7);
      } else if (x.names && x.names[m & 7][0]) {
        d.put("%s", x.names[m & 7]);
      } else {
        // An unnamed x87 register form is shown as data with both bytes.
        d.put("db\t%02x,%02x", unsigned(b), unsigned(m));
        result.known = false;
      }
      result.length = int(d.pos - d.start);
      return result;
    }
    // opcodeEnd marks the end of the one-byte opcode; the 0F escape moves it on.
    d.opcode = b;
    d.opcodeEnd = d.pos;
    disEntryt e = oneByteMap[b];
    disEntryt over;
    if (d.is64() && oneByte64(b, &over)) e = over;
    int kind = kindOf(e.flags);
    // Kinds 1 to 6 are segment prefixes, whose table mnemonic is the segment text; the 3DNow!
    // escape's flags value is excluded from this test.
    if (e.flags != THREEDNOW_ESCAPE && kind >= 1 && kind <= 6) {
      d.seg = e.mnemonic;
      d.rex = 0;
      continue;
    }
    // Each 66 flips toggled16, so in 32-bit code 66 66 leaves 32-bit operands; has66 stays set
    // either way.
    if (kind == KIND_OPSIZE) {
      d.toggled16 = !d.toggled16;
      d.has66 = true;
      d.rex = 0;
      continue;
    }
    if (kind == KIND_ADSIZE) {
      d.toggledAd = !d.toggledAd;
      d.has67 = true;
      d.rex = 0;
      continue;
    }
    if (kind == KIND_REPEAT) {
      // Only the first 16 repeat-class prefixes are kept for printing; further ones are taken but
      // not shown.
      if (d.prefixCount < 16) {
        d.prefixBytes[d.prefixCount] = b;
        d.prefixText[d.prefixCount] = e.mnemonic;
        d.prefixCount++;
      }
      d.rex = 0;
      continue;
    }
    // Sizes for this instruction.
    if (d.is64()) {
      // Address size is settled only once the prefixes are all read.
      d.adsize = d.has67 ? 32 : 64;
    } else {
      d.adsize = d.toggledAd ? 16 : 32;
    }
    // mandatory ends as the last such prefix, so F2 F3 selects the F3 variant.
    for (int i = 0; i < d.prefixCount; i++)
      if (d.prefixBytes[i] != 0xF0) d.mandatory = d.prefixBytes[i];

    if (kind == KIND_ESCAPE) {
      d.twoByte = true;
      uint8_t b2 = d.byte();
      d.opcode = b2;
      d.opcodeEnd = d.pos;
      e = twoByteMap[b2];
      // The SSE forms a mandatory prefix (66, F3, F2) selects are the same in
      // both modes: 66 0F 6F is movdqa on XMM registers, never an MMX movq.
      // Without a prefix, 32-bit code keeps the instruction set of its time
      // (MMX, integer SSE, 3DNow!); 64-bit code has the SSE forms and the
      // later additions.
      int variant = d.mandatory == 0xF3 ? 2 : d.mandatory == 0xF2 ? 3 : d.has66 ? 1 : 0;
      if (d.is64() || variant > 0) {
        const disSset* s = findSse(b2);
        // 0F 38 and 0F 3A are three-byte opcodes; they are taken in 64-bit code or with 66.
        // Operands are xmm with 66 and MMX without, with an imm8 for 0F 3A.
        if ((b2 == 0x38 || b2 == 0x3A) && (d.is64() || d.has66)) {
          uint8_t b3 = d.byte();
          const disThreeBytet* t = b2 == 0x38 ? threeByte38 : threeByte3A;
          const char* name = nullptr;
          // The table ends at an entry with both opcode and mnemonic zero; the last match names
          // the instruction.
          for (; t->opcode || t->mnemonic; t++)
            if (t->opcode == b3 && t->mnemonic) name = t->mnemonic;
          d.xmmForm = d.has66;
          d.used66 = d.has66;
          uint32_t ops = d.has66 ? (uint32_t(OP_VX) | uint32_t(OP_WX) << 6) : (uint32_t(OP_PQ) | uint32_t(OP_QQ) << 6);
          if (b2 == 0x3A) ops |= uint32_t(OP_IB) << 12;
          e = {name, name ? ops : 0};
        } else if (s && variant > 0 && s->mnemonic[variant]) {
          e = {s->mnemonic[variant], s->flags[variant]};
          if (variant == 1) d.used66 = true;
          else for (int i = 0; i < d.prefixCount; i++)
            if (d.prefixBytes[i] == d.mandatory) d.prefixBytes[i] = 0;  // taken by the form
        } else if (d.is64() && s && variant == 0 && s->mnemonic[0]) {
          e = {s->mnemonic[0], s->flags[0]};
        } else if ((d.is64() || b2 == 0x1E) && twoByte64(d, b2, &over)) {  // endbr32 opens 32-bit functions too
          e = over;
          if (e.mnemonic && !strncmp(e.mnemonic, "endbr", 5))
            for (int i = 0; i < d.prefixCount; i++)
              if (d.prefixBytes[i] == 0xF3) d.prefixBytes[i] = 0;
        } else if (d.has66 && usesMmxOperands(e.flags)) {
          // With 66 the MMX forms work on XMM registers (the shifts by an
          // immediate included).
          d.xmmForm = true;
          d.used66 = true;
        }
        // 3DNow! and femms are left out of 64-bit code: today's processors
        // no longer have them.
        if (d.is64() && (b2 == 0x0F || b2 == 0x0E)) e = {nullptr, 0};
      }
    }
    mnemonic = e.mnemonic;
    flags = e.flags;
    break;
  }

  // Operand size.
  if (d.is64()) {
    // Besides isDefault64, the near Jcc, call, jmp and short jmp default to 64 bits.
    d.default64 = isDefault64(d.opcode, d.twoByte) || (d.twoByte && d.opcode >= 0x80 && d.opcode <= 0x8F) ||
                  (!d.twoByte && (d.opcode == 0xE8 || d.opcode == 0xE9 || d.opcode == 0xEB));
    // 66 shrinks operands only when no form used it.
    bool sixteen = d.has66 && !d.used66;
    // REX.W wins, then 66, then the default: 48 gives 64 bits, 66 alone 16 bits, and push (50) 64
    // bits.
    d.opsize = d.rexW() ? 64 : sixteen ? 16 : d.default64 ? 64 : 32;
    // B8 to BF with REX.W carry an 8-byte immediate.
    if (!d.twoByte && d.opcode >= 0xB8 && d.opcode <= 0xBF && d.rexW()) d.imm64 = true;
  } else {
    // In 32-bit code 66 gives 16-bit operands unless a form took it.
    d.opsize = d.toggled16 && !d.used66 ? 16 : 32;
  }

  bool threeDNow = flags == THREEDNOW_ESCAPE;
  // 3DNow! instructions are named by a selector byte after the ModR/M operand; the last table
  // match wins.
  if (threeDNow) {
    // The selector byte follows the ModR/M operand.
    d.parseModrm();
    uint8_t selector = d.byte();
    mnemonic = nullptr;
    flags = 0;
    for (const disThreeDNowt* t = threeDNowTable; t->selector; t++)
      if (t->selector == selector) {
        mnemonic = t->mnemonic;
        flags = t->flags;
      }
    if (!mnemonic) {
      d.put("???");
      result.known = false;
      result.length = int(d.pos - d.start);
      return result;
    }
  }

  // Checked before the group step, because parseModrm there would make memoryOnly return false.
  bool registerFormMissing = !threeDNow && memoryOnly(d);
  // C6 F8 is xabort and C7 F8 is xbegin; F8 is taken as a register-form ModR/M byte.
  if (d.is64() && !d.twoByte && (d.opcode == 0xC6 || d.opcode == 0xC7) && d.peek() == 0xF8) {
    // Transactional memory: xabort imm8, xbegin rel32.
    d.pos++;
    d.haveModrm = true;
    d.mod = 3;
    mnemonic = d.opcode == 0xC6 ? "xabort" : "xbegin";
    flags = d.opcode == 0xC6 ? uint32_t(OP_IB) : uint32_t(OP_JV);
  }
  // The ModR/M reg field picks the group row. The row's flags are added and the group bits
  // cleared, so the group is not applied twice.
  int group = threeDNow ? 0 : groupOf(flags);
  if (group >= 1 && group <= 23) {
    int row = (d.peek() >> 3) & 7;
    const disEntryt& g = groupTables[group - 1][row];
    mnemonic = g.mnemonic;
    flags = (flags | g.flags) & ~(63u << 26);
    // In 64-bit code the indirect call, jmp and push of group 5 default to 64 bits, or 16 bits
    // with 66.
    if (d.is64() && group == 5 && (row == 2 || row == 4 || row == 6) && !d.rexW())
      d.opsize = d.has66 ? 16 : 64;
    // With 66, rows 3 and 7 of the 0F 73 group are psrldq and pslldq, which have no MMX form.
    if (d.xmmForm && (group == 10 || group == 11 || group == 12)) {
      if (group == 12 && row == 3) mnemonic = "psrldq";
      if (group == 12 && row == 7) mnemonic = "pslldq";
    }
    // ModR/M is only read for a named row; an unnamed row is cut back below.
    if (mnemonic) d.parseModrm();
  }

  if (registerFormMissing) mnemonic = nullptr;

  if (!mnemonic) {
    // No instruction: the opcode byte taken (two after 0F), nothing more.
    d.pos = d.opcodeEnd;
    d.len = 0;
    d.put("???");
    result.known = false;
    result.length = int(d.pos - d.start);
    return result;
  }

  // The ModR/M byte and its displacement come before any immediate.
  bool needModrm = false;
  // Any ModR/M operand reads the byte now, before any immediate operand is rendered.
  for (int i = 0; i < 3; i++)
    if (isModrmOperand(opField(flags, i))) needModrm = true;
  if (needModrm) d.parseModrm();

  // Prefix words, then the mnemonic with its size form.
  if (d.is64() && !d.twoByte && d.opcode == 0x90 && d.mandatory == 0xF3 && !d.rexB()) {
    mnemonic = "pause";
    for (int i = 0; i < d.prefixCount; i++)
      if (d.prefixBytes[i] == 0xF3) d.prefixBytes[i] = 0;
  }
  for (int i = 0; i < d.prefixCount; i++)
    if (d.prefixBytes[i]) d.put("%s ", d.prefixText[i]);
  char name[32];
  snprintf(name, sizeof name, "%s", mnemonic);
  size_t nl = strlen(name);
  // The size form adapts the name. At 16 bits, form 1 drops the last letter, form 2 replaces it
  // with 'w', and form 3 replaces the last two with "wd" (cdq becomes cwd). At 64 bits form 3
  // gives cqo, and the others end in 'q'.
  int form = form16Of(flags);
  if (d.opsize == 16 && form && nl >= 2) {
    if (form == 1) name[nl - 1] = 0;
    else if (form == 2) name[nl - 1] = 'w';
    else snprintf(name + nl - 2, sizeof name - (nl - 2), "wd");
  } else if (d.opsize == 64 && form && nl >= 2) {
    if (form == 3) snprintf(name, sizeof name, "cqo");
    else name[nl - 1] = 'q';
  }
  // movd with REX.W is shown as movq.
  if (d.is64() && d.twoByte && (d.opcode == 0x6E || d.opcode == 0x7E) && d.rexW() && !strcmp(name, "movd"))
    snprintf(name, sizeof name, "movq");
  // Without any prefix, the register forms of movlps and movhps are movhlps and movlhps.
  if (d.is64() && d.twoByte && (d.opcode == 0x12 || d.opcode == 0x16) && d.mod == 3 && !d.used66 && !d.mandatory)
    snprintf(name, sizeof name, "%s", d.opcode == 0x12 ? "movhlps" : "movlhps");
  if (d.is64() && !d.twoByte) {
    // 98 is named by operand size, E3 by address size, and CF with REX.W is iretq.
    if (d.opcode == 0x98) snprintf(name, sizeof name, "%s", d.opsize == 16 ? "cbw" : d.opsize == 64 ? "cdqe" : "cwde");
    if (d.opcode == 0xCF && d.rexW()) snprintf(name, sizeof name, "iretq");
    if (d.opcode == 0xE3) snprintf(name, sizeof name, "%s", d.adsize == 64 ? "jrcxz" : "jecxz");
    // 90 with REX.B exchanges r8 with the accumulator, so operands are given to show both.
    if (d.opcode == 0x90 && d.rexB()) {
      snprintf(name, sizeof name, "xchg");
      flags = uint32_t(OP_ROP) | uint32_t(OP_ACC) << 6;
    }
  }
  d.put("%s", name);

  // Empty operand fields are skipped; the first operand pads to column 9 plus one space, and later
  // ones are comma-separated.
  for (int i = 0; i < 3; i++) {
    uint32_t op = opField(flags, i);
    if (!op) continue;
    if (i == 0 || d.len == 0) {
      while (d.len < 9) d.put(" ");
      d.put(" ");
    } else {
      d.put(",");
    }
    d.operand(op);
  }
  result.length = int(d.pos - d.start);
  return result;
}

// Bytes shown as data: "db" and the bytes in hex, separated by commas.
static disDecodedt disDataLine(const uint8_t* code, size_t pos, size_t length, char* text) {
  // Bytes are added while at least four characters of room remain; the returned length still
  // covers every byte even when the text is cut short, and known is false.
  size_t n = size_t(snprintf(text, TEXT_BYTES, "db\t"));
  for (size_t i = 0; i < length && n + 4 < TEXT_BYTES; i++)
    n += size_t(snprintf(text + n, TEXT_BYTES - n, i ? ",%02x" : "%02x", unsigned(code[pos + i])));
  return {int(length), false};
}

disDecodedt disDecode(const uint8_t* code, size_t count, size_t pos, uint64_t address, int mode, char* text,
                      disSymbolLookup symbols) {
  // Past the input there is no line: empty text, length 0, unknown.
  if (pos >= count) {
    text[0] = 0;
    return {0, false};
  }
  disDecodedt r = disDecodeUnbounded(code, count, pos, address, mode, text, symbols);
  // An instruction the input ends inside of is not one: its bytes are data.
  if (size_t(r.length) > count - pos) return disDataLine(code, pos, count - pos, text);
  // Nor is one longer than the processor takes (15 bytes, prefixes
  // included). The leading bytes beyond that are shown as data, and the
  // decoding goes on behind them; all of them are prefixes in any real
  // over-long encoding.
  if (r.length > DIS_MAX_LENGTH) return disDataLine(code, pos, size_t(r.length - DIS_MAX_LENGTH), text);
  return r;
}

// ---- The disassembly context ------------------------------------------------

void disCreate(disContextt* ctx, const uint8_t* code, size_t count, uint64_t start, int mode,
               disSymbolLookup symbols) {
  // Decodes the window once, only to record where each instruction starts; the code bytes are not
  // copied, so they must outlive the context.
  memset(ctx, 0, sizeof *ctx);
  ctx->code = code;
  ctx->count = count;
  ctx->start = start;
  ctx->mode = mode;
  ctx->symbols = symbols;
  char text[TEXT_BYTES];
  size_t pos = 0;
  // Starts are stored as 16-bit offsets, so decoding stops beyond 0xFFFF or at
  // DIS_MAX_INSTRUCTIONS lines.
  while (pos < count && pos <= 0xFFFF && ctx->lines < DIS_MAX_INSTRUCTIONS) {
    ctx->starts[ctx->lines++] = uint16_t(pos);
    disDecodedt r = disDecode(code, count, pos, start + pos, mode, text, symbols);
    // A zero length still advances one byte, so the loop always ends.
    pos += size_t(r.length > 0 ? r.length : 1);
  }
}

// Marks the line whose start equals address; an address inside an instruction marks none.
void disSetFault(disContextt* ctx, uint64_t address) {
  ctx->fault = address;
  ctx->haveFault = true;
}

int disLineCount(const disContextt* ctx) { return ctx->lines; }

// Addresses have 16 hex digits in 64-bit mode and 8 otherwise.
static void formatAddress(const disContextt* ctx, uint64_t a, char* out, size_t bytes) {
  if (ctx->mode == DIS_MODE64)
    snprintf(out, bytes, "%016llx", (unsigned long long)a);
  else
    snprintf(out, bytes, "%08x", unsigned(a));
}

// One listed instruction: its text, the symbol at its address (empty when
// none) and the address as text. Returns whether it is the faulting one.
namespace {
struct disLinet {
  char text[TEXT_BYTES], name[256], addr[24];
};
}  // namespace
// Each call decodes again from the stored start; only the starts are kept from disCreate. The
// symbol lookup is by the line's own address.
static bool decodeLine(const disContextt* ctx, int index, disLinet* line) {
  size_t pos = ctx->starts[index];
  uint64_t a = ctx->start + pos;
  disDecode(ctx->code, ctx->count, pos, a, ctx->mode, line->text, ctx->symbols);
  line->name[0] = 0;
  if (ctx->symbols) ctx->symbols(a, line->name);
  formatAddress(ctx, a, line->addr, sizeof line->addr);
  return ctx->haveFault && a == ctx->fault;
}

// Returns the next index, or 0 after the last line and for an index out of range, so a caller
// starts at 0 and stops when 0 comes back: with 3 lines, 0 → 1, 1 → 2, 2 → 0.
int disReportLine(const disContextt* ctx, int index, char* out, size_t bytes) {
  if (bytes) out[0] = 0;
  if (index < 0 || index >= ctx->lines) return 0;
  disLinet l;
  bool fault = decodeLine(ctx, index, &l);
  // A symbol at the line's address gets its own line ending in ": ", before the address and text.
  snprintf(out, bytes, "%s%s%s: %s%s", l.name, l.name[0] ? ": \n" : "", l.addr, l.text, fault ? "      <-- FAULT" : "");
  return index + 1 < ctx->lines ? index + 1 : 0;
}

void disListLine(const disContextt* ctx, int index, char* out, size_t bytes) {
  if (bytes) out[0] = 0;
  if (index < 0 || index >= ctx->lines) return;
  disLinet l;
  bool fault = decodeLine(ctx, index, &l);
  // The symbol name, when there is one, takes the place of the address.
  snprintf(out, bytes, "%s: %s%s", l.name[0] ? l.name : l.addr, l.text, fault ? "      <-- FAULT" : "");
}

// Only the line count is cleared; the context owns no memory, and the code bytes stay the
// caller's.
void disDestroy(disContextt* ctx) { ctx->lines = 0; }
