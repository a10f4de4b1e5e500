// The thread registry. Each thread's record lives in its own thread-local
// storage; the registry links the records in registration order under one
// lock, which the first registration creates.
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>

#include "crash/crash.h"

namespace {

struct threadrecordt {
  const char* name;
  unsigned long id;
  pthread_t handle;
  threadrecordt* next;
  threadrecordt** linkBack;
  bool registered;
};

thread_local threadrecordt self;

std::atomic<int> registrations{-1};
std::atomic<bool> sectionReady{false};
pthread_mutex_t section;
threadrecordt* first;
threadrecordt** last = &first;

void enter() {
  while (!sectionReady.load(std::memory_order_acquire)) {
  }
  pthread_mutex_lock(&section);
}

void leave() { pthread_mutex_unlock(&section); }

}  // namespace

void registerThread(const char* name) {
  unsigned long id = static_cast<unsigned long>(syscall(SYS_gettid));
  if (registrations.fetch_add(1) + 1 == 0) {
    pthread_mutex_init(&section, nullptr);
    sectionReady.store(true, std::memory_order_release);
  }
  enter();
  if (!self.registered) {
    self.name = name;
    self.id = id;
    self.handle = pthread_self();
    self.next = nullptr;
    self.linkBack = last;
    *last = &self;
    last = &self.next;
    self.registered = true;
  }
  leave();
}

void unregisterThread(void) {
  if (!sectionReady.load(std::memory_order_acquire)) return;
  enter();
  if (self.registered) {
    *self.linkBack = self.next;
    if (self.next) self.next->linkBack = self.linkBack;
    else last = self.linkBack;
    self.registered = false;
    self.next = nullptr;
  }
  leave();
  registrations.fetch_sub(1);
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
