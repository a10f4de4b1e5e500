// menu_art OUTDIR: draws the start-up menu's two pictures and writes them as
// OUTDIR/menu_background.tga and OUTDIR/menu_marker.tga, plus
// OUTDIR/menu_art_data.cpp, the source that builds them into the program.
//
// The background is a translucent splash of deep blue ice with a glowing
// rim, a cold flare, the title and the two option labels; the marker is a
// small white pointer. The option labels must lie inside the rectangles the
// menu tests the pointer against, and the marker's tip must stop short of
// the labels; the check step refuses art that breaks either.
#include <errno.h>
#include <math.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "artdirection.h"
#include "canvas.h"
#include "fontrender.h"
#include "tga.h"

namespace {

// ---- Art direction ---------------------------------------------------------

const Colour DEEP_BLUE = colourHex(art::DEEP_BLUE);
const Colour NIGHT_BLUE = colourHex(0x0d2150);  // the body's lit top, between deep blue and ice
const Colour ICE_BLUE = colourHex(art::ICE_BLUE);
const Colour CYAN = colourHex(art::CYAN);
const Colour WHITE = colourHex(art::WHITE);

const int BACKGROUND_WIDTH = 182, BACKGROUND_HEIGHT = 218;
const int MARKER_WIDTH = 20, MARKER_HEIGHT = 22;

// The splash: a wobbling ellipse with droplets flung off its rim.
const float SPLASH_X = 91, SPLASH_Y = 110, SPLASH_RX = 70, SPLASH_RY = 88;
const float BODY_OPACITY = 0.92f;   // the desktop shows faintly through the ice
const float RIM_GLOW_REACH = 4.5f;  // pixels for the outer glow to fall to 1/e
const float RIM_GLOW = 0.55f;
const float RIM_GLOW_END = 0.05f;  // the part of the glow cut off, so that it ends

// The flare above the title.
const float FLARE_X = 91, FLARE_Y = 50;

// The option labels and the rectangles the menu hit-tests (left, top, right,
// bottom, all excluded): the labels' ink must stay inside.
struct Label {
  const char* text;
  int left, top, right, bottom;
  int baseline;
};
const Label OPTIONS[] = {
    {"window", 51, 115, 87, 123, 123},
    {"fullscreen", 51, 126, 90, 135, 134},
};
const float OPTION_SIZE = 8.2f;
const int OPTION_INK_LEFT = 52;
// The marker's left edge in the window; its tip must stay left of this.
const int MARKER_X = 37;

const char* const TITLE = "_vREEEK";
const float TITLE_SIZE = 27;
const int TITLE_BASELINE = 92;
const char* const CREDIT = "Quelm demo system";
const float CREDIT_SIZE = 7;
const int CREDIT_BASELINE = 168;

// ---- Shapes ------------------------------------------------------------------

float clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

// The splash's radius towards angle t: an ellipse, gently wobbling.
float splashRadius(float t) {
  float c = cosf(t), s = sinf(t);
  float ellipse = SPLASH_RX * SPLASH_RY / sqrtf(SPLASH_RY * c * SPLASH_RY * c + SPLASH_RX * s * SPLASH_RX * s);
  return ellipse * (1 + 0.022f * sinf(3 * t + 0.7f) + 0.012f * sinf(5 * t + 2.1f) + 0.005f * sinf(9 * t + 4.0f));
}

// Signed distance in pixels to the splash's edge (negative inside).
float splashDistance(float x, float y) {
  float dx = x - SPLASH_X, dy = y - SPLASH_Y;
  return hypotf(dx, dy) - splashRadius(atan2f(dy, dx));
}

// Beads of light flung off the rim: angle, gap beyond the rim, radius.
struct Bead {
  float angle, gap, radius;
};
const Bead BEADS[] = {{-2.35f, 6, 1.5f}, {-0.62f, 8, 1.1f}, {0.42f, 5, 1.7f}, {2.05f, 7, 1.2f}, {2.8f, 4, 0.9f}};

// Field of a signed distance: coverage (anti-aliased fill), a rim line, and
// a glow outside.
Field splashField(float (*distance)(float, float), int w, int h, float (*shape)(float d)) {
  Field f(w, h);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) f.at(x, y) = shape(distance(float(x) + 0.5f, float(y) + 0.5f));
  return f;
}

float fillOf(float d) { return clamp01(0.5f - d); }
float rimOf(float d) { return clamp01(1.0f - fabsf(d + 0.4f) / 0.9f); }
// The glow ends at a finite distance, so the art is fully transparent beyond.
float glowOf(float d) {
  if (d <= 0) return 0;
  float g = (expf(-d / RIM_GLOW_REACH) - RIM_GLOW_END) / (1 - RIM_GLOW_END);
  return g > 0 ? g * clamp01(d + 0.5f) : 0;
}
float innerOf(float d) { return d >= 0 ? 0 : expf(d / 9.0f); }

// A star of light: a round core and two thin rays.
float sparkle(float dx, float dy, float size) {
  float core = expf(-(dx * dx + dy * dy) / (0.9f * size));
  float rays = expf(-fabsf(dy) / 0.5f) * expf(-fabsf(dx) / (3.0f * size)) +
               expf(-fabsf(dx) / 0.5f) * expf(-fabsf(dy) / (3.0f * size));
  return core + 0.5f * rays;
}

// ---- Type ----------------------------------------------------------------------

// Bounding box of a line's ink on the canvas, right and bottom excluded.
// Only pixels at least a quarter covered count: fainter edge pixels may
// spill past an option's rectangle without anyone clicking them.
struct Ink {
  int left, top, right, bottom;
};
const int INK_THRESHOLD = 64;

// Sets a line into a field with its ink's left edge at column `inkLeft` (or
// centred on `centreX` when inkLeft < 0) and its baseline on row `baseline`.
bool textField(const char* text, const fontrender::TextStyle& style, int inkLeft, float centreX, int baseline,
               Field* field, Ink* ink, std::string* error) {
  fontrender::Coverage c;
  if (!fontrender::renderLine(text, style, &c, error)) return false;
  int minX = c.width, maxX = -1, minY = c.height, maxY = -1;
  for (int y = 0; y < c.height; y++)
    for (int x = 0; x < c.width; x++)
      if (c.at(x, y) >= INK_THRESHOLD) {
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
        minY = std::min(minY, y);
        maxY = std::max(maxY, y);
      }
  if (maxX < 0) {
    *error = std::string("\"") + text + "\" has no ink";
    return false;
  }
  int ox = inkLeft >= 0 ? inkLeft - minX : int(lroundf(centreX - float(minX + maxX + 1) / 2)) ;
  int oy = baseline - c.baseline;
  for (int y = 0; y < c.height; y++)
    for (int x = 0; x < c.width; x++) {
      int fx = ox + x, fy = oy + y;
      if (fx >= 0 && fy >= 0 && fx < field->width && fy < field->height)
        field->at(fx, fy) = std::max(field->at(fx, fy), float(c.at(x, y)) / 255.0f);
    }
  *ink = {ox + minX, oy + minY, ox + maxX + 1, oy + maxY + 1};
  return true;
}

// ---- Describe -------------------------------------------------------------------

struct Art {
  Canvas background{BACKGROUND_WIDTH, BACKGROUND_HEIGHT};
  Canvas marker{MARKER_WIDTH, MARKER_HEIGHT};
  Ink options[2];
  int markerTipRight;  // first column right of the marker's ink, in window columns
  // What is stored: B, G, R, A bytes, rows bottom-up.
  std::vector<uint8_t> backgroundPixels, markerPixels;
};

void drawSplash(Canvas& c) {
  Field glow = splashField(splashDistance, c.width, c.height, glowOf);
  Field body = splashField(splashDistance, c.width, c.height, fillOf);
  Field inner = splashField(splashDistance, c.width, c.height, innerOf);
  Field rim = splashField(splashDistance, c.width, c.height, rimOf);
  canvasAddField(c, glow, RIM_GLOW, [&](int, int y) { return colourMix(CYAN, ICE_BLUE, float(y) / float(c.height)); });
  canvasOverField(c, body, BODY_OPACITY, [&](int, int y) {
    float t = clamp01((float(y) - 20.0f) / 170.0f);
    return colourMix(NIGHT_BLUE, DEEP_BLUE, t);
  });
  // Light caught inside the rim, stronger towards the top like frosted glass.
  canvasLightenField(c, inner, 0.18f, [&](int, int) { return ICE_BLUE; });
  canvasAddField(c, rim, 0.85f, [&](int x, int y) {
    float lit = clamp01(0.5f - (float(y) - SPLASH_Y) / 200.0f - (float(x) - SPLASH_X) / 400.0f);
    return colourMix(CYAN, WHITE, lit);
  });
}

void drawFlare(Canvas& c) {
  Field flare(c.width, c.height);
  for (int y = 0; y < c.height; y++)
    for (int x = 0; x < c.width; x++) {
      float dx = float(x) + 0.5f - FLARE_X, dy = float(y) + 0.5f - FLARE_Y;
      float r = hypotf(dx, dy);
      float halo = 0.55f * expf(-r / 15.0f) + 0.9f * expf(-(r * r) / 18.0f);
      float streak = 0.55f * expf(-fabsf(dy) / 0.9f) * expf(-fabsf(dx) / 34.0f);
      float beam = 0.25f * expf(-fabsf(dx) / 0.8f) * expf(-fabsf(dy) / 12.0f);
      flare.at(x, y) = (halo + streak + beam) * clamp01(-splashDistance(float(x), float(y)) / 3.0f);
    }
  canvasLightenField(c, flare, 0.9f, [&](int x, int y) {
    float r = hypotf(float(x) + 0.5f - FLARE_X, float(y) + 0.5f - FLARE_Y);
    return colourMix(WHITE, CYAN, clamp01(r / 14.0f));
  });
}

// Glints where light catches the rim, and the beads outside it.
void drawSparkles(Canvas& c) {
  static const float glints[][2] = {{-2.2f, 1.2f}, {0.75f, 0.9f}, {-0.9f, 0.7f}};  // angle, size
  Field f(c.width, c.height);
  for (const auto& g : glints) {
    float r = splashRadius(g[0]);
    float gx = SPLASH_X + cosf(g[0]) * r, gy = SPLASH_Y + sinf(g[0]) * r;
    for (int y = 0; y < c.height; y++)
      for (int x = 0; x < c.width; x++) f.at(x, y) += 0.8f * sparkle(float(x) + 0.5f - gx, float(y) + 0.5f - gy, g[1]);
  }
  for (const Bead& b : BEADS) {
    float r = splashRadius(b.angle) + b.gap;
    float bx = SPLASH_X + cosf(b.angle) * r, by = SPLASH_Y + sinf(b.angle) * r;
    for (int y = 0; y < c.height; y++)
      for (int x = 0; x < c.width; x++) {
        float d = hypotf(float(x) + 0.5f - bx, float(y) + 0.5f - by);
        f.at(x, y) += clamp01(b.radius + 0.5f - d) + 0.35f * expf(-(d * d) / (4 * b.radius * b.radius));
      }
  }
  // Nothing faint may reach the picture's edges: they stay transparent.
  for (float& v : f.v) v = v < 0.01f ? 0 : v;
  canvasAddField(c, f, 1.0f, [&](int, int) { return colourMix(WHITE, ICE_BLUE, 0.35f); });
}

bool drawType(Art& drawn, std::string* error) {
  Canvas& c = drawn.background;
  // Title in thin display type with a cyan glow behind it.
  fontrender::TextStyle title;
  title.weight = fontrender::EXTRA_LIGHT;
  title.display = true;
  title.pixelSize = TITLE_SIZE;
  title.tracking = 0.02f;
  Field titleField(c.width, c.height);
  Ink titleInk;
  if (!textField(TITLE, title, -1, SPLASH_X, TITLE_BASELINE, &titleField, &titleInk, error)) return false;
  canvasLightenField(c, fieldBlur(titleField, 2), 1.4f, [&](int, int) { return CYAN; });
  canvasOverField(c, titleField, 1.0f, [&](int, int) { return WHITE; });

  // A hairline under the title, fading out at both ends.
  int lineY = titleInk.bottom + 6;
  for (int x = 0; x < c.width; x++) {
    float t = (float(x) + 0.5f - SPLASH_X) / 52.0f;
    if (fabsf(t) < 1) {
      c.lighten(x, lineY, ICE_BLUE, 0.6f * (1 - t * t));
      c.lighten(x, lineY + 1, CYAN, 0.14f * (1 - t * t));
    }
  }

  // The option labels: small, so one step heavier than the title.
  fontrender::TextStyle option;
  option.weight = fontrender::MEDIUM;
  option.pixelSize = OPTION_SIZE;
  Field optionField(c.width, c.height);
  for (int i = 0; i < 2; i++)
    if (!textField(OPTIONS[i].text, option, OPTION_INK_LEFT, 0, OPTIONS[i].baseline, &optionField, &drawn.options[i],
                   error))
      return false;
  canvasLightenField(c, fieldBlur(optionField, 1), 0.5f, [&](int, int) { return CYAN; });
  canvasOverField(c, optionField, 1.0f, [&](int, int) { return colourMix(ICE_BLUE, WHITE, 0.6f); });

  fontrender::TextStyle credit;
  credit.weight = fontrender::REGULAR;
  credit.pixelSize = CREDIT_SIZE;
  credit.tracking = 0.08f;
  Field creditField(c.width, c.height);
  Ink creditInk;
  if (!textField(CREDIT, credit, -1, SPLASH_X, CREDIT_BASELINE, &creditField, &creditInk, error)) return false;
  canvasOverField(c, creditField, 0.55f, [&](int, int) { return ICE_BLUE; });
  return true;
}

// Signed distance to the pointer: a triangle with rounded corners pointing
// right, its tip on the marker's middle row.
float markerDistance(float x, float y) {
  const float ax = 5, ay = 7.5f, bx = 5, by = 14.5f, tx = 11, ty = 11;  // corners
  const float round = 0.6f;
  auto edge = [](float px, float py, float x0, float y0, float x1, float y1) {
    float ex = x1 - x0, ey = y1 - y0;
    float t = clamp01(((px - x0) * ex + (py - y0) * ey) / (ex * ex + ey * ey));
    return hypotf(px - x0 - ex * t, py - y0 - ey * t);
  };
  float d = std::min({edge(x, y, ax, ay, bx, by), edge(x, y, bx, by, tx, ty), edge(x, y, tx, ty, ax, ay)});
  // Inside when on the same side of every edge as the centroid.
  auto side = [](float px, float py, float x0, float y0, float x1, float y1) {
    return (x1 - x0) * (py - y0) - (y1 - y0) * (px - x0);
  };
  bool inside = side(x, y, ax, ay, bx, by) <= 0 && side(x, y, bx, by, tx, ty) <= 0 && side(x, y, tx, ty, ax, ay) <= 0;
  return (inside ? -d : d) - round;
}

void drawMarker(Art& drawn) {
  Canvas& c = drawn.marker;
  Field glow = splashField(markerDistance, c.width, c.height, [](float d) { return d <= 0 ? 0 : expf(-d / 1.8f); });
  Field fill = splashField(markerDistance, c.width, c.height, fillOf);
  canvasAddField(c, glow, 0.6f, [&](int, int) { return CYAN; });
  canvasOverField(c, fill, 1.0f, [&](int, int) { return WHITE; });
  drawn.markerTipRight = 0;
  for (int y = 0; y < c.height; y++)
    for (int x = 0; x < c.width; x++)
      if (fill.at(x, y) > 0.1f) drawn.markerTipRight = std::max(drawn.markerTipRight, MARKER_X + x + 1);
}

bool describe(Art& drawn, std::string* error) {
  drawSplash(drawn.background);
  drawFlare(drawn.background);
  drawSparkles(drawn.background);
  if (!drawType(drawn, error)) return false;
  drawMarker(drawn);
  drawn.backgroundPixels = canvasToBgraBottomUp(drawn.background);
  drawn.markerPixels = canvasToBgraBottomUp(drawn.marker);
  return true;
}

// ---- Check ------------------------------------------------------------------------

bool check(const Art& drawn, std::string* error) {
  char text[200];
  for (int i = 0; i < 2; i++) {
    const Label& l = OPTIONS[i];
    const Ink& k = drawn.options[i];
    if (k.left <= l.left || k.right > l.right || k.top <= l.top || k.bottom > l.bottom) {
      snprintf(text, sizeof text, "the label \"%s\" (ink %d,%d-%d,%d) does not fit its option rectangle (%d,%d)-(%d,%d)",
               l.text, k.left, k.top, k.right, k.bottom, l.left, l.top, l.right, l.bottom);
      *error = text;
      return false;
    }
  }
  if (drawn.markerTipRight >= OPTION_INK_LEFT - 1) {
    snprintf(text, sizeof text, "the marker's tip reaches column %d, into the option labels", drawn.markerTipRight);
    *error = text;
    return false;
  }
  // Transparent around the splash: a frame along the picture's edges lets
  // the desktop through, and is not a handle to drag the window by.
  const std::vector<uint8_t>& p = drawn.backgroundPixels;
  for (int y = 0; y < BACKGROUND_HEIGHT; y++)
    for (int x = 0; x < BACKGROUND_WIDTH; x++) {
      bool edge = x < 2 || y < 2 || x >= BACKGROUND_WIDTH - 2 || y >= BACKGROUND_HEIGHT - 2;
      if (edge && p[(size_t(y) * BACKGROUND_WIDTH + x) * 4 + 3] != 0) {
        snprintf(text, sizeof text, "the background is not transparent at its edge (%d, %d)", x, y);
        *error = text;
        return false;
      }
    }
  return true;
}

// ---- Write ------------------------------------------------------------------------

bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes, std::string* error) {
  FILE* f = fopen(path.c_str(), "wb");
  bool ok = f && fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  if (f && fclose(f) != 0) ok = false;
  if (!ok) *error = path + ": " + strerror(errno);
  return ok;
}

void appendArray(std::string& source, const char* name, const char* size, const std::vector<uint8_t>& bytes) {
  source += "const uint8_t ";
  source += name;
  source += "[";
  source += size;
  source += "] = {";
  char number[8];
  for (size_t i = 0; i < bytes.size(); i++) {
    if (i % 24 == 0) source += "\n   ";
    snprintf(number, sizeof number, " %u,", bytes[i]);
    source += number;
  }
  source += "\n};\n";
}

bool write(const Art& drawn, const std::string& dir, std::string* error) {
  std::vector<uint8_t> background = tgaEncode(BACKGROUND_WIDTH, BACKGROUND_HEIGHT, drawn.backgroundPixels);
  std::vector<uint8_t> marker = tgaEncode(MARKER_WIDTH, MARKER_HEIGHT, drawn.markerPixels);
  std::string source =
      "// Generated by content/menu/menu_art: the menu's pictures as TGA files.\n"
      "#include \"menu/menu_art.h\"\n\n";
  appendArray(source, "menuBackgroundTga", "MENU_BACKGROUND_TGA_BYTES", background);
  appendArray(source, "menuMarkerTga", "MENU_MARKER_TGA_BYTES", marker);
  return writeFile(dir + "/menu_background.tga", background, error) &&
         writeFile(dir + "/menu_marker.tga", marker, error) &&
         writeFile(dir + "/menu_art_data.cpp", std::vector<uint8_t>(source.begin(), source.end()), error);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: menu_art OUTDIR\n");
    return 2;
  }
  Art drawn;
  std::string error;
  if (!describe(drawn, &error) || !check(drawn, &error) || !write(drawn, argv[1], &error)) {
    fprintf(stderr, "menu_art: %s: %s\n", argv[1], error.c_str());
    return 1;
  }
  return 0;
}
