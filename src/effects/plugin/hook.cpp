// Keeping the pictures current. The program calls nothing of an effect after
// setup, yet a picture must follow interfaces.time frame by frame. Every
// frame of the system starts with the renderer's clearColorBuffer, and an
// effect's picture reaches the screen only through the renderer's drawQuad
// (or drawSprite). So setup puts a renderer table of the plug-in's own into
// interfaces.renderer: a copy of the table it finds there, in which those
// three slots see what passes and then forward to the table found. Everyone
// who draws through interfaces.renderer goes through it unawares.
//
//   - A quad or sprite with an effect's texture marks the effect as shown in
//     this frame; the quad is drawn with the newest texture of the effect.
//   - A clear of the colour buffer starts a new frame. Each effect shown in
//     the frame that just ended gets a new picture now, before anything of
//     the new frame is drawn: a rendered effect draws into the cleared frame
//     and takes the picture with copyToTexture, then the frame is cleared
//     again. An effect that was not shown costs nothing.
//   - A CPU effect shown for the first time in a while is refreshed at its
//     first quad; a rendered one cannot draw in the middle of a frame and
//     shows its last picture for that one frame.
//   - At most one refresh per effect per frame, and none while the time
//     stands still.
//   - The plug-in's own renderer calls go straight to the table found, and
//     while a refresh runs (a texture upload may run a loading-screen frame,
//     whose clear comes back here) the hook only forwards.
//
// Setup installs the table once, and again only when interfaces.renderer
// holds another table (the display was opened anew). When the library is
// unloaded it puts the table it found back.
#include <math.h>
#include <string.h>

#include "effects/plugin/plugin.h"

// ---- Textures ---------------------------------------------------------------------

// The previous texture has had a whole frame to be drawn from; it goes now,
// and the current one becomes the previous one.
static void pluginReplaceTexture(pluginEffectt* e, uint32_t texture) {
  const renderer_Interface* r = plugin.below;
  if (e->previousTexture && r->deleteTexture) {
    imaget old;
    memset(&old, 0, sizeof old);
    old.texture = e->previousTexture;
    r->deleteTexture(&old);
  }
  e->previousTexture = e->record.texture;
  e->record.texture = texture;
}

// ---- Frame scale ----------------------------------------------------------------
// copyToTexture counts frame pixels, setViewport virtual units, and the
// frame may be larger than the virtual screen (a full-screen display shows
// it scaled up). The scale is measured from the frame itself: a white quad
// over the left half of the virtual screen, and the run of white pixels on
// the bottom row. Measured again every PLUGIN_SCALE_FRAMES frames, in case
// the window changed size.
constexpr uint32_t PLUGIN_SCALE_FRAMES = 100;
constexpr int PLUGIN_PROBE_PIXELS = 4096;

static float pluginMeasureScale(void) {
  const renderer_Interface* r = plugin.below;
  static const float corners[4][2] = {{0, 0}, {0.5f, 0}, {0.5f, 1}, {0, 1}};
  static const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  r->resetViewport();
  pluginQuad(corners, uv, plugin.white, {1, 1, 1}, -1);
  static uint8_t row[PLUGIN_PROBE_PIXELS * 4];
  memset(row, 0, sizeof row);
  r->readPixels(0, 0, PLUGIN_PROBE_PIXELS, 1, row);
  int run = 0;
  while (run < PLUGIN_PROBE_PIXELS && row[run * 4] > 127 && row[run * 4 + 1] > 127 && row[run * 4 + 2] > 127) run++;
  return float(run) / (PLUGIN_VIRTUAL_WIDTH / 2);
}

// The side in frame pixels a rendered picture gets: the effect's own side,
// or the largest power of two the frame can hold; 0 when there is no frame
// to draw in (nothing could be read back).
static int pluginRenderSide(const pluginEffectt* e) {
  if (plugin.scale <= 0 || plugin.frame - plugin.scaleFrame >= PLUGIN_SCALE_FRAMES) {
    plugin.scale = pluginMeasureScale();
    plugin.scaleFrame = plugin.frame;
  }
  const float most = plugin.scale * PLUGIN_VIRTUAL_HEIGHT;
  int side = e->side;
  while (side >= 16 && float(side) > most) side /= 2;
  return side >= 16 ? side : 0;
}

// ---- Refresh ----------------------------------------------------------------------

static bool pluginRefreshCpu(pluginEffectt* e, float t) {
  if (!e->pixels || !e->lut) return false;
  e->draw(e, t);
  uint32_t texture = pluginTextureFromPixels(e->pixels, e->side, e->side);
  if (!texture) return false;
  pluginReplaceTexture(e, texture);
  return true;
}

static bool pluginRefreshRendered(pluginEffectt* e, float t) {
  const renderer_Interface* r = plugin.below;
  if (!r->copyToTexture || !r->drawQuad || !r->setViewport || !r->resetViewport || !r->readPixels ||
      !r->clearColorBuffer)
    return false;
  const int side = pluginRenderSide(e);
  if (!side) return false;
  // A viewport of side frame pixels (a little more, never less, whatever
  // the rounding), anchored at the frame's lower left corner; the virtual
  // screen is squeezed into it, so the effect draws in picture coordinates.
  const float units = (float(side) + 2) / plugin.scale;
  r->setViewport(0, 0, units, units);
  e->draw(e, t);
  imaget taken;
  memset(&taken, 0, sizeof taken);
  r->copyToTexture(0, 0, side, side, &taken);
  r->resetViewport();
  r->clearColorBuffer();
  if (!taken.texture) return false;
  pluginReplaceTexture(e, taken.texture);
  return true;
}

// The time a picture is made for: any float the system may hold, brought
// into the range the effects' arithmetic is made for (about a day either
// way; a part lasts seconds).
static float pluginPictureTime(float t) {
  const float most = 100000.0f;
  if (!(t == t)) return 0;  // not a number
  return t < -most ? -most : t > most ? most : t;
}

void pluginRefresh(pluginEffectt* e) {
  const float t = pluginPictureTime(plugin.in->time);
  if (!plugin.below || (e->hasPicture && t == e->pictureTime)) return;
  const bool wasRefreshing = plugin.refreshing;
  plugin.refreshing = true;
  const bool made = e->kind == PLUGIN_CPU ? pluginRefreshCpu(e, t) : pluginRefreshRendered(e, t);
  plugin.refreshing = wasRefreshing;
  e->refreshedFrame = plugin.frame;
  if (made) {
    e->pictureTime = t;
    e->hasPicture = true;
  }
}

// ---- The hook's slots -----------------------------------------------------------

static void pluginHookClearColorBuffer(void) {
  if (plugin.below->clearColorBuffer) plugin.below->clearColorBuffer();
  if (plugin.refreshing) return;
  plugin.frame++;
  for (int i = 0; i < pluginEffectCount(); i++) {
    pluginEffectt* e = pluginEffectAt(i);
    if (e->record.texture && e->shownFrame == plugin.frame - 1 && e->refreshedFrame != plugin.frame) pluginRefresh(e);
  }
}

// The effect that shows this texture, marked as shown; a CPU effect not yet
// refreshed in this frame is refreshed first.
static pluginEffectt* pluginShown(uint32_t texture) {
  pluginEffectt* e = plugin.refreshing ? nullptr : pluginEffectByTexture(texture);
  if (!e) return nullptr;
  e->shownFrame = plugin.frame;
  if (e->kind == PLUGIN_CPU && e->refreshedFrame != plugin.frame) pluginRefresh(e);
  return e;
}

static void pluginHookDrawQuad(quadt* quad) {
  pluginEffectt* e = quad ? pluginShown(quad->texture) : nullptr;
  if (e && quad->texture != e->record.texture) {
    quadt newest = *quad;
    newest.texture = e->record.texture;
    plugin.below->drawQuad(&newest);
    return;
  }
  plugin.below->drawQuad(quad);
}

static void pluginHookDrawSprite(float x, float y, float width, float height, float alpha, imaget* image, int blend) {
  pluginEffectt* e = image ? pluginShown(image->texture) : nullptr;
  if (e && image->texture != e->record.texture) {
    imaget newest = *image;
    newest.texture = e->record.texture;
    plugin.below->drawSprite(x, y, width, height, alpha, &newest, blend);
    return;
  }
  plugin.below->drawSprite(x, y, width, height, alpha, image, blend);
}

void pluginHookInstall(void) {
  const renderer_Interface* found = plugin.in->renderer;
  if (!found || found == &plugin.hook) return;
  plugin.below = found;
  plugin.hook = *found;
  if (found->clearColorBuffer) plugin.hook.clearColorBuffer = pluginHookClearColorBuffer;
  if (found->drawQuad) plugin.hook.drawQuad = pluginHookDrawQuad;
  if (found->drawSprite) plugin.hook.drawSprite = pluginHookDrawSprite;
  plugin.scale = 0;
  plugin.in->renderer = &plugin.hook;
}

// Unloading the library (the manager's close) must not leave the system
// drawing through a table that is gone.
__attribute__((destructor)) static void pluginHookRemove(void) {
  if (plugin.in && plugin.in->renderer == &plugin.hook) plugin.in->renderer = plugin.below;
}
