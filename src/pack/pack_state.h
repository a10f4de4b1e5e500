// What the archive reader needs from the file service: the pack image, its
// length, the open flag and the unpack window. Internal to the pack module.
#pragma once
#include <stdint.h>

struct packStatet {
  const uint8_t* image;  // the descrambled pack; null for an empty pack
  int32_t length;
  int open;              // 1 once init has run on a chosen pack
  uint8_t* window;       // the 1 MiB unpack window
};
const packStatet* packState(void);
