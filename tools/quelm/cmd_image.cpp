// quelm image decode IN OUT [--pow2]: loads a JPEG or TGA file through the
// engine's image service, exactly as a pack member would load, and writes the
// pixel buffer as PNG or PPM in buffer order (texture row 0 first, which for
// pictures loaded by name is the bottom row).
#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <strings.h>

#include "commands.h"
#include "member_source.h"
#include "png_out.h"
#include "core/core.h"
#include "media/image_internal.h"
#include "media/media.h"
#include "platform/platform.h"
#include "render/render_types.h"

static const char* const usageText =
    "usage: quelm image decode IN OUT [--pow2]\n"
    "\n"
    "Loads the JPEG or TGA file IN as the demo loads a picture member and writes\n"
    "its pixels to OUT (.png with alpha, or .ppm), rows in buffer order: the\n"
    "first row written is texture row 0, the bottom row of the picture.\n"
    "The decoder is chosen by the letter after the first '.' of IN's file name\n"
    "(J for JPEG, T for TGA), as for pack members.\n"
    "\n"
    "  --pow2   resample to power-of-two sides first, as every texture upload does\n";

// Error boxes and log lines of the engine become stderr lines; a box means
// the picture did not load as it should.
static int boxCount;
static void showBox(const char* caption, const char* text) {
  fprintf(stderr, "%s %s", caption, text);
  if (!*text || text[strlen(text) - 1] != '\n') fputc('\n', stderr);
  boxCount++;
}
static void showLog(const char* text) { fputs(text, stderr); }

static bool endsWith(const char* s, const char* tail) {
  size_t n = strlen(s), m = strlen(tail);
  return n >= m && strcasecmp(s + n - m, tail) == 0;
}

static bool writePpm(const char* path, const imaget& image) {
  FILE* f = fopen(path, "wb");
  if (!f) return false;
  fprintf(f, "P6\n%d %d\n255\n", image.width, image.height);
  const uint8_t* p = image.raw;
  size_t n = size_t(image.width) * size_t(image.height);
  bool ok = true;
  for (size_t i = 0; i < n && ok; i++, p += 4) ok = fwrite(p, 1, 3, f) == 3;
  return fclose(f) == 0 && ok;
}

static int decode(const char* in, const char* out, bool pow2) {
  bool png = endsWith(out, ".png");
  if (!png && !endsWith(out, ".ppm"))
    return toolError("image", "%s: the output name must end in .png or .ppm", out);

  const char* slash = strrchr(in, '/');
  const char* name = slash ? slash + 1 : in;
  const char* dot = strchr(name, '.');
  char kind = dot ? char(dot[1] | 0x20) : 0;
  if (kind != 'j' && kind != 't')
    return toolError("image", "%s: not a picture name: the letter after the first '.' must be J (JPEG) or T (TGA)",
                     in);
  FILE* f = fopen(in, "rb");
  if (!f) return toolError("image", "%s: %s", in, strerror(errno));
  fseek(f, 0, SEEK_END);
  long bytes = ftell(f);
  fclose(f);
  if (bytes <= 0) return toolError("image", "%s: empty file", in);
  if (bytes > TEMP_SIZE) return toolError("image", "%s: larger than a pack member can be (%d bytes)", in, TEMP_SIZE);

  interfaces.log = getLogInterface();
  interfaces.mem = getMemInterface();
  interfaces.tmem = getTmemInterface();
  interfaces.file = diskMemberFiles(name, in);  // the picture, served under its file name
  interfaces.image = getImageInterface();
  logSetCapture(showLog);
  platSetMessageHook(showBox);
  interfaces.mem->init(1 << 20);
  interfaces.tmem->init(16 << 20);

  imaget image;
  memset(&image, 0, sizeof image);
  interfaces.image->loadImage(name, &image);
  int status = 0;
  if (kind == 'j' && *jpegLastMessage()) status = toolError("image", "%s: %s", in, jpegLastMessage());
  if (boxCount) status = toolError("image", "%s: not loaded", in);
  int loadedWidth = image.width, loadedHeight = image.height;
  if (!status && pow2) {
    interfaces.image->resizeTo2n(&image);
    if (boxCount) status = toolError("image", "%s: not resampled", in);
  }
  if (!status) {
    if (!(png ? writePng(out, image.width, image.height, image.raw.get(), PNG_PIXELS_RGBA) : writePpm(out, image)))
      status = toolError("image", "%s: cannot write: %s", out, strerror(errno));
    else if (image.width != loadedWidth || image.height != loadedHeight)
      printf("%s: %dx%d, resampled to %dx%d, written to %s\n", in, loadedWidth, loadedHeight, image.width,
             image.height, out);
    else
      printf("%s: %dx%d, written to %s\n", in, image.width, image.height, out);
  }

  platSetMessageHook(nullptr);
  logSetCapture(nullptr);
  interfaces.tmem->close();
  interfaces.mem->close();
  return status;
}

int cmdImage(int argc, char** argv) {
  if (argc >= 2 && (!strcmp(argv[1], "--help") || !strcmp(argv[1], "-h"))) {
    fputs(usageText, stdout);
    return 0;
  }
  const char* files[2] = {nullptr, nullptr};
  int count = 0;
  bool pow2 = false;
  for (int i = 2; i < argc; i++) {
    if (!strcmp(argv[i], "--pow2")) {
      pow2 = true;
    } else if (argv[i][0] == '-' && argv[i][1]) {
      fprintf(stderr, "quelm image: unknown option '%s'\n\n%s", argv[i], usageText);
      return 2;
    } else if (count < 2) {
      files[count++] = argv[i];
    } else {
      count++;
    }
  }
  if (argc < 2 || strcmp(argv[1], "decode") != 0 || count != 2) {
    fputs(usageText, stderr);
    return 2;
  }
  return decode(files[0], files[1], pow2);
}
