// The program's one window, its OpenGL context and its message queue,
// written on SDL2.
//
// Window events reach the engine as messages with the numbers and parameter
// packing of a classic window procedure, so the display window module can
// keep its message rules: a size change carries the client width in the low
// and the height in the high 16 bits of lParam; activation carries the
// minimised state in the high 16 bits of wParam; closing the window sends
// PLAT_WM_CLOSE; the quit message is only ever posted by the program.
#pragma once
#include <stdint.h>

enum {
  PLAT_WM_SIZE = 0x0005,
  PLAT_WM_ACTIVATE = 0x0006,
  PLAT_WM_CLOSE = 0x0010,
  PLAT_WM_QUIT = 0x0012,
  PLAT_WM_SYSCOMMAND = 0x0112,
  PLAT_SC_SCREENSAVE = 0xF140,
  PLAT_SC_MONITORPOWER = 0xF170,
};

struct platMsg {
  uint32_t message;
  uintptr_t wParam;
  intptr_t lParam;
};

struct platWindow;

// Starts the window system; false when there is none at all. Without a
// display this still succeeds with a window system that has no screen.
bool platWindowSystemStart(void);

// Creates the window, hidden, with a client area of width x height and the
// given title, ready for an OpenGL context. Null when there is no video
// system. Without a display the window exists but can have no GL context.
platWindow* platWindowCreate(const char* title, int width, int height);

// Full screen is the desktop-sized borderless mode; there is no real display
// mode change, so switching in and out only fails when the window system
// refuses. Returns 0 on success, a non-zero code otherwise.
int platWindowSetFullscreen(platWindow* w, bool on);
// Windowed: gives the window this outer size including its frame, at (x, y).
void platWindowPlace(platWindow* w, int x, int y, int width, int height);
// Shows and restores the window and raises it above the others. Queues an
// activation and a size message, as a window system does on first showing.
void platWindowShow(platWindow* w);
void platWindowClientSize(platWindow* w, int* width, int* height);
int platWindowSetTitle(platWindow* w, const char* text);  // 1 on success
void platShowCursor(bool on);

// Takes at most one message without waiting: pumps the window system, turns
// its window events into messages and hands out the oldest. False when none.
// Keyboard and mouse events are not window messages; platform code that needs
// them watches the window system's events as they arrive (SDL_AddEventWatch),
// not by taking them from the queue this drains.
bool platPeekMessage(platMsg* msg);
void platPostMessage(uint32_t message, uintptr_t wParam, intptr_t lParam);
void platPostQuitMessage(int exitCode);
// What a window procedure does with messages it does not handle itself.
intptr_t platDefWindowProc(platWindow* w, uint32_t message, uintptr_t wParam, intptr_t lParam);

// ---- OpenGL context ---------------------------------------------------------
struct platGLContext;
// Creates a context for the window and makes it current; null on failure.
platGLContext* platGLCreateContext(platWindow* w);
void platGLDeleteContext(platGLContext* c);  // also releases it if current
// Shows the back buffer. Swaps wait for the display's vertical refresh where
// the driver allows it; where it does not (a virtual X server, some drivers),
// a swap waits until one refresh period of the display (60 Hz when unknown)
// has passed since the previous one, so that a frame loop never runs faster
// than the screen can show.
bool platGLSwap(platWindow* w);
// Off: swaps never wait for a refresh period they cannot sync to (programs
// that render offline or measure drawing). On by default.
void platGLPaceSwaps(bool on);

// ---- Driving the window system from tests ----------------------------------
// Puts the event the window system sends when the user does this into its own
// event queue, so that it travels the same road as a real one.
enum platWindowEvent { PLAT_EVENT_CLOSE, PLAT_EVENT_MINIMISE, PLAT_EVENT_RESTORE };
void platWindowSendEvent(platWindow* w, platWindowEvent e);
// Resizes the client area through the window system (windowed mode).
void platWindowSetClientSize(platWindow* w, int width, int height);
