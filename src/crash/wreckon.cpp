// The reporter itself: what happens when a fault reaches the top of a thread.
// Other registered threads are frozen first, then the code around the fault,
// the registers, the reason, the threads and an estimated call stack go to
// the "Program Failure" box, to crashinfo.txt and, without a display, to
// stderr.
#include <stdio.h>
#include <string.h>

#include "crash/crash.h"
#include "crash/disasm.h"
#include "crash/report.h"
#include "platform/crashplat.h"
#include "platform/platform.h"

const char crashBanner[] = "Wreckon crash reporter v1.1";

namespace {

enum { LINE_BYTES = 512, WINDOW_BYTES = 256, MAX_STACK_LINES = 100, MAX_MODULES = 1024 };

struct reasont {
  uint32_t code;
  const char* text;
};

const reasont reasons[] = {
    {0xC0000005u, "Access Violation"},
    {0x80000003u, "Breakpoint"},
    {0xC000008Du, "FP Denormal Operand"},
    {0xC000008Eu, "FP Divide-by-Zero"},
    {0xC000008Fu, "FP Inexact Result"},
    {0xC0000090u, "FP Invalid Operation"},
    {0xC0000091u, "FP Overflow"},
    {0xC0000092u, "FP Stack Check"},
    {0xC0000093u, "FP Underflow"},
    {0xC0000094u, "Integer Divide-by-Zero"},
    {0xC0000095u, "Integer Overflow"},
    {0xC0000096u, "Privileged Instruction"},
    {0xC000001Du, "Illegal instruction"},
    {0xC0000008u, "Invalid handle"},
    {0xE06D7363u, "Unhandled C++ exception (nothing caught it before std::terminate)"},
};

// The code window around the fault, with 16 zero bytes beyond it so that an
// instruction cut off at the end still decodes.
uint8_t window[WINDOW_BYTES + 16];
disContextt context;
platModulet modules[MAX_MODULES];

// The executable ranges, looked at once per call stack.
enum { MAX_RANGES = 4096 };
uint64_t rangeStarts[MAX_RANGES], rangeEnds[MAX_RANGES];
int rangeCount;

bool executable(uint64_t a) {
  for (int i = 0; i < rangeCount; i++)
    if (a >= rangeStarts[i] && a < rangeEnds[i]) return true;
  return false;
}

// Reads the stack a page at a time.
struct stackReadert {
  uint64_t page = 1;  // no page yet
  uint8_t bytes[4096];
  bool read(uint64_t at, void* out, size_t n) {
    uint64_t p = at & ~uint64_t(4095);
    if ((at & 4095) + n > 4096) return platSafeRead(at, out, n);
    if (p != page) {
      if (!platSafeRead(p, bytes, sizeof bytes)) {
        page = 1;
        return platSafeRead(at, out, n);
      }
      page = p;
    }
    memcpy(out, bytes + (at - p), n);
    return true;
  }
};
stackReadert stackReader;

bool is64(const platCrashRegst* r) { return r->is64; }

void formatAddr(const platCrashRegst* r, uint64_t a, char* out, size_t bytes) {
  if (is64(r))
    snprintf(out, bytes, "%016llx", (unsigned long long)a);
  else
    snprintf(out, bytes, "%08lx", (unsigned long)(uint32_t)a);
}

const char* symbolLookup(uint64_t address, char* out) { return symbolAtAddress(address, out); }

// Reads the 256 bytes around `fault` and decodes them to instruction starts.
void buildDisassembly(const crashInfot* info) {
  uint64_t e = info->faultAddress;
  uint64_t start = crashWindowStart(e);
  memset(window, 0, sizeof window);
  if (!platSafeRead(start, window, WINDOW_BYTES)) {
    for (int piece = 0; piece < WINDOW_BYTES / 32; piece++)
      if (!platSafeRead(start + uint64_t(piece) * 32, window + piece * 32, 32)) memset(window + piece * 32, 0, 32);
  }
  disCreate(&context, window, WINDOW_BYTES, start, is64(&info->regs) ? DIS_MODE64 : DIS_MODE32, symbolLookup);
  disSetFault(&context, e);
}

// Output: a report file (lines end in "\r\n", flushed per line), stderr, or
// the text of the failure box.
struct sinkt {
  int fd;  // -1: none
  const char* lineEnd;
  char* text;
  size_t cap;
  size_t len;
};

void emit(sinkt* s, const char* line) {
  if (s->fd >= 0) {
    platRawWrite(s->fd, line, strlen(line));
    platRawWrite(s->fd, s->lineEnd, strlen(s->lineEnd));
  }
  if (s->text) {
    size_t n = strlen(line);
    if (s->len + n + 2 < s->cap) {
      memcpy(s->text + s->len, line, n);
      s->len += n;
      s->text[s->len++] = '\n';
      s->text[s->len] = 0;
    }
  }
}

void emitSink(const char* line, void* arg) { emit(static_cast<sinkt*>(arg), line); }

void emitThreads(sinkt* s) {
  bool entered = registryEnterForCrash();
  char line[LINE_BYTES];
  for (const threadrecordt* t = registryFirst(); t; t = t->next) {
    snprintf(line, sizeof line, "Thread %08lx (%s)", (unsigned long)t->id, t->name ? t->name : "unknown");
    emit(s, line);
    for (int i = 0; i < CHECKPOINTS; i++) {
      const checkpointt& c = t->checkpoints[(t->checkpointPos + i) % CHECKPOINTS];
      if (!c.file) continue;
      snprintf(line, sizeof line, "\t%s(%d)", c.file, c.line);
      emit(s, line);
    }
  }
  registryLeaveForCrash(entered);
}

void emitRegistersAndReason(sinkt* s, const crashInfot* info) {
  char lines[40][256];
  int n = crashRegisterLines(&info->regs, lines, 40);
  for (int i = 0; i < n; i++) emit(s, lines[i]);
  char reason[LINE_BYTES];
  crashReasonLine(info->code, reason, sizeof reason);
  emit(s, reason);
}

// The whole report, as crashinfo.txt holds it.
void emitReport(sinkt* s, const crashInfot* info) {
  char line[512];
  snprintf(line, sizeof line, "Wreckon crash report -- build %d%s--------------------------------------%s%sDisassembly:",
           int(WRECKON_BUILD), s->lineEnd, s->lineEnd, s->lineEnd);
  emit(s, line);
  for (int i = 0; i < disLineCount(&context); i++) {
    disReportLine(&context, i, line, sizeof line);
    emit(s, line);
  }
  emit(s, "");
  if (platSystemLine(line, LINE_BYTES)) emit(s, line);
  emit(s, "");
  emitRegistersAndReason(s, info);
  emit(s, "");
  emitThreads(s);
  emit(s, "");
  emit(s, "");
  crashCallStack(&info->regs, emitSink, s);
  snprintf(line, sizeof line, "%s-- End of report", s->lineEnd);
  emit(s, line);
}

void reportPath(char* out, size_t bytes) {
  snprintf(out, bytes, "%s", platExePath());
  char* slash = strrchr(out, '/');
  size_t dir = slash ? size_t(slash - out + 1) : 0;
  snprintf(out + dir, bytes - dir, "crashinfo.txt");
}

void saveFromBox(void* arg) { writeCrashReport(static_cast<const crashInfot*>(arg)); }

char boxText[64 * 1024];

// Lines the box shows at most, so that it fits a screen with its buttons: the
// box does not scroll. The saved report holds everything.
enum { BOX_CODE_BEFORE = 5, BOX_CODE_AFTER = 4, BOX_STACK_LINES = 10 };

// Tabs become spaces up to the next multiple of ten columns.
void expandTabs(const char* in, char* out, size_t bytes) {
  size_t n = 0;
  for (; *in && n + 1 < bytes; in++) {
    if (*in != '\t') {
      out[n++] = *in;
      continue;
    }
    do out[n++] = ' ';
    while (n % 10 && n + 1 < bytes);
  }
  out[n] = 0;
}

struct boxStackt {
  sinkt* sink;
  int lines;
};

void boxStackLine(const char* line, void* arg) {
  boxStackt* b = static_cast<boxStackt*>(arg);
  if (b->lines++ < BOX_STACK_LINES) emit(b->sink, line);
}

// The failure box's text: the code around the fault, the registers two to a
// line, the reason and the innermost calls.
void buildBoxText(const crashInfot* info) {
  sinkt s = {-1, "\n", boxText, sizeof boxText, 0};
  boxText[0] = 0;
  emit(&s, "Program disassembly");
  char line[512], wide[600];
  int count = disLineCount(&context), fault = -1;
  for (int i = 0; i < count; i++) {
    char text[512];
    disListLine(&context, i, text, sizeof text);
    if (strstr(text, "<-- FAULT")) fault = i;
  }
  int from = fault < 0 ? 0 : fault - BOX_CODE_BEFORE, to = fault < 0 ? count : fault + BOX_CODE_AFTER + 1;
  if (from < 0) from = 0;
  if (to > count) to = count;
  if (fault < 0 && to - from > BOX_CODE_BEFORE + BOX_CODE_AFTER + 1) {
    // No instruction starts at the fault: the lines around its place.
    from = count / 2 - BOX_CODE_BEFORE;
    to = count / 2 + BOX_CODE_AFTER + 1;
  }
  for (int i = from; i < to; i++) {
    disListLine(&context, i, line, sizeof line);
    expandTabs(line, wide, sizeof wide);
    emit(&s, wide);
  }
  emit(&s, "");
  emit(&s, "CPU registers");
  char regs[40][256];
  int n = crashRegisterLines(&info->regs, regs, 40);
  for (int i = 0; i < n; i++) {
    if (!regs[i][0]) continue;
    if (i + 1 < n && regs[i + 1][0]) {
      snprintf(wide, sizeof wide, "%-32s %s", regs[i], regs[i + 1]);
      i++;
    } else {
      snprintf(wide, sizeof wide, "%s", regs[i]);
    }
    emit(&s, wide);
  }
  crashReasonLine(info->code, line, LINE_BYTES);
  emit(&s, line);
  emit(&s, "");
  emit(&s, "Estimated call stack");
  boxStackt stack = {&s, 0};
  crashCallStack(&info->regs, boxStackLine, &stack);
  if (stack.lines > BOX_STACK_LINES) emit(&s, "...");
  emit(&s, "");
  emit(&s, "Program has crashed due to unexpected error.  Please hit Save to dump diagnostic");
  emit(&s, "information to a file called 'crashinfo.txt' in the program directory, and then");
  emit(&s, "OK to terminate application.");
}

// The capture calls this on the faulting thread, on its alternate stack,
// after it has taken itself out of the way.
void crashFilter(const platCrashInfot* captured) {
  static crashInfot info;
  memcpy(static_cast<platCrashInfot*>(&info), captured, sizeof *captured);

  // Freeze every other registered thread before anything else.
  bool entered = registryEnterForCrash();
  uint32_t self = platThreadId();
  int frozen = 0;
  for (const threadrecordt* t = registryFirst(); t; t = t->next)
    if (t->id && t->id != self && platFreezeThread(t->handle)) frozen++;
  registryLeaveForCrash(entered);
  platWaitFrozen(frozen, 2000);  // returns as soon as all are parked

  buildDisassembly(&info);
  buildBoxText(&info);
  if (platFailureBox("Program Failure", boxText, saveFromBox, &info)) platExit(-1);

  // No box: the report goes to stderr and to crashinfo.txt.
  sinkt err = {PLAT_RAW_STDERR, "\n", nullptr, 0, 0};
  emitReport(&err, &info);
  writeCrashReport(&info);
  platExit(-1);
}

}  // namespace

uint64_t crashWindowStart(uint64_t fault) {
  uint64_t aligned = fault & ~uint64_t(31);
  return aligned <= 128 ? 0 : aligned - 128;
}

void crashReasonLine(uint32_t code, char* out, size_t bytes) {
  for (const reasont& r : reasons)
    if (r.code == code) {
      snprintf(out, bytes, "Crash reason: %s", r.text);
      return;
    }
  snprintf(out, bytes, "Crash reason: unknown exception 0x%08lx", (unsigned long)code);
}

int crashRegisterLines(const platCrashRegst* r, char lines[][256], int max) {
  int n = 0;
  auto line = [&](const char* fmt, auto... args) {
    if (n < max) snprintf(lines[n++], 256, fmt, args...);
  };
  typedef unsigned long long ull;
  typedef unsigned long ul;
  if (r->is64) {
    line("RAX = %016llx", ull(r->gp[0]));
    line("RBX = %016llx", ull(r->gp[1]));
    line("RCX = %016llx", ull(r->gp[2]));
    line("RDX = %016llx", ull(r->gp[3]));
    line("RBP = %016llx", ull(r->gp[6]));
    line("DS:RSI = %04x:%016llx", unsigned(r->ds), ull(r->gp[4]));
    line("ES:RDI = %04x:%016llx", unsigned(r->es), ull(r->gp[5]));
    line("SS:RSP = %04x:%016llx", unsigned(r->ss), ull(r->gp[7]));
    line("CS:RIP = %04x:%016llx", unsigned(r->cs), ull(r->ip));
    for (int i = 8; i < 16; i++) line("R%d%s = %016llx", i, i < 10 ? " " : "", ull(r->gp[i]));
    line("FS = %04x", unsigned(r->fs));
    line("GS = %04x", unsigned(r->gs));
    line("RFLAGS = %016llx", ull(r->flags));
  } else {
    line("EAX = %08lx", ul(uint32_t(r->gp[0])));
    line("EBX = %08lx", ul(uint32_t(r->gp[1])));
    line("ECX = %08lx", ul(uint32_t(r->gp[2])));
    line("EDX = %08lx", ul(uint32_t(r->gp[3])));
    line("EBP = %08lx", ul(uint32_t(r->gp[6])));
    line("DS:ESI = %04x:%08lx", unsigned(r->ds), ul(uint32_t(r->gp[4])));
    line("ES:EDI = %04x:%08lx", unsigned(r->es), ul(uint32_t(r->gp[5])));
    line("SS:ESP = %04x:%08lx", unsigned(r->ss), ul(uint32_t(r->gp[7])));
    line("CS:EIP = %04x:%08lx", unsigned(r->cs), ul(uint32_t(r->ip)));
    line("FS = %04x", unsigned(r->fs));
    line("GS = %04x", unsigned(r->gs));
    line("EFLAGS = %08lx", ul(uint32_t(r->flags)));
  }
  line("%s", "");
  // MMi is the x87 register at stack position (i - TOP) mod 8.
  int top = (r->fsw >> 11) & 7;
  for (int i = 0; i < 8; i++) {
    uint64_t v = r->st[(i - top) & 7];
    line("MM%c = %08lx%08lx", char('0' + i), ul(uint32_t(v >> 32)), ul(uint32_t(v)));
  }
  return n;
}

bool crashFollowsCall(const uint8_t* b, int n, bool wide) {
  (void)wide;
  // The bytes end just before the return address.
  if (n >= 5 && b[n - 5] == 0xE8) return true;                                          // call rel32
  if (n >= 3 && b[n - 3] == 0xFF && b[n - 2] == 0x14) return true;                      // call [sib]
  if (n >= 6 && b[n - 6] == 0xFF && b[n - 5] == 0x15) return true;                      // call [abs/rip]
  if (n >= 2 && b[n - 2] == 0xFF && b[n - 1] >= 0x10 && b[n - 1] <= 0x17) return true;  // call [reg]
  if (n >= 2 && b[n - 2] == 0xFF && b[n - 1] >= 0xD0 && b[n - 1] <= 0xD7) return true;  // call reg
  if (n >= 3 && b[n - 3] == 0xFF && b[n - 2] >= 0x50 && b[n - 2] <= 0x57 && b[n - 2] != 0x54)
    return true;                                                                          // call [reg+d8]
  if (n >= 4 && b[n - 4] == 0xFF && b[n - 3] == 0x54) return true;                      // call [sib+d8]
  if (n >= 6 && b[n - 6] == 0xFF && b[n - 5] >= 0x90 && b[n - 5] <= 0x97 && b[n - 5] != 0x94)
    return true;                                                                          // call [reg+d32]
  if (n >= 7 && b[n - 7] == 0xFF && b[n - 6] == 0x94) return true;                      // call [sib+d32]
  return false;
}

void crashCallStack(const platCrashRegst* regs, lineSink emitLine, void* arg) {
  char line[LINE_BYTES];
  if (!debugInfoMatches()) {
    snprintf(line, sizeof line,
             "Incorrect DBEBUG.DBG file (build %d) for this version of Wreckon -- call stack unavailable.",
             debugInfoBuild());
    emitLine(line, arg);
    return;
  }
  int moduleCount = platListModules(modules, MAX_MODULES);
  rangeCount = platExecutableRanges(rangeStarts, rangeEnds, MAX_RANGES);
  stackReader.page = 1;
  uint64_t bias = platExeBias();
  const int word = regs->is64 ? 8 : 4;
  uint64_t a = regs->ip;
  uint64_t s = regs->gp[7] - uint64_t(word);
  int printed = 0;
  char addr[24], base[24], name[256];
  for (;;) {
    bool plausible = executable(a);
    if (plausible && a != regs->ip) {
      // A return address follows a call instruction.
      uint8_t before[7];
      int got = 0;
      for (int n = 7; n >= 2 && !got; n--)
        if (a >= uint64_t(n) && platSafeRead(a - uint64_t(n), before, size_t(n))) got = n;
      plausible = got && crashFollowsCall(before, got, regs->is64);
    }
    if (plausible) {
      formatAddr(regs, a, addr, sizeof addr);
      bool done = false;
      if (a >= bias && debugInfoInCode(a - bias)) {
        // Our own code: the debug-info block names it, or nothing does.
        if (debugInfoLookup(a - bias, false, name)) {
          snprintf(line, sizeof line, "%s: %s", addr, name);
          emitLine(line, arg);
          printed++;
        }
        done = true;
      }
      if (!done) {
        const platModulet* m = nullptr;
        for (int i = 0; i < moduleCount; i++)
          if (a >= modules[i].base && a - modules[i].base < modules[i].size) m = &modules[i];
        const char* sym = nullptr;
        uint64_t symStart = 0;
        if (m) {
          formatAddr(regs, m->base, base, sizeof base);
          if (platNearestSymbol(a, &sym, &symStart) && symStart >= m->base && symStart <= a)
            snprintf(line, sizeof line, "%s: %s!%s [%s+%llx+%llx]", addr, m->name, sym, base,
                     (unsigned long long)(symStart - m->base), (unsigned long long)(a - symStart));
          else
            snprintf(line, sizeof line, "%s: %s!%llx", addr, m->name, (unsigned long long)(a - m->base));
        } else {
          snprintf(line, sizeof line, "%s: %s", addr, addr);
        }
        emitLine(line, arg);
        printed++;
      }
    }
    s += uint64_t(word);
    if (printed >= MAX_STACK_LINES) break;
    uint64_t v = 0;
    if (!stackReader.read(s, &v, size_t(word))) break;
    a = v;
  }
}

void writeCrashReport(const crashInfot* info) {
  char path[4096];
  reportPath(path, sizeof path);
  int fd = platRawCreate(path);
  if (fd < 0) return;
  if (context.lines == 0 || !context.haveFault || context.fault != info->faultAddress) buildDisassembly(info);
  sinkt s = {fd, "\r\n", nullptr, 0, 0};
  emitReport(&s, info);
  platRawClose(fd);
}

void installCrashFilter(void) { platInstallCrashHandler(crashFilter); }

void removeCrashFilter(void) { platRemoveCrashHandler(); }
