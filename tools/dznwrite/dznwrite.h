// Building DZN animation files: a design is described with the records below
// (bitmaps, shapes filled with them, a main timeline and sprite timelines
// whose frames place, move and remove things on 100 layers), checked, and
// written as a relocatable memory image that the engine's load takes as it
// is. The same description can be read back from a loaded design, so that a
// file can be inspected, changed and written again; what this writer wrote
// reads back and writes again to the same bytes. docs/dzn-format.md has the
// file layout.
//
// Coordinates. The stage is 500 x 375 units, x to the right and y down; the
// engine draws it at 1.6 screen pixels per unit (800 x 600). A bitmap lies
// in bitmap space from (0, 0) to (width / 32, height / 32), its first pixel
// row at the top; a shape's fill matrix maps bitmap space onto the shape.
// Shape::rect does that for the common case.
//
// Drawing. The engine draws each shape as a textured quad with a colour (the
// placement's colour transform, white without one). Alpha exactly 1 blends
// premultiplied: pictures with alpha must hold premultiplied colour (see
// Pixels::premultiply). Any other alpha, a fade for instance, draws
// additively: the picture's colour times its alpha is added to the screen.
//
// A small example, a picture fading in while it slides right:
//
//   dzn::Design d;
//   d.bitmaps.push_back(dzn::jpegBitmap(1, photo));             // Pixels
//   d.shapes.push_back(dzn::Shape::rect(10, 0, 0, 200, 150, 1, photo.width, photo.height));
//   dzn::Tween t;
//   t.layer = 1;
//   t.shape = 10;
//   t.keys = {{.frame = 0, .x = 50, .y = 100, .alpha = 0}, {.frame = 50, .x = 250, .y = 100}};
//   dzn::tween(d.main(), t);
//   dzn::writeFile(d, "intro.dzn", &error);
#pragma once
#include <stdint.h>

#include <optional>
#include <string>
#include <vector>

struct designt;

namespace dzn {

// ---- Transforms and colours -----------------------------------------------------

// 2D affine transform: (x, y) maps to (m0 x + m1 y + m4, m2 x + m3 y + m5).
struct Matrix {
  float m[6] = {1, 0, 0, 1, 0, 0};

  static Matrix translate(float x, float y);
  static Matrix scale(float sx, float sy);
  static Matrix rotate(float degrees);  // clockwise on screen (y points down)
  void apply(float x, float y, float* ox, float* oy) const;
};
// a * b applies b first, then a.
Matrix operator*(const Matrix& a, const Matrix& b);
bool operator==(const Matrix& a, const Matrix& b);

// Colour = multiplier + offset / 255 per channel, cut to 0 ... 1.
struct ColourTransform {
  float mulA = 1, mulR = 1, mulG = 1, mulB = 1;
  int32_t addA = 0, addR = 0, addG = 0, addB = 0;

  static ColourTransform alpha(float a);
  static ColourTransform tint(float r, float g, float b, float a = 1);
};
bool operator==(const ColourTransform& a, const ColourTransform& b);

// ---- Bitmaps ------------------------------------------------------------------

enum {
  KIND_JPEG = 2,
  KIND_JPEG_ALPHA = 3,
  KIND_LOSSLESS = 4,
  KIND_LOSSLESS_ALPHA = 5,
};

// R, G, B, A bytes, rows from the top of the picture down.
struct Pixels {
  int32_t width = 0, height = 0;
  std::vector<uint8_t> rgba;

  Pixels() = default;
  Pixels(int32_t w, int32_t h, uint32_t fill = 0);  // fill as 0xAABBGGRR
  uint8_t* at(int32_t x, int32_t y) { return &rgba[(size_t(y) * width + x) * 4]; }
  const uint8_t* at(int32_t x, int32_t y) const { return &rgba[(size_t(y) * width + x) * 4]; }
  // Colour times alpha, as the engine draws pictures with alpha.
  void premultiply();
};

// One bitmap as stored. `data` is the encoded data exactly as in the file;
// width and height are stored for tools (the engine overwrites them when it
// decodes). A kind outside 2 ... 5 is kept as it is and decodes to nothing.
struct Bitmap {
  int32_t id = 0;
  int32_t kind = KIND_JPEG;
  int32_t width = 0, height = 0;
  std::vector<uint8_t> data;
  std::string problem;  // set by a builder that could not make the bitmap; check() reports it
};
bool operator==(const Bitmap& a, const Bitmap& b);

// Kind 2: a JPEG stream as it is (a file's bytes), or pixels encoded at the
// given quality (alpha ignored).
Bitmap jpegBitmap(int32_t id, const std::vector<uint8_t>& jpeg);
Bitmap jpegBitmap(int32_t id, const Pixels& pixels, int quality = 90);
// Kind 2 from a JPEG file, stored as it is.
Bitmap jpegFileBitmap(int32_t id, const char* path);
// Kind 3: the colour as a JPEG, the alpha as a compressed plane.
Bitmap jpegAlphaBitmap(int32_t id, const Pixels& pixels, int quality = 90);

// Lossless formats: a palette of up to 256 colours, 16-bit colour (5 bits
// red, 6 green, 5 blue, opaque), or 32-bit colour with alpha.
enum class Lossless { Palette, Rgb16, Argb32 };
// Kind 4 (opaque; alpha ignored) or 5 (with alpha), in the format given.
Bitmap losslessBitmap(int32_t id, const Pixels& pixels, Lossless format, bool withAlpha);
// The smallest exact choice: a palette when 256 colours are enough, else
// 32-bit colour; kind 5 when any pixel is not opaque.
Bitmap losslessBitmap(int32_t id, const Pixels& pixels);

// The whole file at path; false with error set when it cannot be read.
bool readFile(const char* path, std::vector<uint8_t>* bytes, std::string* error);

// A line of text set with FreeType in the Inter family (Debian's
// fonts-inter), as a lossless bitmap with alpha (kind 5) in one colour
// (0xRRGGBB), premultiplied. The bitmap is as large as the line with its
// padding; its baseline lies `*baseline` rows from the top when that is
// given. Weight follows fontrender::Weight (0 thin ... 8 black; 2 light).
struct TextStyle {
  float pixelSize = 32;
  int weight = 2;
  bool display = false;  // the Display cut, drawn for titles
  float tracking = 0;    // extra space after every letter, in em
  uint32_t colour = 0xFFFFFF;
};
Bitmap textBitmap(int32_t id, const std::string& utf8, const TextStyle& style = {}, int32_t* baseline = nullptr);

// ---- Shapes --------------------------------------------------------------------

struct Shape {
  int32_t id = 0;
  float xMin = 0, yMin = 0, xMax = 0, yMax = 0;  // bounds; a scene insert's viewport
  std::vector<float> points;  // outline x, y pairs; drawn when it has 5 points (4 corners, then the first)
  int32_t bitmap = 0;         // id of the bitmap that fills it; 0 for none
  Matrix fill;                // bitmap space to shape space

  // A w x h rectangle at (x, y) showing the whole of a bitmap of
  // bitmapWidth x bitmapHeight pixels, its first row at the top; bottomUp
  // puts the first row at the bottom instead, for pictures kept bottom row
  // first (a frame-buffer copy, as effect plug-ins make them).
  static Shape rect(int32_t id, float x, float y, float w, float h, int32_t bitmap, int32_t bitmapWidth,
                    int32_t bitmapHeight, bool bottomUp = false);
};
bool operator==(const Shape& a, const Shape& b);

// ---- Timelines ------------------------------------------------------------------

enum { COMMAND_REMOVE = 0, COMMAND_PLACE_SHAPE = 1, COMMAND_PLACE_SPRITE = 2 };
enum { LAYERS = 100 };

// One display-list change. type 0 removes what layer shows; type 1 places
// the shape `id` on layer; type 2 places the sprite timeline `id` (-1: the
// sprite the layer shows already, to move it or change its colour). A
// placement without a matrix keeps the layer's transform; without a colour
// transform the layer draws white. Other types are stored as they are, with
// their data word, and ignored by the engine.
struct Command {
  int32_t type = COMMAND_PLACE_SHAPE;
  int32_t layer = 0;
  int32_t id = 0;
  int32_t aux = 0;
  std::optional<std::string> name;  // type 2: the instance name, or an embedded command
  std::optional<Matrix> matrix;
  std::optional<ColourTransform> cxform;
  uint32_t data = 0;  // other types only

  static Command remove(int32_t layer);
  static Command placeShape(int32_t layer, int32_t shapeId, std::optional<Matrix> matrix = {},
                            std::optional<ColourTransform> cxform = {});
  static Command placeSprite(int32_t layer, int32_t spriteId, std::optional<Matrix> matrix = {},
                             std::optional<ColourTransform> cxform = {}, std::optional<std::string> name = {});
  // Moves (or recolours) the sprite the layer already shows.
  static Command moveSprite(int32_t layer, std::optional<Matrix> matrix, std::optional<ColourTransform> cxform = {});
};
bool operator==(const Command& a, const Command& b);

struct Frame {
  std::vector<Command> commands;
};

// A timeline. Sprites run on the design's global frame position, each
// modulo its own length, not from the moment they are placed.
struct Movie {
  int32_t id = 0;  // how sprite placements name it (not used for the main timeline)
  std::vector<Frame> frames;

  // Frame k, adding empty frames up to it.
  Frame& frame(int32_t k);
  // Adds a command to frame k.
  void add(int32_t k, const Command& c) { frame(k).commands.push_back(c); }
};
bool operator==(const Movie& a, const Movie& b);

// Embedded commands, as sprite instance names. Speeds are factors (1 plays
// at the media's own rate), stored as a multiple of 1/128.
std::string videoCommand(const std::string& clip, float speed = 1);
std::string sceneCommand(const std::string& scene, const std::string& camera, int32_t frameOffset = 0,
                         float speed = 1);
std::string effectCommand(const std::string& effect);

struct Design {
  std::vector<Bitmap> bitmaps;
  std::vector<Shape> shapes;
  std::vector<Movie> movies;  // movies[0] is the main timeline, the others are sprites

  // The main timeline, made when there is none.
  Movie& main();
  // A new sprite timeline with this id (main() is made first).
  Movie& sprite(int32_t id);
  // A one-frame sprite that shows the shape: the surface an embedded command
  // puts a video, a scene or an effect on. Place it with placeSprite and the
  // command as its name.
  Movie& surface(int32_t spriteId, int32_t shapeId);
};
bool operator==(const Design& a, const Design& b);

// ---- Tweens ---------------------------------------------------------------------

enum class Ease { Linear, In, Out, InOut, Hold };

// A state of the tweened object at a frame. The anchor point of the object
// sits at (x, y); it is scaled, then turned, about the anchor. `ease` shapes
// the way from this key to the next one.
struct Key {
  int32_t frame = 0;
  float x = 0, y = 0;
  float scaleX = 1, scaleY = 1;
  float rotation = 0;  // degrees, clockwise on screen
  float alpha = 1;
  Ease ease = Ease::InOut;
};

// One object on one layer, driven by keys: the shape `shape`, or the sprite
// timeline `sprite` when shape is 0 (with instance name `name`).
struct Tween {
  int32_t layer = 0;
  int32_t shape = 0;
  int32_t sprite = 0;
  std::string name;
  float anchorX = 0, anchorY = 0;  // in the object's own units
  std::vector<Key> keys;           // in frame order
  bool removeAfter = false;        // remove the object in the frame after the last key
};

// Writes one placement per frame from the first key's frame to the last
// one's: the object's transform, and its alpha as a colour transform when
// any key is not fully opaque. The engine blends between frames as well.
void tween(Movie& movie, const Tween& t);
// The transform of a key (anchor included).
Matrix keyMatrix(const Key& k, float anchorX, float anchorY);
// The eased fraction for u in 0 ... 1.
float ease(Ease e, float u);

// ---- Checking, writing, reading ----------------------------------------------------

// Checks what the engine's loader would refuse (no main timeline, a
// timeline without frames, a layer outside 0 ... 99, bitmap data the
// decoder cannot take apart, sprites placed inside themselves or nested
// deeper than the player allows, more than 16 MiB). False with error set.
bool check(const Design& design, std::string* error);

// What loads but probably does not show as meant: ids that name nothing or
// name two things, outlines that are not drawn, malformed embedded
// commands, bitmaps too large for a texture. One line each.
std::vector<std::string> lint(const Design& design);

// The file bytes, or an empty vector with error set when check fails.
std::vector<uint8_t> write(const Design& design, std::string* error);
bool writeFile(const Design& design, const char* path, std::string* error);

// Reads the description back from a design that load returned (before
// prepare), whose member was dataBytes long less the 8-byte header. Every
// record followed is checked to lie inside those bytes.
bool read(const designt* design, uint32_t dataBytes, Design* out, std::string* error);

// Reads a DZN file's bytes: checks and relocates a copy with the engine's
// own check pass, then reads it. False with the engine's reason otherwise.
bool readBytes(const std::vector<uint8_t>& bytes, Design* out, std::string* error);

}  // namespace dzn
