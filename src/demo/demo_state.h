// The demo production's module state, shared by its files (and read by its
// tests).
#pragma once
#include <stdint.h>

#include "demo/demo.h"

struct demoStatet {
  // The loading screen: off while its own animation loads and once every
  // part is loaded; the tick count at which it became ready.
  int32_t loadScreenOff;
  uint32_t loadStartTick;
  designt* loading;

  // The marker writer: start of the interval being tapped, in 0.1 ms; 0 when
  // none is open.
  int32_t marker;

  // The play loop: the part playing (-1 outside), its start on the music
  // clock, and interfaces.time at the start of the current frame.
  int part = -1;
  float partStart;
  float previousTime;

  // The soundtrack while it plays.
  vorbis_streamt* music;
  kelb_streamt* sound;

  // The camera name the scenes without a copy of their own share, in the
  // static heap.
  char* cameraName;

  // Scenes and animations, by member.
  scenet* s1Camera;
  scenet* s1Star;
  scenet* s1Dna;
  scenet* s3Snow;
  scenet* vrek;
  scenet* s4Torus;
  designt* license;
  designt* intro;
  designt* stars;
  designt* snowboard;
  designt* sun;
  designt* papa;
  designt* matrix;
  designt* matrixbg;
  designt* end;

  // Part 1's stars (x, y, z), and where they stood when loaded.
  float starField[DEMO_STARS][3];
  float starStart[DEMO_STARS][3];
};

extern demoStatet demo;

// The 2D animation service's interpolation switch, which parts 2 and 3 turn
// off; it points at the service's own switch.
extern int32_t* demoInterpolation2D;

// Fills the star field from the shared random sequence (part 1's load).
void demoMakeStarField(void);
// Part 1's stars section for the current frame.
void demoDrawStars(void);
// Moves the stars from their loaded places through the frames of part time
// `from` to `to`, as frames of 1/60 s would have.
void demoAdvanceStars(float from, float to);

// Frames of an animation's main timeline, from the design record; 0 for
// none.
int demoAnimationFrames(const designt* design);
