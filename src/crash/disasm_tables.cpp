// The decoder's tables: one-byte and two-byte opcode maps, the groups, the
// x87 register forms and 3DNow!, plus the additions that 64-bit code needs.
#include "crash/disasm_tables.h"

// Packs up to three operand codes into a flag word: a in bits 0-5, b in bits 6-11 and c in bits
// 12-17. Each field is 6 bits, so codes run 0 to 63, and 0 leaves a slot empty. Example:
// OPS(OP_GV, OP_EV, OP_IV) is 24 | 18<<6 | 28<<12 = 24 + 1152 + 114688 = 115864, the flags of the
// three-operand imul at opcode 69.
#define OPS(a, b, c) (uint32_t(a) | uint32_t(b) << 6 | uint32_t(c) << 12)
// O1 and O2 fill only the leading slots, so O2(OP_EB, OP_GB) is 16 | 23<<6 = 1488, with bits 12-17
// clear.
#define O1(a) OPS(a, 0, 0)
#define O2(a, b) OPS(a, b, 0)
// F16 writes the two-bit field at bits 18-19. The tables use only 1, 2 and 3, and a value above 3
// would spill into the KIND field.
#define F16(n) (uint32_t(n) << 18)
// KIND occupies bits 20-25. The tables use 1 to 6 for the segment prefixes (cs 1, ds 2, ss 3, es
// 4, fs 5, gs 6). They use 7 to 10 for KIND_OPSIZE, KIND_ADSIZE, KIND_ESCAPE and KIND_REPEAT,
// written here as bare numbers.
#define KIND(n) (uint32_t(n) << 20)
// GRP occupies bits 26-31 and gives a groupTables row counted from 1, as the row labels there
// show; the tables use 1 to 23. An opcode entry may also carry its own operand fields beside the
// group number: 80 carries O2(OP_EB, OP_IB), while the rows of group 1 carry 0.
#define GRP(n) (uint32_t(n) << 26)

// A null mnemonic with an all-zero flag word. Group and prefix entries also have null mnemonics,
// but they carry a GRP or KIND field, so the zero flags are what set this entry apart.
#define NONE {nullptr, 0}

// Arithmetic rows 00-05 and friends: Eb,Gb / Ev,Gv / Gb,Eb / Gv,Ev / al,Ib / eAX,Iv.
#define ARITH(m)                                                                                    \
  {m, O2(OP_EB, OP_GB)}, {m, O2(OP_EV, OP_GV)}, {m, O2(OP_GB, OP_EB)}, {m, O2(OP_GV, OP_EV)},        \
      {m, O2(OP_AL, OP_IB)}, {                                                                      \
    m, O2(OP_ACC, OP_IV)                                                                            \
  }

// Eight identical entries for the rows where the low three opcode bits choose a register, such as
// 40-47, 50-5F, B0-BF and 0F C8-CF. The entries cannot tell those registers apart, so that choice
// has to come from the opcode byte.
#define EIGHT(m, f) {m, f}, {m, f}, {m, f}, {m, f}, {m, f}, {m, f}, {m, f}, {m, f}

// Indexed directly by the first opcode byte, sixteen entries to each commented row. Each row must
// add up to exactly 16, or every later opcode shifts; the 00 row, for example, is ARITH's six
// entries plus two, twice. Entries with a mnemonic and operand fields decode directly. GRP entries
// choose a groupTables row, and KIND entries are prefixes or the 0F escape. D8-DF send their
// memory forms to groups 13-20.
const disEntryt oneByteMap[256] = {
    // 00
    ARITH("add"), {"push", O1(OP_ES)}, {"pop", O1(OP_ES)},
    ARITH("or"), {"push", O1(OP_CS)}, {nullptr, KIND(9)},
    // 10
    ARITH("adc"), {"push", O1(OP_SS)}, {"pop", O1(OP_SS)},
    ARITH("sbb"), {"push", O1(OP_DS)}, {"pop", O1(OP_DS)},
    // 20
    ARITH("and"), {"es:", KIND(4)}, {"daa", 0},
    ARITH("sub"), {"cs:", KIND(1)}, {"das", 0},
    // 30
    ARITH("xor"), {"ss:", KIND(3)}, {"aaa", 0},
    ARITH("cmp"), {"ds:", KIND(2)}, {"aas", 0},
    // 40
    EIGHT("inc", O1(OP_ROP)), EIGHT("dec", O1(OP_ROP)),
    // 50
    EIGHT("push", O1(OP_ROP)), EIGHT("pop", O1(OP_ROP)),
    // 60
    {"pushad", F16(1)}, {"popad", F16(1)}, {"bound", O2(OP_GV, OP_EV)}, {"arpl", O2(OP_EW, OP_GV)},
    {"fs:", KIND(5)}, {"gs:", KIND(6)}, {nullptr, KIND(7)}, {nullptr, KIND(8)},
    {"push", O1(OP_IV)}, {"imul", OPS(OP_GV, OP_EV, OP_IV)}, {"push", O1(OP_IBS)}, {"imul", OPS(OP_GV, OP_EV, OP_IBS)},
    {"insb", O2(OP_YB, OP_DX)}, {"insd", O2(OP_YV, OP_DX) | F16(2)},
    {"outsb", O2(OP_DX, OP_XB)}, {"outsd", O2(OP_DX, OP_XV) | F16(2)},
    // 70
    {"jo", O1(OP_JB)}, {"jno", O1(OP_JB)}, {"jc", O1(OP_JB)}, {"jnc", O1(OP_JB)},
    {"jz", O1(OP_JB)}, {"jnz", O1(OP_JB)}, {"jbe", O1(OP_JB)}, {"ja", O1(OP_JB)},
    {"js", O1(OP_JB)}, {"jns", O1(OP_JB)}, {"jp", O1(OP_JB)}, {"jnp", O1(OP_JB)},
    {"jl", O1(OP_JB)}, {"jge", O1(OP_JB)}, {"jle", O1(OP_JB)}, {"jg", O1(OP_JB)},
    // 80
    {nullptr, O2(OP_EB, OP_IB) | GRP(1)}, {nullptr, O2(OP_EV, OP_IV) | GRP(1)},
    {nullptr, O2(OP_EB, OP_IB) | GRP(1)}, {nullptr, O2(OP_EV, OP_IBS) | GRP(1)},
    {"test", O2(OP_EB, OP_GB)}, {"test", O2(OP_EV, OP_GV)}, {"xchg", O2(OP_EB, OP_GB)}, {"xchg", O2(OP_EV, OP_GV)},
    {"mov", O2(OP_EB, OP_GB)}, {"mov", O2(OP_EV, OP_GV)}, {"mov", O2(OP_GB, OP_EB)}, {"mov", O2(OP_GV, OP_EV)},
    {"mov", O2(OP_EW, OP_SREG)}, {"lea", O2(OP_GV, OP_EV)}, {"mov", O2(OP_SREG, OP_EW)}, {"pop", O1(OP_EV)},
    // 90
    {"nop", 0}, {"xchg", O2(OP_ROP, OP_ACC)}, {"xchg", O2(OP_ROP, OP_ACC)}, {"xchg", O2(OP_ROP, OP_ACC)},
    {"xchg", O2(OP_ROP, OP_ACC)}, {"xchg", O2(OP_ROP, OP_ACC)}, {"xchg", O2(OP_ROP, OP_ACC)}, {"xchg", O2(OP_ROP, OP_ACC)},
    {"cbw", 0}, {"cdq", F16(3)}, {"call", O1(OP_FAR)}, {"wait", 0},
    {"pushfd", F16(1)}, {"popfd", F16(1)}, {"sahf", 0}, {"lahf", 0},
    // A0
    {"mov", O2(OP_AL, OP_OB)}, {"mov", O2(OP_ACC, OP_OV)}, {"mov", O2(OP_OB, OP_AL)}, {"mov", O2(OP_OV, OP_ACC)},
    {"movsb", O2(OP_XB, OP_YB)}, {"movsd", O2(OP_XV, OP_YV) | F16(2)},
    {"cmpsb", O2(OP_XB, OP_YB)}, {"cmpsd", O2(OP_XV, OP_YV) | F16(2)},
    {"test", O2(OP_AL, OP_IB)}, {"test", O2(OP_ACC, OP_IV)},
    {"stosb", O2(OP_YB, OP_AL)}, {"stosd", O2(OP_YV, OP_ACC) | F16(2)},
    {"lodsb", O2(OP_AL, OP_XB)}, {"lodsd", O2(OP_ACC, OP_XV) | F16(2)},
    {"scasb", O2(OP_AL, OP_YB)}, {"scasd", O2(OP_ACC, OP_YV) | F16(2)},
    // B0
    EIGHT("mov", O2(OP_RBOP, OP_IB)), EIGHT("mov", O2(OP_ROP, OP_IV)),
    // C0
    {nullptr, O2(OP_EB, OP_IB) | GRP(2)}, {nullptr, O2(OP_EV, OP_IB) | GRP(2)},
    {"ret", O1(OP_IW)}, {"ret", 0}, {"les", O2(OP_GV, OP_EV)}, {"lds", O2(OP_GV, OP_EV)},
    {"mov", O2(OP_EB, OP_IB)}, {"mov", O2(OP_EV, OP_IV)},
    {"enter", O2(OP_IW, OP_IB)}, {"leave", 0}, {"retf", O1(OP_IW)}, {"retf", 0},
    {"int", O1(OP_THREE)}, {"int", O1(OP_IB)}, {"into", 0}, {"iret", 0},
    // D0
    {nullptr, O2(OP_EB, OP_ONE) | GRP(2)}, {nullptr, O2(OP_EV, OP_ONE) | GRP(2)},
    {nullptr, O2(OP_EB, OP_CL) | GRP(2)}, {nullptr, O2(OP_EV, OP_CL) | GRP(2)},
    {"aam", O1(OP_IB)}, {"aad", O1(OP_IB)}, NONE, {"xlat", 0},
    {nullptr, O1(OP_ED) | GRP(13)}, {nullptr, O1(OP_ED) | GRP(14)}, {nullptr, O1(OP_ED) | GRP(15)},
    {nullptr, O1(OP_ED) | GRP(16)}, {nullptr, O1(OP_ED) | GRP(17)}, {nullptr, O1(OP_ED) | GRP(18)},
    {nullptr, O1(OP_ED) | GRP(19)}, {nullptr, O1(OP_ED) | GRP(20)},
    // E0
    {"loopne", O1(OP_JB)}, {"loope", O1(OP_JB)}, {"loop", O1(OP_JB)}, {"jecxz", O1(OP_JB)},
    {"in", O2(OP_AL, OP_IB)}, {"in", O2(OP_ACC, OP_IB)}, {"out", O2(OP_IB, OP_AL)}, {"out", O2(OP_IB, OP_ACC)},
    {"call", O1(OP_JV)}, {"jmp", O1(OP_JV)}, {"jmp", O1(OP_FAR)}, {"jmp", O1(OP_JB)},
    {"in", O2(OP_AL, OP_DX)}, {"in", O2(OP_ACC, OP_DX)}, {"out", O2(OP_DX, OP_AL)}, {"out", O2(OP_DX, OP_ACC)},
    // F0
    {"lock", KIND(10)}, NONE, {"repne", KIND(10)}, {"rep", KIND(10)},
    {"hlt", 0}, {"cmc", 0}, {nullptr, O1(OP_EB) | GRP(3)}, {nullptr, O1(OP_EV) | GRP(3)},
    {"clc", 0}, {"stc", 0}, {"cli", 0}, {"sti", 0},
    {"cld", 0}, {"std", 0}, {nullptr, O1(OP_EB) | GRP(4)}, {nullptr, GRP(5)},
};

// The operand pair that most MMX entries in twoByteMap share, and that every threeDNowTable row
// spells out.
#define MMX(m) {m, O2(OP_PQ, OP_QQ)}
// Expands to sixteen entries by joining the prefix string to each condition suffix. CC("j", ...)
// gives "jo" through "jg" in condition order 0-15, the same order oneByteMap spells out for 70-7F.
// It fills 0F 40-4F, 80-8F and 90-9F.
#define CC(p, f)                                                                                     \
  {p "o", f}, {p "no", f}, {p "c", f}, {p "nc", f}, {p "z", f}, {p "nz", f}, {p "be", f}, {p "a", f}, \
      {p "s", f}, {p "ns", f}, {p "p", f}, {p "np", f}, {p "l", f}, {p "ge", f}, {p "le", f}, {     \
    p "g", f                                                                                         \
  }
// Runs of 4, 8 and 16 empty entries that keep each twoByteMap row at sixteen. The 10 row, for
// example, is EIGHT_NONE for 10-17, group 23 at 18, three NONE for 19-1B and FOUR_NONE for 1C-1F:
// 8 + 1 + 3 + 4 = 16.
#define FOUR_NONE NONE, NONE, NONE, NONE
#define EIGHT_NONE FOUR_NONE, FOUR_NONE
#define SIXTEEN_NONE EIGHT_NONE, EIGHT_NONE

// Indexed by the byte after 0F, with the same entry forms and row rule as oneByteMap. 0F 38 and 0F
// 3A are NONE here, and threeByte38 and threeByte3A list those forms. 0F 10-17, 28-2F and 50-5F
// are also NONE, and sseTable gives their forms. 0F 0F holds THREEDNOW_ESCAPE as a literal; its
// GRP field would read 63, above any group in use.
const disEntryt twoByteMap[256] = {
    // 00
    {nullptr, GRP(6)}, {nullptr, GRP(7)}, {"lar", O2(OP_GV, OP_EW)}, {"lsl", O2(OP_GV, OP_EW)},
    NONE, NONE, {"clts", 0}, NONE,
    {"invd", 0}, {"wbinvd", 0}, NONE, {"ud2", 0},
    NONE, {nullptr, O1(OP_ED) | GRP(21)}, {"femms", 0}, {nullptr, 0xFFFFFF00u},
    // 10
    EIGHT_NONE,
    {nullptr, O1(OP_ED) | GRP(23)}, NONE, NONE, NONE, FOUR_NONE,
    // 20
    {"mov", O2(OP_RD, OP_CR)}, {"mov", O2(OP_RD, OP_DR)}, {"mov", O2(OP_CR, OP_RD)}, {"mov", O2(OP_DR, OP_RD)},
    FOUR_NONE, EIGHT_NONE,
    // 30
    {"wrmsr", 0}, {"rdtsc", 0}, {"rdmsr", 0}, {"rdpmc", 0}, FOUR_NONE, EIGHT_NONE,
    // 40
    CC("cmov", O2(OP_GV, OP_EV)),
    // 50
    SIXTEEN_NONE,
    // 60
    MMX("punpcklbw"), MMX("punpcklwd"), MMX("punpckldq"), MMX("packsswb"),
    MMX("pcmpgtb"), MMX("pcmpgtw"), MMX("pcmpgtd"), MMX("packuswb"),
    MMX("punpckhbw"), MMX("punpckhwd"), MMX("punpckhdq"), MMX("packssdw"),
    NONE, NONE, {"movd", O2(OP_PQ, OP_ED)}, MMX("movq"),
    // 70
    {"pshufw", OPS(OP_PQ, OP_QQ, OP_IB)}, {nullptr, O2(OP_NQ, OP_IB) | GRP(10)},
    {nullptr, O2(OP_NQ, OP_IB) | GRP(11)}, {nullptr, O2(OP_NQ, OP_IB) | GRP(12)},
    MMX("pcmpeqb"), MMX("pcmpeqw"), MMX("pcmpeqd"), {"emms", 0},
    FOUR_NONE,
    NONE, NONE, {"movd", O2(OP_ED, OP_PQ)}, {"movq", O2(OP_QQ2, OP_PQ2)},
    // 80
    CC("j", O1(OP_JV)),
    // 90
    CC("set", O1(OP_EB)),
    // A0
    {"push", O1(OP_FS)}, {"pop", O1(OP_FS)}, {"cpuid", 0}, {"bt", O2(OP_EV, OP_GV)},
    {"shld", OPS(OP_EV, OP_GV, OP_IB)}, {"shld", OPS(OP_EV, OP_GV, OP_CL)}, NONE, NONE,
    {"push", O1(OP_GS)}, {"pop", O1(OP_GS)}, {"rsm", 0}, {"bts", O2(OP_EV, OP_GV)},
    {"shrd", OPS(OP_EV, OP_GV, OP_IB)}, {"shrd", OPS(OP_EV, OP_GV, OP_CL)}, {nullptr, GRP(22)}, {"imul", O2(OP_GV, OP_EV)},
    // B0
    {"cmpxchg", O2(OP_EB, OP_GB)}, {"cmpxchg", O2(OP_EV, OP_GV)}, {"lss", O2(OP_GV, OP_EV)}, {"btr", O2(OP_EV, OP_GV)},
    {"lfs", O2(OP_GV, OP_EV)}, {"lgs", O2(OP_GV, OP_EV)}, {"movzx", O2(OP_GV, OP_EB)}, {"movzx", O2(OP_GV, OP_EW)},
    NONE, {"invalid", 0}, {nullptr, O2(OP_EV, OP_IB) | GRP(8)}, {"btc", O2(OP_EV, OP_GV)},
    {"bsf", O2(OP_GV, OP_EV)}, {"bsr", O2(OP_GV, OP_EV)}, {"movsx", O2(OP_GV, OP_EB)}, {"movsx", O2(OP_GV, OP_EW)},
    // C0
    {"xadd", O2(OP_EB, OP_GB)}, {"xadd", O2(OP_EV, OP_GV)}, NONE, NONE,
    {"pinsrw", OPS(OP_PQ, OP_ED, OP_IB)}, {"pextrw", OPS(OP_GV, OP_NQ, OP_IB)}, NONE, {nullptr, GRP(9)},
    EIGHT("bswap", O1(OP_ROP)),
    // D0
    NONE, MMX("psrlw"), MMX("psrld"), MMX("psrlq"), NONE, MMX("pmullw"), NONE, {"pmovmskb", O2(OP_GV, OP_NQ)},
    MMX("psubusb"), MMX("psubusw"), MMX("pminub"), MMX("pand"), MMX("paddusb"), MMX("paddusw"), MMX("pmaxub"), MMX("pandn"),
    // E0
    MMX("pavgb"), MMX("psraw"), MMX("psrad"), MMX("pavgw"), MMX("pmulhuw"), MMX("pmulhw"), NONE, {"movntq", O2(OP_QQ2, OP_PQ2)},
    MMX("psubsb"), MMX("psubsw"), MMX("pminsw"), MMX("por"), MMX("paddsb"), MMX("paddsw"), MMX("pmaxsw"), MMX("pxor"),
    // F0
    NONE, MMX("psllw"), MMX("pslld"), MMX("psllq"), NONE, MMX("pmaddwd"), MMX("psadbw"), {"maskmovq", O2(OP_PQ, OP_NQ)},
    MMX("psubb"), MMX("psubw"), MMX("psubd"), NONE, MMX("paddb"), MMX("paddw"), MMX("paddd"), NONE,
};

// ROWS8 braces eight entries into one groupTables row, and R builds one entry.
#define ROWS8(a, b, c, d, e, f, g, h) {a, b, c, d, e, f, g, h}
#define R(m, f) {m, f}

// Each row lists a group's eight forms in order of the ModR/M reg field (bits 3-5), so 80 with reg
// 5 is sub. Where the opcode entry has no operand fields, the rows carry their own, as in groups
// 5, 6, 7 and 9. Group 3's test rows fill only the second slot, while F6 and F7 fill only the
// first. Groups 13-20 follow D8-DF in order: DD with a memory ModR/M and reg 6 lands in group 18,
// column 6, which is fnsave.
const disEntryt groupTables[23][8] = {
    // 1: 80-83
    ROWS8(R("add", 0), R("or", 0), R("adc", 0), R("sbb", 0), R("and", 0), R("sub", 0), R("xor", 0), R("cmp", 0)),
    // 2: shifts and rotates
    ROWS8(R("rol", 0), R("ror", 0), R("rcl", 0), R("rcr", 0), R("shl", 0), R("shr", 0), R("sal", 0), R("sar", 0)),
    // 3: F6, F7
    ROWS8(R("test", O2(0, OP_IBV)), R("test", O2(0, OP_IBV)), R("not", 0), R("neg", 0), R("mul", 0), R("imul", 0),
          R("div", 0), R("idiv", 0)),
    // 4: FE
    ROWS8(R("inc", 0), R("dec", 0), NONE, NONE, NONE, NONE, NONE, NONE),
    // 5: FF
    ROWS8(R("inc", O1(OP_EV)), R("dec", O1(OP_EV)), R("call", O1(OP_EV)), R("call far", O1(OP_EV)),
          R("jmp", O1(OP_EV)), R("jmp far", O1(OP_EV)), R("push", O1(OP_EV)), NONE),
    // 6: 0F 00
    ROWS8(R("sldt", O1(OP_EW)), R("str", O1(OP_EW)), R("lldt", O1(OP_EW)), R("ltr", O1(OP_EW)), R("verr", O1(OP_EW)),
          R("verw", O1(OP_EW)), NONE, NONE),
    // 7: 0F 01
    ROWS8(R("sgdt", O1(OP_ED)), R("sidt", O1(OP_ED)), R("lgdt", O1(OP_ED)), R("lidt", O1(OP_ED)), R("smsw", O1(OP_EW)),
          NONE, R("lmsw", O1(OP_EW)), R("invlpg", O1(OP_ED))),
    // 8: 0F BA
    ROWS8(NONE, NONE, NONE, NONE, R("bt", 0), R("bts", 0), R("btr", 0), R("btc", 0)),
    // 9: 0F C7
    ROWS8(NONE, R("cmpxchg8b", O1(OP_ED)), NONE, NONE, NONE, NONE, NONE, NONE),
    // 10-12: 0F 71, 72, 73
    ROWS8(NONE, NONE, R("psrlw", 0), NONE, R("psraw", 0), NONE, R("psllw", 0), NONE),
    ROWS8(NONE, NONE, R("psrld", 0), NONE, R("psrad", 0), NONE, R("pslld", 0), NONE),
    ROWS8(NONE, NONE, R("psrlq", 0), NONE, NONE, NONE, R("psllq", 0), NONE),
    // 13-20: x87 memory forms D8 .. DF
    ROWS8(R("fadd", 0), R("fmul", 0), R("fcom", 0), R("fcomp", 0), R("fsub", 0), R("fsubr", 0), R("fdiv", 0), R("fdivr", 0)),
    ROWS8(R("fld", 0), NONE, R("fst", 0), R("fstp", 0), R("fldenv", 0), R("fldcw", 0), R("fnstenv", 0), R("fnstcw", 0)),
    ROWS8(R("fiadd", 0), R("fimul", 0), R("ficom", 0), R("ficomp", 0), R("fisub", 0), R("fisubr", 0), R("fidiv", 0),
          R("fidivr", 0)),
    ROWS8(R("fild", 0), NONE, R("fist", 0), R("fistp", 0), NONE, R("fld", 0), NONE, R("fstp", 0)),
    ROWS8(R("fadd", 0), R("fmul", 0), R("fcom", 0), R("fcomp", 0), R("fsub", 0), R("fsubr", 0), R("fdiv", 0), R("fdivr", 0)),
    ROWS8(R("fld", 0), NONE, R("fst", 0), R("fstp", 0), R("frstor", 0), NONE, R("fnsave", 0), R("fnstsw", 0)),
    ROWS8(R("fiadd", 0), R("fimul", 0), R("ficom", 0), R("ficomp", 0), R("fisub", 0), R("fisubr", 0), R("fidiv", 0),
          R("fidivr", 0)),
    ROWS8(R("fild", 0), NONE, R("fist", 0), R("fistp", 0), R("fbld", 0), R("fild", 0), R("fbstp", 0), R("fistp", 0)),
    // 21: 0F 0D
    ROWS8(R("prefetch", 0), R("prefetchw", 0), NONE, NONE, NONE, NONE, NONE, NONE),
    // 22: 0F AE
    ROWS8(NONE, NONE, NONE, NONE, NONE, R("lfence", 0), R("mfence", 0), R("sfence", 0)),
    // 23: 0F 18
    ROWS8(R("prefetchnta", 0), R("prefetcht0", 0), R("prefetcht1", 0), R("prefetcht2", 0), NONE, NONE, NONE, NONE),
};

// Name lists for the x87 register forms in which the ModR/M rm field (bits 0-2) picks one of eight
// names instead of a stack register. An empty string marks an undefined form. Example: D9 EE has
// ModR/M 11 101 110; reg 5 leads to this list through x87RegForms, and rm 6 gives "fldz".
static const char* const fldConsts[8] = {"fld1", "fldl2t", "fldl2e", "fldpi", "fldlg2", "fldln2", "fldz", ""};
static const char* const d9e0[8] = {"fchs", "fabs", "", "", "ftst", "fxam", "", ""};
static const char* const d9f0[8] = {"f2xm1", "fyl2x", "fptan", "fpatan", "fxtract", "fprem1", "fdecstp", "fincstp"};
static const char* const d9f8[8] = {"fprem", "fyl2xp1", "fsqrt", "fsincos", "frndint", "fscale", "fsin", "fcos"};
static const char* const d9d0[8] = {"fnop", "", "", "", "", "", "", ""};
// DA E9 (ModR/M 11 101 001: reg 5, rm 1) is the only form defined here.
static const char* const dae8[8] = {"", "fucompp", "", "", "", "", "", ""};
// DB E2 and DB E3 (reg 4, rm 2 and 3) are the two forms defined here.
static const char* const dbe0[8] = {"", "", "fnclex", "fninit", "", "", "", ""};
static const char* const ded8[8] = {"", "fcompp", "", "", "", "", "", ""};
// The operand is part of the name, after a tab, because this form takes ax rather than a stack
// register.
static const char* const dfe0[8] = {"fstsw\tax", "", "", "", "", "", "", ""};

// An x87 register form takes one of three shapes. X gives a mnemonic and a printf format for the
// rm register number, XL gives an eight-name list indexed by rm, and XN gives neither.
#define X(m, f) {m, f, nullptr}
#define XL(l) {nullptr, nullptr, l}
#define XN {nullptr, nullptr, nullptr}
// S0I puts st(0) first, SI0 puts it second, and SI shows the single register. D8 C3 (ModR/M 11 000
// 011) is fadd with S0I and register 3, giving st(0),st(3); DC C3 uses SI0 and gives st(3),st(0).
#define S0I "st(0),st(%d)"
#define SI0 "st(%d),st(0)"
#define SI "st(%d)"

// One row for each escape byte D8-DF and one column for each reg value, so a form sits at (opcode
// - 0xD8) * 8 + reg. Example: DE D9 has ModR/M 11 011 001, giving 6 * 8 + 3 = 51. That entry is XL
// with ded8, and rm 1 picks fcompp. An XN entry, or an empty name in a list, marks an undefined
// form.
const disX87t x87RegForms[64] = {
    // D8
    X("fadd", S0I), X("fmul", S0I), X("fcom", S0I), X("fcomp", S0I),
    X("fsub", S0I), X("fsubr", S0I), X("fdiv", S0I), X("fdivr", S0I),
    // D9
    X("fld", SI), X("fxch", SI), XL(d9d0), XN, XL(d9e0), XL(fldConsts), XL(d9f0), XL(d9f8),
    // DA
    X("fcmovb", S0I), X("fcmove", S0I), X("fcmovbe", S0I), X("fcmovu", S0I), XN, XL(dae8), XN, XN,
    // DB
    X("fcmovnb", S0I), X("fcmovne", S0I), X("fcmovnbe", S0I), X("fcmovnu", S0I),
    XL(dbe0), X("fucomi", S0I), X("fcomi", S0I), XN,
    // DC
    X("fadd", SI0), X("fmul", SI0), X("fcom", SI), X("fcomp", SI),
    X("fsubr", SI0), X("fsub", SI0), X("fdivr", SI0), X("fdiv", SI0),
    // DD
    X("ffree", SI), XN, X("fst", SI), X("fstp", SI), X("fucom", SI), X("fucomp", SI), XN, XN,
    // DE
    X("faddp", SI0), X("fmulp", SI0), XN, XL(ded8), X("fsubrp", SI0), X("fsubp", SI0), X("fdivrp", SI0), X("fdivp", SI0),
    // DF
    XN, XN, XN, XN, XL(dfe0), X("fucomip", S0I), X("fcomip", S0I), XN,
};

// Each row is keyed by the selector byte that follows the operands of a 0F 0F instruction.
// Nineteen rows come in ascending selector order, then a row with selector 0 and a null mnemonic
// ends the table, filling the declared size of 20.
const disThreeDNowt threeDNowTable[20] = {
    {0x0D, "pi2fd", O2(OP_PQ, OP_QQ)},    {0x1D, "pf2id", O2(OP_PQ, OP_QQ)},    {0x90, "pfcmpge", O2(OP_PQ, OP_QQ)},
    {0x94, "pfmin", O2(OP_PQ, OP_QQ)},    {0x96, "pfrcp", O2(OP_PQ, OP_QQ)},    {0x97, "pfrsqrt", O2(OP_PQ, OP_QQ)},
    {0x9A, "pfsub", O2(OP_PQ, OP_QQ)},    {0x9E, "pfadd", O2(OP_PQ, OP_QQ)},    {0xA0, "pfcmpgt", O2(OP_PQ, OP_QQ)},
    {0xA4, "pfmax", O2(OP_PQ, OP_QQ)},    {0xA6, "pfrcpit1", O2(OP_PQ, OP_QQ)}, {0xA7, "pfrsqit1", O2(OP_PQ, OP_QQ)},
    {0xAA, "pfsubr", O2(OP_PQ, OP_QQ)},   {0xAE, "pfacc", O2(OP_PQ, OP_QQ)},    {0xB0, "pfcmpeq", O2(OP_PQ, OP_QQ)},
    {0xB4, "pfmul", O2(OP_PQ, OP_QQ)},    {0xB6, "pfrcpit2", O2(OP_PQ, OP_QQ)}, {0xB7, "pmulhrw", O2(OP_PQ, OP_QQ)},
    {0xBF, "pavgusb", O2(OP_PQ, OP_QQ)},  {0, nullptr, 0},
};

// ---- Additions for 64-bit code --------------------------------------------
// SSE and SSE2 forms chosen by the mandatory prefix: none, 66, F3, F2.
#define V_W O2(OP_VX, OP_WX)
// W_V is V_W with its operands swapped. Per the header, OP_VX is the XMM register from ModR/M bits
// 3-5 and OP_WX is the XMM ModR/M operand, so rows such as 11, 13, 17 and 29 name the ModR/M
// operand first.
#define W_V O2(OP_WX, OP_VX)
// Rows are in ascending opcode order and end at opcode 0. The mandatory prefix picks the column
// (none, 66, F3, F2): F2 0F 58 is column 3, addsd with V_W. A null mnemonic with zero flags means
// that prefix has no form. Operands vary by column: 2A takes MMX or general sources. Column 2 of
// B8, BC and BD gives popcnt, tzcnt and lzcnt, while twoByteMap has bsf and bsr at BC and BD.
// Column 0 of D4, F4 and FB fills slots that twoByteMap leaves empty.
const disSset sseTable[] = {
    {0x10, {"movups", "movupd", "movss", "movsd"}, {V_W, V_W, V_W, V_W}},
    {0x11, {"movups", "movupd", "movss", "movsd"}, {W_V, W_V, W_V, W_V}},
    {0x12, {"movlps", "movlpd", "movsldup", "movddup"}, {V_W, V_W, V_W, V_W}},
    {0x13, {"movlps", "movlpd", nullptr, nullptr}, {W_V, W_V, 0, 0}},
    {0x14, {"unpcklps", "unpcklpd", nullptr, nullptr}, {V_W, V_W, 0, 0}},
    {0x15, {"unpckhps", "unpckhpd", nullptr, nullptr}, {V_W, V_W, 0, 0}},
    {0x16, {"movhps", "movhpd", "movshdup", nullptr}, {V_W, V_W, V_W, 0}},
    {0x17, {"movhps", "movhpd", nullptr, nullptr}, {W_V, W_V, 0, 0}},
    {0x28, {"movaps", "movapd", nullptr, nullptr}, {V_W, V_W, 0, 0}},
    {0x29, {"movaps", "movapd", nullptr, nullptr}, {W_V, W_V, 0, 0}},
    {0x2A, {"cvtpi2ps", "cvtpi2pd", "cvtsi2ss", "cvtsi2sd"},
     {O2(OP_VX, OP_QQ), O2(OP_VX, OP_QQ), O2(OP_VX, OP_EV), O2(OP_VX, OP_EV)}},
    {0x2B, {"movntps", "movntpd", nullptr, nullptr}, {W_V, W_V, 0, 0}},
    {0x2C, {"cvttps2pi", "cvttpd2pi", "cvttss2si", "cvttsd2si"},
     {O2(OP_PQ, OP_WX), O2(OP_PQ, OP_WX), O2(OP_GV, OP_WX), O2(OP_GV, OP_WX)}},
    {0x2D, {"cvtps2pi", "cvtpd2pi", "cvtss2si", "cvtsd2si"},
     {O2(OP_PQ, OP_WX), O2(OP_PQ, OP_WX), O2(OP_GV, OP_WX), O2(OP_GV, OP_WX)}},
    {0x2E, {"ucomiss", "ucomisd", nullptr, nullptr}, {V_W, V_W, 0, 0}},
    {0x2F, {"comiss", "comisd", nullptr, nullptr}, {V_W, V_W, 0, 0}},
    {0x50, {"movmskps", "movmskpd", nullptr, nullptr}, {O2(OP_GD, OP_WX), O2(OP_GD, OP_WX), 0, 0}},
    {0x51, {"sqrtps", "sqrtpd", "sqrtss", "sqrtsd"}, {V_W, V_W, V_W, V_W}},
    {0x52, {"rsqrtps", nullptr, "rsqrtss", nullptr}, {V_W, 0, V_W, 0}},
    {0x53, {"rcpps", nullptr, "rcpss", nullptr}, {V_W, 0, V_W, 0}},
    {0x54, {"andps", "andpd", nullptr, nullptr}, {V_W, V_W, 0, 0}},
    {0x55, {"andnps", "andnpd", nullptr, nullptr}, {V_W, V_W, 0, 0}},
    {0x56, {"orps", "orpd", nullptr, nullptr}, {V_W, V_W, 0, 0}},
    {0x57, {"xorps", "xorpd", nullptr, nullptr}, {V_W, V_W, 0, 0}},
    {0x58, {"addps", "addpd", "addss", "addsd"}, {V_W, V_W, V_W, V_W}},
    {0x59, {"mulps", "mulpd", "mulss", "mulsd"}, {V_W, V_W, V_W, V_W}},
    {0x5A, {"cvtps2pd", "cvtpd2ps", "cvtss2sd", "cvtsd2ss"}, {V_W, V_W, V_W, V_W}},
    {0x5B, {"cvtdq2ps", "cvtps2dq", "cvttps2dq", nullptr}, {V_W, V_W, V_W, 0}},
    {0x5C, {"subps", "subpd", "subss", "subsd"}, {V_W, V_W, V_W, V_W}},
    {0x5D, {"minps", "minpd", "minss", "minsd"}, {V_W, V_W, V_W, V_W}},
    {0x5E, {"divps", "divpd", "divss", "divsd"}, {V_W, V_W, V_W, V_W}},
    {0x5F, {"maxps", "maxpd", "maxss", "maxsd"}, {V_W, V_W, V_W, V_W}},
    {0x6C, {nullptr, "punpcklqdq", nullptr, nullptr}, {0, V_W, 0, 0}},
    {0x6D, {nullptr, "punpckhqdq", nullptr, nullptr}, {0, V_W, 0, 0}},
    {0x6E, {nullptr, "movd", nullptr, nullptr}, {0, O2(OP_VX, OP_ED), 0, 0}},
    {0x6F, {nullptr, "movdqa", "movdqu", nullptr}, {0, V_W, V_W, 0}},
    {0x70, {nullptr, "pshufd", "pshufhw", "pshuflw"},
     {0, OPS(OP_VX, OP_WX, OP_IB), OPS(OP_VX, OP_WX, OP_IB), OPS(OP_VX, OP_WX, OP_IB)}},
    {0x7E, {nullptr, "movd", "movq", nullptr}, {0, O2(OP_ED, OP_VX), V_W, 0}},
    {0x7F, {nullptr, "movdqa", "movdqu", nullptr}, {0, W_V, W_V, 0}},
    {0xB8, {nullptr, nullptr, "popcnt", nullptr}, {0, 0, O2(OP_GV, OP_EV), 0}},
    {0xBC, {nullptr, nullptr, "tzcnt", nullptr}, {0, 0, O2(OP_GV, OP_EV), 0}},
    {0xBD, {nullptr, nullptr, "lzcnt", nullptr}, {0, 0, O2(OP_GV, OP_EV), 0}},
    {0xC2, {"cmpps", "cmppd", "cmpss", "cmpsd"},
     {OPS(OP_VX, OP_WX, OP_IB), OPS(OP_VX, OP_WX, OP_IB), OPS(OP_VX, OP_WX, OP_IB), OPS(OP_VX, OP_WX, OP_IB)}},
    {0xC3, {"movnti", nullptr, nullptr, nullptr}, {O2(OP_EV, OP_GV), 0, 0, 0}},
    {0xC4, {nullptr, "pinsrw", nullptr, nullptr}, {0, OPS(OP_VX, OP_ED, OP_IB), 0, 0}},
    {0xC5, {nullptr, "pextrw", nullptr, nullptr}, {0, OPS(OP_GD, OP_WX, OP_IB), 0, 0}},
    {0xC6, {"shufps", "shufpd", nullptr, nullptr}, {OPS(OP_VX, OP_WX, OP_IB), OPS(OP_VX, OP_WX, OP_IB), 0, 0}},
    {0xD4, {"paddq", "paddq", nullptr, nullptr}, {O2(OP_PQ, OP_QQ), V_W, 0, 0}},
    {0xD6, {nullptr, "movq", nullptr, nullptr}, {0, W_V, 0, 0}},
    {0xD7, {nullptr, "pmovmskb", nullptr, nullptr}, {0, O2(OP_GD, OP_WX), 0, 0}},
    {0xE6, {nullptr, "cvttpd2dq", "cvtdq2pd", "cvtpd2dq"}, {0, V_W, V_W, V_W}},
    {0xE7, {nullptr, "movntdq", nullptr, nullptr}, {0, W_V, 0, 0}},
    {0xF4, {"pmuludq", "pmuludq", nullptr, nullptr}, {O2(OP_PQ, OP_QQ), V_W, 0, 0}},
    {0xF7, {nullptr, "maskmovdqu", nullptr, nullptr}, {0, V_W, 0, 0}},
    {0xFB, {"psubq", "psubq", nullptr, nullptr}, {O2(OP_PQ, OP_QQ), V_W, 0, 0}},
    {0, {nullptr, nullptr, nullptr, nullptr}, {0, 0, 0, 0}},
};

// 0F 38 xx and 0F 3A xx with the 66 prefix (the latter take an 8-bit immediate).
const disThreeBytet threeByte38[] = {
    {0x00, "pshufb"},    {0x01, "phaddw"},    {0x02, "phaddd"},    {0x04, "pmaddubsw"}, {0x05, "phsubw"},
    {0x08, "psignb"},    {0x0B, "pmulhrsw"},  {0x10, "pblendvb"},  {0x17, "ptest"},     {0x1C, "pabsb"},
    {0x1D, "pabsw"},     {0x1E, "pabsd"},     {0x20, "pmovsxbw"},  {0x21, "pmovsxbd"},  {0x23, "pmovsxwd"},
    {0x25, "pmovsxdq"},  {0x28, "pmuldq"},    {0x29, "pcmpeqq"},   {0x2B, "packusdw"},  {0x30, "pmovzxbw"},
    {0x31, "pmovzxbd"},  {0x33, "pmovzxwd"},  {0x35, "pmovzxdq"},  {0x37, "pcmpgtq"},   {0x38, "pminsb"},
    {0x39, "pminsd"},    {0x3A, "pminuw"},    {0x3B, "pminud"},    {0x3C, "pmaxsb"},    {0x3D, "pmaxsd"},
    {0x3E, "pmaxuw"},    {0x3F, "pmaxud"},    {0x40, "pmulld"},    {0xDC, "aesenc"},    {0xDD, "aesenclast"},
    {0xDE, "aesdec"},    {0xDF, "aesdeclast"}, {0, nullptr},
};
// Like threeByte38, this table is in ascending opcode order and ends with a {0, nullptr} row. In
// threeByte38 the first real row, pshufb, also has opcode 00, so there only the null mnemonic
// tells the end row apart.
const disThreeBytet threeByte3A[] = {
    {0x08, "roundps"}, {0x09, "roundpd"},  {0x0A, "roundss"},   {0x0B, "roundsd"},   {0x0C, "blendps"},
    {0x0D, "blendpd"}, {0x0E, "pblendw"},  {0x0F, "palignr"},   {0x40, "dpps"},      {0x44, "pclmulqdq"},
    {0x60, "pcmpestrm"}, {0x61, "pcmpestri"}, {0x62, "pcmpistrm"}, {0x63, "pcmpistri"}, {0xDF, "aeskeygenassist"},
    {0, nullptr},
};
