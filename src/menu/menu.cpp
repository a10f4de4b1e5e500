// runMenu: borrows the video service's window, shows the menu in it over a
// copy of the desktop and runs its own message loop until an option is
// clicked.
#include "menu/menu.h"

#include <string.h>

#include "core/errors.h"
#include "core/interfaces.h"
#include "menu/menu_art.h"
#include "menu/menu_state.h"
#include "platform/platform.h"
#include "platform/screen.h"
#include "platform/window.h"

const char menuBanner[] = "menu system library v0.1";

namespace {

enum { TGA_HEADER_BYTES = 18 };

menuStatet menu;

// A picture's pixels, from behind its TGA header, into a static heap block.
void menuLoadPicture(imaget* image, const uint8_t* tga, int width, int height) {
  int bytes = width * height * 4;
  uint8_t* pixels = static_cast<uint8_t*>(interfaces.mem->malloc(bytes));
  memcpy(pixels, tga + TGA_HEADER_BYTES, size_t(bytes));
  image->width = width;
  image->height = height;
  image->raw = pixels;
}

void menuPaint(void) {
  menuStatet* m = &menu;
  if (!menuCompose(m, m->fade))
    fatalError("BitBlt(menuDC,0,0,wWidth,wHeight,backgroundDC,menuX,menuY,SRCCOPY) (file menu(%d)) returned 0x%x\n",
               __LINE__, 0);
  if (!platWindowShowPixels(m->hWnd, m->menuBits, m->wWidth, m->wHeight))
    fatalError("BitBlt(windowDC,0,0,wWidth,wHeight,menuDC,0,0,SRCCOPY) (file menu(%d)) returned 0x%x\n", __LINE__, 0);
}

// Where the pointer is, in window coordinates.
void menuHoverAtCursor(void) {
  int cx, cy, wx, wy;
  platCursorPosition(&cx, &cy);
  platWindowPosition(menu.hWnd, &wx, &wy);
  menuHover(&menu, cx - wx, cy - wy);
}

// Drag (the window follows the cursor while the left button holds a press
// on the picture), hover, then one frame. The window stays invalid, so paint
// messages keep coming and animate the fade.
void menuOnPaint(void) {
  menuStatet* m = &menu;
  int cx, cy, x, y;
  platCursorPosition(&cx, &cy);
  if (menuDragPosition(m, cx, cy, &x, &y) && (x != m->menuX || y != m->menuY)) {
    m->menuX = x;
    m->menuY = y;
    platWindowMove(m->hWnd, x, y);
  }
  menuHoverAtCursor();
  menuPaint();
}

int16_t menuLow(intptr_t v) { return static_cast<int16_t>(v & 0xFFFF); }
int16_t menuHigh(intptr_t v) { return static_cast<int16_t>((v >> 16) & 0xFFFF); }

intptr_t menuWindowProc(uint32_t message, uintptr_t wParam, intptr_t lParam) {
  menuStatet* m = &menu;
  switch (message) {
    case PLAT_WM_PAINT:
      menuOnPaint();
      return 0;
    case PLAT_WM_CLOSE:
      platPostQuitMessage(0);
      return 0;
    case PLAT_WM_ACTIVATEAPP:
      if (wParam & 0xFFFF) {
        // Back in front: the desktop may have changed meanwhile.
        menuCaptureDesktop(m, true);
        platWindowRestore(m->hWnd);
      } else {
        // The copy behind the menu would go stale under other windows.
        platWindowMinimise(m->hWnd);
      }
      return 0;
    case PLAT_WM_MOUSEMOVE:
      m->mouseButtons = static_cast<uint32_t>(wParam);
      menuHoverAtCursor();
      return 0;
    case PLAT_WM_LBUTTONUP:
      // The drag ends with the release, not only with the next motion: the
      // cursor may already be elsewhere when that motion is read.
      m->mouseButtons = static_cast<uint32_t>(wParam);
      return 0;
    case PLAT_WM_LBUTTONDOWN:
      m->clickX = menuLow(lParam);
      m->clickY = menuHigh(lParam);
      // The option chosen is the one under the press, even when no motion
      // or paint told the menu where the pointer was before it.
      menuHover(m, m->clickX, m->clickY);
      menuClick(m, m->clickX, m->clickY);
      return 0;
    default:
      return platDefWindowProc(m->hWnd, message, wParam, lParam);
  }
}

// Borderless and topmost at the centre of the primary monitor, over a fresh
// copy of the desktop taken while the window is still hidden.
void menuSetUpWindow(void) {
  menuStatet* m = &menu;
  platWindowSetPopup(m->hWnd, true);
  platScreenSize(&m->screenWidth, &m->screenHeight);
  m->background = static_cast<uint32_t*>(platBlockAlloc(size_t(m->screenWidth > 0 ? m->screenWidth : 1) *
                                                        size_t(m->screenHeight > 0 ? m->screenHeight : 1) * 4));
  int px, py, pw, ph;
  platScreenPrimary(&px, &py, &pw, &ph);
  if (pw <= 0 || ph <= 0) {
    px = py = 0;
    pw = m->screenWidth;
    ph = m->screenHeight;
  }
  m->menuX = px + pw / 2 - m->wWidth / 2;
  m->menuY = py + ph / 2 - m->wHeight / 2;
  if (m->background) menuCaptureDesktop(m, false);

  platWindowSetTopmost(m->hWnd, true);
  platWindowPlaceClient(m->hWnd, m->menuX, m->menuY, m->wWidth, m->wHeight);
  platWindowShow(m->hWnd);
  platWindowFocus(m->hWnd);
}

}  // namespace

void runMenu(int32_t* settings) {
  menuStatet* m = &menu;
  m->settings = settings;
  settings[MENU_SETTING_DEPTH] = 32;
  settings[MENU_SETTING_WIDTH] = 640;
  settings[MENU_SETTING_HEIGHT] = 480;
  settings[MENU_SETTING_FLAG] = 1;
  m->wWidth = MENU_WIDTH;
  m->wHeight = MENU_HEIGHT;
  m->fade = 0;
  m->markerRow = 0;
  m->clickX = m->clickY = 0;
  m->mouseButtons = 0;
  m->done = 0;

  menuLoadPicture(&m->backgroundImage, menuBackgroundTga, MENU_WIDTH, MENU_HEIGHT);
  menuLoadPicture(&m->markerImage, menuMarkerTga, MARKER_WIDTH, MARKER_HEIGHT);

  m->hWnd = static_cast<platWindow*>(interfaces.video->getHWND());
  if (!m->hWnd) fatalError("(int)(hWnd = interfaces.video->getHWND()) (file menu(%d)) returned 0x%x\n", __LINE__, 0);

  menuSetUpWindow();

  // Every message goes to the menu while it runs; the video service gets its
  // window back afterwards.
  platWindowReportInput(m->hWnd, true);
  platWindowInvalidate(m->hWnd);
  uint32_t start = platTicks();
  while (!m->done) {
    platMsg msg;
    if (platPeekMessage(&msg)) {
      if (msg.message == PLAT_WM_QUIT) {
        if (!m->done) platExit(0);
        break;
      }
      menuWindowProc(msg.message, msg.wParam, msg.lParam);
    } else {
      platWaitMessage();
    }
    m->fade = static_cast<float>(platTicks() - start) * 0.001f;
  }

  platWindowHide(m->hWnd);
  platWindowValidate(m->hWnd);
  platWindowReportInput(m->hWnd, false);
  platBlockFree(m->background);
  m->background = nullptr;
}
