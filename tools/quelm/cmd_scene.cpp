// quelm scene: a Q9X scene evaluated and drawn by the engine's own
// loadScene, prepareScene and drawScene, as the demo would at a given time.
//   eval    the frame, the camera and every node's world matrix, as JSON
//           lines, through a renderer that draws nothing (no display)
//   render  one frame drawn by the OpenGL renderer (or the Direct3D 8 one)
//           into a PNG picture
// The scene's clock is taken to have started at demo time 0.
#include <GL/gl.h>
#include <errno.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "cli.h"
#include "commands.h"
#include "core/core.h"
#include "core/video.h"
#include "media/media.h"
#include "member_source.h"
#include "pack/pack.h"
#include "platform/window.h"
#include "render/render.h"
#include "scene3d/q9x.h"
#include "scene3d/scene3d.h"

namespace {

const char USAGE[] =
    "usage: quelm scene eval FILE [--camera NAME] [--time T ...] [--speed S] [--pack PACK]\n"
    "       quelm scene render FILE OUT.png|OUT.ppm|- [--camera NAME] [--time T] [--size WxH] [--speed S]\n"
    "                          [--pack PACK] [--renderer 32|16]\n"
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
    "        --renderer 16 draws with the Direct3D 8 renderer instead (renderer\n"
    "        code 16, through d3d8.so beside quelm); 32, OpenGL, is the default.\n"
    "        With eval, --pack reads FILE from PACK when it is not a file.\n"
    "\n"
    "The camera is NAME, else the one the file names, else the scene's first\n"
    "camera. --speed replaces the scene's speed factor.\n";

struct optionst {
  std::string file, out, camera, pack;
  std::vector<float> times;
  int width = 800, height = 600;
  bool speedGiven = false;
  float speed = 1;
  int renderer = RENDERER_OPENGL;
};

bool number(const char* text, float* out) {
  char* end = nullptr;
  errno = 0;
  double v = strtod(text, &end);
  if (!*text || *end || errno || !isfinite(v) || fabs(v) > 1e9) return false;
  *out = float(v);
  return true;
}

const clioptiont evalOptions[] = {
    {"--camera", true}, {"--time", true}, {"--speed", true}, {"--pack", true}, {nullptr, false}};
const clioptiont renderOptions[] = {{"--camera", true}, {"--time", true},     {"--speed", true},
                                    {"--size", true},   {"--pack", true},     {"--renderer", true},
                                    {nullptr, false}};

// Takes the options given; false after a usage message.
bool parseOptions(const cliargst& a, bool render, optionst* o) {
  float f;
  if (const char* v = a.value("--camera")) o->camera = v;
  if (const char* v = a.value("--pack")) o->pack = v;
  for (const std::string& v : a.values("--time")) {
    if (!number(v.c_str(), &f)) return cliUsageError("scene", "--time takes seconds: %s", v.c_str()), false;
    if (!render || o->times.empty())
      o->times.push_back(f);
    else
      o->times[0] = f;
  }
  if (const char* v = a.value("--speed")) {
    if (!number(v, &f)) return cliUsageError("scene", "--speed takes a number: %s", v), false;
    o->speed = f;
    o->speedGiven = true;
  }
  if (const char* v = a.value("--size")) {
    char* end = nullptr;
    long w = strtol(v, &end, 10), h = 0;
    if (end && (*end == 'x' || *end == 'X')) h = strtol(end + 1, &end, 10);
    if (w < 16 || h < 16 || w > 4096 || h > 4096 || !end || *end)
      return cliUsageError("scene", "--size takes WxH, each 16 to 4096: %s", v), false;
    o->width = int(w);
    o->height = int(h);
  }
  if (const char* v = a.value("--renderer")) {
    if (strcmp(v, "16") && strcmp(v, "32")) return cliUsageError("scene", "--renderer takes 32 or 16: %s", v), false;
    o->renderer = atoi(v);
  }
  if (o->times.empty()) o->times.push_back(0);
  return true;
}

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
  std::string want = !o.camera.empty() ? o.camera : scene->camera ? scene->camera.get() : "";
  std::string names;
  for (int i = 0; i < n; i++) {
    const nodet* c = lists->cameras.get()[i].get();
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
  scenet* scene = interfaces.loader->loadScene(name.c_str());
  if (full)
    interfaces.loader->prepareScene(scene);
  else
    scenePrepareData(scene);
  if (!(*camera = chooseCamera(scene, o))) return nullptr;
  scene->camera = systemText((*camera)->name.get());
  if (o.speedGiven) scene->speed = o.speed;
  scene->startTime = 0;
  return scene;
}

// ---- eval -------------------------------------------------------------------------

void jsonNumber(float v) {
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

void evalDraw(nodet*, scenet*) {}
void evalPrepare(nodet*) {}
void evalCamera(camerat*) {}
void evalModelview(float* m) { getEngineInterface()->identityMatrix(m); }
void evalLight(lightt*, int) {}
void evalTexture(imaget*, int) {}
void evalDelete(imaget*) {}

int cmdEval(const cliargst& a) {
  optionst o;
  if (a.words.size() != 1) return cliUsageError("scene", "eval takes one FILE");
  o.file = a.words[0];
  if (!parseOptions(a, false, &o)) return CLI_USAGE;
  const file_Interface* pack = nullptr;
  if (!o.pack.empty()) {
    if (!memberUsePack("scene", o.pack.c_str())) return CLI_FAILED;
    pack = getFileInterface();
  } else if (!cliInputFile("scene", o.file.c_str(), CLI_MEMBER_LIMIT, nullptr)) {
    return CLI_FAILED;
  }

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
  interfaces.mem->init(TEMP_SIZE + (1 << 20));
  if (pack) {
    pack->init(nullptr);
    interfaces.file = folderMemberFiles(name.c_str(), o.file.c_str(), folderOf(o.file).c_str(), pack);
  } else {
    interfaces.file = diskMemberFiles(name.c_str(), o.file.c_str());
  }

  const nodet* cameraNode;
  scenet* scene = openScene(o, false, &cameraNode);
  if (!scene) return 1;
  for (float t : o.times) {
    interfaces.time = t;
    interfaces.loader->drawScene(scene);
    printf("{\"time\":");
    jsonNumber(t);
    printf(",\"frame\":");
    jsonNumber(sceneCurrentFrame());
    printf(",\"camera\":");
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

int cmdRender(const cliargst& a) {
  optionst o;
  if (a.words.size() != 2) return cliUsageError("scene", "render takes FILE and OUT.png");
  o.file = a.words[0];
  o.out = a.words[1];
  if (!parseOptions(a, true, &o)) return CLI_USAGE;
  clikindt kind;
  if (!cliPictureKind("scene", o.out.c_str(), &kind)) return CLI_USAGE;
  const char* display = getenv("DISPLAY");
  const char* wayland = getenv("WAYLAND_DISPLAY");
  if ((!display || !*display) && (!wayland || !*wayland))
    return toolError("scene", "render draws with OpenGL and needs a display (run it under xvfb-run)");

  std::string name = baseName(o.file), folder = folderOf(o.file);
  const file_Interface* pack = nullptr;
  if (!o.pack.empty()) {
    if (!memberUsePack("scene", o.pack.c_str())) return CLI_FAILED;
    pack = getFileInterface();
  } else if (!cliInputFile("scene", o.file.c_str(), CLI_MEMBER_LIMIT, nullptr)) {
    return CLI_FAILED;
  }
  clioutputt out;
  if (!cliOpenOutput("scene", o.out.c_str(), kind, {o.file.c_str(), o.pack.empty() ? nullptr : o.pack.c_str()}, &out))
    return CLI_FAILED;

  // The demo's services, with a display of the asked size.
  interfaces.log = getLogInterface();
  interfaces.mem = getMemInterface();
  interfaces.tmem = getTmemInterface();
  interfaces.engine = getEngineInterface();
  interfaces.loader = getLoaderInterface();
  interfaces.image = getImageInterface();
  interfaces.dv = getDvInterface();
  interfaces.video = getVideoInterface();
  interfaces.mem->init(192 << 20);
  interfaces.tmem->init(64 << 20);
  if (pack) pack->init(nullptr);
  interfaces.file = folderMemberFiles(name.c_str(), o.file.c_str(), folder.c_str(), pack);
  interfaces.video->createWindow();
  interfaces.video->open(o.width, o.height, 32, 0, o.renderer);
  for (int i = 0; i < 10; i++) interfaces.video->update();  // the window's first size and activation
  const renderer_Interface* r = interfaces.renderer;

  const nodet* cameraNode;
  scenet* scene = openScene(o, true, &cameraNode);
  if (!scene) return 1;
  // A first draw just after the scene's start, as the demo's first frame:
  // video textures start their clocks there.
  const float t = o.times[0];
  const float first = 0.001f;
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

  int w = 0, h = 0;
  platWindowClientSize(static_cast<platWindow*>(interfaces.video->getHWND()), &w, &h);
  if (w <= 0 || h <= 0) return toolError("scene", "the window has no size");
  std::vector<uint8_t> px(size_t(w) * size_t(h) * 4), rows(px.size());
  if (o.renderer == RENDERER_D3D8) {
    // Its back buffer has the client area's size; the renderer reads it.
    r->readPixels(0, 0, w, h, px.data());
  } else {
    glFinish();
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, w, h, GL_BGRA, GL_UNSIGNED_BYTE, px.data());
  }
  for (int y = 0; y < h; y++)  // OpenGL's rows run bottom up
    memcpy(&rows[size_t(y) * w * 4], &px[size_t(h - 1 - y) * w * 4], size_t(w) * 4);
  if (!cliWritePicture(&out, kind, w, h, rows.data(), CLI_PIXELS_BGRX)) {
    cliDiscardOutput(&out);
    return toolError("scene", "cannot write %s", o.out.c_str());
  }
  if (!cliCloseOutput("scene", &out)) return CLI_FAILED;
  fprintf(cliReport(), "%s: %dx%d, time %g, frame %g, camera \"%s\"\n", o.out.c_str(), w, h, double(t), double(sceneCurrentFrame()),
         cameraNode->name.get());
  interfaces.video->close();
  return 0;
}

}  // namespace

int cmdScene(int argc, char** argv) {
  if (argc < 2) {  // no action: the usage, as a reminder
    fputs(USAGE, stderr);
    return CLI_USAGE;
  }
  if (!strcmp(argv[1], "--help") || !strcmp(argv[1], "-h")) {
    fputs(USAGE, stdout);
    return 0;
  }
  bool render = !strcmp(argv[1], "render");
  if (!render && strcmp(argv[1], "eval") != 0) return cliUsageError("scene", "unknown action %s", argv[1]);
  cliargst a;
  int status = cliParse("scene", argc, argv, 2, render ? renderOptions : evalOptions, USAGE, &a);
  if (status >= 0) return status;
  return render ? cmdRender(a) : cmdEval(a);
}
