// quelm disasm: x86 code shown exactly as a crash report shows it.
#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "cli.h"
#include "commands.h"
#include "crash/crash.h"
#include "crash/disasm.h"

// The text is written to a stream so that cmdDisasm can capture it into a string for cliParse.
static void disasmUsage(FILE* out) {
  fprintf(out,
          "usage: quelm disasm [--32|--64] [--base ADDR] FILE|HEX...\n"
          "\n"
          "Disassembles machine code the way a crash report shows it: one line per\n"
          "instruction, its address, the mnemonic padded to nine characters, then the\n"
          "operands. The input is a file of raw code, or hex bytes on the command line\n"
          "(\"8b4508\", \"8b 45 08\", several arguments are joined).\n"
          "\n"
          "  --32         32-bit code\n"
          "  --64         64-bit code (the default: the code of this machine)\n"
          "  --base ADDR  address of the first byte, in hex (default 0)\n"
          "  --lengths    also print each instruction's length and '?' for unknown ones\n");
}

// Spaces and commas are skipped, and the remaining digits must come in pairs. For example, "8b
// 45,08" gives 8b 45 08, while "8b4" and "" are refused. Bytes are appended, so several arguments
// join into one buffer.
static bool parseHex(const char* s, std::vector<uint8_t>& out) {
  std::string digits;
  for (const char* p = s; *p; p++) {
    if (isspace(uint8_t(*p)) || *p == ',') continue;
    if (!isxdigit(uint8_t(*p))) return false;
    digits += *p;
  }
  if (digits.empty() || digits.size() % 2) return false;
  for (size_t i = 0; i < digits.size(); i += 2) out.push_back(uint8_t(strtoul(digits.substr(i, 2).c_str(), nullptr, 16)));
  return true;
}

int cmdDisasm(int argc, char** argv) {
  static const clioptiont options[] = {
      {"--32", false}, {"--64", false}, {"--lengths", false}, {"--base", true}, {nullptr, false}};
  std::string usage;
  {
    char* text = nullptr;
    size_t length = 0;
    // The usage is rendered into a memory buffer, copied into `usage`, and then the buffer is
    // freed.
    FILE* f = open_memstream(&text, &length);
    disasmUsage(f);
    fclose(f);
    usage.assign(text, length);
    free(text);
  }
  cliargst args;
  int status = cliParse("disasm", argc, argv, 1, options, usage.c_str(), &args);
  // A status of 0 or more means cliParse has already printed help or an error, and the command
  // ends with it.
  if (status >= 0) return status;
  int mode = DIS_MODE64;
  for (const auto& o : args.options)  // the last of --32 and --64 counts
    if (o.first == "--32") mode = DIS_MODE32;
    else if (o.first == "--64") mode = DIS_MODE64;
  bool lengths = args.has("--lengths");
  uint64_t base = 0;
  if (const char* v = args.value("--base")) {
    char* end = nullptr;
    base = strtoull(v, &end, 16);
    // An empty value or trailing characters are refused; strtoull with base 16 also takes a
    // leading "0x".
    if (!*v || *end) return cliUsageError("disasm", "--base takes a hex address, not %s", v);
  }
  std::vector<uint8_t> code;
  const std::vector<const char*>& inputs = args.words;
  if (inputs.empty()) return cliUsageError("disasm", "give a FILE or hex bytes");
  // Each word is tried as a file first and then as hex. A readable file is accepted only as the
  // sole word, and a file that cannot be read is an error, not hex.
  for (const char* in : inputs) {
    FILE* f = fopen(in, "rb");
    if (f) {
      if (inputs.size() > 1) {
        fclose(f);
        return toolError("disasm", "give one file, or hex bytes");
      }
      uint8_t buf[65536];
      size_t n;
      while ((n = fread(buf, 1, sizeof buf, f)) > 0) code.insert(code.end(), buf, buf + n);
      bool bad = ferror(f);
      fclose(f);
      if (bad) return toolError("disasm", "cannot read '%s'", in);
    } else if (!parseHex(in, code)) {
      return cliUsageError("disasm", "%s is neither a readable file nor hex bytes", in);
    }
  }
  char text[256];
  for (size_t pos = 0; pos < code.size();) {
    uint64_t a = base + pos;
    disDecodedt r = disDecode(code.data(), code.size(), pos, a, mode, text, nullptr);
    
    // With --lengths each line starts with the instruction's length and '?' when the decoder marks
    // it unknown.
    if (lengths) printf("%2d%c ", r.length, r.known ? ' ' : '?');
    // Addresses are shown as 16 hex digits for 64-bit code and as 8 digits, cut to 32 bits, for
    // 32-bit code.
    if (mode == DIS_MODE64)
      printf("%016llx: %s\n", (unsigned long long)a, text);
    else
      printf("%08lx: %s\n", (unsigned long)(uint32_t)a, text);
    // A decode of length 0 still moves on by one byte, so the loop always ends.
    pos += size_t(r.length > 0 ? r.length : 1);
  }
  return 0;
}
