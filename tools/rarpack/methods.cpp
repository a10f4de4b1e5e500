// The packing methods `quelm pack create --method` offers.
#include <string.h>

#include "rarpack.h"

bool rarPackStored(const uint8_t* data, uint32_t size, bool, rarPackedt* out) {
  out->method = RAR_METHOD_STORED;
  out->dictionaryBits = 0;
  out->bytes.assign(data, data + size);
  return true;
}

const rarMethodt rarMethods[] = {
    {"store", rarPackStored, "members are stored as they are (method 0x30)"},
    {nullptr, nullptr, nullptr},
};

const rarMethodt* rarFindMethod(const char* name) {
  for (const rarMethodt* m = rarMethods; m->name; m++)
    if (!strcmp(m->name, name)) return m;
  return nullptr;
}
