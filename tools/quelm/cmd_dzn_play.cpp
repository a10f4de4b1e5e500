// quelm dzn trace and render: a design played as the demo plays it, either
// through a renderer that records what it is asked to draw (trace, no
// display needed) or through the OpenGL renderer into a picture (render).
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <charconv>
#include <map>
#include <string>
#include <vector>

#include "anim2d/anim2d.h"
#include "anim2d/dzn.h"
#include "core/core.h"
#include "core/video.h"
#include "dzn_tool.h"
#include "png_out.h"
#include "render/render.h"

namespace {

// ---- The recording renderer --------------------------------------------------------

struct tracet {
  // Each drawQuad call appends one JSON object here; cmdDznTrace clears it before every position
  // and prints it inside square brackets.
  std::string quads;      // JSON objects, comma separated
  std::string viewports;
  // Texture handles start at 1 and rise by one for each texture the recorder creates or copies
  // into.
  uint32_t nextTexture = 1;
  // Filled from the design's bitmaps after prepare has given them handles; a quad whose texture is
  // not in this map is reported with bitmap -1.
  std::map<uint32_t, int32_t> bitmapOf;  // texture handle -> bitmap id
};
tracet trace;

// A float as the shortest text that reads back to it; null when not finite.
std::string number(float v) {
  // JSON has no literal for NaN or infinity, so such values are written as null to keep each
  // output line parseable.
  if (!isfinite(v)) return "null";
  char text[32];
  // to_chars with no format or precision gives the shortest text that reads back to the same
  // float; 32 bytes is ample for any float.
  auto r = std::to_chars(text, text + sizeof text, v);
  return std::string(text, r.ptr);
}

// A null image is ignored; otherwise the image takes the next handle, which is how bitmaps become
// traceable in the quad records.
void traceCreateTexture(imaget* image, int) {
  if (image) image->texture = trace.nextTexture++;
}
// Copying into a texture is recorded as making a new one, so the image gets a fresh handle on
// every call.
void traceCopyToTexture(int, int, int, int, imaget* image) { traceCreateTexture(image, 0); }
// Builds one object of the form
// {"texture":3,"bitmap":7,"corners":[[x,y],...],"uv":[[u,v],...],"colour":[r,g,b,a]}, with four
// corners, four uv pairs and four colour numbers.
void traceDrawQuad(quadt* q) {
  auto found = trace.bitmapOf.find(q->texture);
  std::string s = "{\"texture\":" + std::to_string(q->texture) +
                  ",\"bitmap\":" + std::to_string(found == trace.bitmapOf.end() ? -1 : found->second) + ",\"corners\":[";
  for (int j = 0; j < 4; j++) s += (j ? ",[" : "[") + number(q->corners[j][0]) + "," + number(q->corners[j][1]) + "]";
  s += "],\"uv\":[";
  for (int j = 0; j < 4; j++) s += (j ? ",[" : "[") + number(q->uv[j][0]) + "," + number(q->uv[j][1]) + "]";
  s += "],\"colour\":[";
  for (int c = 0; c < 4; c++) s += (c ? "," : "") + number(q->colour[c]);
  s += "]}";
  // A comma goes only between objects, so the "[%s]" in the printed line forms a valid JSON array,
  // also when empty.
  trace.quads += (trace.quads.empty() ? "" : ",") + s;
}
void traceSetViewport(float x, float y, float w, float h) {
  std::string s = "{\"x\":" + number(x) + ",\"y\":" + number(y) + ",\"w\":" + number(w) + ",\"h\":" + number(h) + "}";
  trace.viewports += (trace.viewports.empty() ? "" : ",") + s;
}
void traceGetModelview(float* m) {
  // i % 5 == 0 holds for 0, 5, 10 and 15, the diagonal of a 4 x 4 matrix, so the modelview is
  // always identity.
  for (int i = 0; i < 16; i++) m[i] = i % 5 == 0 ? 1.0f : 0.0f;
}
void traceReadPixels(int, int, int width, int height, void* destination) {
  // Reads give all-zero pixels at 4 bytes each, with the byte count computed in size_t.
  if (destination && width > 0 && height > 0) memset(destination, 0, size_t(width) * size_t(height) * 4);
}
const char* traceName(void) { return "recording renderer"; }
void traceNothing(void) {}

// Every slot is there: scene inserts and effects reach the renderer too.
const renderer_Interface* recordingRenderer() {
  // One static table shared by all calls; initSystem hands back the address of the trace as its
  // handle.
  static renderer_Interface r{};
  r.initSystem = [](void*, int, int, int, int) -> void* { return &trace; };
  r.closeSystem = traceNothing;
  r.resize = [](int, int) {};
  r.drawObject = [](nodet*, scenet*) {};
  r.prepareObject = [](nodet*) {};
  r.createTexture = traceCreateTexture;
  r.deleteTexture = [](imaget*) {};
  r.setCamera = [](camerat*) {};
  r.getModelview = traceGetModelview;
  r.readPixels = traceReadPixels;
  r.present = traceNothing;
  r.clearColorBuffer = traceNothing;
  r.clearDepthBuffer = traceNothing;
  r.drawSprite = [](float, float, float, float, float, imaget*, int) {};
  r.setLight = [](lightt*, int) {};
  r.drawQuad = traceDrawQuad;
  r.setViewport = traceSetViewport;
  r.resetViewport = traceNothing;
  r.getName = traceName;
  r.copyToTexture = traceCopyToTexture;
  return &r;
}

// True only for a non-empty text that strtof reads to its end, so "", "12x" and "1 " are refused.
bool parsePosition(const char* text, float* out) {
  char* end = nullptr;
  *out = strtof(text, &end);
  return *text && !*end;
}

}  // namespace

// argv[1] is the design file and every later argument a position; all positions are checked before
// anything is loaded, so a bad one ends with status 2 and no output.
int cmdDznTrace(int argc, char** argv) {
  if (argc < 3) return toolError("dzn", "trace needs FILE and at least one POSITION"), 2;
  std::vector<float> positions;
  for (int i = 2; i < argc; i++) {
    float p;
    if (!parsePosition(argv[i], &p)) return toolError("dzn", "a position must be a number: %s", argv[i]), 2;
    positions.push_back(p);
  }
  // The recorder must be in place before prepare, so that the textures prepare creates get the
  // handles read back just below.
  interfaces.renderer = recordingRenderer();
  dznToolt t;
  if (!dznToolLoad(argv[1], &t)) return 1;
  interfaces.anim2d->prepare(t.design);
  for (int32_t i = 0; i < t.design->numBitmaps; i++)
    trace.bitmapOf[t.design->bitmaps[i]->texture] = t.design->bitmaps[i]->id;
  for (float p : positions) {
    trace.quads.clear();
    trace.viewports.clear();
    // A position counts frames at 25 per second: position 50 sets the time to 2.0 s.
    interfaces.time = p / 25;
    // Each position is drawn on its own, in the order given, with its records cleared first, so
    // each printed line holds only that draw.
    int ended = interfaces.anim2d->draw(t.design, p);
    printf("{\"position\":%s,\"ended\":%d,\"quads\":[%s],\"viewports\":[%s]}\n", number(p).c_str(), ended ? 1 : 0,
           trace.quads.c_str(), trace.viewports.c_str());
  }
  return 0;
}

// argv[1] is the design and argv[2] the PNG path; options start at argv[3].
int cmdDznRender(int argc, char** argv) {
  if (argc < 3) return toolError("dzn", "render needs FILE and OUT.png"), 2;
  float position = NAN, from = NAN;
  for (int i = 3; i < argc; i++) {
    // An option with no value after it falls through to the unknown or incomplete error.
    const bool last = i + 1 >= argc;
    if (!strcmp(argv[i], "--position") && !last) {
      if (!parsePosition(argv[++i], &position)) return toolError("dzn", "--position takes a number: %s", argv[i]), 2;
    } else if (!strcmp(argv[i], "--from") && !last) {
      if (!parsePosition(argv[++i], &from)) return toolError("dzn", "--from takes a number: %s", argv[i]), 2;
    } else {
      return toolError("dzn", "unknown or incomplete option %s", argv[i]), 2;
    }
  }
  if (isnan(position)) return toolError("dzn", "render needs --position P"), 2;
  // Without --from only the frame at the position is drawn.
  if (isnan(from)) from = position;
  if (from > position) return toolError("dzn", "--from %g lies after --position %g", from, position), 2;
  if (position - from > 100000) return toolError("dzn", "--from lies more than 100000 frames before --position"), 2;

  // Load, open the display, then prepare: textures are made by the
  // renderer prepare finds.
  dznToolt t;
  if (!dznToolLoad(argv[1], &t)) return 1;
  interfaces.video = getVideoInterface();
  if (interfaces.video->createWindow() != 0 || interfaces.video->open(800, 600, 32, 0, RENDERER_OPENGL) != 0)
    return toolError("dzn", "render needs a display with OpenGL (try xvfb-run -a quelm dzn render ...)");
  interfaces.anim2d->prepare(t.design);
  const renderer_Interface* r = interfaces.renderer;
  int ended = 0;
  // p rises by 1 from `from`, and the last step is clamped to `position` so the break below is
  // reached exactly: from 0.5 to 3 draws 0.5, 1.5, 2.5 and 3.
  for (float p = from;; p = p + 1 < position ? p + 1 : position) {
    r->clearColorBuffer();
    r->clearDepthBuffer();
    interfaces.time = p / 25;
    ended = interfaces.anim2d->draw(t.design, p);
    if (p == position) break;
  }
  // 3200 below is one row of 800 pixels at 4 bytes each.
  std::vector<uint8_t> frame(800 * 600 * 4), rows(frame.size());
  r->readPixels(0, 0, 800, 600, frame.data());
  // readPixels delivers the bottom row first; copying row 599 - y to row y puts the top row first
  // for the PNG.
  for (int y = 0; y < 600; y++) memcpy(&rows[size_t(y) * 3200], &frame[size_t(599 - y) * 3200], 3200);  // bottom up
  interfaces.video->update();
  if (!writePng(argv[2], 800, 600, rows.data(), PNG_PIXELS_BGRX)) return toolError("dzn", "cannot write %s", argv[2]);
  // "(past the end)" is added when the last draw returned nonzero.
  printf("%s: position %g%s\n", argv[2], position, ended ? " (past the end)" : "");
  interfaces.video->close();
  return 0;
}
