// Textures and vertex buffers. Both keep a copy of their contents in system
// memory: a lock hands out that copy, and the unlock sends what the lock
// covered to the OpenGL object the pipeline draws from.
#include <stdlib.h>
#include <string.h>

#include "platform/d3d8/d3d8_internal.h"

namespace {

// ---- Textures ---------------------------------------------------------------------

void d3d8TextureUpload(d3d8Texture* t, UINT level) {
  // Always sends the whole level from the managed copy, whatever rectangle was locked. BGRA with
  // 8_8_8_8_REV reads each 4-byte pixel as one packed ARGB word. Marking the level uploaded stops
  // d3d8TextureReady from sending it again.
  d3d8Level& l = t->level[level];
  glBindTexture(GL_TEXTURE_2D, t->name);
  glTexSubImage2D(GL_TEXTURE_2D, GLint(level), 0, 0, GLsizei(l.width), GLsizei(l.height), GL_BGRA,
                  GL_UNSIGNED_INT_8_8_8_8_REV, l.bits);
  l.uploaded = true;
}

DWORD d3d8TextureGetLevelCount(IDirect3DTexture8* This) { return This ? d3d8TextureOf(This)->levels : 0; }

HRESULT d3d8TextureGetLevelDesc(IDirect3DTexture8* This, UINT level, D3DSURFACE_DESC* desc) {
  if (!This || !desc) return D3DERR_INVALIDCALL;
  d3d8Texture* t = d3d8TextureOf(This);
  if (level >= t->levels) return D3DERR_INVALIDCALL;
  const d3d8Level& l = t->level[level];
  *desc = {t->format, D3DRTYPE_SURFACE, t->usage, t->pool, l.width * l.height * 4, 0, l.width, l.height};
  return D3D_OK;
}

HRESULT d3d8TextureLockRect(IDirect3DTexture8* This, UINT level, D3DLOCKED_RECT* locked, const RECT* rect,
                            DWORD) {
  if (!This || !locked) return D3DERR_INVALIDCALL;
  d3d8Texture* t = d3d8TextureOf(This);
  // Only one lock per level at a time; a second lock before the unlock fails.
  if (level >= t->levels || t->level[level].locked) return D3DERR_INVALIDCALL;
  d3d8Level& l = t->level[level];
  size_t offset = 0;
  if (rect) {
    // The rectangle must be non-empty and lie inside the level, with right and bottom exclusive.
    // On a 16-wide level, left 4 and top 2 give an offset of (2 * 16 + 4) * 4 = 144 bytes. The
    // pitch stays the full row of 64 bytes.
    if (rect->left < 0 || rect->top < 0 || rect->left >= rect->right || rect->top >= rect->bottom ||
        UINT(rect->right) > l.width || UINT(rect->bottom) > l.height)
      return D3DERR_INVALIDCALL;
    offset = (size_t(rect->top) * l.width + size_t(rect->left)) * 4;
  }
  l.locked = true;
  locked->Pitch = int32_t(l.width * 4);
  locked->pBits = l.bits + offset;
  return D3D_OK;
}

HRESULT d3d8TextureUnlockRect(IDirect3DTexture8* This, UINT level) {
  if (!This) return D3DERR_INVALIDCALL;
  d3d8Texture* t = d3d8TextureOf(This);
  if (level >= t->levels || !t->level[level].locked) return D3DERR_INVALIDCALL;
  t->level[level].locked = false;
  // A managed texture keeps its copy; a lost device simply never shows it.
  if (d3d8Enter(t->device)) d3d8TextureUpload(t, level);
  return D3D_OK;
}

const IDirect3DTexture8Vtbl d3d8TextureTable = {
    .AddRef = d3d8TextureAddRef,
    .Release = d3d8TextureRelease,
    .GetLevelCount = d3d8TextureGetLevelCount,
    .GetLevelDesc = d3d8TextureGetLevelDesc,
    .LockRect = d3d8TextureLockRect,
    .UnlockRect = d3d8TextureUnlockRect,
};

// Halves each side, never below 1, until both reach 1. For example, 256 x 64 runs 128 x 32, 64 x
// 16 … 2 x 1, 1 x 1, giving 9 levels; 4096 x 4096 gives 13.
UINT d3d8FullChain(UINT width, UINT height) {
  UINT levels = 1;
  while (width > 1 || height > 1) {
    width = width > 1 ? width / 2 : 1;
    height = height > 1 ? height / 2 : 1;
    levels++;
  }
  return levels;
}

// Levels that were never allocated are still null from calloc, so this serves a partly built
// texture too. The GL texture is left to the caller.
void d3d8TextureFree(d3d8Texture* t) {
  for (UINT i = 0; i < t->levels; i++) free(t->level[i].bits);
  free(t);
}

// ---- Vertex buffers -----------------------------------------------------------------

HRESULT d3d8BufferLock(IDirect3DVertexBuffer8* This, UINT offset, UINT size, BYTE** data, DWORD flags) {
  if (!This || !data) return D3DERR_INVALIDCALL;
  d3d8VertexBuffer* b = d3d8BufferOf(This);
  *data = nullptr;
  // Only one lock at a time. An offset equal to the length passes here, leaving a size of 0.
  if (b->locked || offset > b->length) return D3DERR_INVALIDCALL;
  // A size of 0 means up to the end: a length of 1000 with an offset of 200 locks 800 bytes.
  if (size == 0) size = b->length - offset;
  if (size > b->length - offset) return D3DERR_INVALIDCALL;
  b->locked = true;
  b->lockOffset = offset;
  // A read-only lock records no size, so its unlock sends nothing.
  b->lockSize = (flags & D3DLOCK_READONLY) ? 0 : size;
  // Discarding a dynamic buffer gives the drawing side fresh storage (draws
  // still queued keep the old one); the unlock then fills all of it.
  if ((flags & D3DLOCK_DISCARD) && (b->usage & D3DUSAGE_DYNAMIC) && d3d8Enter(b->device)) {
    // Replacing the buffer's storage with undefined contents is why the whole shadow is marked for
    // sending, overriding the offset, the size and even a read-only flag.
    glBindBuffer(GL_ARRAY_BUFFER, b->name);
    glBufferData(GL_ARRAY_BUFFER, b->length, nullptr, GL_DYNAMIC_DRAW);
    b->lockOffset = 0;
    b->lockSize = b->length;
  }
  *data = b->shadow + offset;
  return D3D_OK;
}

HRESULT d3d8BufferUnlock(IDirect3DVertexBuffer8* This) {
  if (!This) return D3DERR_INVALIDCALL;
  d3d8VertexBuffer* b = d3d8BufferOf(This);
  if (!b->locked) return D3DERR_INVALIDCALL;
  b->locked = false;
  // Sends only the recorded range from the shadow. With a lost device nothing is sent, and the
  // shadow still holds the writes.
  if (b->lockSize && d3d8Enter(b->device)) {
    glBindBuffer(GL_ARRAY_BUFFER, b->name);
    glBufferSubData(GL_ARRAY_BUFFER, b->lockOffset, b->lockSize, b->shadow + b->lockOffset);
  }
  return D3D_OK;
}

const IDirect3DVertexBuffer8Vtbl d3d8BufferTable = {
    .AddRef = d3d8BufferAddRef,
    .Release = d3d8BufferRelease,
    .Lock = d3d8BufferLock,
    .Unlock = d3d8BufferUnlock,
};

}  // namespace

// Makes GL calls without d3d8Enter, so the caller must already have made the device's context
// current. Locked levels are skipped until their unlock sends them.
void d3d8TextureReady(d3d8Texture* t) {
  for (UINT i = 0; i < t->levels; i++)
    if (!t->level[i].uploaded && !t->level[i].locked) d3d8TextureUpload(t, i);
}

ULONG d3d8TextureAddRef(IDirect3DTexture8* This) { return This ? ++d3d8TextureOf(This)->refs : 0; }

ULONG d3d8TextureRelease(IDirect3DTexture8* This) {
  if (!This) return 0;
  d3d8Texture* t = d3d8TextureOf(This);
  ULONG left = --t->refs;
  if (left) return left;
  // The device is read before the texture is freed. Its reference, taken at creation, is dropped
  // last, so the device outlives the texture's own cleanup.
  d3d8Device* d = t->device;
  if (d3d8Enter(d)) glDeleteTextures(1, &t->name);
  d3d8TextureFree(t);
  d3d8DeviceRelease(&d->iface);
  return 0;
}

HRESULT d3d8CreateTexture(IDirect3DDevice8* This, UINT width, UINT height, UINT levels, DWORD usage, DWORD format,
                          DWORD pool, IDirect3DTexture8** texture) {
  if (!This || !texture) return D3DERR_INVALIDCALL;
  *texture = nullptr;
  d3d8Device* d = d3d8DeviceOf(This);
  if (width == 0 || height == 0 || width > D3D8_MAX_TEXTURE_SIDE || height > D3D8_MAX_TEXTURE_SIDE)
    return D3DERR_INVALIDCALL;
  if (format != D3DFMT_A8R8G8B8 && format != D3DFMT_X8R8G8B8) return D3DERR_INVALIDCALL;
  // Textures are drawn from and locked by the application: no render
  // targets, and nothing the application could not fill.
  if (usage != 0 || (pool != D3DPOOL_MANAGED && pool != D3DPOOL_DEFAULT)) return D3DERR_INVALIDCALL;
  const UINT chain = d3d8FullChain(width, height);
  // A level count of 0 asks for the full chain; more than the full chain fails.
  if (levels == 0) levels = chain;
  if (levels > chain) return D3DERR_INVALIDCALL;
  // Entered before any allocation, so the GL texture is made in this device's context.
  if (!d3d8Enter(d)) return D3DERR_DEVICELOST;

  d3d8Texture* t = static_cast<d3d8Texture*>(calloc(1, sizeof(d3d8Texture)));
  if (!t) return E_OUTOFMEMORY;
  t->iface.lpVtbl = &d3d8TextureTable;
  t->refs = 1;
  t->device = d;
  t->format = format;
  t->pool = pool;
  t->usage = usage;
  t->levels = levels;
  UINT w = width, h = height;
  for (UINT i = 0; i < levels; i++) {
    t->level[i].width = w;
    t->level[i].height = h;
    // Levels start zeroed, so an unwritten texture reads as zero in every byte.
    t->level[i].bits = static_cast<uint8_t*>(calloc(size_t(w) * h, 4));
    if (!t->level[i].bits) {
      d3d8TextureFree(t);
      return E_OUTOFMEMORY;
    }
    w = w > 1 ? w / 2 : 1;
    h = h > 1 ? h / 2 : 1;
  }
  glGenTextures(1, &t->name);
  glBindTexture(GL_TEXTURE_2D, t->name);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
  // The maximum level is the last one given, so a shortened chain still counts as complete for
  // sampling.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, GLint(levels - 1));
  // X8R8G8B8 reads as opaque whatever its unused byte holds.
  const GLenum internal = format == D3DFMT_X8R8G8B8 ? GL_RGB8 : GL_RGBA8;
  // Storage only: each level's pixels go over when it is unlocked, or at
  // its first draw if it never is.
  for (UINT i = 0; i < levels; i++)
    glTexImage2D(GL_TEXTURE_2D, GLint(i), GLint(internal), GLsizei(t->level[i].width), GLsizei(t->level[i].height),
                 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, nullptr);
  // Catches storage the context could not allocate; the partly built texture is undone before
  // returning.
  if (glGetError() != GL_NO_ERROR) {
    glDeleteTextures(1, &t->name);
    d3d8TextureFree(t);
    return D3DERR_OUTOFVIDEOMEMORY;
  }
  // Each texture holds one device reference, released in d3d8TextureRelease.
  d3d8DeviceAddRef(This);
  *texture = &t->iface;
  return D3D_OK;
}

ULONG d3d8BufferAddRef(IDirect3DVertexBuffer8* This) { return This ? ++d3d8BufferOf(This)->refs : 0; }

ULONG d3d8BufferRelease(IDirect3DVertexBuffer8* This) {
  if (!This) return 0;
  d3d8VertexBuffer* b = d3d8BufferOf(This);
  ULONG left = --b->refs;
  if (left) return left;
  d3d8Device* d = b->device;
  if (d3d8Enter(d)) glDeleteBuffers(1, &b->name);
  free(b->shadow);
  free(b);
  d3d8DeviceRelease(&d->iface);
  return 0;
}

// A buffer of the given format holds at least one vertex of it.
HRESULT d3d8CreateVertexBuffer(IDirect3DDevice8* This, UINT length, DWORD usage, DWORD fvf, DWORD pool,
                               IDirect3DVertexBuffer8** buffer) {
  if (!This || !buffer) return D3DERR_INVALIDCALL;
  *buffer = nullptr;
  d3d8Device* d = d3d8DeviceOf(This);
  // Only the write-only and dynamic usage flags are accepted, and dynamic buffers cannot be
  // managed.
  if ((usage & ~DWORD(D3DUSAGE_WRITEONLY | D3DUSAGE_DYNAMIC)) != 0) return D3DERR_INVALIDCALL;
  if (pool != D3DPOOL_DEFAULT && pool != D3DPOOL_MANAGED && pool != D3DPOOL_SYSTEMMEM) return D3DERR_INVALIDCALL;
  if ((usage & D3DUSAGE_DYNAMIC) && pool == D3DPOOL_MANAGED) return D3DERR_INVALIDCALL;
  // Lengths run from 1 byte to 256 MiB.
  if (length == 0 || length > (256u << 20)) return D3DERR_INVALIDCALL;
  if (fvf) {
    d3d8Layout layout;
    // With no format the length is not checked against a vertex; with a format, a layout this
    // layer cannot draw is refused.
    if (!d3d8FvfLayout(fvf, &layout) || length < layout.size) return D3DERR_INVALIDCALL;
  }
  if (!d3d8Enter(d)) return D3DERR_DEVICELOST;

  d3d8VertexBuffer* b = static_cast<d3d8VertexBuffer*>(calloc(1, sizeof(d3d8VertexBuffer)));
  uint8_t* shadow = static_cast<uint8_t*>(calloc(length, 1));
  if (!b || !shadow) {
    free(b);
    free(shadow);
    return E_OUTOFMEMORY;
  }
  b->iface.lpVtbl = &d3d8BufferTable;
  b->refs = 1;
  b->device = d;
  b->length = length;
  b->usage = usage;
  b->fvf = fvf;
  b->pool = pool;
  b->shadow = shadow;
  glGenBuffers(1, &b->name);
  glBindBuffer(GL_ARRAY_BUFFER, b->name);
  // The GL buffer starts from the zeroed shadow, so both sides hold the same bytes before the
  // first lock. Dynamic usage only changes the GL usage hint.
  glBufferData(GL_ARRAY_BUFFER, length, shadow, (usage & D3DUSAGE_DYNAMIC) ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW);
  if (glGetError() != GL_NO_ERROR) {
    glDeleteBuffers(1, &b->name);
    free(shadow);
    free(b);
    return D3DERR_OUTOFVIDEOMEMORY;
  }
  // The buffer holds one device reference, which d3d8BufferRelease drops after freeing the shadow.
  d3d8DeviceAddRef(This);
  *buffer = &b->iface;
  return D3D_OK;
}
