// The show's type: one family (Inter), a few cuts, the palette's colours.
// Every animation sets its words in these, so titles, credits and captions
// read as one hand.
#pragma once
#include "artdirection.h"
#include "stage.h"

namespace kit {

// The name of the show and big words: Inter Display, thin, airy.
inline Type titleType(float pixels) {
  Type t;
  t.pixels = pixels;
  t.weight = 1;  // extra light
  t.display = true;
  t.tracking = 0.12f;
  t.colour = art::WHITE;
  return t;
}

// What someone did ("code", "music"): small capitals, wide apart, cyan.
inline Type roleType(float pixels = 13) {
  Type t;
  t.pixels = pixels;
  t.weight = 4;  // medium
  t.tracking = 0.42f;
  t.colour = art::CYAN;
  return t;
}

// Who did it: light, ice white.
inline Type nameType(float pixels = 40) {
  Type t;
  t.pixels = pixels;
  t.weight = 2;  // light
  t.display = true;
  t.tracking = 0.04f;
  t.colour = 0xEAF6FF;
  return t;
}

// Lines under titles and small print.
inline Type captionType(float pixels = 16) {
  Type t;
  t.pixels = pixels;
  t.weight = 2;
  t.tracking = 0.16f;
  t.colour = art::ICE_BLUE;
  return t;
}

}  // namespace kit
