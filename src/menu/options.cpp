// The menu's two options: where they lie in the window and what hovering,
// leaving and clicking them do; and dragging the window by its picture.
#include "menu/menu.h"
#include "menu/menu_state.h"
#include "platform/window.h"

namespace {

// A window rectangle; a point is inside when it lies strictly between the
// bounds on both axes.
struct menuRectt {
  int32_t left, top, right, bottom;
};

struct menuOptiont {
  menuRectt rect;
  void (*click)(menuStatet* m);
  void (*hover)(menuStatet* m);
  void (*leave)(menuStatet* m);
};

void menuClose(menuStatet* m) { m->done = 1; }

void menuHoverFirst(menuStatet* m) {
  m->markerRow = MARKER_ROW_FIRST;
  m->settings[MENU_SETTING_OPTION] = -1;
}

void menuHoverSecond(menuStatet* m) {
  m->markerRow = MARKER_ROW_SECOND;
  m->settings[MENU_SETTING_OPTION] = 0;
}

void menuLeave(menuStatet* m) { m->markerRow = 0; }

// The option labels drawn in the background picture lie inside these.
const menuOptiont menuOptions[] = {
    {
        .rect = {51, 115, 87, 123},
        .click = menuClose,
        .hover = menuHoverFirst,
        .leave = menuLeave,
    },
    {
        .rect = {51, 126, 90, 135},
        .click = menuClose,
        .hover = menuHoverSecond,
        .leave = menuLeave,
    },
};

bool menuInside(const menuRectt& r, int x, int y) { return x > r.left && x < r.right && y > r.top && y < r.bottom; }

}  // namespace

void menuHover(menuStatet* m, int x, int y) {
  for (const menuOptiont& o : menuOptions) {
    if (menuInside(o.rect, x, y)) {
      o.hover(m);
      return;
    }
    o.leave(m);
  }
}

void menuClick(menuStatet* m, int x, int y) {
  for (const menuOptiont& o : menuOptions)
    if (menuInside(o.rect, x, y)) o.click(m);
}

bool menuDragPosition(const menuStatet* m, int cx, int cy, int* x, int* y) {
  if (!(m->mouseButtons & PLAT_MK_LBUTTON) || !menuOpaqueAt(&m->backgroundImage, m->clickX, m->clickY)) return false;
  *x = cx - m->clickX;
  *y = cy - m->clickY;
  return true;
}
