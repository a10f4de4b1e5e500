// Building one of the demo's 2D animations. A Stage holds the design under
// construction and hands out what it is made of:
//
//   - cuts: pictures with an anchor, packed together onto a few
//     power-of-two pages (one texture each) or given a bitmap of their own
//     (backdrops, as JPEG); type set with FreeType; black veils of 32
//     opacities for fades to and from black over things that cannot fade
//     themselves (video, 3D scenes);
//   - timelines: the main one, of a fixed length, and sprites;
//   - tracks: one object on one layer of a timeline, described frame by
//     frame (its cut or sprite, position, scale, turn, opacity). A track
//     writes a placement only where the object changes, and also on the
//     frame before a change, so the player's blending between frames starts
//     from the exact state;
//   - surfaces for the embedded commands: a video clip, a 3D scene, an
//     effect of the plug-in.
//
// Rules that keep what is written showing as meant (finish() refuses to
// write a design that breaks them):
//   - a track shows one continuous stretch of frames; once removed, its
//     layer stays empty (the player would briefly show the old object when a
//     removed layer is filled again), so a second appearance takes a new
//     track;
//   - a sprite track keeps its sprite; only its first placement names the
//     sprite (each such placement costs the player a fresh layer array);
//   - every bitmap has power-of-two sides, so the engine never resamples it;
//   - the writer's lint has nothing to say.
//
// Stage units: the stage is 500 x 375, drawn at 1.6 screen pixels a unit;
// PIXEL is one screen pixel in stage units, so a picture painted at screen
// resolution is cut with scale PIXEL.
#pragma once
#include <stdint.h>

#include <deque>
#include <map>
#include <string>
#include <vector>

#include "dznwrite.h"
#include "paint.h"

namespace kit {

const float STAGE_WIDTH = 500, STAGE_HEIGHT = 375;
const float PIXEL = 1 / 1.6f;
const int32_t MAIN = 0;  // the main timeline's handle
const int VEIL_LEVELS = 32;

// A picture placed on the stage: the shape that shows it, and its box in
// stage units relative to the anchor (left, top, width, height).
struct Cut {
  int32_t shape = 0;
  float left = 0, top = 0, width = 0, height = 0;
};

// How a line of type is set.
struct Type {
  float pixels = 32;      // em size in screen pixels
  int weight = 2;         // fontrender::Weight: 0 thin ... 8 black
  bool display = false;   // Inter Display, for titles
  float tracking = 0;     // extra space after each letter, in em
  uint32_t colour = 0xFFFFFF;
  float glowRadius = 0;   // pixels; 0 for none
  float glowStrength = 0;
  uint32_t glowColour = 0xFFFFFF;
  float ink = 1;          // opacity of the letters themselves; 0 leaves the glow alone
};
enum class Align { Left, Centre, Right };

// An object's state on a frame. The anchor of its cut (or the origin of
// its sprite) sits at (x, y); it is scaled, then turned about that point.
struct Pose {
  float x = 0, y = 0;
  float scaleX = 1, scaleY = 1;
  float rotation = 0;  // degrees, clockwise on screen
  float alpha = 1;     // 1 blends as a picture with alpha; below 1 adds light
  float red = 1, green = 1, blue = 1;  // colour multipliers
  int32_t lift = 0;    // added to red, green and blue, in 1/255 (a flash)
};
bool operator==(const Pose& a, const Pose& b);
dzn::Matrix poseMatrix(const Pose& p);

class Stage;

class Track {
 public:
  // The object from frame on: a shape (cel animation may change it every
  // frame) or, on sprite tracks, the track's sprite.
  void show(int32_t frame, int32_t shape, const Pose& pose);
  void move(int32_t frame, const Pose& pose);  // the object it shows already
  // Empties the layer from frame on, for good.
  void hide(int32_t frame);
  int32_t layer() const { return layer_; }

 private:
  friend class Stage;
  struct State {
    int32_t shape;
    Pose pose;
  };
  int32_t timeline_ = 0, layer_ = 0;
  int32_t sprite_ = 0;  // sprite tracks: the sprite; 0 for shape tracks
  std::string name_;    // sprite tracks: the instance name (embedded command)
  std::map<int32_t, State> states_;
  int32_t hiddenAt_ = -1;
  std::string problem_;
};

class Stage {
 public:
  explicit Stage(const std::string& member);
  const std::string& member() const { return member_; }

  // ---- Timelines
  // The main timeline, exactly `frames` long.
  void setLength(int32_t frames);
  // A new sprite timeline, `frames` long; returns its handle (its id).
  int32_t sprite(int32_t frames);
  dzn::Movie& timeline(int32_t handle);
  // A track on the next free layer of a timeline (layers are handed out in
  // drawing order: a later track draws over an earlier one).
  Track& track(int32_t timeline);
  // A track that shows a sprite (with an instance name, for embedded commands).
  Track& spriteTrack(int32_t timeline, int32_t sprite, const std::string& name = "");
  // An object driven by keys through the writer's tween helper, on the next
  // free layer (the tween's layer is set here): one placement every frame
  // from the first key to the last, eased between keys.
  void tween(int32_t timeline, dzn::Tween t);

  // ---- Pictures
  // A picture on a shared page; anchor in the picture's pixels; scale in
  // stage units per pixel.
  Cut picture(const dzn::Pixels& pixels, paint::Vec anchor, float scale = PIXEL);
  Cut pictureCentred(const dzn::Pixels& pixels, float scale = PIXEL);
  // A picture with a bitmap of its own (power-of-two sides), stretched over
  // the stage box (x, y, w, h): kind 2 is opaque JPEG, 3 JPEG with alpha,
  // 4 and 5 lossless.
  Cut backdrop(const dzn::Pixels& pixels, int32_t kind, float x, float y, float w, float h, int quality = 92);
  // A line of type, anchored on its baseline at the left end, the middle or
  // the right end.
  Cut text(const std::string& utf8, const Type& type, Align align = Align::Centre);
  // Advance of a line in screen pixels.
  float measure(const std::string& utf8, const Type& type);
  // A black veil over the whole stage, of the opacity nearest to `opacity`.
  Cut veil(float opacity);

  // ---- Embedded media: sprites whose one shape shows the media.
  // A video clip of clipWidth x clipHeight pixels on the stage box.
  int32_t videoSurface(float x, float y, float w, float h, int32_t clipWidth, int32_t clipHeight);
  // A 3D scene's viewport of w x h stage units. The renderer puts a viewport
  // in the screen's lower left corner, so the surface sits there too.
  int32_t sceneSurface(float w, float h);
  // An effect's picture (side x side pixels, kept bottom row first) on the box.
  int32_t effectSurface(float x, float y, float w, float h, int32_t side);

  // Writes the tracks, packs the pages and checks the rules above. False
  // with a reason.
  bool finish(std::string* error);
  const dzn::Design& design() const { return design_; }

 private:
  struct Pending {
    dzn::Pixels pixels;
    int32_t shape;
    paint::Vec anchor;
    float scale;
  };
  int32_t newId() { return nextId_++; }
  int32_t timelineIndex(int32_t handle) const;
  void flush(Track& t);
  bool pack(std::string* error);

  std::string member_;
  dzn::Design design_;
  int32_t nextId_ = 1;
  std::vector<int32_t> nextLayer_;  // per timeline index
  std::deque<Track> tracks_;
  std::vector<Pending> pending_;
  int32_t veilShapes_[VEIL_LEVELS] = {};
  std::vector<std::string> problems_;
};

// A small fixed pseudo-random sequence (SplitMix64), the same on every
// machine, so that a generator's output depends only on its seed.
class Random {
 public:
  explicit Random(uint64_t seed) : state_(seed) {}
  uint32_t next();
  float uniform();  // [0, 1)
  float range(float low, float high);

 private:
  uint64_t state_;
};

// Easing for motion, u in 0 ... 1.
float easeInOut(float u);
float easeOut(float u);
float easeIn(float u);
float smooth(float edge0, float edge1, float x);  // smoothstep, 0 below edge0, 1 above edge1
float clamp01(float v);

// A generator's main: the output folder from the command line, and writing
// members into it with errors reported as "program: path: reason".
class Generator {
 public:
  Generator(int argc, char** argv, const char* program);
  // False after a usage message (exit status 2).
  bool ok() const { return status_ != 2; }
  // Finishes and writes the stage's member; false after reporting.
  bool write(Stage& stage);
  // 0, 1 after a member failed, 2 after a usage message.
  int status() const { return status_; }

 private:
  const char* program_;
  std::string folder_;
  int status_ = 0;
};

}  // namespace kit
