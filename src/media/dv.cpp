// The video clip service: loads DV clips whole into the static heap, gives
// each clip its own decoder instance and decodes frames on request into the
// clip's frame image.
#include "media/dv.h"

#include <string.h>

#include "core/core.h"
#include "core/errors.h"
#include "core/format.h"
#include "media/media.h"

const char dvBanner[] = "digital video library v0.1";

namespace {

const char DV_MAGIC[4] = {'D', 'V', '!', '!'};

void logText(const char* fmt, const char* name) {
  char text[512];
  formatText(text, sizeof text, fmt, name);
  interfaces.log->write(text);
}

bool sizeInRange(int32_t width, int32_t height) {
  return width >= 1 && height >= 1 && width <= DV_MAX_SIDE && height <= DV_MAX_SIDE;
}

// Checks the header and the frame table against the file's bytes and turns
// the stored offsets into addresses. False leaves the clip unusable.
bool relocate(uint8_t* raw, uint32_t size, const char* name) {
  clipt* clip = reinterpret_cast<clipt*>(raw + 4);
  if (size < DV_HEADER_BYTES || !sizeInRange(clip->width, clip->height) || clip->numFrames < 1 ||
      clip->numFrames > int32_t((size - DV_HEADER_BYTES) / sizeof(dvframet))) {
    unexpectedError("DV error: %s has a bad header!", name);
    return false;
  }
  uint32_t tableBytes = uint32_t(clip->numFrames) * sizeof(dvframet);
  int32_t tableOffset = int32_t(clip->frames.addr);
  if (tableOffset < 0 || uint32_t(tableOffset) > size - DV_HEADER_BYTES - tableBytes) {
    unexpectedError("DV error: %s frame table out of bounds!", name);
    return false;
  }
  // The table is used in place as 32-bit records.
  if (tableOffset % 4) {
    unexpectedError("DV error: %s frame table misaligned!", name);
    return false;
  }
  dvframet* table = reinterpret_cast<dvframet*>(raw + DV_HEADER_BYTES + tableOffset);
  // The frame data begins behind a table of numFrames entries at offset 64,
  // wherever the stored table lies.
  uint32_t at = DV_HEADER_BYTES + tableBytes;
  for (int32_t i = 0; i < clip->numFrames; i++) {
    int32_t bytes = table[i].size;
    if (bytes < 0 || uint32_t(bytes) > size - at) {
      unexpectedError("DV error: %s frame table out of bounds!", name);
      return false;
    }
    table[i].data = raw + at;
    at += uint32_t(bytes);
  }
  clip->frames = table;
  // Fields the file keeps zero are the service's and the players' own; a
  // damaged file must not hand them addresses or positions.
  clip->decoder.addr = 0;
  clip->current = 0;
  memset(&clip->frameImage, 0, sizeof clip->frameImage);
  return true;
}

clipt* dvLoadClip(const char* dvfile) {
  logText("video: %s\n", dvfile);
  uint32_t size;
  if (!(size = interfaces.file->loadFileToTemp(dvfile))) {
    unexpectedError("size = interfaces.file->loadFileToTemp(dvfile) (file dv(%d)) returned 0x%x\n", __LINE__, 0);
    return nullptr;
  }
  if (size > TEMP_SIZE) size = TEMP_SIZE;  // nothing beyond the scratch block holds the member
  uint8_t* raw;
  if (!(raw = static_cast<uint8_t*>(interfaces.mem->malloc(int(size)))))
    unexpectedError("(int)(raw = interfaces.mem->malloc(size)) (file dv(%d)) returned 0x%x\n", __LINE__, 0);
  interfaces.mem->copyFromTemp(raw, size);
  if (size < 4 || memcmp(raw, DV_MAGIC, 4) != 0) {
    unexpectedError("DV error: %s not a DV file!", dvfile);
    return nullptr;
  }
  if (!relocate(raw, size, dvfile)) return nullptr;
  return reinterpret_cast<clipt*>(raw + 4);
}

int dvOpenClip(clipt* clip, imaget* image) {
  decoderParamt* block = static_cast<decoderParamt*>(interfaces.mem->malloc(sizeof(decoderParamt)));
  if (!clip) return -1;
  memset(block, 0, sizeof *block);  // the decoder reads a live instance from a non-zero block
  if (!sizeInRange(clip->width, clip->height)) return -1;
  if (!image) image = &clip->frameImage;
  // Opening a clip again gives it a fresh instance; the old one is let go.
  if (clip->decoder) decore(clip, DEC_RELEASE, clip->decoder.get(), nullptr);

  clip->decoder = reinterpret_cast<uint8_t*>(block);
  block->width = clip->width;
  block->height = clip->height;
  block->outputFormat = DEC_OUTPUT_BGR0;

  image->width = clip->width;
  image->height = clip->height;
  image->raw = static_cast<uint8_t*>(interfaces.mem->malloc(clip->width * clip->height * 4));
  image->flags = IMAGE_BGRA;

  int32_t sizes[DEC_BUFFERS] = {};
  decore(clip, DEC_MEMORY_REQS, block, sizes);
  for (int i = 0; i < DEC_BUFFERS; i++)
    block->state.buffers[i] = static_cast<uint8_t*>(interfaces.mem->malloc(sizes[i]));
  decore(clip, DEC_INIT, block, nullptr);
  int32_t postprocessing = 0;
  decore(clip, DEC_SET_PP, &postprocessing, nullptr);
  return 0;
}

int dvCloseClip(clipt* clip) {
  // Only this clip's own instance is released, whichever one is current.
  if (clip && clip->decoder) decore(clip, DEC_RELEASE, clip->decoder.get(), nullptr);
  return 0;
}

int dvDecodeFrame(clipt* clip, int i, imaget* image) {
  if (!clip) return -1;
  // An index outside the table, or a frame image that is not the clip's
  // size, would send the decoder outside the clip's buffers: refused.
  if (i < 0 || i >= clip->numFrames) return -1;
  if (!image) image = &clip->frameImage;
  if (!image->raw || image->width != clip->width || image->height != clip->height) return -1;
  decoderParamt* block = reinterpret_cast<decoderParamt*>(clip->decoder.get());
  if (!block) return -1;  // never opened: no instance of its own to decode with
  decore(clip, DEC_RESTORE, block, nullptr);
  const dvframet& entry = clip->frames.get()[i];
  decoderFramet request;
  request.output = image->raw.get();
  request.data = entry.data.get();
  request.size = entry.size;
  request.render = 1;
  request.stride = clip->width;
  decore(clip, DEC_FRAME, &request, block);
  return 0;
}

int dvNextFrame(clipt* clip, imaget* image) {
  if (!clip) return -1;
  int32_t n = clip->numFrames;
  if (n < 1) return -1;
  int32_t at = clip->current;
  dvDecodeFrame(clip, at, image);
  int64_t next = (int64_t(at) + 1) % n;
  clip->current = int32_t(next < 0 ? next + n : next);
  return at == n - 1 ? 1 : 0;
}

const dv_Interface dvTable = {
    .openClip = dvOpenClip,
    .closeClip = dvCloseClip,
    .decodeFrame = dvDecodeFrame,
    .loadClip = dvLoadClip,
    .nextFrame = dvNextFrame,
};

}  // namespace

const dv_Interface* getDvInterface(void) { return &dvTable; }
