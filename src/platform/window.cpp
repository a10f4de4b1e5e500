// The window, its OpenGL context and the message queue, on SDL2.
#include "platform/window.h"

#include <SDL.h>
#include <stdio.h>
#include <stdlib.h>

#include "platform/keys.h"
#include "platform/window_sdl.h"

struct platGLContext {
  SDL_GLContext ctx;
  SDL_Window* window;
};

namespace {

// Messages waiting to be taken, oldest first. The quit message is kept apart
// and handed out only once nothing else waits, so a flood of window events
// can never push it out.
enum { QUEUE_SIZE = 64 };
platMsg queue[QUEUE_SIZE];
int queueHead, queueCount;
bool quitPosted;
int quitCode;

platWindow theWindow;

// Swap pacing where the driver cannot wait for the vertical refresh itself.
bool paceSwaps = true;
bool syncedSwaps;          // the driver took a swap interval of 1
uint64_t lastSwapMicros;   // when the previous paced swap returned

// Milliseconds until the next paint message is due: 0 now, -1 never (the
// window is valid).
int windowPaintWait() {
  if (!theWindow.sdl || !theWindow.invalid) return -1;
  int hz = 0;
  SDL_DisplayMode mode;
  if (SDL_GetWindowDisplayMode(theWindow.sdl, &mode) == 0) hz = mode.refresh_rate;
  int period = 1000 / (hz >= 24 && hz <= 500 ? hz : 60);
  Uint32 since = SDL_GetTicks() - theWindow.lastPaint;
  return since >= Uint32(period) ? 0 : period - int(since);
}

void push(uint32_t message, uintptr_t wParam, intptr_t lParam) {
  // Pointer motion still waiting is out of date once newer motion arrives.
  if (message == PLAT_WM_MOUSEMOVE && queueCount &&
      queue[(queueHead + queueCount - 1) % QUEUE_SIZE].message == PLAT_WM_MOUSEMOVE) {
    queue[(queueHead + queueCount - 1) % QUEUE_SIZE] = {message, wParam, lParam};
    return;
  }
  if (queueCount == QUEUE_SIZE) {
    // Full: the oldest event is dropped; size and activation messages that
    // come later describe the newer state anyway.
    queueHead = (queueHead + 1) % QUEUE_SIZE;
    queueCount--;
  }
  queue[(queueHead + queueCount) % QUEUE_SIZE] = {message, wParam, lParam};
  queueCount++;
}

intptr_t sizeWord(int w, int h) {
  return static_cast<intptr_t>((static_cast<uint32_t>(w) & 0xFFFF) | ((static_cast<uint32_t>(h) & 0xFFFF) << 16));
}

void pushActivate(bool minimised) { push(PLAT_WM_ACTIVATE, (minimised ? 1u << 16 : 0u) | 1u, 0); }

// The button state word of pointer messages from the window system's mask.
uintptr_t windowButtonWord(Uint32 mask) {
  return (mask & SDL_BUTTON_LMASK ? PLAT_MK_LBUTTON : 0) | (mask & SDL_BUTTON_RMASK ? PLAT_MK_RBUTTON : 0) |
         (mask & SDL_BUTTON_MMASK ? PLAT_MK_MBUTTON : 0);
}

intptr_t windowPointWord(int x, int y) {
  return static_cast<intptr_t>((static_cast<uint32_t>(x) & 0xFFFF) | ((static_cast<uint32_t>(y) & 0xFFFF) << 16));
}

void windowTranslatePointer(const SDL_Event& e) {
  Uint32 id = SDL_GetWindowID(theWindow.sdl);
  if (e.type == SDL_MOUSEMOTION && e.motion.windowID == id && e.motion.which != SDL_TOUCH_MOUSEID) {
    push(PLAT_WM_MOUSEMOVE, windowButtonWord(e.motion.state), windowPointWord(e.motion.x, e.motion.y));
  } else if ((e.type == SDL_MOUSEBUTTONDOWN || e.type == SDL_MOUSEBUTTONUP) && e.button.windowID == id &&
             e.button.button == SDL_BUTTON_LEFT && e.button.which != SDL_TOUCH_MOUSEID) {
    // The other buttons as they are now; the left one as this event leaves it.
    uintptr_t others = windowButtonWord(SDL_GetMouseState(nullptr, nullptr)) & ~uintptr_t(PLAT_MK_LBUTTON);
    bool down = e.type == SDL_MOUSEBUTTONDOWN;
    push(down ? PLAT_WM_LBUTTONDOWN : PLAT_WM_LBUTTONUP, others | (down ? PLAT_MK_LBUTTON : 0),
         windowPointWord(e.button.x, e.button.y));
  } else if (e.type == SDL_WINDOWEVENT && e.window.windowID == id) {
    if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) push(PLAT_WM_ACTIVATEAPP, 1, 0);
    if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) push(PLAT_WM_ACTIVATEAPP, 0, 0);
  }
}

void translate(const SDL_Event& e) {
  if (!theWindow.sdl) return;
  if (theWindow.reportInput) windowTranslatePointer(e);
  if (e.type != SDL_WINDOWEVENT || e.window.windowID != SDL_GetWindowID(theWindow.sdl)) return;
  switch (e.window.event) {
    case SDL_WINDOWEVENT_SIZE_CHANGED:
      push(PLAT_WM_SIZE, 0, sizeWord(e.window.data1, e.window.data2));
      break;
    case SDL_WINDOWEVENT_MINIMIZED:
      // A minimised window has no client area.
      push(PLAT_WM_SIZE, 1, 0);
      pushActivate(true);
      break;
    case SDL_WINDOWEVENT_RESTORED: {
      int w = 0, h = 0;
      SDL_GetWindowSize(theWindow.sdl, &w, &h);
      push(PLAT_WM_SIZE, 0, sizeWord(w, h));
      pushActivate(false);
      break;
    }
    case SDL_WINDOWEVENT_SHOWN:
    case SDL_WINDOWEVENT_FOCUS_GAINED:
      pushActivate(false);
      break;
    case SDL_WINDOWEVENT_CLOSE:
      push(PLAT_WM_CLOSE, 0, 0);
      break;
    default:
      break;
  }
}

bool startVideo() {
  if (SDL_WasInit(SDL_INIT_VIDEO)) return true;
  // Signals belong to the crash reporter, not to SDL's quit handling.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // A busy X server turns connections away for a moment when its queue of
  // waiting clients is full; with a display named, ask again for about a
  // second before going on without one.
  const int attempts = getenv("DISPLAY") ? 20 : 1;
  for (int attempt = 0; attempt < attempts; attempt++) {
    if (attempt > 0) SDL_Delay(50);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) {
      // SDL's off-screen driver would draw into a surface that never follows
      // the window's size; without a display we use no surface at all.
      const char* driver = SDL_GetCurrentVideoDriver();
      if (!driver || SDL_strcmp(driver, "offscreen") != 0) {
        platKeysStart();
        return true;
      }
      SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
  }
  // No display: a window without a screen still lets the rest of the system
  // start; binding a renderer to it then fails.
  SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
  platKeysStart();
  return true;
}

}  // namespace

bool platWindowSystemStart(void) { return startVideo(); }

SDL_Window* platSdlWindow(void) { return theWindow.sdl; }

platWindow* platWindowCreate(const char* title, int width, int height) {
  if (theWindow.sdl || !startVideo()) return nullptr;
  const Uint32 flags = SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE;
  // Colour 8 bits a channel, double buffered, the deepest depth buffer the
  // display offers (32 bits asked first) and a stencil bit.
  static const int depths[] = {32, 24, 16};
  for (int depth : depths) {
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, depth);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 1);
    theWindow.sdl = SDL_CreateWindow(title, 0, 0, width, height, flags | SDL_WINDOW_OPENGL);
    if (theWindow.sdl) {
      theWindow.gl = true;
      return &theWindow;
    }
  }
  // Binding a renderer to this window will fail; say why while it is known.
  fprintf(stderr, "no OpenGL window: %s\n", SDL_GetError());
  theWindow.sdl = SDL_CreateWindow(title, 0, 0, width, height, flags);
  theWindow.gl = false;
  return theWindow.sdl ? &theWindow : nullptr;
}

int platWindowSetFullscreen(platWindow* w, bool on) {
  if (!w || !w->sdl) return -1;
  return SDL_SetWindowFullscreen(w->sdl, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) == 0 ? 0 : -1;
}

void platWindowPlace(platWindow* w, int x, int y, int width, int height) {
  if (!w || !w->sdl) return;
  int top = 0, left = 0, bottom = 0, right = 0;
  if (SDL_GetWindowBordersSize(w->sdl, &top, &left, &bottom, &right) != 0) top = left = bottom = right = 0;
  int cw = width - left - right, ch = height - top - bottom;
  SDL_SetWindowSize(w->sdl, cw > 0 ? cw : 1, ch > 0 ? ch : 1);
  SDL_SetWindowPosition(w->sdl, x, y);
}

void platWindowShow(platWindow* w) {
  if (!w || !w->sdl) return;
  SDL_ShowWindow(w->sdl);
  SDL_RestoreWindow(w->sdl);
  SDL_RaiseWindow(w->sdl);
  int cw = 0, ch = 0;
  SDL_GetWindowSize(w->sdl, &cw, &ch);
  push(PLAT_WM_SIZE, 0, sizeWord(cw, ch));
  pushActivate(false);
}

void platWindowClientSize(platWindow* w, int* width, int* height) {
  int cw = 0, ch = 0;
  if (w && w->sdl) {
    if (w->gl)
      SDL_GL_GetDrawableSize(w->sdl, &cw, &ch);
    else
      SDL_GetWindowSize(w->sdl, &cw, &ch);
  }
  if (width) *width = cw;
  if (height) *height = ch;
}

int platWindowSetTitle(platWindow* w, const char* text) {
  if (!w || !w->sdl || !text) return 0;
  SDL_SetWindowTitle(w->sdl, text);
  return 1;
}

void platShowCursor(bool on) {
  if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_ShowCursor(on ? SDL_ENABLE : SDL_DISABLE);
}

bool platPeekMessage(platMsg* msg) {
  if (SDL_WasInit(SDL_INIT_VIDEO)) {
    SDL_Event e;
    while (SDL_PollEvent(&e)) translate(e);
  }
  if (queueCount) {
    *msg = queue[queueHead];
    queueHead = (queueHead + 1) % QUEUE_SIZE;
    queueCount--;
    return true;
  }
  if (quitPosted) {
    quitPosted = false;
    *msg = {PLAT_WM_QUIT, static_cast<uintptr_t>(quitCode), 0};
    return true;
  }
  if (windowPaintWait() == 0) {
    theWindow.lastPaint = SDL_GetTicks();
    *msg = {PLAT_WM_PAINT, 0, 0};
    return true;
  }
  return false;
}

void platWaitMessage(void) {
  if (queueCount || quitPosted || !SDL_WasInit(SDL_INIT_VIDEO)) return;
  int wait = windowPaintWait();
  if (wait == 0) return;
  SDL_WaitEventTimeout(nullptr, wait);  // -1: until an event arrives
}

void platPostMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) {
  if (message == PLAT_WM_QUIT)
    platPostQuitMessage(static_cast<int>(wParam));
  else
    push(message, wParam, lParam);
}

void platPostQuitMessage(int exitCode) {
  quitPosted = true;
  quitCode = exitCode;
}

intptr_t platDefWindowProc(platWindow*, uint32_t, uintptr_t, intptr_t) { return 0; }

platGLContext* platGLCreateContext(platWindow* w) {
  if (!w || !w->sdl || !w->gl) return nullptr;
  // A display server under heavy load now and then refuses a context for a
  // moment; a few short retries tell that apart from a real failure.
  SDL_GLContext ctx = nullptr;
  for (int attempt = 0; attempt < 3 && !ctx; attempt++) {
    if (attempt) SDL_Delay(50);
    ctx = SDL_GL_CreateContext(w->sdl);
  }
  if (!ctx) {
    fprintf(stderr, "no OpenGL context: %s\n", SDL_GetError());
    return nullptr;
  }
  if (SDL_GL_MakeCurrent(w->sdl, ctx) != 0) {
    SDL_GL_DeleteContext(ctx);
    return nullptr;
  }
  // Frames are shown in step with the display where the driver allows it.
  syncedSwaps = SDL_GL_SetSwapInterval(1) == 0 && SDL_GL_GetSwapInterval() == 1;
  platGLContext* c = static_cast<platGLContext*>(calloc(1, sizeof(platGLContext)));
  if (!c) {
    SDL_GL_DeleteContext(ctx);
    return nullptr;
  }
  c->ctx = ctx;
  c->window = w->sdl;
  return c;
}

void platGLDeleteContext(platGLContext* c) {
  if (!c) return;
  if (SDL_GL_GetCurrentContext() == c->ctx) SDL_GL_MakeCurrent(c->window, nullptr);
  SDL_GL_DeleteContext(c->ctx);
  free(c);
}

bool platGLMakeCurrent(platGLContext* c) {
  if (!c) return false;
  if (SDL_GL_GetCurrentContext() == c->ctx) return true;
  return SDL_GL_MakeCurrent(c->window, c->ctx) == 0;
}

void platGLPaceSwaps(bool on) { paceSwaps = on; }

namespace {

uint64_t micros() { return SDL_GetPerformanceCounter() * 1000000 / SDL_GetPerformanceFrequency(); }

// Sleeps away what is left of one refresh period since the previous swap.
void paceSwap(SDL_Window* window) {
  SDL_DisplayMode mode;
  int hz = SDL_GetWindowDisplayMode(window, &mode) == 0 && mode.refresh_rate > 0 ? mode.refresh_rate : 60;
  const uint64_t period = 1000000 / uint64_t(hz), now = micros();
  if (lastSwapMicros && now - lastSwapMicros < period) {
    // Sleeping oversleeps by up to a millisecond or so: sleep short of the
    // mark and wait out the rest.
    const uint64_t left = period - (now - lastSwapMicros);
    if (left > 2000) SDL_Delay(Uint32((left - 1500) / 1000));
    while (micros() - lastSwapMicros < period) {
    }
    lastSwapMicros += period;
  } else {
    lastSwapMicros = now;
  }
}

}  // namespace

bool platGLSwap(platWindow* w) {
  if (!w || !w->sdl || !w->gl) return false;
  SDL_GL_SwapWindow(w->sdl);
  if (paceSwaps && !syncedSwaps) paceSwap(w->sdl);
  return true;
}

void platWindowSendEvent(platWindow* w, platWindowEvent kind) {
  if (!w || !w->sdl) return;
  SDL_Event e;
  SDL_zero(e);
  e.type = SDL_WINDOWEVENT;
  e.window.windowID = SDL_GetWindowID(w->sdl);
  e.window.event = kind == PLAT_EVENT_CLOSE      ? SDL_WINDOWEVENT_CLOSE
                   : kind == PLAT_EVENT_MINIMISE ? SDL_WINDOWEVENT_MINIMIZED
                                                 : SDL_WINDOWEVENT_RESTORED;
  SDL_PushEvent(&e);
}

void platWindowSetClientSize(platWindow* w, int width, int height) {
  if (w && w->sdl) SDL_SetWindowSize(w->sdl, width, height);
}

void platWindowSetPopup(platWindow* w, bool on) {
  if (!w || !w->sdl) return;
  SDL_SetWindowBordered(w->sdl, on ? SDL_FALSE : SDL_TRUE);
  SDL_SetWindowResizable(w->sdl, on ? SDL_FALSE : SDL_TRUE);
}

void platWindowSetTopmost(platWindow* w, bool on) {
  if (w && w->sdl) SDL_SetWindowAlwaysOnTop(w->sdl, on ? SDL_TRUE : SDL_FALSE);
}

void platWindowPlaceClient(platWindow* w, int x, int y, int width, int height) {
  if (!w || !w->sdl) return;
  SDL_SetWindowSize(w->sdl, width > 0 ? width : 1, height > 0 ? height : 1);
  SDL_SetWindowPosition(w->sdl, x, y);
}

void platWindowMove(platWindow* w, int x, int y) {
  if (w && w->sdl) SDL_SetWindowPosition(w->sdl, x, y);
}

void platWindowPosition(platWindow* w, int* x, int* y) {
  int wx = 0, wy = 0;
  if (w && w->sdl) SDL_GetWindowPosition(w->sdl, &wx, &wy);
  if (x) *x = wx;
  if (y) *y = wy;
}

void platWindowFocus(platWindow* w) {
  if (w && w->sdl) SDL_SetWindowInputFocus(w->sdl);
}

void platWindowHide(platWindow* w) {
  if (w && w->sdl) SDL_HideWindow(w->sdl);
}

void platWindowMinimise(platWindow* w) {
  if (w && w->sdl) SDL_MinimizeWindow(w->sdl);
}

void platWindowRestore(platWindow* w) {
  if (w && w->sdl) SDL_RestoreWindow(w->sdl);
}

void platWindowReportInput(platWindow* w, bool on) {
  if (w) w->reportInput = on;
}

void platWindowInvalidate(platWindow* w) {
  if (w && !w->invalid) {
    w->invalid = true;
    w->lastPaint = SDL_GetTicks() - 1000;  // the first paint is due at once
  }
}

void platWindowValidate(platWindow* w) {
  if (w) w->invalid = false;
}
