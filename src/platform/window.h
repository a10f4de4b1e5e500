// The program's one window, its OpenGL context and its message queue,
// written on SDL2.
//
// Window events reach the engine as messages with the numbers and parameter
// packing of a classic window procedure, so the display window module can
// keep its message rules: a size change carries the client width in the low
// and the height in the high 16 bits of lParam; activation carries the
// minimised state in the high 16 bits of wParam; closing the window sends
// PLAT_WM_CLOSE; the quit message is only ever posted by the program. A
// window can also ask for pointer, activation and paint messages (below).
#pragma once
#include <stdint.h>

enum {
  PLAT_WM_SIZE = 0x0005,
  PLAT_WM_ACTIVATE = 0x0006,
  PLAT_WM_PAINT = 0x000F,
  PLAT_WM_CLOSE = 0x0010,
  PLAT_WM_QUIT = 0x0012,
  PLAT_WM_ACTIVATEAPP = 0x001C,
  PLAT_WM_SYSCOMMAND = 0x0112,
  PLAT_WM_MOUSEMOVE = 0x0200,
  PLAT_WM_LBUTTONDOWN = 0x0201,
  PLAT_WM_LBUTTONUP = 0x0202,
  PLAT_SC_SCREENSAVE = 0xF140,
  PLAT_SC_MONITORPOWER = 0xF170,
};

// The button state word of pointer messages.
enum { PLAT_MK_LBUTTON = 0x0001, PLAT_MK_RBUTTON = 0x0002, PLAT_MK_MBUTTON = 0x0010 };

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
// its window events into messages and hands out the oldest; then the quit
// message; then a paint message (below). False when none. Keyboard events,
// and pointer events unless the window asked for them, are not window
// messages; platform code that needs them watches the window system's events
// as they arrive (SDL_AddEventWatch), not by taking them from the queue this
// drains.
bool platPeekMessage(platMsg* msg);
// Waits until platPeekMessage has something to hand out.
void platWaitMessage(void);
void platPostMessage(uint32_t message, uintptr_t wParam, intptr_t lParam);
void platPostQuitMessage(int exitCode);
// What a window procedure does with messages it does not handle itself.
intptr_t platDefWindowProc(platWindow* w, uint32_t message, uintptr_t wParam, intptr_t lParam);

// ---- A pop-up window drawn in software -------------------------------------
// Pop-up style: no frame, no caption, no sizing border. Off gives back the
// framed, resizable window.
void platWindowSetPopup(platWindow* w, bool on);
// A topmost window stays above every window that is not topmost.
void platWindowSetTopmost(platWindow* w, bool on);
// A client area of width x height with its top-left corner at screen point
// (x, y); platWindowMove keeps the size.
void platWindowPlaceClient(platWindow* w, int x, int y, int width, int height);
void platWindowMove(platWindow* w, int x, int y);
void platWindowPosition(platWindow* w, int* x, int* y);  // the client area's top-left corner
void platWindowFocus(platWindow* w);                     // keyboard focus to a shown window
void platWindowHide(platWindow* w);
void platWindowMinimise(platWindow* w);
void platWindowRestore(platWindow* w);  // from minimised; nothing for a window that is not

// Pointer and activation as messages, while on: pointer motion over the
// window (and anywhere while a button pressed on it is held) as
// PLAT_WM_MOUSEMOVE, a left-button press and release as PLAT_WM_LBUTTONDOWN
// and PLAT_WM_LBUTTONUP, all with the button state word (PLAT_MK_*, as it is
// after the event) in wParam and the client point in lParam (x in the low,
// y in the high 16 bits, signed); the window gaining or losing
// the keyboard focus as PLAT_WM_ACTIVATEAPP with wParam 1 or 0. A motion
// message still waiting when the next arrives is replaced by it.
void platWindowReportInput(platWindow* w, bool on);

// While the window is invalid, a PLAT_WM_PAINT message is handed out
// whenever no other message waits, at most once per display refresh, so a
// window that never validates itself is animated at the display's pace.
void platWindowInvalidate(platWindow* w);
void platWindowValidate(platWindow* w);

// Shows a picture in the client area from its top-left corner: width x
// height 32-bit words with the bytes B, G, R, X (X is ignored), rows
// bottom-up (the first row in memory is the bottom one). False when the
// window cannot show it.
bool platWindowShowPixels(platWindow* w, const uint32_t* pixels, int width, int height);

// ---- OpenGL context ---------------------------------------------------------
struct platGLContext;
// Creates a context for the window and makes it current; null on failure.
platGLContext* platGLCreateContext(platWindow* w);
void platGLDeleteContext(platGLContext* c);  // also releases it if current
// Makes the context current on its window again (another context may have
// been current meanwhile). False when the window system refuses.
bool platGLMakeCurrent(platGLContext* c);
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
