// disasm_compare: decodes raw code with the report disassembler at every
// instruction start objdump finds, and counts where the two agree on the
// instruction's length and on its mnemonic.
//
//   disasm_compare --32|--64 [--show N] [--strict] [--min-decoded PCT]
//                  [--min-mnemonic PCT] FILE...
//
// Prints the totals, the most frequent disagreements and the instructions
// most often left undecoded. Exit status 1 when a length disagrees on an
// instruction the disassembler claims to know, with --strict also when a
// mnemonic does, and when the share of objdump's instructions we decode, or
// the share of decoded ones whose mnemonic agrees, falls below the given
// percentage.
#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "crash/disasm.h"

namespace {

// For each file, reads the raw bytes and runs objdump over the same file to get (offset, text)
// pairs; each instruction's objdump length is the gap to the next pair's offset. disDecode is
// called at each offset, and both sides' text is boiled down through ourMnemonic, objMnemonic and
// canonical to one mnemonic spelling, so differing names for the same instruction compare equal.
// Totals and the maps keyed "ours / objdump" collect over all files, and at the end are printed
// sorted by count. The exit status comes from the length agreement, the mnemonic agreement under
// --strict, and the two percentage thresholds.
struct objLine {
  size_t offset;
  std::string text;
};

// tolower is fed an unsigned char value, as it requires.
std::string lower(std::string s) {
  for (char& c : s) c = char(tolower(uint8_t(c)));
  return s;
}

// Splits on spaces and tabs and drops empty pieces: "rep  movs\tx" gives "rep", "movs", "x".
std::vector<std::string> words(const std::string& s) {
  std::vector<std::string> w;
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) i++;
    size_t j = i;
    while (j < s.size() && s[j] != ' ' && s[j] != '\t') j++;
    if (j > i) w.push_back(s.substr(i, j - i));
    i = j;
  }
  return w;
}

// Besides the listed words, any word starting with "rex." counts as a prefix.
bool isPrefixWord(const std::string& w) {
  static const char* const p[] = {"rep", "repz", "repe", "repnz", "repne", "lock", "notrack", "bnd", "cs", "ds",
                                  "es", "ss", "fs", "gs", "data16", "data32", "addr16", "addr32", "xacquire",
                                  "xrelease", "rex", "rex.w", "rex.r", "rex.x", "rex.b"};
  for (const char* x : p)
    if (w == x) return true;
  return w.rfind("rex.", 0) == 0;
}

// Condition-code spellings with the same meaning.
std::string canonicalCondition(const std::string& cc) {
  // Folds each alias onto one spelling so that, for example, "je" and "jz" compare equal; a suffix
  // not in the map is returned unchanged.
  static const std::map<std::string, std::string> m = {
      {"e", "z"},   {"ne", "nz"},  {"b", "c"},   {"nae", "c"}, {"ae", "nc"}, {"nb", "nc"},  {"na", "be"},
      {"nbe", "a"}, {"pe", "p"},   {"po", "np"}, {"nge", "l"}, {"nl", "ge"}, {"ng", "le"},  {"nle", "g"}};
  auto it = m.find(cc);
  return it == m.end() ? cc : it->second;
}

std::string canonical(std::string m, const std::string& operands) {
  // A 16-bit "xchg ax,ax" counts as nop; the eax and rax tests are needed because "eax,eax" also
  // contains "ax,ax".
  if (m == "xchg" && (operands.find("ax,ax") != std::string::npos) && operands.find("eax") == std::string::npos &&
      operands.find("rax") == std::string::npos)
    return "nop";
  // A far call or jump through memory shows as an FWORD operand and is renamed callf or jmpf.
  if ((m == "call" || m == "jmp") && operands.find("FWORD PTR") != std::string::npos) return m + "f";
  if (m == "movabs") return "mov";
  if (m == "int3") return "int";
  if (m == "fwait") return "wait";
  if (m == "sal") return "shl";
  if (m == "nopw" || m == "nopl" || m == "xchg ax,ax") return "nop";
  if (m == "iretd") return "iret";
  if (m == "pushf" || m == "pushfd" || m == "pushfq" || m == "pushfw") return "pushf";
  if (m == "popf" || m == "popfd" || m == "popfq" || m == "popfw") return "popf";
  if (m == "pusha" || m == "pushad") return "pusha";
  if (m == "popa" || m == "popad") return "popa";
  if (m == "call far" || m == "lcall") return "callf";
  if (m == "jmp far" || m == "ljmp") return "jmpf";
  if (m == "retf" || m == "lret") return "retf";
  if (m == "fnstsw" || m == "fstsw") return "fstsw";
  if (m == "movsxd" || m == "movslq") return "movsxd";
  if (m == "jecxz" || m == "jrcxz" || m == "jcxz") return "jcxz";
  if (m == "loopne" || m == "loopnz") return "loopne";
  if (m == "loope" || m == "loopz") return "loope";
  // String instructions: objdump leaves the size to the operands.
  static const char* const strs[] = {"movs", "cmps", "stos", "lods", "scas", "ins", "outs"};
  for (const char* s : strs) {
    if (m == s) {
      // The size letter defaults to 'd'; "WORD PTR" also occurs inside "DWORD PTR", hence the
      // extra test. "movs BYTE PTR es:[rdi],BYTE PTR ds:[rsi]" becomes "movsb".
      char size = 'd';
      if (operands.find("BYTE PTR") != std::string::npos) size = 'b';
      else if (operands.find("QWORD PTR") != std::string::npos) size = 'q';
      else if (operands.find("WORD PTR") != std::string::npos && operands.find("DWORD PTR") == std::string::npos) size = 'w';
      return std::string(s) + size;
    }
  }
  // VEX compares get the same folding: "vcmpltps" becomes "v" + "cmpps".
  if (m.size() > 4 && m.compare(0, 4, "vcmp") == 0) return "v" + canonical(m.substr(1), operands);
  // The compare predicates objdump folds into the mnemonic.
  static const char* const preds[] = {"eq", "lt", "le", "unord", "neq", "nlt", "nle", "ord"};
  for (const char* p : preds) {
    std::string pre = std::string("cmp") + p;
    // The name must be the predicate form plus exactly two letters: "cmpltsd" becomes "cmpsd".
    if (m.size() == pre.size() + 2 && m.compare(0, pre.size(), pre) == 0) {
      std::string tail = m.substr(pre.size());
      if (tail == "ss" || tail == "sd" || tail == "ps" || tail == "pd") return "cmp" + tail;
    }
  }
  static const char* const ccPrefixes[] = {"cmov", "set", "j"};
  // A cmov, set or conditional jump with a known condition suffix is rebuilt with the canonical
  // suffix: "setnae" becomes "setc", "cmove" becomes "cmovz".
  for (const char* p : ccPrefixes) {
    size_t n = strlen(p);
    if (m.size() > n && m.compare(0, n, p) == 0 && m != "jmp") {
      std::string cc = m.substr(n);
      static const char* const known[] = {"o", "no", "c", "nc", "z", "nz", "be", "a", "s", "ns", "p", "np",
                                          "l", "ge", "le", "g", "e", "ne", "b", "nae", "ae", "nb", "na",
                                          "nbe", "pe", "po", "nge", "nl", "ng", "nle"};
      for (const char* k : known)
        if (cc == k) return std::string(p) + canonicalCondition(cc);
    }
  }
  return m;
}

// Our text: prefix words, the mnemonic, then the operands after the column.
std::string ourMnemonic(const char* text) {
  // Prefixes and the mnemonic are in the text before the first tab.
  std::string t = text;
  size_t tab = t.find('\t');
  if (tab != std::string::npos) t = t.substr(0, tab);
  std::vector<std::string> w = words(t);
  std::string m;
  for (size_t i = 0; i < w.size(); i++) {
    // A prefix is skipped only when a word follows it, so a bare prefix is kept as the mnemonic.
    if (isPrefixWord(w[i]) && i + 1 < w.size()) continue;
    m = w[i];
    if ((m == "call" || m == "jmp") && i + 1 < w.size() && w[i + 1] == "far") m += " far";
    break;
  }
  std::string ops;
  // The operands are everything from the first space of the whole text onward.
  size_t col = std::string(text).find_first_of(" ");
  if (col != std::string::npos) ops = text + col;
  // Operands reach canonical only when they contain an upper-case letter; otherwise an empty
  // string is passed.
  return canonical(m, lower(ops) == ops ? std::string() : ops);
}

// Skips leading prefixes but never the last word, gives "" for empty text, and passes the text
// after the mnemonic's first occurrence as the operands.
std::string objMnemonic(const std::string& text) {
  std::vector<std::string> w = words(text);
  size_t i = 0;
  while (i + 1 < w.size() && isPrefixWord(w[i])) i++;
  if (i >= w.size()) return "";
  std::string ops;
  size_t at = text.find(w[i]);
  if (at != std::string::npos) ops = text.substr(at + w[i].size());
  return canonical(w[i], ops);
}

// Disassembles the whole file as a flat binary in Intel syntax without raw bytes, in the chosen
// mode; the file name is put in single quotes for the shell.
bool runObjdump(const char* file, bool wide, std::vector<objLine>& out) {
  std::string cmd = std::string("objdump -D -b binary -M intel --no-show-raw-insn --insn-width=16 -m ") +
                    (wide ? "i386:x86-64" : "i386") + " '" + file + "'";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return false;
  char line[4096];
  while (fgets(line, sizeof line, p)) {
    char* s = line;
    while (*s == ' ') s++;
    char* end;
    unsigned long long off = strtoull(s, &end, 16);
    // Only lines of the form "hexoffset:<tab>text" are kept; headers and labels fail this test and
    // are skipped.
    if (end == s || *end != ':' || end[1] != '\t') continue;
    std::string text = end + 2;
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    // A " #" comment and trailing spaces are removed from the kept text.
    size_t hash = text.find(" #");
    if (hash != std::string::npos) text = text.substr(0, hash);
    out.push_back({size_t(off), text});
  }
  // True only when objdump exits with status 0.
  return pclose(p) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  int mode = 0;
  int show = 20;
  bool strict = false;
  double minDecoded = 0, minMnemonic = 0;
  std::vector<const char*> files;
  // A later --32 or --64 overrides an earlier one; any word not recognised is taken as a file.
  for (int i = 1; i < argc; i++) {
    if (!strcmp(argv[i], "--32")) mode = DIS_MODE32;
    else if (!strcmp(argv[i], "--64")) mode = DIS_MODE64;
    else if (!strcmp(argv[i], "--show") && i + 1 < argc) show = atoi(argv[++i]);
    else if (!strcmp(argv[i], "--strict")) strict = true;
    else if (!strcmp(argv[i], "--min-decoded") && i + 1 < argc) minDecoded = atof(argv[++i]);
    else if (!strcmp(argv[i], "--min-mnemonic") && i + 1 < argc) minMnemonic = atof(argv[++i]);
    else files.push_back(argv[i]);
  }
  if (!mode || files.empty()) {
    fprintf(stderr, "usage: disasm_compare --32|--64 [--show N] [--strict] [--min-decoded PCT] [--min-mnemonic PCT] FILE...\n");
    return 2;
  }
  // total counts objdump instructions compared, objBad those skipped, known those disDecode
  // reports as known.
  long total = 0, objBad = 0, known = 0, lengthAgree = 0, mnemonicAgree = 0;
  std::map<std::string, long> lengthMiss, mnemonicMiss, undecoded;
  std::map<std::string, std::string> lengthExample;
  for (const char* file : files) {
    FILE* f = fopen(file, "rb");
    if (!f) {
      fprintf(stderr, "disasm_compare: cannot read %s\n", file);
      return 2;
    }
    std::vector<uint8_t> code;
    uint8_t buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) code.insert(code.end(), buf, buf + n);
    fclose(f);
    std::vector<objLine> lines;
    if (!runObjdump(file, mode == DIS_MODE64, lines)) {
      fprintf(stderr, "disasm_compare: objdump failed on %s\n", file);
      return 2;
    }
    // The last line is skipped because there is no following offset to give its length.
    for (size_t i = 0; i + 1 < lines.size(); i++) {
      size_t off = lines[i].offset;
      size_t objLen = lines[i + 1].offset - off;
      std::string om = objMnemonic(lines[i].text);
      // Lines objdump could not decode, empty ones and bare prefixes are not counted as
      // instructions.
      if (om.empty() || om == "(bad)" || isPrefixWord(om) || lines[i].text.find("(bad)") != std::string::npos) {
        objBad++;
        continue;
      }
      // objdump joins a wait (9B) with the x87 instruction after it
      // ("fstsw" for 9B DF E0); the wait is an instruction of its own.
      if (code.size() > off && code[off] == 0x9B && om.size() > 1 && om[0] == 'f' && om[1] != 'n') {
        objBad++;
        continue;
      }
      total++;
      char text[256];
      disDecodedt r = disDecode(code.data(), code.size(), off, off, mode, text, nullptr);
      // Instructions we cannot decode are counted under objdump's mnemonic and take no part in the
      // comparisons.
      if (!r.known) {
        undecoded[om]++;
        continue;
      }
      known++;
      std::string mm = ourMnemonic(text);
      if (size_t(r.length) == objLen) {
        lengthAgree++;
      } else {
        std::string key = mm + " / " + om;
        lengthMiss[key]++;
        // Only the first example per key is kept: up to 15 bytes in hex, at most 30 characters in
        // the 64-byte buffer, plus both texts.
        if (!lengthExample.count(key)) {
          char hex[64] = {0};
          for (size_t k = 0; k < objLen && k < 15 && off + k < code.size(); k++)
            snprintf(hex + strlen(hex), sizeof hex - strlen(hex), "%02x", code[off + k]);
          lengthExample[key] = std::string(hex) + "  ours: " + text + "  objdump: " + lines[i].text;
        }
      }
      if (mm == om) mnemonicAgree++;
      else mnemonicMiss[mm + " / " + om]++;
    }
  }
  printf("mode %d-bit: %ld instructions from objdump (%ld skipped: undecodable for objdump, bare prefixes, waits it joins to the next instruction)\n",
         mode, total, objBad);
  printf("  decoded by us:     %ld (%.2f%%)\n", known, total ? 100.0 * known / total : 0.0);
  printf("  length agrees:     %ld of %ld (%.4f%%)\n", lengthAgree, known, known ? 100.0 * lengthAgree / known : 0.0);
  printf("  mnemonic agrees:   %ld of %ld (%.4f%%)\n", mnemonicAgree, known,
         known ? 100.0 * mnemonicAgree / known : 0.0);
  auto top = [&](const char* title, const std::map<std::string, long>& m, bool examples) {
    std::vector<std::pair<long, std::string>> v;
    for (auto& kv : m) v.push_back({kv.second, kv.first});
    // Reverse-sorting (count, key) pairs puts the highest count first, with ties by key in reverse
    // order; show limits how many are printed.
    std::sort(v.rbegin(), v.rend());
    if (!v.empty()) printf("%s:\n", title);
    for (int i = 0; i < show && i < int(v.size()); i++) {
      printf("  %8ld  %s\n", v[i].first, v[i].second.c_str());
      if (examples) printf("            %s\n", lengthExample[v[i].second].c_str());
    }
  };
  top("length disagreements (ours / objdump)", lengthMiss, true);
  top("mnemonic disagreements (ours / objdump)", mnemonicMiss, false);
  top("not decoded by us (objdump's mnemonic)", undecoded, false);
  // Length agreement is always required; mnemonic agreement only with --strict.
  bool ok = lengthAgree == known && (!strict || mnemonicAgree == known);
  double decodedShare = total ? 100.0 * known / total : 0.0;
  double mnemonicShare = known ? 100.0 * mnemonicAgree / known : 0.0;
  if (lengthAgree != known) printf("FAILED: %ld lengths disagree\n", known - lengthAgree);
  // The shares are never negative, so the default thresholds of 0 never fail. With 1000
  // instructions and 950 decoded the share is 95.00%, which fails --min-decoded 96.
  if (decodedShare < minDecoded) {
    printf("FAILED: %.2f%% decoded, below the threshold of %.2f%%\n", decodedShare, minDecoded);
    ok = false;
  }
  if (mnemonicShare < minMnemonic) {
    printf("FAILED: %.4f%% of mnemonics agree, below the threshold of %.4f%%\n", mnemonicShare, minMnemonic);
    ok = false;
  }
  return ok ? 0 : 1;
}
