// quelm effect list|render: the effects plug-in as the demo loads it.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "commands.h"
#include "png_out.h"
#include "core/core.h"
#include "core/video.h"
#include "effects/effects.h"
#include "media/media.h"
#include "platform/platform.h"
#include "render/render_types.h"
#include "scene3d/scene3d.h"

// Printed to stdout for --help or -h, and to stderr with status 2 when the action is missing or
// the arguments do not fit.
static const char* const usageText =
    "usage: quelm effect list [--library FILE]\n"
    "       quelm effect render NAME OUT.png [--time T] [--screen] [--library FILE]\n"
    "\n"
    "Loads the effects plug-in as the demo does: effects.so beside this program,\n"
    "or FILE (a path, or a name looked for beside this program first).\n"
    "\n"
    "  list     the names of the effects the plug-in offers, one per line\n"
    "  render   opens an 800 x 600 display, sets the effect up as an animation\n"
    "           that places it would, and draws the frames of the last 0.2 s\n"
    "           before time T (seconds, default 0) at 25 per second, each with\n"
    "           the effect's picture on a quad; writes the frame at T as PNG:\n"
    "           the picture at its own size, or with --screen the whole frame\n"
    "           with the picture stretched over it. Needs a display (Xvfb will do).\n";

// The library name must be set before open. Success means only that the plug-in produced a list of
// effects.
static bool effectOpen(const char* library) {
  interfaces.log = getLogInterface();
  interfaces.mem = getMemInterface();
  interfaces.tmem = getTmemInterface();
  interfaces.mem->init(4 << 20);
  interfaces.tmem->init(1 << 20);
  interfaces.effects = getEffectsInterface();
  effectsSetLibraryName(library);
  interfaces.effects->open();
  return effectsListed() != nullptr;
}

static int effectList(const char* library) {
  if (!effectOpen(library)) return toolError("effect", "no effects: %s", effectsProblem());
  // The list ends at a record whose name is null.
  for (effectt* const* e = effectsListed(); (*e)->name; e++) printf("%s\n", (*e)->name);
  return 0;
}

// The listed record of that name, without the manager's box for a miss.
static effectt* effectListed(const char* name) {
  // The name is checked against the list first, so find is only asked for a listed name; a miss
  // returns null, and the caller then prints the names on offer.
  for (effectt* const* e = effectsListed(); (*e)->name; e++)
    if (!strcmp((*e)->name, name)) return interfaces.effects->find(name);
  return nullptr;
}

static void effectDrawPicture(const effectt* e, float x, float y, float w, float h) {
  // Texture row 0 is the picture's bottom row, as for every bitmap.
  quadt q;
  memset(&q, 0, sizeof q);
  // Corner k is paired with uv k, so v = 0 lands on the y + h edge.
  const float corners[4][2] = {{x, y + h}, {x + w, y + h}, {x + w, y}, {x, y}};
  const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  for (int k = 0; k < 4; k++) {
    q.corners[k][0] = corners[k][0];
    q.corners[k][1] = corners[k][1];
    q.uv[k][0] = uv[k][0];
    q.uv[k][1] = uv[k][1];
  }
  q.texture = e->texture;
  q.colour[0] = q.colour[1] = q.colour[2] = 1;
  q.colour[3] = -1;  // opaque
  interfaces.renderer->drawQuad(&q);
}

static int effectRender(const char* name, const char* out, float time, bool screen, const char* library) {
  if (!effectOpen(library)) return toolError("effect", "no effects: %s", effectsProblem());
  interfaces.engine = getEngineInterface();
  interfaces.image = getImageInterface();
  interfaces.video = getVideoInterface();
  if (interfaces.video->createWindow() != 0 || interfaces.video->open(800, 600, 32, 0, RENDERER_OPENGL) != 0)
    return toolError("effect", "no display to draw on");
  for (int i = 0; i < 10; i++) interfaces.video->update();

  effectt* e = effectListed(name);
  if (!e) {
    std::string names;
    for (effectt* const* l = effectsListed(); (*l)->name; l++) names += std::string(names.empty() ? "" : ", ") + (*l)->name;
    return toolError("effect", "%s: no such effect (the plug-in has: %s)", name, names.c_str());
  }
  e->setup();
  // The checks after setup need a texture handle and positive sides; otherwise there is nothing to
  // draw or read.
  if (!e->texture || e->width <= 0 || e->height <= 0)
    return toolError("effect", "%s: setup made no picture", name);
  // The picture is cut to the 800 x 600 display: a 1024 x 256 effect gives w 800 and h 256;
  // --screen always uses the whole display.
  const int w = screen ? 800 : (e->width < 800 ? e->width : 800);
  const int h = screen ? 600 : (e->height < 600 ? e->height : 600);

  enum { FRAMES = 6 };
  std::vector<uint8_t> pixels(size_t(w) * h * 4);
  for (int f = 0; f < FRAMES; f++) {
    // Frame f runs at T - (5 - f) / 25, so the six frames span T - 0.2 to T in steps of 0.04 s,
    // and the last one is at T.
    interfaces.time = time - float(FRAMES - 1 - f) / 25.0f;
    interfaces.renderer->clearColorBuffer();
    interfaces.renderer->clearDepthBuffer();
    effectDrawPicture(e, 0, 0, float(w), float(h));
    // Only the last frame is read, before update; the rectangle starts at row 600 - h, which with
    // --screen is row 0 and the whole display.
    if (f == FRAMES - 1) interfaces.renderer->readPixels(0, 600 - h, w, h, pixels.data());
    interfaces.video->update();
  }
  // Read back bottom row first; the PNG starts at the top.
  std::vector<uint8_t> flipped(pixels.size());
  for (int y = 0; y < h; y++) memcpy(&flipped[size_t(y) * w * 4], &pixels[size_t(h - 1 - y) * w * 4], size_t(w) * 4);
  if (!writePng(out, w, h, flipped.data(), PNG_PIXELS_BGRX)) return toolError("effect", "%s: cannot write", out);
  return 0;
}

int cmdEffect(int argc, char** argv) {
  if (argc < 2 || !strcmp(argv[1], "--help") || !strcmp(argv[1], "-h")) {
    fputs(usageText, argc < 2 ? stderr : stdout);
    return argc < 2 ? 2 : 0;
  }
  const char* library = nullptr;
  const char* timeText = nullptr;
  bool screen = false;
  std::vector<const char*> words;
  for (int i = 2; i < argc; i++) {
    if (!strcmp(argv[i], "--library") && i + 1 < argc) {
      library = argv[++i];
    } else if (!strcmp(argv[i], "--time") && i + 1 < argc) {
      timeText = argv[++i];
    } else if (!strcmp(argv[i], "--screen")) {
      screen = true;
    } else if (argv[i][0] == '-' && argv[i][1]) {
      fprintf(stderr, "quelm effect: unknown option '%s'\n\n%s", argv[i], usageText);
      return 2;
    } else {
      words.push_back(argv[i]);
    }
  }
  // list accepts only --library; extra words, --time or --screen lead to the usage error.
  if (!strcmp(argv[1], "list") && words.empty() && !timeText && !screen) return effectList(library);
  if (!strcmp(argv[1], "render") && words.size() == 2) {
    float time = 0;
    if (timeText) {
      char* end = nullptr;
      time = strtof(timeText, &end);
      // An empty text, or one with characters left after the number, is refused.
      if (!*timeText || *end) {
        fprintf(stderr, "quelm effect: --time wants seconds, not '%s'\n", timeText);
        return 2;
      }
    }
    return effectRender(words[0], words[1], time, screen, library);
  }
  fputs(usageText, stderr);
  return 2;
}
