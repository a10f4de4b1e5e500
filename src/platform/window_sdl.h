// Inside the platform layer: the window record that window.cpp keeps and the
// screen code draws into.
#pragma once
#include <SDL.h>
#include <stdint.h>

struct platWindow {
  SDL_Window* sdl;
  bool gl;           // created with an OpenGL-capable visual
  bool reportInput;  // pointer and activation events become messages
  bool invalid;      // paint messages are due
  uint32_t lastPaint;  // tick of the last paint message handed out
};

// The program's one window; null before it is created.
SDL_Window* platSdlWindow(void);
