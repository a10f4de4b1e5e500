#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "crash/disasm.h"

namespace {

std::vector<uint8_t> hex(const char* s) {
  std::vector<uint8_t> out;
  for (const char* p = s; *p;) {
    if (*p == ' ') {
      p++;
      continue;
    }
    out.push_back(uint8_t(strtoul(std::string(p, 2).c_str(), nullptr, 16)));
    p += 2;
  }
  return out;
}

struct caset {
  int mode;
  const char* bytes;
  int length;  // 0: unknown instruction
  const char* text;
};

const char* oneFunction(uint64_t address, char* out) {
  strcpy(out, address == 0x401000 ? "renderFrame" : "");
  return out;
}

TEST(Disassembler, RendersInstructionsAsTheReportShowsThem) {
  const caset cases[] = {
      // The size forms of the 16-bit operand size.
      {32, "98", 1, "cbw"},
      {32, "66 98", 2, "cbw"},
      {32, "99", 1, "cdq"},
      {32, "66 99", 2, "cwd"},
      {32, "60", 1, "pushad"},
      {32, "66 60", 2, "pusha"},
      {32, "9c", 1, "pushfd"},
      {32, "66 9c", 2, "pushf"},
      // String operands; the repeat prefix counts toward the column.
      {32, "f3 a5", 2, "rep movsd dword ptr [esi],dword ptr [edi]"},
      {32, "66 a5", 2, "movsw     word ptr [esi],word ptr [edi]"},
      {32, "2e ac", 2, "lodsb     al,cs:byte ptr [esi]"},
      {32, "f2 ae", 2, "repne scasb al,byte ptr [edi]"},
      // ModR/M and SIB forms.
      {32, "8b 45 08", 3, "mov       eax,[ebp+8]"},
      {32, "8b 44 24 10", 4, "mov       eax,[esp+16]"},
      {32, "8b 45 f8", 3, "mov       eax,[ebp-8]"},
      {32, "8b 85 f8 ff ff ff", 6, "mov       eax,[ebp+0fffffff8h]"},
      {32, "8b 05 44 33 22 11", 6, "mov       eax,[011223344h]"},
      {32, "8b 04 85 00 10 00 00", 7, "mov       eax,[eax*4+00001000]"},
      {32, "8b 84 8b 10 00 00 00", 7, "mov       eax,[ebx+ecx*4+00000010]"},
      {32, "89 0c 24", 3, "mov       [esp],ecx"},
      {32, "88 e0", 2, "mov       al,ah"},
      {32, "67 8b 46 08", 4, "mov       eax,[bp+8]"},
      {32, "66 8b 00", 3, "mov       ax,[eax]"},
      // Immediates, direct addresses and far pointers.
      {32, "81 c1 78 56 34 12", 6, "add       ecx,12345678"},
      {32, "83 e8 ff", 3, "sub       eax,ffffffff"},
      {32, "66 83 e8 ff", 4, "sub       ax,ffff"},
      {32, "f6 c1 05", 3, "test      cl,05"},
      {32, "f7 c1 78 56 34 12", 6, "test      ecx,12345678"},
      {32, "a1 44 33 22 11", 5, "mov       eax,dword ptr [11223344]"},
      {32, "a2 44 33 22 11", 5, "mov       byte ptr [11223344],al"},
      {32, "ea 11 22 33 44 55 66", 7, "jmp       6655:44332211"},
      {32, "c8 10 00 01", 4, "enter     0010,01"},
      {32, "c2 08 00", 3, "ret       0008"},
      {32, "cc", 1, "int       3"},
      {32, "0f 20 c0", 3, "mov       eax,cr0"},
      {32, "0f 23 f8", 3, "mov       dr7,eax"},
      {32, "8e d8", 2, "mov       ds,ax"},
      {32, "0f a4 c2 03", 4, "shld      edx,eax,03"},
      {32, "0f b6 c1", 3, "movzx     eax,cl"},
      {32, "0f ba e0 05", 4, "bt        eax,05"},
      {32, "d1 e0", 2, "shl       eax,1"},
      {32, "d3 f8", 2, "sar       eax,cl"},
      {32, "0f c8", 2, "bswap     eax"},
      {32, "f0 0f c1 01", 4, "lock xadd [ecx],eax"},
      // Groups and the two-byte map.
      {32, "ff d0", 2, "call      eax"},
      {32, "ff 18", 2, "call far  [eax]"},
      {32, "ff 75 08", 3, "push      [ebp+8]"},
      {32, "0f 00 c0", 3, "sldt      ax"},
      {32, "0f ae f8", 3, "sfence"},
      {32, "0f 18 00", 3, "prefetchnta [eax]"},
      {32, "0f c7 08", 3, "cmpxchg8b [eax]"},
      {32, "0f 94 c0", 3, "setz      al"},
      {32, "0f 4c c1", 3, "cmovl     eax,ecx"},
      {32, "0f b9", 2, "invalid"},
      {32, "0f 0b", 2, "ud2"},
      {32, "0f 0e", 2, "femms"},
      {32, "0f 31", 2, "rdtsc"},
      // MMX and the integer SSE additions.
      {32, "0f ef c1", 3, "pxor      mm0,mm1"},
      {32, "0f 6e c0", 3, "movd      mm0,eax"},
      {32, "0f 7f 08", 3, "movq      [eax],mm1"},
      {32, "0f 70 c1 1b", 4, "pshufw    mm0,mm1,1b"},
      {32, "0f 71 d0 04", 4, "psrlw     mm0,04"},
      {32, "0f d7 c1", 3, "pmovmskb  eax,mm1"},
      // x87: register forms, named rows, undefined forms, memory forms.
      {32, "d9 c1", 2, "fld\tst(1)"},
      {32, "d8 c1", 2, "fadd\tst(0),st(1)"},
      {32, "dc c1", 2, "fadd\tst(1),st(0)"},
      {32, "de f9", 2, "fdivp\tst(1),st(0)"},
      {32, "d9 e8", 2, "fld1"},
      {32, "d9 ee", 2, "fldz"},
      {32, "df e0", 2, "fstsw\tax"},
      {32, "d9 ef", 0, "db\td9,ef"},
      {32, "d9 d8", 0, "db\td9,d8"},
      {32, "dd 5d f8", 3, "fstp      [ebp-8]"},
      {32, "df 28", 2, "fild      [eax]"},
      // SSE forms chosen by a mandatory prefix, as in 64-bit code.
      {32, "66 0f 6f 00", 4, "movdqa    xmm0,[eax]"},
      {32, "f3 0f 6f 4d 08", 5, "movdqu    xmm1,[ebp+8]"},
      {32, "66 0f ef c1", 4, "pxor      xmm0,xmm1"},
      {32, "66 0f d6 04 24", 5, "movq      [esp],xmm0"},
      {32, "f2 0f 10 04 c8", 5, "movsd     xmm0,[eax+ecx*8]"},
      {32, "66 0f 73 d8 04", 5, "psrldq    xmm0,04"},
      {32, "66 0f 38 00 c1", 5, "pshufb    xmm0,xmm1"},
      {32, "66 0f 7e c0", 4, "movd      eax,xmm0"},
      {32, "f3 0f 1e fb", 4, "endbr32"},
      // 3DNow!: the selector byte follows the operands.
      {32, "0f 0f c1 b4", 4, "pfmul     mm0,mm1"},
      {32, "0f 0f 40 08 9e", 5, "pfadd     mm0,[eax+8]"},
      {32, "0f 0f c1 00", 0, "???"},
      // Relative targets.
      {32, "eb fe", 2, "jmp       00000000"},
      {32, "74 10", 2, "jz        00000012"},
      {32, "0f 85 00 01 00 00", 6, "jnz       00000106"},
      // No instruction.
      {32, "d6", 0, "???"},
      {32, "0f 10 c1", 0, "???"},
      {32, "fe f8", 0, "???"},
      {32, "c5 c0", 0, "???"},  // lds with a register operand does not exist
      // 64-bit code.
      {64, "48 8b 45 08", 4, "mov       rax,[rbp+8]"},
      {64, "48 8b 05 10 00 00 00", 7, "mov       rax,[rip+16]"},
      {64, "64 48 8b 04 25 28 00 00 00", 9, "mov       rax,fs:[00000028]"},
      {64, "4c 8d 0c 24", 4, "lea       r9,[rsp]"},
      {64, "42 8b 04 a0", 4, "mov       eax,[rax+r12*4]"},
      {64, "41 ff d0", 3, "call      r8"},
      {64, "ff 15 00 00 00 00", 6, "call      [rip+0]"},
      {64, "55", 1, "push      rbp"},
      {64, "41 57", 2, "push      r15"},
      {64, "40 88 c6", 3, "mov       sil,al"},
      {64, "48 b8 88 77 66 55 44 33 22 11", 10, "mov       rax,1122334455667788"},
      {64, "48 83 ec 08", 4, "sub       rsp,0000000000000008"},
      {64, "48 63 c2", 3, "movsxd    rax,edx"},
      {64, "48 98", 2, "cdqe"},
      {64, "98", 1, "cwde"},
      {64, "48 99", 2, "cqo"},
      {64, "f3 48 a5", 3, "rep movsq qword ptr [rsi],qword ptr [rdi]"},
      {64, "f3 0f 1e fa", 4, "endbr64"},
      {64, "0f 05", 2, "syscall"},
      {64, "f3 90", 2, "pause"},
      {64, "66 0f ef c0", 4, "pxor      xmm0,xmm0"},
      {64, "f2 0f 10 04 c8", 5, "movsd     xmm0,[rax+rcx*8]"},
      {64, "66 0f 73 d8 04", 5, "psrldq    xmm0,04"},
      {64, "66 48 0f 7e c0", 5, "movq      rax,xmm0"},
      {64, "0f 1f 44 00 00", 5, "nop       [rax+rax+0]"},
      {64, "66 0f 38 00 c1", 5, "pshufb    xmm0,xmm1"},
      {64, "e8 fb ff ff ff", 5, "call      0"},
      {64, "48 8b 85 f8 ff ff ff", 7, "mov       rax,[rbp-08h]"},
      // VEX: AVX, AVX2, FMA and BMI, with the extra register where one is taken.
      {64, "c5 f8 77", 3, "vzeroupper"},
      {64, "c5 fe 6f 0e", 4, "vmovdqu   ymm1,[rsi]"},
      {64, "c5 fd 74 0f", 4, "vpcmpeqb  ymm1,ymm0,[rdi]"},
      {64, "c5 fd d7 c1", 4, "vpmovmskb eax,ymm1"},
      {64, "c5 fa 11 c8", 4, "vmovss    xmm0,xmm0,xmm1"},
      {64, "c4 e3 7d 39 c1 01", 6, "vextracti128 xmm1,ymm0,01"},
      {64, "c4 e2 f1 a9 c2", 5, "vfmadd213sd xmm0,xmm1,xmm2"},
      {64, "c4 e2 a0 f5 da", 5, "bzhi      rbx,rdx,r11"},
      {64, "c4 e1 f9 7e c0", 5, "vmovq     rax,xmm0"},
      {64, "c4 e2 7d 00 c1", 5, "vpshufb   ymm0,ymm0,ymm1"},
      {64, "c4 e2 7c 00 c1", 0, "???"},  // no instruction without the 66 form
      {64, "c5 f9 f4 c1", 4, "vpmuludq  xmm0,xmm0,xmm1"},
      {64, "c5 f8 f4 c1", 0, "???"},  // the MMX pmuludq has no VEX form
      {64, "c5 f8 d4 c1", 0, "???"},
      {64, "06", 0, "???"},
  };
  for (const caset& c : cases) {
    std::vector<uint8_t> code = hex(c.bytes);
    char text[256];
    disDecodedt r = disDecode(code.data(), code.size(), 0, 0, c.mode, text, nullptr);
    EXPECT_STREQ(c.text, text) << c.bytes;
    if (c.length) {
      EXPECT_EQ(c.length, r.length) << c.bytes;
      EXPECT_TRUE(r.known) << c.bytes;
    } else {
      EXPECT_FALSE(r.known) << c.bytes;
    }
  }
}

TEST(Disassembler, CallTargetThatStartsAFunctionIsNamed) {
  // E8 at 0x400ffb with a displacement of 0 lands on 0x401000.
  std::vector<uint8_t> code = hex("e8 00 00 00 00 e8 10 00 00 00");
  char text[256];
  disDecode(code.data(), code.size(), 0, 0x400ffb, DIS_MODE32, text, oneFunction);
  EXPECT_STREQ("call      renderFrame", text);
  disDecode(code.data(), code.size(), 5, 0x401000, DIS_MODE32, text, oneFunction);
  EXPECT_STREQ("call      00401015", text);
}

std::string repeat(const char* byte, int n) {
  std::string s;
  for (int i = 0; i < n; i++) s += std::string(byte) + " ";
  return s;
}

// One instruction after another from the start of the bytes: each line's
// length and text.
std::vector<std::pair<int, std::string>> walk(const std::string& bytes, int mode) {
  std::vector<uint8_t> code = hex(bytes.c_str());
  std::vector<std::pair<int, std::string>> lines;
  for (size_t pos = 0; pos < code.size();) {
    char text[256];
    disDecodedt r = disDecode(code.data(), code.size(), pos, pos, mode, text, nullptr);
    lines.push_back({r.length, text});
    if (r.length < 1) break;
    pos += size_t(r.length);
  }
  return lines;
}

// The input ends inside an instruction: its bytes are data, not an
// instruction made of bytes that are not there.
TEST(Disassembler, AnInstructionCutOffByTheEndOfTheInputIsData) {
  const struct {
    int mode;
    const char* bytes;
    const char* text;
  } cases[] = {
      {32, "e8", "db\te8"},  // not a five-byte call
      {64, "e8", "db\te8"},
      {32, "0f", "db\t0f"},  // not sldt
      {64, "0f", "db\t0f"},
      {32, "b8 01", "db\tb8,01"},
      {32, "8b", "db\t8b"},
      {32, "8b 44 24", "db\t8b,44,24"},
      {32, "d9", "db\td9"},
      {32, "66 0f 6f", "db\t66,0f,6f"},
      {64, "48 8b 05 10 00", "db\t48,8b,05,10,00"},
      {64, "c4 e2 7d", "db\tc4,e2,7d"},
      {64, "62 f1 7c 48", "db\t62,f1,7c,48"},
      {32, "0f 0f c1", "db\t0f,0f,c1"},  // 3DNow! without its selector byte
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> code = hex(c.bytes);
    char text[256];
    disDecodedt r = disDecode(code.data(), code.size(), 0, 0, c.mode, text, nullptr);
    EXPECT_STREQ(c.text, text) << c.bytes;
    EXPECT_EQ(int(code.size()), r.length) << c.bytes;
    EXPECT_FALSE(r.known) << c.bytes;
  }
  // Complete at the very end, it is an instruction; after the last byte
  // there is none.
  std::vector<uint8_t> call = hex("e8 00 00 00 00");
  char text[256];
  disDecodedt r = disDecode(call.data(), call.size(), 0, 0, DIS_MODE32, text, nullptr);
  EXPECT_EQ(5, r.length);
  EXPECT_STREQ("call      00000005", text);
  r = disDecode(call.data(), call.size(), 5, 5, DIS_MODE32, text, nullptr);
  EXPECT_EQ(0, r.length);
  EXPECT_STREQ("", text);
}

// The processor takes no instruction longer than 15 bytes. Prefixes that
// would make one longer are shown as data, and the instruction behind them
// is decoded with the prefixes that fit.
TEST(Disassembler, NoInstructionIsLongerThanFifteenBytes) {
  const struct {
    int mode;
    std::string bytes;
    std::vector<std::pair<int, std::string>> lines;
  } cases[] = {
      // Fourteen segment prefixes before a three-byte mov: 17 bytes.
      {32, repeat("2e", 14) + "8b 45 08", {{2, "db\t2e,2e"}, {15, "mov       eax,[ebp+8]"}}},
      // Ten REX prefixes and an EVEX instruction: 16 bytes.
      {64, repeat("40", 10) + "62 f1 7c 48 10 c0", {{1, "db\t40"}, {15, "???"}}},
      // Thirteen prefixes and a ten-byte VEX instruction: 23 bytes.
      {64, repeat("2e", 13) + "c4 e2 7d 58 84 24 00 01 00 00",
       {{8, "db\t2e,2e,2e,2e,2e,2e,2e,2e"}, {15, "vpbroadcastd ymm0,[rsp+00000100]"}}},
      // Prefixes alone.
      {32, repeat("66", 17), {{15, "???"}, {2, "db\t66,66"}}},
  };
  for (const auto& c : cases) EXPECT_EQ(c.lines, walk(c.bytes, c.mode)) << c.bytes;

  // Any bytes at all, from every offset: 1 to 15 bytes, never past the end.
  std::vector<uint8_t> noise(4096);
  uint32_t seed = 12345;
  for (uint8_t& b : noise) b = uint8_t((seed = seed * 1103515245u + 12345u) >> 24);
  // Runs of prefixes, REX bytes and escapes, which make the long encodings.
  for (size_t at = 0; at + 16 < noise.size(); at += 97)
    for (size_t i = 0; i < 12; i++) noise[at + i] = "\x66\x2e\x40\xf3\x48\x0f\xc4\x62"[(at + i) % 8];
  for (int mode : {DIS_MODE32, DIS_MODE64})
    for (size_t end : {noise.size(), size_t(1000), size_t(7)})
      for (size_t pos = 0; pos < end; pos++) {
        char text[256];
        disDecodedt r = disDecode(noise.data(), end, pos, pos, mode, text, nullptr);
        ASSERT_GE(r.length, 1) << pos;
        ASSERT_LE(r.length, 15) << pos;
        ASSERT_LE(pos + size_t(r.length), end) << pos;
      }
}

TEST(DisassemblyContext, DecodesTheWindowOnceAndMarksTheFault) {
  // The window starts inside an instruction: decoding starts at its first
  // byte all the same. 0x401000 starts a function.
  std::vector<uint8_t> code = hex("08 c3 90 55 8b ec 8b 45 08 c3");
  code.resize(256 + 16);
  disContextt ctx;
  disCreate(&ctx, code.data(), 256, 0x400ffd, DIS_MODE32, oneFunction);
  disSetFault(&ctx, 0x401001);
  ASSERT_GT(disLineCount(&ctx), 5);
  char line[512];
  EXPECT_EQ(1, disReportLine(&ctx, 0, line, sizeof line));
  EXPECT_STREQ("00400ffd: or        bl,al", line);
  disReportLine(&ctx, 2, line, sizeof line);
  EXPECT_STREQ("renderFrame: \n00401000: push      ebp", line);
  EXPECT_EQ(4, disReportLine(&ctx, 3, line, sizeof line));
  EXPECT_STREQ("00401001: mov       ebp,esp      <-- FAULT", line);
  EXPECT_EQ(0, disReportLine(&ctx, disLineCount(&ctx) - 1, line, sizeof line));
  EXPECT_EQ(0, disReportLine(&ctx, disLineCount(&ctx), line, sizeof line));

  // Decoded from the function start instead, the symbol heads its line; a
  // fault inside an instruction marks nothing.
  disCreate(&ctx, code.data() + 3, 253, 0x401000, DIS_MODE32, oneFunction);
  disSetFault(&ctx, 0x401002);
  disReportLine(&ctx, 0, line, sizeof line);
  EXPECT_STREQ("renderFrame: \n00401000: push      ebp", line);
  disListLine(&ctx, 0, line, sizeof line);
  EXPECT_STREQ("renderFrame: push      ebp", line);
  for (int i = 0; i < disLineCount(&ctx); i++) {
    disReportLine(&ctx, i, line, sizeof line);
    EXPECT_EQ(nullptr, strstr(line, "FAULT")) << line;
  }
}

TEST(DisassemblyContext, StopsAtTheInstructionTableLimit) {
  std::vector<uint8_t> code(4096 + 16, 0x90);
  disContextt ctx;
  disCreate(&ctx, code.data(), 4096, 0, DIS_MODE64, nullptr);
  EXPECT_EQ(DIS_MAX_INSTRUCTIONS, disLineCount(&ctx));
}

}  // namespace
