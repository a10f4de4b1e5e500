// quelm menu: shows the start-up menu over the desktop, exactly as a program
// would before opening its display, and prints the settings record the menu
// filled once an option is clicked.
#include <stdio.h>
#include <string.h>

#include "commands.h"
#include "core/core.h"
#include "core/video.h"
#include "menu/menu.h"
#include "platform/screen.h"

static const char* const usageText =
    "usage: quelm menu\n"
    "\n"
    "Shows the start-up menu over the desktop. Drag it by its picture; click an\n"
    "option to close it. The settings record the menu wrote is then printed, one\n"
    "field a line (\"field N: VALUE\", N counted from 1; the menu writes fields\n"
    "4, 6, 7, 8 and 9), followed by the option chosen. Closing the menu's window\n"
    "instead ends quelm at once with exit status 0 and prints nothing.\n"
    "\n"
    "Where the display server does not let programs read the screen (Wayland),\n"
    "the menu is shown on a dark backdrop and says so on stderr.\n";

// What the option field holds after each option, and the option's label.
struct menuChoicet {
  int32_t value;
  const char* label;
};
static const menuChoicet choices[] = {{-1, "the first option, \"window\""}, {0, "the second option, \"fullscreen\""}};

int cmdMenu(int argc, char** argv) {
  if (argc >= 2 && (!strcmp(argv[1], "--help") || !strcmp(argv[1], "-h"))) {
    fputs(usageText, stdout);
    return 0;
  }
  if (argc != 1) {
    fputs(usageText, stderr);
    return 2;
  }

  // What system start-up provides: the static heap and the hidden window.
  interfaces.log = getLogInterface();
  interfaces.mem = getMemInterface();
  interfaces.video = getVideoInterface();
  interfaces.mem->init(1 << 20);
  interfaces.video->createWindow();
  if (!platScreenAvailable()) {
    interfaces.mem->close();
    return toolError("menu", "no display to show the menu on (is DISPLAY set?)");
  }

  int32_t settings[MENU_SETTINGS_FIELDS] = {};
  runMenu(settings);

  for (int i = 0; i < MENU_SETTINGS_FIELDS; i++) printf("field %d: %d\n", i + 1, settings[i]);
  const char* chosen = "no option hovered";
  for (const menuChoicet& c : choices)
    if (settings[MENU_SETTING_OPTION] == c.value) chosen = c.label;
  printf("chosen: %s\n", chosen);
  interfaces.mem->close();
  return 0;
}
