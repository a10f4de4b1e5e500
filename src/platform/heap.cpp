// A private growable heap with individual free, for the malloc emulation.
// Its chunks come from the system region, so its blocks have system
// addresses. Each block carries a 16-byte header; free blocks form an
// address-ordered list per chunk and are merged with free neighbours.
#include "platform/platform.h"

#include <stdlib.h>
#include <string.h>

namespace {

enum { ALIGN = 16, HEADER = 16, MAGIC_USED = 0x51554C4Du, MAGIC_FREE = 0x46524545u };

struct Block {
  uint64_t bytes;  // whole block including its header
  uint32_t magic;
  uint32_t pad;
  Block* nextFree;  // only meaningful while free (lives in the payload)
};

struct Chunk {
  Chunk* next;
  uint64_t bytes;  // usable bytes after this header
  Block* freeList;
};

enum { CHUNK_HEADER = (sizeof(Chunk) + ALIGN - 1) / ALIGN * ALIGN };

Block* firstBlock(Chunk* c) { return reinterpret_cast<Block*>(reinterpret_cast<uint8_t*>(c) + CHUNK_HEADER); }

bool inChunk(Chunk* c, const void* p) {
  const uint8_t* b = static_cast<const uint8_t*>(p);
  const uint8_t* lo = reinterpret_cast<uint8_t*>(firstBlock(c));
  return b >= lo && b < lo + c->bytes;
}

}  // namespace

struct platHeap {
  Chunk* chunks;
};

static Chunk* addChunk(platHeap* h, size_t minBytes) {
  size_t bytes = minBytes < (1u << 20) ? (1u << 20) : minBytes;
  bytes = (bytes + ALIGN - 1) / ALIGN * ALIGN;
  void* mem = platBlockAlloc(CHUNK_HEADER + bytes);
  if (!mem) return nullptr;
  Chunk* c = static_cast<Chunk*>(mem);
  c->next = h->chunks;
  c->bytes = bytes;
  Block* b = firstBlock(c);
  b->bytes = bytes;
  b->magic = MAGIC_FREE;
  b->nextFree = nullptr;
  c->freeList = b;
  h->chunks = c;
  return c;
}

platHeap* platHeapCreate(size_t initialBytes) {
  platHeap* h = static_cast<platHeap*>(calloc(1, sizeof(platHeap)));
  if (!h) return nullptr;
  if (!addChunk(h, initialBytes)) {
    free(h);
    return nullptr;
  }
  return h;
}

static void* takeFrom(Chunk* c, uint64_t need) {
  Block** link = &c->freeList;
  for (Block* b = *link; b; link = &b->nextFree, b = *link) {
    if (b->bytes < need) continue;
    if (b->bytes - need >= HEADER + ALIGN) {  // split; the tail stays free
      Block* rest = reinterpret_cast<Block*>(reinterpret_cast<uint8_t*>(b) + need);
      rest->bytes = b->bytes - need;
      rest->magic = MAGIC_FREE;
      rest->nextFree = b->nextFree;
      *link = rest;
      b->bytes = need;
    } else {
      *link = b->nextFree;
    }
    b->magic = MAGIC_USED;
    uint8_t* payload = reinterpret_cast<uint8_t*>(b) + HEADER;
    memset(payload, 0, b->bytes - HEADER);
    return payload;
  }
  return nullptr;
}

void* platHeapAlloc(platHeap* h, size_t bytes) {
  if (!h || bytes > (size_t(1) << 30)) return nullptr;
  uint64_t need = (bytes + HEADER + ALIGN - 1) / ALIGN * ALIGN;
  for (Chunk* c = h->chunks; c; c = c->next)
    if (void* p = takeFrom(c, need)) return p;
  Chunk* c = addChunk(h, need);
  return c ? takeFrom(c, need) : nullptr;
}

bool platHeapFree(platHeap* h, void* p) {
  if (!h || !p) return false;
  for (Chunk* c = h->chunks; c; c = c->next) {
    if (!inChunk(c, p)) continue;
    Block* b = reinterpret_cast<Block*>(static_cast<uint8_t*>(p) - HEADER);
    if (b->magic != MAGIC_USED) return false;
    b->magic = MAGIC_FREE;
    // Insert in address order, then merge with the following and preceding block.
    Block* prev = nullptr;
    Block* next = c->freeList;
    while (next && next < b) {
      prev = next;
      next = next->nextFree;
    }
    b->nextFree = next;
    if (prev) prev->nextFree = b; else c->freeList = b;
    if (next && reinterpret_cast<uint8_t*>(b) + b->bytes == reinterpret_cast<uint8_t*>(next)) {
      b->bytes += next->bytes;
      b->nextFree = next->nextFree;
    }
    if (prev && reinterpret_cast<uint8_t*>(prev) + prev->bytes == reinterpret_cast<uint8_t*>(b)) {
      prev->bytes += b->bytes;
      prev->nextFree = b->nextFree;
    }
    return true;
  }
  return false;
}

bool platHeapDestroy(platHeap* h) {
  if (!h) return false;
  bool ok = true;
  for (Chunk* c = h->chunks; c;) {
    Chunk* next = c->next;
    ok = platBlockFree(c) && ok;
    c = next;
  }
  free(h);
  return ok;
}
