// Key state from the window system's keyboard events.
#include "platform/keys.h"

#include <SDL.h>

#include <atomic>

namespace {

const SDL_Keycode keyCodes[PLAT_KEY_COUNT] = {
    SDLK_ESCAPE, SDLK_SPACE, SDLK_p, SDLK_LEFT, SDLK_RIGHT, SDLK_UP, SDLK_DOWN, SDLK_PAGEUP, SDLK_PAGEDOWN, SDLK_HOME,
};

// Written by the event watch (on whichever thread delivers the event), read
// and cleared by the queries on the main thread.
std::atomic<bool> held[PLAT_KEY_COUNT];
std::atomic<bool> pressed[PLAT_KEY_COUNT];
bool watching;

int keysIndex(SDL_Keycode code) {
  for (int k = 0; k < PLAT_KEY_COUNT; k++)
    if (keyCodes[k] == code) return k;
  return -1;
}

// Sees every event as it enters the window system's queue. Auto-repeat
// counts as a new press, as it does for the system's own key query.
int SDLCALL keysWatch(void*, SDL_Event* e) {
  if (e->type != SDL_KEYDOWN && e->type != SDL_KEYUP) return 1;
  int k = keysIndex(e->key.keysym.sym);
  if (k < 0) return 1;
  if (e->type == SDL_KEYDOWN) {
    held[k].store(true);
    pressed[k].store(true);
  } else {
    held[k].store(false);
  }
  return 1;
}

}  // namespace

void platKeysStart(void) {
  if (watching || !SDL_WasInit(SDL_INIT_VIDEO)) return;
  SDL_AddEventWatch(keysWatch, nullptr);
  watching = true;
}

int platKeyState(platKey key) {
  if (key < 0 || key >= PLAT_KEY_COUNT || !SDL_WasInit(SDL_INIT_VIDEO)) return 0;
  platKeysStart();
  SDL_PumpEvents();
  int state = held[key].load() ? PLAT_KEY_HELD : 0;
  if (pressed[key].exchange(false)) state |= PLAT_KEY_PRESSED;
  return state;
}

void platKeySend(platKey key, bool down) {
  if (key < 0 || key >= PLAT_KEY_COUNT || !SDL_WasInit(SDL_INIT_VIDEO)) return;
  platKeysStart();
  SDL_Event e;
  SDL_zero(e);
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.key.keysym.sym = keyCodes[key];
  e.key.keysym.scancode = SDL_GetScancodeFromKey(keyCodes[key]);
  SDL_PushEvent(&e);
}
