// quelm dzn: 2D animation files (DZN) as the demo sees them. The file is
// loaded with the engine's own load and prepare, with every member it names
// (clips, scenes) served from its folder, so a design that shows here shows
// in the demo, and a damaged one fails here with the demo's message.
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <map>
#include <string>
#include <vector>

#include "anim2d/anim2d.h"
#include "anim2d/anim2d_internal.h"
#include "core/core.h"
#include "effects/effects.h"
#include "dzn_tool.h"
#include "dznwrite.h"
#include "media/media.h"
#include "member_source.h"
#include "pack/pack.h"
#include "png_out.h"
#include "scene3d/scene3d.h"

namespace {

const char USAGE[] =
    "usage: quelm dzn info FILE\n"
    "       quelm dzn trace FILE POSITION...\n"
    "       quelm dzn render FILE OUT.png --position P [--from P0]\n"
    "       quelm dzn decode FILE ID OUT.png\n"
    "       (each with --pack PACK: members from a RAR archive or a program's pack,\n"
    "        FILE may then be a member of it; --stepped: transforms step from frame\n"
    "        to frame, as parts 2 and 3 of the demo play their animations)\n"
    "\n"
    "info    what the design holds: bitmaps (kind, size as decoded), shapes,\n"
    "        timelines (frames, commands), the embedded video, scene and effect\n"
    "        commands, and what loads but would probably not show as meant.\n"
    "trace   loads and prepares the design as the demo does, draws it at each\n"
    "        frame position in turn and prints one JSON line per position: the\n"
    "        quads in drawing order and the scene viewports (README describes it).\n"
    "render  draws the design with the OpenGL renderer at every frame from P0\n"
    "        (default P) up to P and saves the 800 x 600 picture at P. Needs a\n"
    "        display (xvfb-run -a works).\n"
    "decode  one bitmap exactly as prepare decodes it, as PNG with alpha; rows in\n"
    "        memory order, the first row at the top.\n"
    "\n"
    "Positions are frames of the 25 frames-per-second 2D clock (the demo draws at\n"
    "time x 25); the clock that clips and scenes run on is set to position / 25.\n"
    "Members the design names (video(a.dv,128), scene(s.q9x,...)) are read from\n"
    "FILE's folder, or from PACK.\n";

// Every command type other than remove, place-shape and place-sprite is counted as "other".
const char* commandKind(int type) {
  switch (type) {
    case dzn::COMMAND_REMOVE: return "remove";
    case dzn::COMMAND_PLACE_SHAPE: return "shape";
    case dzn::COMMAND_PLACE_SPRITE: return "sprite";
    default: return "other";
  }
}

// Bitmap sizes as prepare decodes them.
void printBitmaps(designt* design, const dzn::Design& d) {
  printf("bitmaps: %zu\n", d.bitmaps.size());
  for (size_t i = 0; i < d.bitmaps.size(); i++) {
    const dzn::Bitmap& b = d.bitmaps[i];
    imaget* rec = design->bitmaps[int32_t(i)];
    std::string format;
    if ((b.kind == dzn::KIND_LOSSLESS || b.kind == dzn::KIND_LOSSLESS_ALPHA) && !b.data.empty()) {
      const int f = b.data[0];
      const int colours = b.data.size() > 5 ? b.data[5] + 1 : 0;
      format = f == 3 ? ", palette of " + std::to_string(colours) + (colours == 1 ? " colour" : " colours")
               : f == 4 ? ", 16-bit colour"
                        : ", 32-bit colour";
    }
    // The size printed is the decoded one, so each bitmap is decoded here as prepare would decode
    // it.
    anim2dDecodeBitmap(rec);
    // A decoded 1 x 1 image that points at the temp area marks a picture that decoding skipped.
    const bool skipped = rec->width == 1 && rec->height == 1 && rec->raw.get() == interfaces.mem->temparea;
    printf("  %d: %s%s, %zu bytes, %d x %d%s\n", b.id, dznKindName(b.kind), format.c_str(), b.data.size(), rec->width,
           rec->height, skipped ? " (640 x 480: skipped, as the demo skips such pictures)" : "");
  }
}

void printShapes(const dzn::Design& d) {
  printf("shapes: %zu\n", d.shapes.size());
  for (const dzn::Shape& s : d.shapes) {
    printf("  %d: (%g, %g) to (%g, %g), outline of %zu points", s.id, s.xMin, s.yMin, s.xMax, s.yMax,
           s.points.size() / 2);
    if (s.bitmap)
      printf(", bitmap %d\n", s.bitmap);
    else
      printf(", no bitmap\n");
  }
}

void printTimelines(const dzn::Design& d) {
  // Movie 0 is the main timeline; the others are sprites, named by their ids.
  printf("timelines: %zu\n", d.movies.size());
  for (size_t m = 0; m < d.movies.size(); m++) {
    const dzn::Movie& movie = d.movies[m];
    std::map<std::string, int> counts;
    size_t total = 0;
    for (const dzn::Frame& f : movie.frames)
      for (const dzn::Command& c : f.commands) counts[commandKind(c.type)]++, total++;
    // A count of 50 frames prints as "50 frames (2.00 s)", at 25 frames per second.
    if (m == 0)
      printf("  main: ");
    else
      printf("  sprite %d: ", movie.id);
    printf("%zu frame%s (%.2f s), %zu command%s", movie.frames.size(), movie.frames.size() == 1 ? "" : "s",
           movie.frames.size() / 25.0, total, total == 1 ? "" : "s");
    const char* sep = " (";
    for (const char* k : {"shape", "sprite", "remove", "other"})
      if (counts[k]) {
        // Shape, sprite and other counts read as placements, while removes are pluralised
        // directly, for example "(3 shape placements, 1 remove)".
        printf("%s%d %s%s", sep, counts[k], k, strcmp(k, "remove") ? (counts[k] == 1 ? " placement" : " placements")
                                                                    : (counts[k] == 1 ? "" : "s"));
        sep = ", ";
      }
    // The bracket is closed only when some command was listed.
    printf("%s\n", total ? ")" : "");
  }
}

void printEmbedded(const dzn::Design& d) {
  std::vector<std::string> lines;
  for (size_t m = 0; m < d.movies.size(); m++)
    for (size_t f = 0; f < d.movies[m].frames.size(); f++)
      for (const dzn::Command& c : d.movies[m].frames[f].commands) {
        // Only sprite placements that carry a name can hold an embedded command; names that parse
        // as EMBEDDED_NONE are not listed.
        if (c.type != dzn::COMMAND_PLACE_SPRITE || !c.name) continue;
        embeddedt e;
        anim2dParseEmbedded(c.name->c_str(), &e);
        if (e.kind == EMBEDDED_NONE) continue;
        char where[96], what[600];
        // The place reads as "main frame 3 layer 2" or "sprite 7 frame 3 layer 2".
        snprintf(where, sizeof where, "%s%s frame %zu layer %d", m ? "sprite " : "main",
                 m ? std::to_string(d.movies[m].id).c_str() : "", f, c.layer);
        if (!e.wellFormed)
          snprintf(what, sizeof what, "malformed: shows nothing");
        else if (e.kind == EMBEDDED_VIDEO)
          snprintf(what, sizeof what, "clip %s at %g x its rate", e.file, e.speed);
        else if (e.kind == EMBEDDED_SCENE)
          snprintf(what, sizeof what, "scene %s through camera %s, frame offset %d, speed %g", e.file, e.camera,
                   e.offset, e.speed);
        else
          snprintf(what, sizeof what, "effect %s", e.file);
        lines.push_back(std::string("  ") + where + ": " + *c.name + " on sprite " + std::to_string(c.id) + ": " + what);
      }
  printf("embedded commands: %zu\n", lines.size());
  for (const std::string& l : lines) printf("%s\n", l.c_str());
}

int cmdInfo(int argc, char** argv) {
  if (argc != 2) return toolError("dzn", "info needs one FILE\n\n%s", USAGE), 2;
  dznToolt t;
  if (!dznToolLoad(argv[1], &t)) return 1;
  dzn::Design d;
  std::string error;
  // The design is loaded once through the engine and once more with dzn::read over the bytes after
  // the header, so a file can load and still fail here.
  if (!dzn::read(t.design, uint32_t(t.size - DZN_HEADER_BYTES), &d, &error))
    return toolError("dzn", "%s loads, but its records do not read back: %s", argv[1], error.c_str());
  const size_t frames = d.movies[0].frames.size();
  printf("%s: DZN design, %ld bytes, %zu frame%s (%.2f s at 25 frames per second)\n", argv[1], t.size, frames,
         frames == 1 ? "" : "s", frames / 25.0);
  printBitmaps(t.design, d);
  printShapes(d);
  printTimelines(d);
  printEmbedded(d);
  // Lint findings are printed only when there are any.
  std::vector<std::string> warnings = dzn::lint(d);
  if (!warnings.empty()) {
    printf("warnings: %zu\n", warnings.size());
    for (const std::string& w : warnings) printf("  %s\n", w.c_str());
  }
  return 0;
}

int cmdDecode(int argc, char** argv) {
  if (argc != 4) return toolError("dzn", "decode needs FILE, ID and OUT.png\n\n%s", USAGE), 2;
  char* end = nullptr;
  long id = strtol(argv[2], &end, 10);
  // The ID must be a whole decimal number; this error returns usage status 2.
  if (!*argv[2] || *end) return toolError("dzn", "ID must be a number: %s", argv[2]), 2;
  dznToolt t;
  if (!dznToolLoad(argv[1], &t)) return 1;
  imaget* found = nullptr;
  std::string ids;
  for (int32_t i = 0; i < t.design->numBitmaps; i++) {
    imaget* b = t.design->bitmaps[i];
    // The first bitmap with the ID is used, while every ID is collected so that the error can list
    // the ones the design does have.
    if (!found && b->id == id) found = b;
    ids += (i ? ", " : "") + std::to_string(b->id);
  }
  if (!found)
    return toolError("dzn", "%s has no bitmap %ld (its bitmaps: %s)", argv[1], id, ids.empty() ? "none" : ids.c_str());
  anim2dDecodeBitmap(found);
  // Written as RGBA, keeping the alpha that prepare decodes.
  if (!writePng(argv[3], found->width, found->height, found->raw.get(), PNG_PIXELS_RGBA))
    return toolError("dzn", "cannot write %s", argv[3]);
  printf("%s: bitmap %ld, %d x %d\n", argv[3], id, found->width, found->height);
  return 0;
}

}  // namespace

const char* dznKindName(int kind) {
  switch (kind) {
    case dzn::KIND_JPEG: return "JPEG";
    case dzn::KIND_JPEG_ALPHA: return "JPEG with alpha";
    case dzn::KIND_LOSSLESS: return "lossless";
    case dzn::KIND_LOSSLESS_ALPHA: return "lossless with alpha";
    default: return "not decoded (unknown kind)";
  }
}

// The pack --pack names, or "" to read members from the design's folder.
static std::string packPath;

// Splits the path into folder and member: "a/b.dzn" gives "a" and "b.dzn", "/b.dzn" gives "/", and
// a bare name gives ".".
bool dznToolLoad(const char* path, dznToolt* out) {
  std::string p = path;
  size_t slash = p.rfind('/');
  out->folder = slash == std::string::npos ? "." : p.substr(0, slash ? slash : 1);
  out->member = slash == std::string::npos ? p : p.substr(slash + 1);
  const file_Interface* pack = nullptr;
  long size = 0;
  if (!packPath.empty()) {
    bool archive;
    // The pack is opened first, so that a FILE that is not on disk can still be a member of it.
    packStatust s = useArchiveOrProgram(packPath.c_str(), &archive);
    // errno explains the failure only when the path could not be opened as a non-archive; other
    // statuses use the pack's own text.
    if (s == PACK_CANNOT_OPEN && !archive)
      return toolError("dzn", "cannot open %s: %s", packPath.c_str(), strerror(errno)), false;
    if (s != PACK_OK) return toolError("dzn", "%s %s", packPath.c_str(), packStatusText(s)), false;
    pack = getFileInterface();
  }
  // A file on disk is checked for size here. When the file does not open but a pack is given, size
  // stays 0 and is taken from the pack below.
  if (FILE* f = fopen(path, "rb")) {
    if (fseek(f, 0, SEEK_END) == 0) size = ftell(f);
    fclose(f);
    if (size <= 0) return toolError("dzn", "%s is empty or cannot be read", path), false;
    if (size > TEMP_SIZE)
      return toolError("dzn", "%s is %ld bytes; a member holds at most %d", path, size, int(TEMP_SIZE)), false;
  } else if (!pack) {
    return toolError("dzn", "cannot open %s: %s", path, strerror(errno)), false;
  }

  // The demo's services and heap sizes; the static heap grows with the file.
  interfaces.log = getLogInterface();
  interfaces.mem = getMemInterface();
  interfaces.tmem = getTmemInterface();
  interfaces.image = getImageInterface();
  interfaces.dv = getDvInterface();
  interfaces.loader = getLoaderInterface();
  interfaces.engine = getEngineInterface();  // scene inserts evaluate their tracks
  interfaces.anim2d = getAnim2dInterface();
  interfaces.effects = getEffectsInterface();
  // The static heap is 20,000,000 bytes plus twice the file size, for example 22,000,000 for a
  // 1,000,000-byte design, or twice TEMP_SIZE while the size is not yet known.
  interfaces.mem->init(20000000 + 2 * int(size ? size : long(TEMP_SIZE)));
  interfaces.tmem->init(60000000);
  // The pack is started before the member service that may fall back to it is made.
  if (pack) pack->init(nullptr);
  // The design's file, and every member it names from its folder (or the pack).
  interfaces.file = folderMemberFiles(out->member.c_str(), path, out->folder.c_str(), pack);
  // A design read from the pack gets its size from the member's loaded length, and 0 means the
  // pack holds no such member.
  if (!size) size = long(interfaces.file->loadFileToTemp(out->member.c_str()));
  if (!size) return toolError("dzn", "%s holds no member data\\%s", packPath.c_str(), out->member.c_str()), false;
  // The effects plug-in beside this program, as the demo opens its own.
  interfaces.effects->open();
  out->size = size;
  out->design = interfaces.anim2d->load(out->member.c_str());  // the demo's message and exit on failure
  return true;
}

// --pack and --stepped are removed from argv wherever they stand, and the rest are shifted left
// (the terminating null too), so the actions never see them.
int cmdDzn(int argc, char** argv) {
  // Options of every action, anywhere: --pack PACK (members come from a RAR
  // archive or a program's pack) and --stepped (2D interpolation off).
  for (int i = 1; i < argc;) {
    // A --pack with nothing after it is not taken and is left for the action to reject.
    int take = !strcmp(argv[i], "--stepped") ? 1 : !strcmp(argv[i], "--pack") && i + 1 < argc ? 2 : 0;
    if (!take) {
      // i stays put after a removal, so the argument shifted into place is examined too.
      i++;
      continue;
    }
    // A later --pack replaces an earlier one; --stepped turns interpolation off for every action
    // before it runs.
    if (take == 2) packPath = argv[i + 1];
    else anim2dInterpolation = 0;
    for (int k = i; k + take <= argc; k++) argv[k] = argv[k + take];
    argc -= take;
  }
  if (argc < 2 || !strcmp(argv[1], "--help") || !strcmp(argv[1], "-h")) {
    fputs(USAGE, argc < 2 ? stderr : stdout);
    return argc < 2 ? 2 : 0;
  }
  if (!strcmp(argv[1], "info")) return cmdInfo(argc - 1, argv + 1);
  if (!strcmp(argv[1], "trace")) return cmdDznTrace(argc - 1, argv + 1);
  if (!strcmp(argv[1], "render")) return cmdDznRender(argc - 1, argv + 1);
  if (!strcmp(argv[1], "decode")) return cmdDecode(argc - 1, argv + 1);
  toolError("dzn", "unknown action '%s'\n\n%s", argv[1], USAGE);
  return 2;
}
