// The thread registry. Each thread's record lives in its own thread-local
// storage; the registry links the records in registration order under one
// lock, which the registration that brings the counter from -1 to 0 creates.
#include <atomic>
#include <mutex>
#include <new>

#include "crash/crash.h"
#include "crash/report.h"
#include "platform/crashplat.h"
#include "platform/platform.h"

namespace {

thread_local threadrecordt self;
thread_local bool selfRegistered;

// A thread that ends while registered leaves the registry with it, so the
// list never holds the record of a thread that is gone.
struct threadExitt {
  ~threadExitt() {
    if (selfRegistered) unregisterThread();
  }
};
thread_local threadExitt threadExit;

std::atomic<int> registrations{-1};
std::atomic<bool> sectionReady{false};
alignas(std::mutex) unsigned char sectionStorage[sizeof(std::mutex)];
threadrecordt* first;
threadrecordt** last = &first;

std::mutex& section() { return *reinterpret_cast<std::mutex*>(sectionStorage); }

void enter() {
  // A registration that raced past the counter waits until the section exists.
  while (!sectionReady.load(std::memory_order_acquire)) platSleep(0);
  section().lock();
}

void leave() { section().unlock(); }

}  // namespace

void registerThread(const char* name) {
  uint32_t id = platThreadId();
  (void)&threadExit;  // constructs the thread's exit guard
  if (registrations.fetch_add(1) + 1 == 0) {
    new (sectionStorage) std::mutex();
    sectionReady.store(true, std::memory_order_release);
  }
  enter();
  uint64_t handle = platThreadHandle();
  if (!selfRegistered && handle) {
    self.name = name;
    self.id = id;
    self.handle = handle;
    self.next = nullptr;
    self.linkBack = last;
    *last = &self;
    last = &self.next;
    selfRegistered = true;
  } else if (selfRegistered) {
    // A second registration only renames; its count is taken back so that
    // one unregistration balances the thread.
    self.name = name;
    registrations.fetch_sub(1);
  }
  leave();
  if (selfRegistered) platThreadCrashStackInit();
}

void unregisterThread(void) {
  if (!sectionReady.load(std::memory_order_acquire)) return;
  enter();
  bool was = selfRegistered;
  if (was) {
    *self.linkBack = self.next;
    if (self.next) self.next->linkBack = self.linkBack;
    else last = self.linkBack;
    self.next = nullptr;
    self.linkBack = nullptr;
    self.handle = 0;
    self.id = 0;
    selfRegistered = false;
  }
  leave();
  if (was) {
    registrations.fetch_sub(1);
    // The main thread keeps its stack: the process's own fault handling may
    // still need it after the reporter is gone.
    platThreadCrashStackFree();
  }
}

int listThreads(const char** names, unsigned long* ids, int max) {
  if (!sectionReady.load(std::memory_order_acquire)) return 0;
  enter();
  int n = 0;
  for (threadrecordt* t = first; t; t = t->next, n++) {
    if (n < max) {
      names[n] = t->name;
      ids[n] = t->id;
    }
  }
  leave();
  return n;
}

void crashCheckpoint(const char* file, int line) {
  checkpointt& c = self.checkpoints[self.checkpointPos % CHECKPOINTS];
  c.file = file;
  c.line = line;
  self.checkpointPos = (self.checkpointPos + 1) % CHECKPOINTS;
}

// ---- Walks for the reporter -----------------------------------------------

bool registryEnterForCrash(void) {
  if (!sectionReady.load(std::memory_order_acquire)) return false;
  // The faulting thread may itself hold the section (a fault while
  // registering): wait a little, then walk without it.
  for (int i = 0; i < 200; i++) {
    if (section().try_lock()) return true;
    platSleep(1);
  }
  return false;
}

void registryLeaveForCrash(bool entered) {
  if (entered) leave();
}

const threadrecordt* registryFirst(void) { return first; }
