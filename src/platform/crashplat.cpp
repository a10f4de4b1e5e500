// Crash capture on POSIX: signal handlers on per-thread alternate stacks, a
// real-time signal that parks other threads, safe memory reads through
// process_vm_readv, the module list from dl_iterate_phdr, dynamic symbols
// through dladdr and the failure box through SDL.
#include "platform/crashplat.h"

#include <SDL.h>
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <link.h>
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/utsname.h>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <exception>

#include "platform/platform.h"

// ---- Threads ----------------------------------------------------------------

uint32_t platThreadId(void) { return static_cast<uint32_t>(syscall(SYS_gettid)); }

uint64_t platThreadHandle(void) { return static_cast<uint64_t>(pthread_self()); }

namespace {

enum { CRASH_STACK_BYTES = 1 << 20 };  // the failure box runs on this stack

// Per thread: null until platThreadCrashStackInit succeeds on this thread, which is what makes a
// second init, or a free without an init, do nothing.
thread_local void* crashStack;

// Only ever grows: each thread entering onFreeze adds one, so platWaitFrozen compares against
// every freeze since the start.
std::atomic<int> frozenCount{0};

// A function rather than a constant because SIGRTMIN is not a compile-time constant.
int freezeSignal() { return SIGRTMIN + 3; }

// After counting itself the thread waits in sigsuspend with nothing blocked, forever, so it never
// returns to the code it interrupted while other signal handlers can still run on it.
void onFreeze(int) {
  frozenCount.fetch_add(1);
  sigset_t none;
  sigemptyset(&none);
  for (;;) sigsuspend(&none);
}

}  // namespace

// On an mmap or sigaltstack failure nothing is kept and crashStack stays null, so a later call
// tries again.
void platThreadCrashStackInit(void) {
  if (crashStack) return;
  // MAP_NORESERVE keeps the untouched part of the megabyte from being reserved up front.
  void* p = mmap(nullptr, CRASH_STACK_BYTES, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE,
                 -1, 0);
  if (p == MAP_FAILED) return;
  stack_t ss;
  ss.ss_sp = p;
  ss.ss_size = CRASH_STACK_BYTES;
  ss.ss_flags = 0;
  if (sigaltstack(&ss, nullptr) != 0) {
    munmap(p, CRASH_STACK_BYTES);
    return;
  }
  crashStack = p;
}

// The stack is disabled before it is unmapped, so no handler can be delivered onto freed memory.
void platThreadCrashStackFree(void) {
  if (!crashStack) return;
  stack_t ss, old;
  memset(&ss, 0, sizeof ss);
  ss.ss_flags = SS_DISABLE;
  // Not while running on it (a handler that unregisters its own thread).
  if (sigaltstack(nullptr, &old) == 0 && (old.ss_flags & SS_ONSTACK)) return;
  sigaltstack(&ss, nullptr);
  munmap(crashStack, CRASH_STACK_BYTES);
  crashStack = nullptr;
}

bool platFreezeThread(uint64_t handle) {
  return pthread_kill(static_cast<pthread_t>(handle), freezeSignal()) == 0;
}

// Polls once a millisecond; unsigned tick subtraction survives wrap (start 0xFFFFFFF0, now 0x10
// gives 0x20). After ms it returns even if fewer threads froze, and the caller is not told.
void platWaitFrozen(int count, uint32_t ms) {
  uint32_t start = platTicks();
  while (frozenCount.load() < count && platTicks() - start < ms) platSleep(1);
}

// ---- Fault capture ----------------------------------------------------------

namespace {

// Both the install loop and restoreDefaults walk this list, so they always cover the same six
// signals.
const int caughtSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGTRAP, SIGABRT};

// Atomic because any thread may fault; the exchange in claimReport hands the handler to one
// reporter only, so it runs at most once.
std::atomic<platCrashHandler> crashHandler{nullptr};
// Stays null until an install finds a terminate handler other than onTerminate;
// platRemoveCrashHandler puts it back.
std::terminate_handler previousTerminate;

// SIGSEGV and SIGBUS share one code, SIGILL and SIGFPE are told apart by si_code, unknown FPE
// codes share the FPE_FLTINV code, and any unlisted signal gets the SIGSEGV code.
uint32_t codeFor(int sig, int code) {
  switch (sig) {
    case SIGSEGV:
    case SIGBUS:
      return 0xC0000005u;
    case SIGTRAP:
      return 0x80000003u;
    case SIGILL:
      return code == ILL_PRVOPC || code == ILL_PRVREG ? 0xC0000096u : 0xC000001Du;
    case SIGFPE:
      switch (code) {
        case FPE_INTDIV: return 0xC0000094u;
        case FPE_INTOVF: return 0xC0000095u;
        case FPE_FLTDIV: return 0xC000008Eu;
        case FPE_FLTOVF: return 0xC0000091u;
        case FPE_FLTUND: return 0xC0000093u;
        case FPE_FLTRES: return 0xC000008Fu;
        case FPE_FLTINV: return 0xC0000090u;
        case FPE_FLTSUB: return 0xC000008Cu;  // subscript out of range
        default: return 0xC0000090u;
      }
    case SIGABRT:
      return 0x40000015u;  // the runtime's "fatal application exit"
    default:
      return 0xC0000005u;
  }
}

// The record is zeroed first, so whatever an architecture leaves unfilled reads as zero: on 32-bit
// x86 gp[8..15] and is64, elsewhere everything. st[] keeps the low 64 bits of each x87 significand
// and drops the exponent.
void fillRegisters(const ucontext_t* uc, platCrashRegst* r) {
  memset(r, 0, sizeof *r);
#if defined(__x86_64__)
  const greg_t* g = uc->uc_mcontext.gregs;
  r->is64 = true;
  const int order[16] = {REG_RAX, REG_RBX, REG_RCX, REG_RDX, REG_RSI, REG_RDI, REG_RBP, REG_RSP,
                         REG_R8,  REG_R9,  REG_R10, REG_R11, REG_R12, REG_R13, REG_R14, REG_R15};
  for (int i = 0; i < 16; i++) r->gp[i] = static_cast<uint64_t>(g[order[i]]);
  r->ip = static_cast<uint64_t>(g[REG_RIP]);
  r->flags = static_cast<uint64_t>(g[REG_EFL]);
  // CSGSFS packs cs, gs, fs and ss in 16-bit pieces.
  uint64_t sel = static_cast<uint64_t>(g[REG_CSGSFS]);
  r->cs = uint16_t(sel);
  r->gs = uint16_t(sel >> 16);
  r->fs = uint16_t(sel >> 32);
  r->ss = uint16_t(sel >> 48);
  uint16_t ds, es;
  // The saved x86-64 context has no ds or es slot, so these come from the handler's own segment
  // registers.
  __asm__ volatile("mov %%ds,%0" : "=r"(ds));
  __asm__ volatile("mov %%es,%0" : "=r"(es));
  r->ds = ds;
  r->es = es;
  if (uc->uc_mcontext.fpregs) {
    r->haveFpu = true;
    r->fsw = uc->uc_mcontext.fpregs->swd;
    for (int i = 0; i < 8; i++) {
      uint64_t v = 0;
      memcpy(&v, uc->uc_mcontext.fpregs->_st[i].significand, 8);
      r->st[i] = v;
    }
  }
#elif defined(__i386__)
  const greg_t* g = uc->uc_mcontext.gregs;
  const int order[8] = {REG_EAX, REG_EBX, REG_ECX, REG_EDX, REG_ESI, REG_EDI, REG_EBP, REG_ESP};
  for (int i = 0; i < 8; i++) r->gp[i] = static_cast<uint32_t>(g[order[i]]);
  r->ip = static_cast<uint32_t>(g[REG_EIP]);
  r->flags = static_cast<uint32_t>(g[REG_EFL]);
  r->cs = uint16_t(g[REG_CS]);
  r->ds = uint16_t(g[REG_DS]);
  r->es = uint16_t(g[REG_ES]);
  r->fs = uint16_t(g[REG_FS]);
  r->gs = uint16_t(g[REG_GS]);
  r->ss = uint16_t(g[REG_SS]);
  if (uc->uc_mcontext.fpregs) {
    r->haveFpu = true;
    r->fsw = uint16_t(uc->uc_mcontext.fpregs->sw);
    for (int i = 0; i < 8; i++) {
      uint64_t v = 0;
      memcpy(&v, uc->uc_mcontext.fpregs->_st[i].significand, 8);
      r->st[i] = v;
    }
  }
#else
  (void)uc;
#endif
}

// Only the six fault signals; the freeze signal keeps its handler.
void restoreDefaults() {
  for (int sig : caughtSignals) signal(sig, SIG_DFL);
}

// The thread that is reporting a crash (0: none yet).
std::atomic<uint32_t> reporter{0};

// A thread parked here never returns, so its own fault is never reported.
[[noreturn]] void park() {
  sigset_t none;
  sigemptyset(&none);
  for (;;) sigsuspend(&none);
}

// Claims the report for the calling thread. A second fault on the reporting
// thread (a fault inside the reporter) goes to the system's own handling; a
// fault on another thread while the report is made waits like a frozen one.
platCrashHandler claimReport(int sig) {
  uint32_t self = platThreadId();
  uint32_t expected = 0;
  if (!reporter.compare_exchange_strong(expected, self)) {
    if (expected != self) park();
    // The reporter faulted again: every caught signal goes back to default before the raise, so
    // this fault is not caught a second time.
    restoreDefaults();
    signal(sig, SIG_DFL);
    raise(sig);
    return nullptr;
  }
  // Taking the handler with exchange leaves null behind, so any later claim gets no handler.
  return crashHandler.exchange(nullptr);
}

// Runs on the faulting thread's alternate stack when it has one; faultAddress starts as the saved
// instruction pointer and dataAddress is si_addr.
void onFault(int sig, siginfo_t* si, void* ctx) {
  platCrashHandler handler = claimReport(sig);
  if (!handler) {
    restoreDefaults();
    signal(sig, SIG_DFL);
    raise(sig);
    return;
  }
  platCrashInfot info;
  memset(&info, 0, sizeof info);
  fillRegisters(static_cast<const ucontext_t*>(ctx), &info.regs);
  info.code = codeFor(sig, si->si_code);
  info.faultAddress = info.regs.ip;
  info.dataAddress = reinterpret_cast<uint64_t>(si->si_addr);
  if (sig == SIGTRAP && info.regs.ip) {
    // A breakpoint instruction leaves the instruction pointer after itself;
    // the report shows the breakpoint.
    uint8_t b = 0;
    // Read through platSafeRead because ip - 1 may be unmapped; with ip 0x401001 and the
    // breakpoint at 0x401000, the report shows 0x401000.
    if (platSafeRead(info.regs.ip - 1, &b, 1) && b == 0xCC) info.faultAddress = info.regs.ip - 1;
  }
  handler(&info);
  // The handler returned: end as the signal would have.
  signal(sig, SIG_DFL);
  raise(sig);
}

// There is no faulting instruction, so getcontext records the registers here and dataAddress stays
// zero. abort then raises SIGABRT; if onFault still catches it, this thread is already the
// reporter and gets the default action.
[[noreturn]] void onTerminate() {
  platCrashHandler handler = claimReport(SIGABRT);
  if (handler) {
    ucontext_t uc;
    getcontext(&uc);
    platCrashInfot info;
    memset(&info, 0, sizeof info);
    fillRegisters(&uc, &info.regs);
    info.code = 0xE06D7363u;
    info.faultAddress = info.regs.ip;
    handler(&info);
  }
  abort();
}

}  // namespace

void platInstallCrashHandler(platCrashHandler handler) {
  // Only the installing thread gets an alternate stack here; other threads call
  // platThreadCrashStackInit themselves, and without one the handler runs on the faulting stack.
  platThreadCrashStackInit();
  struct sigaction sa;
  memset(&sa, 0, sizeof sa);
  sa.sa_handler = onFreeze;
  sigemptyset(&sa.sa_mask);
  // No SA_ONSTACK: the frozen thread waits on its normal stack.
  sa.sa_flags = SA_RESTART;
  sigaction(freezeSignal(), &sa, nullptr);

  memset(&sa, 0, sizeof sa);
  sa.sa_sigaction = onFault;
  sigemptyset(&sa.sa_mask);
  // SA_NODEFER leaves the signal unblocked inside onFault, so the raise at its end takes the
  // default action at once instead of waiting for the handler to return.
  sa.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
  for (int sig : caughtSignals) sigaction(sig, &sa, nullptr);
  crashHandler.store(handler);
  std::terminate_handler old = std::set_terminate(onTerminate);
  // Skipping onTerminate keeps a second install from recording itself, so removal still restores
  // the handler found first.
  if (old != onTerminate) previousTerminate = old;
}

void platRemoveCrashHandler(void) {
  // Does nothing when no handler is set, including after a capture has taken it; the freeze
  // handler stays installed.
  if (!crashHandler.exchange(nullptr)) return;
  restoreDefaults();
  if (previousTerminate) std::set_terminate(previousTerminate);
}

bool platCrashHandlerInstalled(void) { return crashHandler.load() != nullptr; }

// ---- Memory ---------------------------------------------------------------

bool platSafeRead(uint64_t address, void* out, size_t bytes) {
  if (bytes == 0) return true;
  // Rejects a range that wraps: address 0xFFFFFFFFFFFFFFF0 with 0x20 bytes sums to 0x10.
  if (address + bytes < address) return false;
  struct iovec local = {out, bytes};
  struct iovec remote = {reinterpret_cast<void*>(address), bytes};
  ssize_t n = process_vm_readv(getpid(), &local, 1, &remote, 1, 0);
  if (n == static_cast<ssize_t>(bytes)) return true;
  // A short read, or an error other than ENOSYS or EPERM such as an unreadable page, is a failure;
  // only those two fall through to the pipe copy.
  if (n >= 0 || (errno != ENOSYS && errno != EPERM)) return false;
  // Without process_vm_readv: let the kernel check the range by writing it
  // into a pipe, then copy it.
  int fds[2];
  if (pipe(fds) != 0) return false;
  bool ok = true;
  const uint8_t* src = reinterpret_cast<const uint8_t*>(address);
  uint8_t* dst = static_cast<uint8_t*>(out);
  for (size_t done = 0; done < bytes && ok;) {
    // Each piece is read back before the next write, so the pipe never holds more than 4096 bytes;
    // a write from an unreadable address fails rather than faulting.
    size_t piece = bytes - done < 4096 ? bytes - done : 4096;
    ssize_t w = write(fds[1], src + done, piece);
    if (w <= 0) {
      ok = false;
      break;
    }
    ssize_t r = read(fds[0], dst + done, static_cast<size_t>(w));
    if (r != w) ok = false;
    done += static_cast<size_t>(w);
  }
  close(fds[0]);
  close(fds[1]);
  return ok;
}

namespace {

// Walks /proc/self/maps line by line through a small buffer; `visit` gets
// each range and its permissions and returns false to stop.
template <typename Visit>
void walkMappings(Visit visit) {
  int fd = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  char buf[4096];
  size_t have = 0;
  bool done = false;
  while (!done) {
    // At most 4095 bytes so the NUL always fits; whole lines are parsed in place, and an
    // unfinished last line is moved to the front for the next read to complete.
    ssize_t n = read(fd, buf + have, sizeof buf - 1 - have);
    if (n <= 0) break;
    have += static_cast<size_t>(n);
    buf[have] = 0;
    char* line = buf;
    for (;;) {
      char* nl = strchr(line, '\n');
      if (!nl) break;
      *nl = 0;
      unsigned long long lo = 0, hi = 0;
      char perms[8] = {0};
      // perms is a field like r-xp, so callers test perms[2] for execute; a line that does not
      // parse is skipped.
      if (sscanf(line, "%llx-%llx %7s", &lo, &hi, perms) == 3 && !visit(uint64_t(lo), uint64_t(hi), perms)) {
        done = true;
        break;
      }
      line = nl + 1;
    }
    if (done) break;
    size_t rest = have - static_cast<size_t>(line - buf);
    if (rest == sizeof buf - 1) rest = 0;  // an overlong line: skip it
    memmove(buf, line, rest);
    have = rest;
  }
  close(fd);
}

}  // namespace

// Stops at the first mapping holding the address; an address in no mapping gives false.
bool platIsExecutable(uint64_t address) {
  bool result = false;
  walkMappings([&](uint64_t lo, uint64_t hi, const char* perms) {
    if (address < lo || address >= hi) return true;
    result = perms[2] == 'x';
    return false;
  });
  return result;
}

// Stops reading once max ranges are kept; with max 0 it stops on the first line and returns 0.
int platExecutableRanges(uint64_t* starts, uint64_t* ends, int max) {
  int n = 0;
  walkMappings([&](uint64_t lo, uint64_t hi, const char* perms) {
    if (perms[2] == 'x' && n < max) {
      starts[n] = lo;
      ends[n] = hi;
      n++;
    }
    return n < max;
  });
  return n;
}

// ---- Modules ----------------------------------------------------------------

namespace {

// count counts every module accepted, even beyond the max - 1 that are written.
struct moduleWalkt {
  platModulet* list;
  int max;
  int count;
};

// Cuts only from the last dot: "/usr/lib/libfoo.so.6" gives "libfoo.so"; longer names are
// truncated to bytes - 1 characters.
void baseName(const char* path, char* out, size_t bytes) {
  const char* slash = strrchr(path, '/');
  const char* name = slash ? slash + 1 : path;
  snprintf(out, bytes, "%s", name);
  char* dot = strrchr(out, '.');
  if (dot) *dot = 0;
}

int onModule(struct dl_phdr_info* info, size_t, void* data) {
  moduleWalkt* w = static_cast<moduleWalkt*>(data);
  // Extent of the PT_LOAD segments: segments at 0x1000 (0x500 bytes) and 0x3000 (0x200 bytes) give
  // base 0x1000 and size 0x2200.
  uint64_t lo = ~0ull, hi = 0;
  for (int i = 0; i < info->dlpi_phnum; i++) {
    const ElfW(Phdr)& p = info->dlpi_phdr[i];
    if (p.p_type != PT_LOAD) continue;
    uint64_t a = info->dlpi_addr + p.p_vaddr;
    if (a < lo) lo = a;
    if (a + p.p_memsz > hi) hi = a + p.p_memsz;
  }
  if (hi == 0) return 0;
  const char* path = info->dlpi_name;
  // The first accepted entry without a name is taken as the executable and named from its path.
  if (w->count == 0 && (!path || !*path)) path = platExePath();
  if (!path || !*path) return 0;  // the vdso and friends without a file
  if (w->count < w->max - 1) {
    platModulet& m = w->list[w->count];
    baseName(path, m.name, sizeof m.name);
    if (!m.name[0]) snprintf(m.name, sizeof m.name, "?");
    m.base = lo;
    m.size = hi - lo;
    m.bias = info->dlpi_addr;
  }
  w->count++;
  return 0;
}

int onExe(struct dl_phdr_info* info, size_t, void* data) {
  *static_cast<uint64_t*>(data) = info->dlpi_addr;
  return 1;  // the first entry is the executable
}

}  // namespace

// With max 4 and six modules: entries 0..2 are filled, count reaches 6, list[3] ends the list and
// 3 is returned; max 1 writes only the ending entry.
int platListModules(platModulet* list, int max) {
  if (max <= 0) return 0;
  moduleWalkt w = {list, max, 0};
  dl_iterate_phdr(onModule, &w);
  int n = w.count < max - 1 ? w.count : max - 1;
  list[n].name[0] = 0;
  list[n].base = list[n].size = list[n].bias = 0;
  return n;
}

uint64_t platExeBias(void) {
  uint64_t bias = 0;
  // onExe returns 1, so only the first entry is visited.
  dl_iterate_phdr(onExe, &bias);
  return bias;
}

bool platNearestSymbol(uint64_t address, const char** name, uint64_t* start) {
  Dl_info di;
  memset(&di, 0, sizeof di);
  if (!dladdr(reinterpret_cast<void*>(address), &di) || !di.dli_sname || !di.dli_saddr) return false;
  *name = di.dli_sname;
  *start = reinterpret_cast<uint64_t>(di.dli_saddr);
  return true;
}

// ---- Unbuffered output ----------------------------------------------------

int platRawCreate(const char* path) { return open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644); }

// Partial writes continue from where they stopped and EINTR is retried; any other error or a zero
// write drops the rest silently.
void platRawWrite(int fd, const char* text, size_t bytes) {
  while (bytes > 0) {
    ssize_t n = write(fd, text, bytes);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    text += n;
    bytes -= size_t(n);
  }
}

void platRawClose(int fd) {
  // Descriptors 0 to 2 stay open, so closing PLAT_RAW_STDERR after a report keeps standard error.
  if (fd > 2) close(fd);
}

// ---- Host description -----------------------------------------------------

bool platSystemLine(char* out, size_t bytes) {
  struct utsname u;
  if (uname(&u) != 0) return false;
  snprintf(out, bytes, "Linux %s (%s)", u.release, u.machine);
  return true;
}

// ---- The failure box ------------------------------------------------------

bool platFailureBox(const char* caption, const char* text, void (*save)(void* arg), void* arg) {
  // A set QUELM_TEST_RUN that is not empty and does not start with '0' suppresses the box, as does
  // having neither DISPLAY nor WAYLAND_DISPLAY.
  const char* t = getenv("QUELM_TEST_RUN");
  if (t && *t && *t != '0') return false;
  const char* x = getenv("DISPLAY");
  const char* wl = getenv("WAYLAND_DISPLAY");
  if (!((x && *x) || (wl && *wl))) return false;
  enum { SAVE = 16, OK = 1 };
  const SDL_MessageBoxButtonData buttons[] = {
      {0, SAVE, "Save"},
      {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, OK, "OK"},
  };
  SDL_MessageBoxData data;
  memset(&data, 0, sizeof data);
  data.flags = SDL_MESSAGEBOX_ERROR;
  data.title = caption;
  data.message = text;
  data.numbuttons = 2;
  data.buttons = buttons;
  for (;;) {
    int pressed = -1;
    if (SDL_ShowMessageBox(&data, &pressed) != 0) return false;
    // Any button but Save, or closing the box, ends the loop; Save runs the callback and shows the
    // box again.
    if (pressed != SAVE) return true;
    if (save) save(arg);
  }
}
