// quelm image decode [--pow2] [--pack PACK] IN OUT: loads a JPEG or TGA file through the
// engine's image service, exactly as a pack member would load, and writes the
// pixel buffer as PNG or PPM in buffer order (texture row 0 first, which for
// pictures loaded by name is the bottom row).
#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <strings.h>

#include <vector>

#include "cli.h"
#include "commands.h"
#include "member_source.h"
#include "core/core.h"
#include "media/image_internal.h"
#include "media/media.h"
#include "platform/platform.h"
#include "render/render_types.h"

static const char* const CMD = "image";

static const char* const usageText =
    "usage: quelm image decode [--pow2] [--pack ARCHIVE|PROGRAM] IN OUT\n"
    "\n"
    "Loads the JPEG or TGA file IN as the demo loads a picture member and writes\n"
    "its pixels to OUT (.png with alpha, .ppm, or - for PNG on standard output),\n"
    "rows in buffer order: the first row written is texture row 0, the bottom row\n"
    "of the picture. The decoder is chosen by the letter after the first '.' of\n"
    "IN's file name (J for JPEG, T for TGA), as for pack members.\n"
    "\n"
    "  --pow2          resample to power-of-two sides first, as every texture upload does\n"
    "  --pack PACK     IN is a member of a RAR archive or of a program carrying its\n"
    "                  data pack, named as the demo names it (logo.jpg)\n"
    "  --force         replace an existing OUT that is not a picture of OUT's kind\n"
    "\n"
    "A picture the demo does not load (too large, a 640 x 480 JPEG it skips, a TGA\n"
    "other than uncompressed true colour) ends with status 1 and no OUT.\n";

static const clioptiont imageOptions[] = {{"--pow2", false}, {"--pack", true}, {nullptr, false}};

// Error boxes and log lines of the engine become stderr lines; a box means
// the picture did not load as it should.
static int boxCount;
static bool skipped;  // the JPEG reader's "skipping image" line
static void showBox(const char* caption, const char* text) {
  fprintf(stderr, "%s %s", caption, text);
  if (!*text || text[strlen(text) - 1] != '\n') fputc('\n', stderr);
  boxCount++;
}
static void showLog(const char* text) {
  if (strstr(text, "skipping image")) skipped = true;
  fputs(text, stderr);
}

// The sides a JPEG's frame header declares, read from its markers; false
// when no frame header is found.
static bool jpegSides(const uint8_t* b, size_t n, int* width, int* height) {
  size_t i = 2;
  while (i + 9 < n) {
    if (b[i] != 0xFF) return false;
    uint8_t m = b[i + 1];
    if (m == 0xFF) {
      i++;
      continue;
    }
    size_t length = size_t(b[i + 2]) << 8 | b[i + 3];
    if (m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC) {
      *height = b[i + 5] << 8 | b[i + 6];
      *width = b[i + 7] << 8 | b[i + 8];
      return true;
    }
    i += 2 + length;
  }
  return false;
}

// The plain line behind the engine's boxes: what the box's expression means
// for this picture.
static void explainBoxes(const char* in, char kind, const uint8_t* b, size_t n) {
  int width = 0, height = 0;
  if (kind == 't' && n >= 18) {
    static const char* const types[] = {"no pixels", "colour-mapped (palette)", "true-colour", "greyscale"};
    int type = b[2];
    if (type != 2 || b[1] != 0) {
      const char* what = type >= 9 && type <= 11 ? "RLE-compressed" : type <= 3 ? types[type] : "of an unknown type";
      fprintf(stderr, "quelm image: %s: only uncompressed true-colour TGA is read; this one is %s\n", in,
              b[1] && type == 2 ? "true-colour with a palette" : what);
      return;
    }
    width = int16_t(b[12] | b[13] << 8);
    height = int16_t(b[14] | b[15] << 8);
  } else if (kind == 'j') {
    jpegSides(b, n, &width, &height);
  }
  if (width > 1024 || height > 1024 || width < 1 || height < 1)
    fprintf(stderr, "quelm image: %s: a picture becomes a texture only with sides of 1 to 1024 pixels; this one is "
            "%d x %d\n", in, width, height);
}

// A picture named for one decoder but holding another kind of data.
static void warnContent(const char* in, char kind, const uint8_t* b, size_t n) {
  clikindt k = cliKindOf(b, n);
  if (kind == 'j' && k != CLI_KIND_JPEG)
    cliWarn(CMD, "%s is named as a JPEG (J after the first '.') but holds %s", in,
            k == CLI_KIND_RAW ? "no JPEG data (a TGA?)" : cliKindName(k));
  if (kind == 't' && k != CLI_KIND_RAW)
    cliWarn(CMD, "%s is named as a TGA (T after the first '.') but holds %s", in, cliKindName(k));
}

static int decode(const char* in, const char* out, bool pow2, const char* pack) {
  clikindt outKind;
  if (!cliPictureKind(CMD, out, &outKind)) return CLI_USAGE;
  const char* slash = strrchr(in, '/');
  const char* name = slash ? slash + 1 : in;
  const char* dot = strchr(name, '.');
  char kind = dot ? char(dot[1] | 0x20) : 0;
  if (kind != 'j' && kind != 't')
    return toolError(CMD, "%s: not a picture name: the letter after the first '.' must be J (JPEG) or T (TGA)", in);

  interfaces.log = getLogInterface();
  interfaces.mem = getMemInterface();
  interfaces.tmem = getTmemInterface();
  if (pack) {
    if (!memberUsePack(CMD, pack)) return CLI_FAILED;
    interfaces.mem->init(1 << 20);
    interfaces.file = getFileInterface();
    interfaces.file->init(nullptr);
    uint32_t size = 0;
    if (!memberLoad(CMD, pack, in, false, &size)) return CLI_FAILED;
    name = in;
  } else {
    uint64_t bytes = 0;
    if (!cliInputFile(CMD, in, CLI_MEMBER_LIMIT, &bytes)) return CLI_FAILED;
    interfaces.file = diskMemberFiles(name, in);  // the picture, served under its file name
    interfaces.mem->init(1 << 20);
    if (!interfaces.file->loadFileToTemp(name)) return toolError(CMD, "%s: cannot read the file", in);
  }
  // The member's bytes, for a look at what they hold before the engine loads them.
  const uint8_t* member = static_cast<const uint8_t*>(interfaces.mem->temparea);
  std::vector<uint8_t> head(member, member + 65536);
  warnContent(in, kind, head.data(), head.size());

  clioutputt output;
  if (!cliOpenOutput(CMD, out, outKind, {pack ? pack : in}, &output)) {
    interfaces.mem->close();
    return CLI_FAILED;
  }
  interfaces.image = getImageInterface();
  logSetCapture(showLog);
  platSetMessageHook(showBox);
  interfaces.tmem->init(16 << 20);

  imaget image;
  memset(&image, 0, sizeof image);
  interfaces.image->loadImage(name, &image);
  int status = 0;
  if (kind == 'j' && *jpegLastMessage()) status = toolError(CMD, "%s: %s", in, jpegLastMessage());
  if (boxCount) explainBoxes(in, kind, head.data(), head.size());
  if (boxCount) status = toolError(CMD, "%s: not loaded", in);
  if (!status && skipped)
    status = toolError(CMD, "%s: the demo skips a 640 x 480 JPEG (it loads as a 1 x 1 picture): nothing written", in);
  int loadedWidth = image.width, loadedHeight = image.height;
  if (!status && pow2) {
    interfaces.image->resizeTo2n(&image);
    if (boxCount) status = toolError(CMD, "%s: not resampled", in);
  }
  if (!status) {
    if (!cliWritePicture(&output, outKind, image.width, image.height, image.raw.get(), CLI_PIXELS_RGBA) ||
        !cliCloseOutput(CMD, &output)) {
      cliDiscardOutput(&output);
      status = toolError(CMD, "%s: cannot write the picture", out);
    } else if (image.width != loadedWidth || image.height != loadedHeight) {
      fprintf(cliReport(), "%s: %dx%d, resampled to %dx%d, written to %s\n", in, loadedWidth, loadedHeight,
              image.width, image.height, out);
    } else {
      fprintf(cliReport(), "%s: %dx%d, written to %s\n", in, image.width, image.height, out);
    }
  }
  cliDiscardOutput(&output);

  platSetMessageHook(nullptr);
  logSetCapture(nullptr);
  interfaces.tmem->close();
  interfaces.mem->close();
  return status;
}

int cmdImage(int argc, char** argv) {
  if (argc < 2) {  // no action: the usage, as a reminder
    fputs(usageText, stderr);
    return CLI_USAGE;
  }
  if (!strcmp(argv[1], "--help") || !strcmp(argv[1], "-h")) {
    fputs(usageText, stdout);
    return 0;
  }
  if (strcmp(argv[1], "decode") != 0) return cliUsageError(CMD, "unknown action %s", argv[1]);
  cliargst a;
  int status = cliParse(CMD, argc, argv, 2, imageOptions, usageText, &a);
  if (status >= 0) return status;
  if (a.words.size() != 2) return cliUsageError(CMD, "decode takes IN and OUT");
  return decode(a.words[0], a.words[1], a.has("--pow2"), a.value("--pack"));
}
