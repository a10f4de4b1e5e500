// quelm scene: a Q9X scene evaluated and drawn by the engine's own
// loadScene, prepareScene and drawScene, as the demo would at a given time.
//   eval    the frame, the camera and every node's world matrix, as JSON
//           lines, through a renderer that draws nothing (no display)
//   render  one frame drawn by the OpenGL renderer into a PNG picture
// The scene's clock is taken to have started at demo time 0.
#include <GL/gl.h>
#include <errno.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "commands.h"
#include "core/core.h"
#include "core/video.h"
#include "media/media.h"
#include "member_source.h"
#include "pack/pack.h"
#include "platform/window.h"
#include "png_out.h"
#include "render/render.h"
#include "scene3d/q9x.h"
#include "scene3d/scene3d.h"

namespace {

// Shared by --help, which prints it to stdout, and by every option error, which appends it after
// the message.
const char USAGE[] =
    "usage: quelm scene eval FILE [--camera NAME] [--time T ...] [--speed S]\n"
    "       quelm scene render FILE OUT.png [--camera NAME] [--time T] [--size WxH] [--speed S] [--pack PACK]\n"
    "\n"
    "eval    evaluates the scene as the demo's drawScene does at demo time T (the\n"
    "        scene's clock started at 0; default 0, --time may be repeated) and\n"
    "        prints one JSON line per time: the frame, the camera's eye, target,\n"
    "        fov and roll, and the world matrix of every group and mesh node the\n"
    "        hierarchy walk reaches. Needs no display.\n"
    "render  draws the scene at time T as the demo draws it, with the OpenGL\n"
    "        renderer, into OUT.png (default 800x600; needs a display: run it\n"
    "        under xvfb-run on a machine without one). Pictures and clips come\n"
    "        from the files beside FILE, or from PACK (a RAR archive or a program\n"
    "        carrying its data pack); FILE itself may then be a member of PACK.\n"
    "\n"
    "The camera is NAME, else the one the file names, else the scene's first\n"
    "camera. --speed replaces the scene's speed factor.\n";

// Holds the parsed command line. times has one entry per --time for eval, but only one for render.
// width, height and pack are set only by render's options. speedGiven lets an explicit --speed 1
// still replace the scene's own factor.
struct optionst {
  std::string file, out, camera, pack;
  std::vector<float> times;
  int width = 800, height = 600;
  bool speedGiven = false;
  float speed = 1;
};

// Accepts only a whole, finite decimal no larger than 1e9 in size, and rejects an empty string,
// trailing text or a range error. For example "2.5" gives 2.5, while "1e10", "inf" and "3s" fail.
bool number(const char* text, float* out) {
  char* end = nullptr;
  errno = 0;
  double v = strtod(text, &end);
  if (!*text || *end || errno || !isfinite(v) || fabs(v) > 1e9) return false;
  *out = float(v);
  return true;
}

// Parses the options after the positional arguments; false after a message.
bool parseOptions(int argc, char** argv, int first, bool render, optionst* o) {
  for (int i = first; i < argc; i++) {
    const char* a = argv[i];
    const char* v = i + 1 < argc ? argv[i + 1] : nullptr;
    if (!v) {
      toolError("scene", "%s needs a value\n\n%s", a, USAGE);
      return false;
    }
    float f;
    if (!strcmp(a, "--camera")) {
      o->camera = v;
    } else if (!strcmp(a, "--time")) {
      if (!number(v, &f)) return toolError("scene", "--time takes seconds: %s", v), false;
      // eval appends each --time, while render keeps a single time that a later --time replaces.
      // For example, render with --time 1 --time 4 draws at 4.
      if (!render || o->times.empty())
        o->times.push_back(f);
      else
        o->times[0] = f;
    } else if (!strcmp(a, "--speed")) {
      if (!number(v, &f)) return toolError("scene", "--speed takes a number: %s", v), false;
      o->speed = f;
      o->speedGiven = true;
    } else if (render && !strcmp(a, "--size")) {
      char* end = nullptr;
      long w = strtol(v, &end, 10), h = 0;
      // h stays 0 when no x follows the width, which fails the 16 minimum. "1024x768" gives 1024
      // by 768; "1024" and "1024x768p" are refused.
      if (end && (*end == 'x' || *end == 'X')) h = strtol(end + 1, &end, 10);
      if (w < 16 || h < 16 || w > 4096 || h > 4096 || !end || *end)
        return toolError("scene", "--size takes WxH, each 16 to 4096: %s", v), false;
      o->width = int(w);
      o->height = int(h);
    } else if (render && !strcmp(a, "--pack")) {
      o->pack = v;
    } else {
      toolError("scene", "unknown option %s\n\n%s", a, USAGE);
      return false;
    }
    i++;
  }
  // With no --time, eval and render both use demo time 0.
  if (o->times.empty()) o->times.push_back(0);
  return true;
}

// Both split at the last slash: "scenes/a.q9x" gives "a.q9x" and "scenes", a bare name gives
// itself and ".", and "/a.q9x" gives "a.q9x" and "/".
std::string baseName(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}
std::string folderOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// The camera node the scene is viewed through (see USAGE), or null after a
// message naming the cameras there are.
const nodet* chooseCamera(const scenet* scene, const optionst& o) {
  const contentst* lists = scene->contents.get();
  const int n = lists ? lists->numCameras : 0;
  // The wanted name is --camera, else the scene's own camera field, else empty, which takes the
  // first named camera.
  std::string want = !o.camera.empty() ? o.camera : scene->camera ? scene->camera.get() : "";
  std::string names;
  for (int i = 0; i < n; i++) {
    const nodet* c = lists->cameras.get()[i].get();
    // Null or unnamed camera entries are skipped. The names passed over are collected so the error
    // can list them.
    if (!c || !c->name) continue;
    if (want.empty() || want == c->name.get()) return c;
    names += std::string(names.empty() ? "" : ", ") + "\"" + c->name.get() + "\"";
  }
  if (names.empty())
    toolError("scene", "%s has no named camera: the demo draws nothing of it", o.file.c_str());
  else
    toolError("scene", "%s has no camera named \"%s\" (its cameras: %s)", o.file.c_str(), want.c_str(), names.c_str());
  return nullptr;
}

// A copy of a text in system memory, for the scene record's camera field.
char* systemText(const char* text) {
  char* p = static_cast<char*>(interfaces.mem->malloc(int(strlen(text)) + 1));
  strcpy(p, text);
  return p;
}

// Loads FILE (ending the tool with the engine's message when it is not a
// usable scene), then sets camera and speed as the demo does after loading.
scenet* openScene(const optionst& o, bool full, const nodet** camera) {
  std::string name = baseName(o.file);
  // Only the base name is passed to the loader, because both file tables are built with FILE
  // registered under that name.
  scenet* scene = interfaces.loader->loadScene(name.c_str());
  if (full)
    interfaces.loader->prepareScene(scene);
  else
    scenePrepareData(scene);
  if (!(*camera = chooseCamera(scene, o))) return nullptr;
  // The chosen camera's name is written into the scene, so drawScene views through it even when it
  // was picked by default.
  scene->camera = systemText((*camera)->name.get());
  if (o.speedGiven) scene->speed = o.speed;
  // The scene's clock is taken to start at demo time 0, so interfaces.time equals time into the
  // scene.
  scene->startTime = 0;
  return scene;
}

// ---- eval -------------------------------------------------------------------------

void jsonNumber(float v) {
  // %.9g prints enough significant digits for the float to read back exactly.
  if (isfinite(v))
    printf("%.9g", double(v));
  else
    printf("null");  // JSON has no infinities or NaN
}
void jsonNumbers(const float* v, int n) {
  putchar('[');
  for (int i = 0; i < n; i++) {
    if (i) putchar(',');
    jsonNumber(v[i]);
  }
  putchar(']');
}
void jsonText(const char* s) {
  if (!s) {
    printf("null");
    return;
  }
  putchar('"');
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(s); *p; p++) {
    if (*p == '"' || *p == '\\')
      printf("\\%c", *p);
    else if (*p < 0x20)
      printf("\\u%04x", *p);
    else
      putchar(*p);
  }
  putchar('"');
}

// The group and mesh nodes drawScene's walk reached, in its order: the
// root's subtree without the root, hidden subtrees left out.
void jsonNodes(const nodet* node, bool& first) {
  // A hidden node drops its whole subtree. Nodes of other types are not listed, but their children
  // are still visited.
  if (!node->visible) return;
  if (node->type == NODE_GROUP || node->type == NODE_MESH) {
    printf(first ? "" : ",");
    first = false;
    printf("{\"name\":");
    jsonText(node->name ? node->name.get() : nullptr);
    printf(",\"matrix\":");
    jsonNumbers(node->matrix, 16);
    putchar('}');
  }
  const sysptr<nodet>* children = node->children.get();
  for (int32_t i = 0; i < node->numChildren; i++)
    if (const nodet* child = children[i].get()) jsonNodes(child, first);
}

// Renderer hooks that drawScene may call during eval. All of them do nothing except getModelview,
// which hands back the identity matrix.
void evalDraw(nodet*, scenet*) {}
void evalPrepare(nodet*) {}
void evalCamera(camerat*) {}
void evalModelview(float* m) { getEngineInterface()->identityMatrix(m); }
void evalLight(lightt*, int) {}
void evalTexture(imaget*, int) {}
void evalDelete(imaget*) {}

// argv[0] is "eval" and argv[1] is FILE. FILE is opened once only so that a missing file gets a
// plain message before the loader runs.
int cmdEval(int argc, char** argv) {
  optionst o;
  if (argc < 2) return toolError("scene", "eval needs FILE\n\n%s", USAGE), 2;
  o.file = argv[1];
  if (!parseOptions(argc, argv, 2, false, &o)) return 2;
  FILE* f = fopen(o.file.c_str(), "rb");
  if (!f) return toolError("scene", "cannot open %s: %s", o.file.c_str(), strerror(errno));
  fclose(f);

  // The services evaluation needs: no display, no pictures.
  static renderer_Interface nothing{};
  nothing.drawObject = evalDraw;
  nothing.prepareObject = evalPrepare;
  nothing.createTexture = evalTexture;
  nothing.deleteTexture = evalDelete;
  nothing.setCamera = evalCamera;
  nothing.getModelview = evalModelview;
  nothing.setLight = evalLight;
  std::string name = baseName(o.file);
  interfaces.log = getLogInterface();
  interfaces.mem = getMemInterface();
  interfaces.engine = getEngineInterface();
  interfaces.loader = getLoaderInterface();
  interfaces.renderer = &nothing;
  interfaces.file = diskMemberFiles(name.c_str(), o.file.c_str());
  // The heap is sized to hold a full temparea member plus 1 MiB.
  interfaces.mem->init(TEMP_SIZE + (1 << 20));

  const nodet* cameraNode;
  scenet* scene = openScene(o, false, &cameraNode);
  if (!scene) return 1;
  // Each time is evaluated by setting interfaces.time and running drawScene. The line then reports
  // the frame and the camera state that this draw left behind.
  for (float t : o.times) {
    interfaces.time = t;
    interfaces.loader->drawScene(scene);
    printf("{\"time\":");
    jsonNumber(t);
    printf(",\"frame\":");
    jsonNumber(sceneCurrentFrame());
    printf(",\"camera\":");
    // The camera's data is reached through platFromSys; a camera node without data prints as null.
    if (const camerat* cam = static_cast<const camerat*>(platFromSys(cameraNode->data))) {
      printf("{\"name\":");
      jsonText(cameraNode->name.get());
      printf(",\"eye\":");
      jsonNumbers(cam->eye, 3);
      printf(",\"target\":");
      jsonNumbers(cam->target, 3);
      printf(",\"fov\":");
      jsonNumber(cam->fov);
      printf(",\"roll\":");
      jsonNumber(cam->roll);
      putchar('}');
    } else {
      printf("null");
    }
    printf(",\"nodes\":[");
    bool first = true;
    // Starting at the root's children leaves the root itself out, as jsonNodes' walk does.
    if (const nodet* root = scene->root.get()) {
      const sysptr<nodet>* children = root->children.get();
      for (int32_t i = 0; i < root->numChildren; i++)
        if (const nodet* child = children[i].get()) jsonNodes(child, first);
    }
    printf("]}\n");
  }
  interfaces.mem->close();
  return 0;
}

// ---- render ---------------------------------------------------------------------

int cmdRender(int argc, char** argv) {
  optionst o;
  if (argc < 3) return toolError("scene", "render needs FILE and OUT.png\n\n%s", USAGE), 2;
  o.file = argv[1];
  o.out = argv[2];
  if (!parseOptions(argc, argv, 3, true, &o)) return 2;
  // A non-empty DISPLAY or WAYLAND_DISPLAY is required before any window is created.
  const char* display = getenv("DISPLAY");
  const char* wayland = getenv("WAYLAND_DISPLAY");
  if ((!display || !*display) && (!wayland || !*wayland))
    return toolError("scene", "render draws with OpenGL and needs a display (run it under xvfb-run)");

  std::string name = baseName(o.file), folder = folderOf(o.file);
  const file_Interface* pack = nullptr;
  // With --pack, FILE need not exist on disk, because it may be a member of the pack. Without it,
  // FILE is checked here so a missing file gets a plain message.
  if (!o.pack.empty()) {
    bool archive;
    packStatust s = useArchiveOrProgram(o.pack.c_str(), &archive);
    if (s == PACK_CANNOT_OPEN && !archive)
      return toolError("scene", "cannot open %s: %s", o.pack.c_str(), strerror(errno));
    if (s != PACK_OK) return toolError("scene", "%s %s", o.pack.c_str(), packStatusText(s));
    pack = getFileInterface();
  } else {
    FILE* f = fopen(o.file.c_str(), "rb");
    if (!f) return toolError("scene", "cannot open %s: %s", o.file.c_str(), strerror(errno));
    fclose(f);
  }

  // The demo's services, with a display of the asked size.
  interfaces.log = getLogInterface();
  interfaces.mem = getMemInterface();
  interfaces.tmem = getTmemInterface();
  interfaces.engine = getEngineInterface();
  interfaces.loader = getLoaderInterface();
  interfaces.image = getImageInterface();
  interfaces.dv = getDvInterface();
  interfaces.video = getVideoInterface();
  // 192 MiB of system heap and 64 MiB of texture heap; the pack is initialised after both.
  interfaces.mem->init(192 << 20);
  interfaces.tmem->init(64 << 20);
  if (pack) pack->init(nullptr);
  // FILE is served under its base name. Other pictures and clips are looked up in its folder or in
  // the pack.
  interfaces.file = folderMemberFiles(name.c_str(), o.file.c_str(), folder.c_str(), pack);
  interfaces.video->createWindow();
  interfaces.video->open(o.width, o.height, 32, 0, RENDERER_OPENGL);
  // The window's first updates are pumped so it has its size and activation before the first draw.
  for (int i = 0; i < 10; i++) interfaces.video->update();  // the window's first size and activation
  // The renderer is read only after the window is opened with RENDERER_OPENGL.
  const renderer_Interface* r = interfaces.renderer;

  const nodet* cameraNode;
  scenet* scene = openScene(o, true, &cameraNode);
  if (!scene) return 1;
  // A first draw just after the scene's start, as the demo's first frame:
  // video textures start their clocks there.
  const float t = o.times[0];
  const float first = 0.001f;
  // For example, with --time 5 the scene is drawn at 0.001 and then at 5. With --time 0 only the
  // single draw at 0 happens.
  if (t > first) {
    interfaces.time = first;
    r->clearColorBuffer();
    r->clearDepthBuffer();
    interfaces.loader->drawScene(scene);
  }
  interfaces.time = t;
  r->clearColorBuffer();
  r->clearDepthBuffer();
  interfaces.loader->drawScene(scene);
  // glFinish makes sure drawing has finished before the back buffer is read.
  glFinish();

  int w = 0, h = 0;
  // The window's actual client size is read back, since it is what was drawn, and may differ from
  // the size asked for.
  platWindowClientSize(static_cast<platWindow*>(interfaces.video->getHWND()), &w, &h);
  if (w <= 0 || h <= 0) return toolError("scene", "the window has no size");
  std::vector<uint8_t> px(size_t(w) * size_t(h) * 4), rows(px.size());
  // Byte alignment keeps each row packed at exactly w*4 bytes, as the copy loop below assumes.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadBuffer(GL_BACK);
  glReadPixels(0, 0, w, h, GL_BGRA, GL_UNSIGNED_BYTE, px.data());
  // Rows are flipped top-down for the PNG; with h = 600, output row 0 comes from OpenGL row 599.
  for (int y = 0; y < h; y++)  // OpenGL's rows run bottom up
    memcpy(&rows[size_t(y) * w * 4], &px[size_t(h - 1 - y) * w * 4], size_t(w) * 4);
  if (!writePng(o.out.c_str(), w, h, rows.data(), PNG_PIXELS_BGRX))
    return toolError("scene", "cannot write %s", o.out.c_str());
  printf("%s: %dx%d, time %g, frame %g, camera \"%s\"\n", o.out.c_str(), w, h, double(t), double(sceneCurrentFrame()),
         cameraNode->name.get());
  interfaces.video->close();
  return 0;
}

}  // namespace

// With no action, the usage goes to stderr with exit code 2; --help prints it to stdout and exits
// 0. An action receives argv shifted by one, so its argv[0] is the action's name.
int cmdScene(int argc, char** argv) {
  if (argc < 2 || !strcmp(argv[1], "--help") || !strcmp(argv[1], "-h")) {
    fputs(USAGE, argc < 2 ? stderr : stdout);
    return argc < 2 ? 2 : 0;
  }
  if (!strcmp(argv[1], "eval")) return cmdEval(argc - 1, argv + 1);
  if (!strcmp(argv[1], "render")) return cmdRender(argc - 1, argv + 1);
  toolError("scene", "unknown action '%s'\n\n%s", argv[1], USAGE);
  return 2;
}
