// The keyboard: the few keys the engine and its tools ask about, each with
// the two answers of an asynchronous key query: whether the key is held down
// now, and whether it went down since the previous query of that key.
//
// Key events are caught as the window system delivers them (an event watch),
// not when a frame gets round to looking, so a press and release that both
// fall between two queries still reads as pressed. Keys only reach the
// program's window while it has the keyboard focus.
#pragma once

enum platKey {
  PLAT_KEY_ESCAPE,
  PLAT_KEY_SPACE,
  PLAT_KEY_P,
  PLAT_KEY_LEFT,
  PLAT_KEY_RIGHT,
  PLAT_KEY_UP,
  PLAT_KEY_DOWN,
  PLAT_KEY_PAGEUP,
  PLAT_KEY_PAGEDOWN,
  PLAT_KEY_HOME,
  PLAT_KEY_COUNT
};

enum {
  PLAT_KEY_HELD = 0x8000,    // the key is down now
  PLAT_KEY_PRESSED = 0x0001  // the key went down since the previous query of it
};

// The key's state bits; the query clears PLAT_KEY_PRESSED for that key only.
// Pending window-system events are taken in first, so a key released a
// moment ago no longer reads as held. 0 before the window system started.
int platKeyState(platKey key);

// Puts a key event into the window system's own queue, as a keyboard would
// (for tests and for tools that drive the program).
void platKeySend(platKey key, bool down);

// The window system calls this once it has started, so that no key event
// is missed from then on.
void platKeysStart(void);
