// The report disassembler: a table-driven x86 decoder in Intel syntax, for
// 32-bit code and for 64-bit code, and the context that shows the code
// window around a fault.
#pragma once
#include <stddef.h>
#include <stdint.h>

enum { DIS_MODE32 = 32, DIS_MODE64 = 64 };
enum { DIS_MAX_LENGTH = 15 };  // the longest instruction the processor takes

// Names the function starting exactly at an address ("" for none); `out`
// holds 256 bytes.
typedef const char* (*disSymbolLookup)(uint64_t address, char* out);

struct disDecodedt {
  int length;  // bytes taken by the instruction
  bool known;  // false for "???" and undefined x87 forms
};

// Decodes the instruction at code[pos]. `address` is the address of
// code[pos]. The text goes to `text` (at least 256 bytes). No instruction is
// longer than DIS_MAX_LENGTH bytes, and none is decoded past `count`: the
// bytes of an instruction cut off by the end of the input, and the bytes
// that make one longer than the processor allows, are shown as data
// ("db\te8"), not known. At or past `count` the length is 0.
disDecodedt disDecode(const uint8_t* code, size_t count, size_t pos, uint64_t address, int mode, char* text,
                      disSymbolLookup symbols);

enum { DIS_MAX_INSTRUCTIONS = 1024 };

// The code window around a fault, decoded once to instruction starts.
struct disContextt {
  const uint8_t* code;
  size_t count;
  uint64_t start;  // address of code[0]
  int mode;
  uint64_t fault;
  bool haveFault;
  disSymbolLookup symbols;
  uint16_t starts[DIS_MAX_INSTRUCTIONS];
  int lines;
};

void disCreate(disContextt* ctx, const uint8_t* code, size_t count, uint64_t start, int mode,
               disSymbolLookup symbols);
void disSetFault(disContextt* ctx, uint64_t address);
int disLineCount(const disContextt* ctx);
// Renders line `index` into out (512 bytes): an optional "name: " line for a
// function starting there, the address and the instruction, and the fault
// marker. Returns the next index, or 0 past the last instruction.
int disReportLine(const disContextt* ctx, int index, char* out, size_t bytes);
// The list form of a line: the symbol name (or the address) and the
// instruction on one line.
void disListLine(const disContextt* ctx, int index, char* out, size_t bytes);
void disDestroy(disContextt* ctx);
