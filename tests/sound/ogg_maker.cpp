/*
 * Helpers shared by the sound tests. useMemberPack installs a fresh heap, the member-serving file
 * service and the vorbis service; streams must be opened only after it runs. decodeAll pulls every
 * sample from a stream in the decode-then-feed order, while referenceFloats decodes the same bytes
 * from memory with libvorbisfile for comparison. tempPath places files in one scratch folder.
 */
#include "ogg_maker.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
#include <vorbis/vorbisenc.h>
#include <vorbis/vorbisfile.h>

#include "core/core.h"
#include "served_members.h"
#include "test_support.h"
#include "sound/sound.h"
#include "sound/vorbis.h"

void useMemberPack(int heapBytes) {
  interfaces.mem = getMemInterface();
  interfaces.log = getLogInterface();
  // An existing heap is closed first, so each call starts from an empty heap of the requested
  // size.
  if (interfaces.mem->temparea) interfaces.mem->close();
  interfaces.mem->init(heapBytes);
  serveMembers({});
  interfaces.vorbis = getVorbisInterface();
}

std::vector<short> decodeAll(vorbis_streamt* stream, int* largestDecode) {
  std::vector<short> all;
  std::vector<short> buffer(DECODE_MAX_SAMPLES);
  int largest = 0;
  bool exhausted = false;
  for (;;) {
    int n = interfaces.vorbis->decode(buffer.data(), stream);
    if (n > largest) largest = n;
    // n counts frames, so n × channels interleaved samples are copied.
    if (n > 0) all.insert(all.end(), buffer.begin(), buffer.begin() + long(n) * stream->info.channels);
    else if (exhausted) break;
    // Once feed returns -1, decoding goes on until a decode yields nothing.
    if (interfaces.vorbis->feed(stream) == -1) exhausted = true;
  }
  if (largestDecode) *largestDecode = largest;
  return all;
}

struct memReadert {
  const bytest* bytes;
  size_t at;
};
static size_t memRead(void* ptr, size_t size, size_t count, void* source) {
  memReadert* r = static_cast<memReadert*>(source);
  size_t want = size * count, left = r->bytes->size() - r->at;
  // A short read is cut to whole elements; with size 4 and 10 bytes left, 8 bytes are copied.
  if (want > left) want = left - left % (size ? size : 1);
  memcpy(ptr, r->bytes->data() + r->at, want);
  r->at += want;
  return size ? want / size : 0;
}

std::vector<float> referenceFloats(const bytest& ogg, int* channels) {
  std::vector<float> out;
  memReadert reader = {&ogg, 0};
  // Without seek or tell callbacks, libvorbisfile reads the data as a stream that cannot seek.
  ov_callbacks callbacks = {memRead, nullptr, nullptr, nullptr};
  OggVorbis_File vf;
  if (ov_open_callbacks(&reader, &vf, nullptr, 0, callbacks) != 0) return out;
  *channels = ov_info(&vf, -1)->channels;
  for (;;) {
    float** pcm;
    int section;
    // n is frames per channel in separate channel arrays, which the loop below interleaves.
    long n = ov_read_float(&vf, &pcm, 4096, &section);
    if (n <= 0) break;
    for (long j = 0; j < n; j++)
      for (int c = 0; c < *channels; c++) out.push_back(pcm[c][j]);
  }
  ov_clear(&vf);
  return out;
}

std::string tempPath(const std::string& name) {
  // The folder is a function-level static, made once on first use and shared by every later call.
  static scratchFolder folder("sound");
  return folder.path(name);
}
