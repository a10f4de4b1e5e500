// sysptr<T>: a 32-bit pointer field. File images and shared records keep
// their pointers as system addresses (offsets into the system region), so the
// records have the same byte layout on every host.
#pragma once
#include "platform/platform.h"

template <class T>
struct sysptr {
  uint32_t addr;  // 0 = null

  T* get() const { return static_cast<T*>(platFromSys(addr)); }
  operator T*() const { return get(); }
  T* operator->() const { return get(); }
  sysptr& operator=(T* p) {
    addr = platToSys(p);
    return *this;
  }
  explicit operator bool() const { return addr != 0; }
};

static_assert(sizeof(sysptr<int>) == 4, "a system address is 32 bits wide");
