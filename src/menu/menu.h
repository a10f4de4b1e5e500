// The start-up menu: a small settings window drawn translucently over the
// desktop, so that it looks like a free-floating, shaped window. It fades in
// over one second, follows the mouse when dragged by any opaque part of its
// picture, points at the option under the mouse and closes when an option is
// clicked.
//
//   systemInit(...)                 // creates the hidden window runMenu borrows
//   int32_t settings[MENU_SETTINGS_FIELDS] = {};
//   runMenu(settings);              // returns once an option was clicked
//   ... settings[MENU_SETTING_OPTION] is -1 (first option) or 0 (second)
//
// Closing the menu's window ends the process with exit code 0. The demo
// itself runs without the menu; the settings are the caller's to interpret.
#pragma once
#include <stdint.h>

// The settings record: 32-bit fields, caller-owned. The menu writes only
// these five; every other field keeps its value.
enum {
  MENU_SETTINGS_FIELDS = 9,
  MENU_SETTING_DEPTH = 3,       // written as 32
  MENU_SETTING_WIDTH = 5,       // written as 640
  MENU_SETTING_HEIGHT = 6,      // written as 480
  MENU_SETTING_FLAG = 7,        // written as 1
  MENU_SETTING_OPTION = 8,      // -1 once the first option was last hovered, 0 for the second
};

// Shows the menu in the video service's window (made borderless and topmost
// at the centre of the screen) and returns when an option was clicked, the
// window hidden again. Needs the window that system start-up created and the
// static heap; without a window it ends the program through the fatal box.
void runMenu(int32_t* settings);

extern const char menuBanner[];
