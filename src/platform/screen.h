// The screen behind the windows: its size, the cursor on it, and a copy of
// what it shows. Copying works on an X11 display; display servers that do
// not let programs read the screen (Wayland, also through Xwayland) refuse.
#pragma once
#include <stdint.h>

// True once the window system runs on a real screen (false before it starts
// and for the stand-in that runs without a display).
bool platScreenAvailable(void);

// The whole screen, every monitor, in pixels; 0 x 0 without a screen.
void platScreenSize(int* width, int* height);
// The primary monitor's rectangle on that screen.
void platScreenPrimary(int* x, int* y, int* width, int* height);

// The cursor's position on the screen.
void platCursorPosition(int* x, int* y);

// Copies what the screen shows from its top-left corner into pixels:
// width x height 32-bit words with the bytes B, G, R, 255, rows top-down.
// Parts beyond the screen are left as they are. False when the screen cannot
// be read; the first refusal says so once on stderr.
bool platScreenCapture(uint32_t* pixels, int width, int height);
