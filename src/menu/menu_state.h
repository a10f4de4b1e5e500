// Inside the start-up menu: its state record and the composing, hit-testing
// and dragging code, which needs no display (the tests drive it directly).
//
// Coordinates: "window" points have their origin at the window's top-left
// corner, y down. The composing bitmap is bottom-up: its row 0 is the
// window's bottom row. Pixels are 32-bit words with the bytes B, G, R, A (the
// menu's pictures as stored) or B, G, R, X (desktop and composing bitmap).
#pragma once
#include <stdint.h>

#include "render/render_types.h"

struct platWindow;

enum {
  MENU_WIDTH = 182,   // the window, the composing bitmap and the background picture
  MENU_HEIGHT = 218,
  MARKER_WIDTH = 20,
  MARKER_HEIGHT = 22,
  MARKER_X = 37,      // the marker's left edge in the window
  MARKER_ROW_FIRST = 109,   // the marker's top edge beside the first option
  MARKER_ROW_SECOND = 120,  // ... beside the second
};

// Dark backdrop used where no copy of the desktop can be had: the deep blue
// of the demo's palette, as a B, G, R, X word.
enum : uint32_t { MENU_BACKDROP = 0xFF050A1Eu };

struct menuStatet {
  int32_t* settings;          // the caller's record
  int32_t wWidth, wHeight;    // the window's size
  int32_t menuX, menuY;       // the window's position on the screen
  int32_t screenWidth, screenHeight;
  platWindow* hWnd;           // the video service's window, borrowed
  uint32_t* background;       // copy of the desktop: screen-sized, rows top-down; null before set-up
  uint32_t menuBits[MENU_WIDTH * MENU_HEIGHT];  // each frame is composed here, rows bottom-up
  uint32_t windowBlock[MENU_WIDTH * MENU_HEIGHT];  // the desktop under the window, kept over a new copy
  float fade;                 // seconds since the menu appeared (drawn capped at 1.0)
  int32_t markerRow;          // 0: no marker; else the marker's top row in the window
  int32_t clickX, clickY;     // window point of the last left-button press
  uint32_t mouseButtons;      // button state word of the last pointer motion
  uint32_t done;              // set by a click on an option
  imaget backgroundImage;     // the menu's picture, rows bottom-up
  imaget markerImage;         // the pointer beside the hovered option
};

// Blends `image` onto the composing bitmap with its lower-left corner at
// bitmap column x, row y (rows counted from the bottom), stretched to w x h
// by nearest-neighbour stepping, weighted by the fade f. Whatever lies
// outside the bitmap is clipped away.
void menuBlend(uint32_t* bits, const imaget* image, int x, int y, int w, int h, float f);

// The global weight 0..64 a fade gives: 64 x f cut towards zero, at most 64;
// 64 for a negative fade.
int menuFadeWeight(float f);

// True when the background picture is opaque at window point (x, y);
// points outside it are transparent.
bool menuOpaqueAt(const imaget* image, int x, int y);

// The pointer is at window point (x, y): the first option region holding it
// gets its hover handler (marker and settings option), every region before
// it its leave handler.
void menuHover(menuStatet* m, int x, int y);

// A left-button press at window point (x, y): every option region holding it
// closes the menu.
void menuClick(menuStatet* m, int x, int y);

// Dragging: when the last pointer motion had the left button down and the
// press was on an opaque pixel, the window moves so that the press point
// stays under the cursor (screen point cx, cy). True when the new position
// in *x, *y is a drag position.
bool menuDragPosition(const menuStatet* m, int cx, int cy, int* x, int* y);

// Copies the whole desktop into the desktop copy. While the window is shown
// the screen holds the menu itself where the window lies, so with
// keepWindowBlock that block keeps what the previous copy had there. Where
// the screen cannot be read, the copy becomes the dark backdrop.
void menuCaptureDesktop(menuStatet* m, bool keepWindowBlock);

// Copies the wWidth x wHeight block of the desktop copy at (menuX, menuY)
// into the composing bitmap; parts of the block beyond the screen get the
// dark backdrop. False when there is no desktop copy.
bool menuCopyDesktopBlock(menuStatet* m);

// One frame: the desktop block, the background picture and, beside the
// hovered option, the marker, all weighted by the fade (seconds since the
// menu appeared, drawn as 1.0 from then on). False when the desktop block
// could not be copied.
bool menuCompose(menuStatet* m, float fade);
