// The display window: creates the program's window hidden at start-up, opens
// the display (full screen or windowed) and binds the renderer chosen by its
// code, pumps one window message per frame and presents, and gives the
// display back at shutdown.
#include "core/video.h"

#include <stdint.h>

#include "core/errors.h"
#include "platform/window.h"
#include "render/render.h"

const char videoBanner[] = "video system library v0.2";

namespace {

const char windowName[] = "Quelm demo system v0.98";

enum : uint32_t { WS_OVERLAPPEDWINDOW = 0x00CF0000, WS_POPUP = 0x80000000 };

// What a full-screen switch asks for: depth, width and height.
struct displayModet {
  uint32_t size;
  uint32_t fields;
  uint32_t bitsPerPel;
  uint32_t pelsWidth;
  uint32_t pelsHeight;
};

uint32_t atom;  // non-zero once the window system is ready for our window
platWindow* hWnd;
const renderer_Interface* q9x;
void* hDC;
displayModet dmScreenSettings;
uint32_t style;
int quit;
int active;
void* grab;

// Resizes go to the renderer once one is chosen; activation follows the
// minimised state only; closing asks the program to quit; the screen saver
// and monitor power-down are kept off while the demo runs.
intptr_t windowProc(uint32_t message, uintptr_t wParam, intptr_t lParam) {
  switch (message) {
    case PLAT_WM_SIZE:
      if (q9x) q9x->resize(static_cast<int>(lParam & 0xFFFF), static_cast<int>((lParam >> 16) & 0xFFFF));
      return 0;
    case PLAT_WM_ACTIVATE:
      active = ((wParam >> 16) & 0xFFFF) == 0 ? 1 : 0;
      return 0;
    case PLAT_WM_CLOSE:
      platPostQuitMessage(0);
      return 0;
    case PLAT_WM_SYSCOMMAND:
      if (wParam == PLAT_SC_SCREENSAVE || wParam == PLAT_SC_MONITORPOWER) return 0;
      break;
    default:
      break;
  }
  return platDefWindowProc(hWnd, message, wParam, lParam);
}

int createWindow(void) {
  if (atom || hWnd || q9x) return -1;
  // No window system at all is the class registration failing; a window
  // system that refuses the window is the window creation failing.
  atom = platWindowSystemStart() ? 1 : 0;
  if (!atom) fatalError("(int)atom = RegisterClass(&wc) (file video(%d)) returned 0x%x\n", __LINE__, atom);
  hWnd = platWindowCreate(windowName, 320, 240);
  if (!hWnd) fatalError("(int)hWnd (file video(%d)) returned 0x%x\n", __LINE__, 0);
  return 0;
}

int open(int width, int height, int bpp, int flag, int renderer) {
  if (!hWnd) return -1;
  if (flag) {
    dmScreenSettings = displayModet{148, 0x1C0000, static_cast<uint32_t>(bpp), static_cast<uint32_t>(width),
                                    static_cast<uint32_t>(height)};
    int result = platWindowSetFullscreen(hWnd, true);
    if (result != 0)
      unexpectedError("Error 0x%x in ChangeDisplaySettings(&dmScreenSettings,CDS_FULLSCREEN) (file video(%d))\n",
                      result, __LINE__);
    platShowCursor(false);
    style = WS_POPUP;
  } else {
    platWindowSetFullscreen(hWnd, false);
    style = WS_OVERLAPPEDWINDOW;
  }

  q9x = renderer == RENDERER_OPENGL ? getOpenGLInterface() : nullptr;  // no Direct3D 8 back end here
  if (!q9x) fatalError("(int)q9x (file video(%d)) returned 0x%x\n", __LINE__, 0);
  interfaces.renderer = q9x;

  // The chosen style replaces whatever the window had (the start-up menu
  // leaves it a frameless pop-up).
  platWindowSetPopup(hWnd, style == WS_POPUP);
  if (style == WS_OVERLAPPEDWINDOW) platWindowPlace(hWnd, 0, 0, width, height);
  platWindowShow(hWnd);

  hDC = q9x->initSystem(hWnd, 800, 600, bpp, flag);
  if (!hDC)
    fatalError("(int)(hDC = q9x->initSystem(hWnd,800,600,bpp,flag)) (file video(%d)) returned 0x%x\n", __LINE__, 0);

  if (!grab) {
    // grabFrame always reads a 320 x 240 block, so the buffer never holds
    // less than that, even for a smaller display.
    int64_t bytes = int64_t(bpp / 8) * width * height;
    if (bytes < 320 * 240 * 4) bytes = 320 * 240 * 4;
    if (bytes <= INT32_MAX && interfaces.mem) grab = interfaces.mem->malloc(static_cast<int>(bytes));
  }
  return 0;
}

void close(void) {
  if (q9x) q9x->closeSystem();
  if (!hWnd) return;
  int result = platWindowSetFullscreen(hWnd, false);
  if (result != 0) unexpectedError("Error 0x%x in ChangeDisplaySettings(NULL,0) (file video(%d))\n", result, __LINE__);
}

void update(void) {
  platMsg msg;
  if (platPeekMessage(&msg)) {
    if (msg.message == PLAT_WM_QUIT)
      quit = 1;
    else
      windowProc(msg.message, msg.wParam, msg.lParam);
  }
  if (active && q9x) q9x->present();
}

void grabFrame(int, int, int, int, void** buffer) {
  if (!q9x || !grab) return;
  q9x->readPixels(0, 0, 320, 240, grab);
  if (buffer) *buffer = grab;
}

int quitRequested(void) { return quit; }

void* getHWND(void) { return hWnd; }

int setTitle(const char* text) { return platWindowSetTitle(hWnd, text); }

const video_Interface videoTable = {open, close, createWindow, update, grabFrame, quitRequested, getHWND, setTitle};

}  // namespace

const video_Interface* getVideoInterface(void) { return &videoTable; }
