// The decoder's tables and the operand codes their flag words use.
#pragma once
#include <stdint.h>

// Operand codes (bits 0-5, 6-11 and 12-17 of a flag word).
enum {
  OP_AL = 1, OP_CL = 2, OP_DX = 3, OP_ACC = 4,
  OP_CS = 5, OP_DS = 6, OP_SS = 7, OP_ES = 8, OP_FS = 9, OP_GS = 10,
  OP_ONE = 11, OP_THREE = 12, OP_FAR = 13, OP_CR = 14, OP_DR = 15,
  OP_EB = 16, OP_ED = 17, OP_EV = 18, OP_ED19 = 19, OP_EV20 = 20, OP_ED21 = 21, OP_EW = 22,
  OP_GB = 23, OP_GV = 24,
  OP_IB = 26, OP_IB2 = 27, OP_IV = 28, OP_IW = 29, OP_JB = 30, OP_JV = 31,
  OP_EV32 = 32, OP_EV33 = 33, OP_EV34 = 34, OP_OB = 35, OP_OV = 39,
  OP_PQ = 40, OP_PQ2 = 41, OP_NQ = 42, OP_QQ = 43, OP_QQ2 = 44, OP_RD = 45, OP_SREG = 46,
  OP_XB = 47, OP_XV = 48, OP_YB = 49, OP_YV = 50,
  // Codes for the 64-bit additions: XMM register from ModR/M bits 3-5, XMM
  // ModR/M operand, 32-bit register from ModR/M bits 3-5.
  OP_VX = 51, OP_WX = 52, OP_GD = 53,
  OP_IBV = 60, OP_IBS = 61, OP_RBOP = 62, OP_ROP = 63,
};

enum {
  KIND_INSTRUCTION = 0, KIND_OPSIZE = 7, KIND_ADSIZE = 8, KIND_ESCAPE = 9, KIND_REPEAT = 10,
};

const uint32_t THREEDNOW_ESCAPE = 0xFFFFFF00u;

struct disEntryt {
  const char* mnemonic;  // null: no instruction
  uint32_t flags;
};

struct disX87t {
  const char* mnemonic;
  const char* format;           // with the register number
  const char* const* names;     // eight names, one per register number
};

struct disThreeDNowt {
  uint8_t selector;
  const char* mnemonic;
  uint32_t flags;
};

struct disSset {
  uint8_t opcode;  // after 0F; 0 ends the table
  const char* mnemonic[4];  // no prefix, 66, F3, F2
  uint32_t flags[4];
};

struct disThreeBytet {
  uint8_t opcode;
  const char* mnemonic;
};

extern const disEntryt oneByteMap[256];
extern const disEntryt twoByteMap[256];
extern const disEntryt groupTables[23][8];
extern const disX87t x87RegForms[64];
extern const disThreeDNowt threeDNowTable[20];
extern const disSset sseTable[];
extern const disThreeBytet threeByte38[];
extern const disThreeBytet threeByte3A[];
