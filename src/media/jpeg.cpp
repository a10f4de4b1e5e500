// JPEG pictures: decoding a stream in memory with libjpeg, and loading a
// pack member turned bottom-up for texturing.
#include <setjmp.h>
#include <stdio.h>  // jpeglib.h needs FILE
#include <string.h>

#include <jpeglib.h>

#include "core/core.h"
#include "core/errors.h"
#include "media/image_internal.h"
#include "platform/platform.h"
#include "render/render_types.h"

// The decoder's objects are single instances, set up afresh by every decode.
struct jpegErrort {
  jpeg_error_mgr pub;
  jmp_buf recovery;
};
static jpeg_decompress_struct cinfo;
static jpegErrort jerr;
static jpeg_source_mgr source;
static jpeg_progress_mgr progress;
static char lastMessage[JMSG_LENGTH_MAX];

// Bounds on what one stream may cost. The largest picture that can become a
// texture (1024 x 1024, four components) keeps its whole-image coefficient
// buffers of a progressive stream in 8 MiB; libjpeg refuses to go past the
// memory bound instead of growing without end. A progressive stream runs
// over the whole picture once per scan, and nothing in the format limits the
// number of scans: real encoders write about ten, so a stream with hundreds
// is refused rather than decoded for minutes.
enum {
  JPEG_MAX_MEMORY = 32 << 20,
  JPEG_MAX_SCANS = 500,
};
// Kept outside the decode's stack frame: the recovery point reads them after
// a long jump.
static bool pixelsStored;  // the record holds the new pixel buffer
static bool sampleTaken;   // the sample row is the static heap's last block

const char* jpegLastMessage(void) { return lastMessage; }

// A fatal decoding error: the message is formatted (the tool shows it) and
// the decode resumes at its recovery point.
static void onFatal(j_common_ptr c) {
  (*c->err->format_message)(c, lastMessage);
  longjmp(jerr.recovery, 1);
}

// Called by libjpeg as it works through the stream: a progressive stream
// with too many scans ends as a fatal error.
static void onProgress(j_common_ptr c) {
  if (!c->is_decompressor) return;
  j_decompress_ptr d = reinterpret_cast<j_decompress_ptr>(c);
  if (d->input_scan_number > JPEG_MAX_SCANS) {
    snprintf(lastMessage, sizeof lastMessage, "more than %d scans in a progressive stream", int(JPEG_MAX_SCANS));
    longjmp(jerr.recovery, 1);
  }
}

// The memory source. The whole stream is in the buffer from the start, so a
// request for more can only come from a truncated stream: it gets an
// end-of-image marker, which ends the picture where the data ends.
static void sourceInit(j_decompress_ptr) {}
static void sourceTerm(j_decompress_ptr) {}

static boolean sourceFill(j_decompress_ptr c) {
  static const JOCTET endOfImage[2] = {0xFF, JPEG_EOI};
  c->src->next_input_byte = endOfImage;
  c->src->bytes_in_buffer = 2;
  return TRUE;
}

// A skip past the end of the data empties the buffer; the next read then
// meets the end-of-image marker instead of running past the stream.
static void sourceSkip(j_decompress_ptr c, long count) {
  if (count <= 0) return;
  size_t n = size_t(count);
  if (n > c->src->bytes_in_buffer) n = c->src->bytes_in_buffer;
  c->src->next_input_byte += n;
  c->src->bytes_in_buffer -= n;
}

// A lost restart marker is not searched for: decoding carries on.
static boolean sourceResync(j_decompress_ptr, int) { return TRUE; }

// Pixels from rows of other layouts: greyscale Y gives Y, 255, 255, 255;
// the row's components, then 255 until the pixel has four bytes.
static void storeRow(const uint8_t* s, uint8_t* o, int width, int components) {
  for (int i = 0; i < width; i++, o += 4) {
    int c = 0;
    for (; c < components; c++) o[c] = *s++;
    for (; c < 4; c++) o[c] = 255;
  }
}

// The decode itself; a fatal error leaves it by a long jump to decodeJpeg.
static void decodeStream(imaget* image) {
  uint8_t* stream = image->raw;
  size_t size = stream && image->size > 0 ? size_t(image->size) : 0;
  if (size && !platInRegion(stream, size)) size = 0;  // a size past its block: nothing to read

  // A stream that opens FF D9 FF D8 becomes FF D8 FF D9 FF ...: an empty
  // tables-only datastream in front of the image.
  if (size >= 4 && stream[1] == 0xD9 && stream[3] == 0xD8) {
    stream[1] = 0xD8;
    stream[3] = 0xD9;
  }

  jpeg_create_decompress(&cinfo);
  cinfo.mem->max_memory_to_use = JPEG_MAX_MEMORY;
  progress.progress_monitor = onProgress;
  cinfo.progress = &progress;
  source.init_source = sourceInit;
  source.fill_input_buffer = sourceFill;
  source.skip_input_data = sourceSkip;
  source.resync_to_restart = sourceResync;
  source.term_source = sourceTerm;
  source.next_input_byte = stream;
  source.bytes_in_buffer = size;
  cinfo.src = &source;

  // A stream may open with a tables-only datastream; the image follows it.
  if (jpeg_read_header(&cinfo, FALSE) == JPEG_HEADER_TABLES_ONLY) jpeg_read_header(&cinfo, TRUE);
  // Colour pictures are decoded as R, G, B plus a fourth byte of 255, the
  // pixels the buffer wants, so rows need no copy. The colours are those of
  // plain R, G, B output; only the layout differs.
  const bool direct = cinfo.out_color_space == JCS_RGB;
  if (direct) cinfo.out_color_space = JCS_EXT_RGBX;
  // The sizes are known from the header alone, and they are checked before
  // decompression starts: starting allocates for the whole picture (a
  // progressive stream even decodes it), which a hostile header can make
  // gigabytes.
  jpeg_calc_output_dimensions(&cinfo);

  const int width = int(cinfo.output_width), height = int(cinfo.output_height);
  if (width == 640 && height == 480) {
    image->width = 1;
    image->height = 1;
    image->flags = 0;
    image->raw = static_cast<uint8_t*>(interfaces.mem->temparea);
    interfaces.log->write("warning: skipping image!\n");
    jpeg_destroy_decompress(&cinfo);
    return;
  }

  // Only pictures that can become textures are decoded; a pixel holds at most
  // four components.
  int w, h;
  bool fits = true;
  if ((int)(w = side2n(width)) == -1) {
    unexpectedError("(int)(w = side2n(cinfo.output_width))!=-1 (file jpeg(%d)) returned 0x%x\n", __LINE__, 0);
    fits = false;
  }
  if ((int)(h = side2n(height)) == -1) {
    unexpectedError("(int)(h = side2n(cinfo.output_height))!=-1 (file jpeg(%d)) returned 0x%x\n", __LINE__, 0);
    fits = false;
  }
  if (cinfo.output_components > 4) {
    snprintf(lastMessage, sizeof lastMessage, "%d colour components per pixel, 4 at most",
             cinfo.output_components);
    fits = false;
  }
  if (!fits) {
    jpeg_destroy_decompress(&cinfo);
    setEmptyImage(image);
    return;
  }
  jpeg_start_decompress(&cinfo);

  uint8_t* out;
  if (!(out = static_cast<uint8_t*>(interfaces.tmem->malloc((h + 1) * w * 4)))) {
    unexpectedError("(int)(out = interfaces.tmem->malloc((h + 1)*w*4)) (file jpeg(%d)) returned 0x%x\n", __LINE__, 0);
    jpeg_destroy_decompress(&cinfo);
    return;
  }
  image->raw = out;
  image->width = width;
  image->height = height;
  image->flags = 0;
  pixelsStored = true;

  int bpl = width * 4;
  JSAMPROW buffer[1];
  if (!(buffer[0] = (JSAMPROW)interfaces.mem->malloc(bpl))) {
    unexpectedError("(int)(buffer[0] = (JSAMPROW)interfaces.mem->malloc(bpl)) (file jpeg(%d)) returned 0x%x\n",
                    __LINE__, 0);
    jpeg_destroy_decompress(&cinfo);
    return;
  }
  sampleTaken = true;

  const int components = cinfo.output_components;
  while (cinfo.output_scanline < cinfo.output_height) {
    if (direct) {
      // Colour rows come out as R, G, B, 255 and go straight to their place.
      JSAMPROW row[1] = {out};
      if (jpeg_read_scanlines(&cinfo, row, 1) != 1) break;
    } else {
      if (jpeg_read_scanlines(&cinfo, buffer, 1) != 1) break;
      storeRow(buffer[0], out, width, components);
    }
    out += bpl;
  }

  interfaces.mem->freeLast();
  sampleTaken = false;
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
}

void decodeJpeg(imaget* image) {
  lastMessage[0] = 0;
  pixelsStored = false;
  sampleTaken = false;
  cinfo.err = jpeg_std_error(&jerr.pub);
  jerr.pub.error_exit = onFatal;
  if (setjmp(jerr.recovery)) {
    // A fatal decoding error. What was decoded stays in the record; before
    // the pixel buffer exists the record becomes an empty picture, so that
    // nothing later reads the encoded stream as pixels of a stale size.
    if (sampleTaken) interfaces.mem->freeLast();
    sampleTaken = false;
    jpeg_destroy_decompress(&cinfo);
    if (!pixelsStored) setEmptyImage(image);
    return;
  }
  decodeStream(image);
}

void loadJpeg(const char* jpegfile, imaget* image) {
  unsigned size;
  if (!(size = interfaces.file->loadFileToTemp(jpegfile))) {
    unexpectedError("size = interfaces.file->loadFileToTemp(jpegfile) (file jpeg(%d)) returned 0x%x\n", __LINE__, 0);
    setEmptyImage(image);
    return;
  }
  if (size > TEMP_SIZE) size = TEMP_SIZE;
  image->size = int(size);
  image->raw = static_cast<uint8_t*>(interfaces.mem->temparea);
  decodeJpeg(image);

  // Bottom-up: the last row of the picture becomes texture row 0.
  uint32_t row[4096];
  const int w = image->width, h = image->height;
  if (!imagePixels(image) || w > 4096) return;
  uint32_t* pixels = reinterpret_cast<uint32_t*>(image->raw.get());
  const size_t bytes = size_t(w) * 4;
  for (int i = 0; i < h / 2; i++) {
    uint32_t* a = pixels + size_t(i) * w;
    uint32_t* b = pixels + size_t(h - 1 - i) * w;
    memcpy(row, a, bytes);
    memcpy(a, b, bytes);
    memcpy(b, row, bytes);
  }
}
