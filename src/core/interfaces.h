// The interfaces record: one pointer per service operation table, and the
// demo time. Effect plug-ins receive its address, so the order and width of
// its fields, and the slot order of every table, are fixed.
#pragma once
#include <stddef.h>
#include <stdint.h>

// Records that cross the tables; each is laid out by the module that owns it.
struct imaget;         // render/render_types.h
struct quadt;          // render/render_types.h
struct scenet;         // scene3d/q9x.h
struct nodet;          // scene3d/q9x.h
struct camerat;        // scene3d/q9x.h
struct lightt;         // scene3d/q9x.h
struct tcbkeyt;        // scene3d/q9x.h
struct linkeyt;        // scene3d/q9x.h
struct shortkeyt;      // scene3d/q9x.h
struct clipt;          // media/dv.h
struct designt;        // anim2d/dzn.h
struct vorbis_streamt; // sound/vorbis.h
struct kelb_streamt;   // sound/kelb.h
struct effectt;        // effects/effects.h

// How to read the slots below. Every table is a constant record of function
// pointers in a fixed slot order, reached only through `interfaces`; a
// plug-in may call every slot of every table. Unless a slot says otherwise:
//   - it runs on the main thread (the one that called systemInit), and only
//     between systemInit and systemShutdown;
//   - sizes are bytes, pictures are measured in pixels, and "int" is a
//     signed 32-bit value;
//   - memory a slot hands back belongs to the heap it came from (see mem
//     below): callers never free it, and it lives until that heap is closed
//     or released to an older mark;
//   - failures are reported by the service itself in an error box
//     ("unexpected error!" carries on, "fatal error!" ends the program);
//     no slot returns an error for the caller to report.
// "The display" is what video->open creates; renderer is null before it.

// Static heap (mem) and temporary heap (tmem): bump heaps with 16-byte
// granules. Blocks are zero-filled and never freed singly, except the most
// recent one (freeLast); running out is fatal ("heap overflow!"). The static
// heap's blocks live until shutdown; the temporary heap is closed whole by the
// demo once loading is done, so a plug-in keeps nothing of it past loading.
// tmem leaves copyFromTemp, temparea and regionBase null.
struct mem_Interface {
  // Start-up only: reserves heapSize bytes (the static heap also its 16 MiB
  // temparea). Returns temparea (null for tmem); callers ignore it.
  void* (*init)(int heapSize);
  // Shutdown only (mem), end of loading (tmem): gives every block back.
  void (*close)(void);
  // A new zero-filled block of `size` bytes (0 ... what is left), 16-byte
  // aligned, inside the system region; never null: exhaustion is fatal.
  void* (*malloc)(int size);
  // Gives back the block the last malloc handed out, if nothing came since.
  void (*freeLast)(void);
  // Remembers the heap's current top, unless a mark is set already ...
  void (*mark)(void);
  // ... and gives back every block allocated since the mark, clearing it.
  // Without a mark it does nothing.
  void (*release)(void);
  // mem only: copies the first `count` bytes of temparea (at most its 16 MiB)
  // to `destination`, which must hold them. Returns the bytes copied. The
  // loaders' road: size = file->loadFileToTemp(name); block = malloc(size);
  // copyFromTemp(block, size).
  unsigned (*copyFromTemp)(void* destination, unsigned count);
  // mem only: the 16 MiB scratch block every pack member is unpacked into.
  // Its contents last until the next loadFileToTemp (which the image and
  // scene loaders call themselves).
  void* temparea;
  // Where system addresses count from, set by init: the 32-bit pointer
  // fields of shared records (imaget's raw and the like) hold a block's
  // offset from here, and the heaps' blocks all lie above it. A plug-in that
  // fills such a field from a block of malloc stores block - regionBase.
  uint8_t* regionBase;
};

// Video clips (DV files). A clip and its frame image come from loadClip and
// live in the static heap until shutdown; callers pass the clip's own
// frameImage as `frameImage`. Clips decode in order from their first frame.
struct dv_Interface {
  // Loading only: gives the frame image a pixel buffer of the clip's size
  // (static heap, B, G, R, A) and starts a decoder of the clip's own. 0; -1
  // for a null clip or one of impossible size.
  int (*openClip)(clipt* clip, imaget* frameImage);
  // Releases the clip's decoder. 0.
  int (*closeClip)(clipt* clip);
  // Decodes frame `frame` (0 ... numFrames - 1) into the frame image's
  // pixels; the caller makes the texture. Frames decode correctly only in
  // order from a key frame. 0; -1 for a null or unopened clip or a frame
  // outside it.
  int (*decodeFrame)(clipt* clip, int frame, imaget* frameImage);
  // Loading only: loads and relocates the pack member `dvfile`. The clip, or
  // null (with a box) when the member is missing or not a DV file.
  clipt* (*loadClip)(const char* dvfile);
  // Decodes the clip's current frame and moves on, wrapping at the end. 1
  // when that was the last frame, else 0; -1 for a null or empty clip.
  int (*nextFrame)(clipt* clip, imaget* frameImage);
};

// The pack: members of the archive appended to the program, by name. Names
// are looked up as "data\" + name; letter case and '/', '\' and '_' do not
// matter. Each call unpacks the member anew.
struct file_Interface {
  // Start-up only: finds, reads and descrambles the pack (fatal when it is
  // missing or damaged). `param` is ignored. Returns the unpack window; ignored.
  void* (*init)(void* param);
  // Unpacks member `name` into `destination`, which must hold the whole
  // member (a block of the system region is never written past its end).
  // Returns the member's size in bytes; 0 when there is no such member.
  unsigned (*loadFile)(const char* name, void* destination);
  // loadFile into mem->temparea (16 MiB); the bytes stay there until the next
  // load. Copy them out with mem->copyFromTemp before loading anything else.
  unsigned (*loadFileToTemp)(const char* name);
  // Does nothing: the pack stays in memory until the process ends.
  void (*close)(void);
};

// Pictures: decoding into imaget records and changing their pixels in place.
// Pixels are 32-bit words, R, G, B, A in memory unless the record's flags say
// IMAGE_BGRA; `raw` holds width x height of them and one spare row. Decoded
// pixels live in the temporary heap (loading only) unless a slot says so.
struct image_Interface {
  // Loading only: picks loadJpeg for "NAME.j..." and loadTga for "NAME.t..."
  // (the letter after the first '.', either case), nothing otherwise; then
  // sets IMAGE_LOADED in flags in every case. A picture that cannot be
  // decoded leaves an empty 1 x 1 picture and a box.
  void (*loadImage)(const char* name, imaget* image);
  // Decodes the JPEG stream in raw (size bytes) into a new pixel buffer in
  // the temporary heap, rows top-down as stored. Sides above 1024 or a
  // damaged stream leave an empty 1 x 1 picture and a box.
  void (*decodeJpeg)(imaget* image);
  // Loading only: pack member `jpegfile` through decodeJpeg, then turned
  // upside down so that the bottom row comes first, as textures want.
  void (*loadJpeg)(const char* jpegfile, imaget* image);
  // Loading only: pack member `tgafile`, an uncompressed 24- or 32-bit TGA;
  // rows stay in file order.
  void (*loadTga)(const char* tgafile, imaget* image);
  // Every pixel's alpha byte becomes the low 8 bits of `alpha` (-1 gives 255).
  void (*setAlpha)(imaget* image, int alpha);
  // Pixel i's alpha becomes byte i of alphaImage's pixel buffer (a grey
  // picture's red bytes, in effect, for i < width x height of `image`).
  void (*setAlphaFromImage)(imaget* image, imaget* alphaImage);
  // Exchanges the first and third byte of every pixel (RGBA <-> BGRA).
  void (*swapRedBlue)(imaget* image);
  // Inverts R, G and B of every pixel; alpha is kept.
  void (*invertColors)(imaget* image);
  // Bilinear resampling in place to newWidth x newHeight pixels (0 keeps that
  // side). The buffer must already hold the larger of the two pictures and
  // the spare row.
  void (*resizeImage)(imaget* image, int newWidth, int newHeight);
  // Resamples in place to the next power-of-two sides (1 ... 1024); a side
  // above 1024 empties the picture with a box.
  void (*resizeTo2n)(imaget* image);
};

// The window and the display. The renderer is chosen by its code when the
// display opens and put into interfaces.renderer.
struct video_Interface {
  // Opens the display: `width` x `height` pixels of `bpp` bits, full screen
  // when `flag` is 1, windowed when 0, drawn by renderer code `renderer` (32
  // OpenGL, 16 Direct3D 8 where that back end is built). The demo passes
  // 800, 600, 32, 1, 32. 0; -1 when there is no window yet. A renderer code
  // without a table is fatal.
  int (*open)(int width, int height, int bpp, int flag, int renderer);
  // Shutdown only: closes the renderer and gives the display mode back.
  void (*close)(void);
  // Start-up only: creates the program's window, hidden. 0; -1 when it
  // exists already.
  int (*createWindow)(void);
  // Once per frame, after drawing: handles one window message and presents
  // the frame.
  void (*update)(void);
  // Display open: reads the frame's lower left 320 x 240 pixels (4 bytes
  // each, B, G, R, A, bottom row first) into a buffer the window module owns
  // and stores its address in *buffer. The four ints are unused.
  void (*grabFrame)(int unusedA, int unusedB, int unusedC, int unusedD, void** buffer);
  // Non-zero once the window was closed or the user asked to quit.
  int (*quitRequested)(void);
  // The window's handle, for the start-up menu; opaque to everyone else.
  void* (*getHWND)(void);
  // Sets the window title to `text`. Non-zero on success.
  int (*setTitle)(const char* text);
};

// The renderer, interfaces.renderer once the display is open (null before).
// All slots run on the main thread with the display open. The virtual screen
// is 800 x 600: sprites, quads and viewports are placed in its units (origin
// top left, y down), whatever the window's size; readPixels and copyToTexture
// count frame pixels from the frame's lower left corner. Matrices are 16
// floats, element 4 * column + row. Texture handles are the renderer's own;
// 0 is none.
struct renderer_Interface {
  // Called by video->open: binds the renderer to window `hWnd`, whose virtual
  // screen is `width` x `height`; `bpp` and `flag` (full screen) as given to
  // open. A non-null device handle; null on failure.
  void* (*initSystem)(void* hWnd, int width, int height, int bpp, int flag);
  // Called by video->close: releases the drawing context.
  void (*closeSystem)(void);
  // Called by the window on every size change of its client area.
  void (*resize)(int width, int height);
  // Draws the triangles of mesh node `node` of `scene` with the node's world
  // matrix on top of the current camera, with its material and flags.
  void (*drawObject)(nodet* node, scenet* scene);
  // Once per mesh node after a scene is loaded, before it is first drawn.
  void (*prepareObject)(nodet* node);
  // Uploads image->raw (width x height pixels, first row in memory is texture
  // row 0) as a new texture and stores its handle in image->texture. Sides
  // that are not powers of two are resampled in a copy; the record keeps its
  // pixels. mip 0: clamped, no mipmaps (pictures); non-zero: repeated, with
  // mipmaps (scene textures). While the demo loads, each call first shows a
  // frame of the loading screen. The pixels may be freed afterwards.
  void (*createTexture)(imaget* image, int mip);
  // Deletes texture image->texture; the field keeps its old value.
  void (*deleteTexture)(imaget* image);
  // Sets the projection from the camera's fov and the view from its eye,
  // target and roll, and remembers that view.
  void (*setCamera)(camerat* camera);
  // Copies the current modelview matrix into `matrix` (16 floats).
  void (*getModelview)(float* matrix);
  // Reads width x height frame pixels whose lower left is (x, y) into
  // `destination`: 4 bytes a pixel, B, G, R, A, bottom row first, packed.
  void (*readPixels)(int x, int y, int width, int height, void* destination);
  // Shows the finished frame (video->update calls it).
  void (*present)(void);
  // Clears the colour buffer to black with alpha 0; every frame starts so.
  void (*clearColorBuffer)(void);
  // Clears the depth buffer to the far value.
  void (*clearDepthBuffer)(void);
  // Draws image's texture on the virtual rectangle (x, y) to (x + width,
  // y + height). alpha < 0: opaque. alpha >= 0: blended with that alpha,
  // over what is there when `blend` is non-zero, added to it when 0. Depth
  // is neither tested nor written.
  void (*drawSprite)(float x, float y, float width, float height, float alpha, imaget* image, int blend);
  // n = 0 ... 7: switches lighting and light n on at the light's world
  // position (set the camera first). n = -1: all lights off; `light` unread.
  void (*setLight)(lightt* light, int n);
  // Draws a textured quad on the virtual screen (corners, uv, texture,
  // colour; colour alpha -1 opaque, otherwise blended). Depth neither tested
  // nor written.
  void (*drawQuad)(quadt* quad);
  // Restricts drawing to a `width` x `height` viewport (virtual units) at the
  // frame's lower left; the OpenGL renderer does not use x and y. For 3D
  // scenes inside pictures.
  void (*setViewport)(float x, float y, float width, float height);
  // The viewport back to the whole virtual screen.
  void (*resetViewport)(void);
  // The back end's banner, a constant text.
  const char* (*getName)(void);
  // Copies width x height frame pixels whose lower left is (x, y) into a new
  // texture and stores its handle in image->texture; the record's other
  // fields are not touched. The caller deletes the texture it replaces.
  // Only the OpenGL renderer has it: null in a table without it, so test
  // the slot before calling it.
  void (*copyToTexture)(int x, int y, int width, int height, imaget* image);
};

// Malloc emulation: a general allocator with single frees over a private
// heap, for the few callers that need one. Blocks live until free or close.
struct mallocEmu_Interface {
  // Start-up only: a private heap of heapSize bytes to begin with; it grows.
  // 0.
  int (*init)(int heapSize);
  // Shutdown only: frees every block. 0.
  int (*close)(void);
  // A zero-filled block of `size` bytes inside the system region; null (with
  // a box) when none is left.
  void* (*malloc)(int size);
  // Frees a block from malloc. 0; a box for anything else.
  int (*free)(void* handle);
};

// 2D vector animations (DZN files).
struct anim2d_Interface {
  // Display open: draws the design at frame position `frame` (25 frames a
  // second of interfaces.time). Non-zero once `frame` has passed its last
  // frame.
  int (*draw)(designt* design, float frame);
  // Loading only, once per design, after load and before the first draw:
  // decodes its pictures and makes their textures.
  void (*prepare)(designt* design);
  // Loading only: loads and relocates the pack member `dznfile`; the design
  // lives in the static heap until shutdown. A missing or damaged file is
  // fatal, with the reason in words.
  designt* (*load)(const char* dznfile);
};

// The log: accepts text and writes nothing. Any thread, any time.
struct log_Interface {
  void (*open)(const char* fileName);
  void (*close)(void);
  // `text` is a finished piece, with or without a line end.
  void (*write)(const char* text);
};

// Audio output: plays a Vorbis stream on the default device. The stream's
// clock is the demo's clock.
struct sound_Interface {
  // Start-up only: starts the audio library.
  void (*init)(void);
  // Shutdown only: stops the audio library.
  void (*terminate)(void);
  // Starts playing `stream` from where it stands. The output stream, already
  // playing, in the static heap; its callback runs on the audio thread.
  kelb_streamt* (*openStream)(vorbis_streamt* stream);
  // Stops and closes the output stream; the record stays.
  void (*closeStream)(kelb_streamt* stream);
  // Seconds of the stream heard so far; it never goes back.
  double (*getTime)(kelb_streamt* stream);
  // Stops the output, decodes `count` chunks ahead and plays on.
  void (*skip)(kelb_streamt* stream, int count);
};

// Ogg Vorbis decoding. Streams are records in the static heap, never freed.
struct vorbis_Interface {
  // Loads pack member `name` and reads its headers. The stream, ready to
  // decode. Data that is not Ogg Vorbis is fatal.
  vorbis_streamt* (*open)(const char* name);
  // Ends decoding; the record and its bytes stay.
  void (*close)(vorbis_streamt* stream);
  // Decodes what the fed pages hold into `buffer` (interleaved 16-bit
  // samples; room for DECODE_MAX_SAMPLES). Frames written, -1 once the last
  // page is used up. The audio thread calls it while a stream plays.
  int (*decode)(short* buffer, vorbis_streamt* stream);
  // Feeds the next compressed bytes (up to 4096). Bytes fed, -1 at the end.
  int (*feed)(vorbis_streamt* stream);
};

// 3D math. Vectors are 3 floats, quaternions 4 (w, x, y, z), matrices 16 in
// column order (element 4*column + row, translation in 12 ... 14). Every
// operation may write into one of its own inputs. Pure: any thread, any time.
// Key tables: `keys` holds n keys (n >= 1) in time order, t is a frame
// number; the interpolations return 1.
struct engine_Interface {
  // out = a x b.
  void (*crossProduct)(const float* a, const float* b, float* out);
  // v = v / |v|; a zero vector stays.
  void (*normalize)(float* v);
  // a = a + b.
  void (*addVector)(float* a, const float* b);
  // a = a - b.
  void (*subVector)(float* a, const float* b);
  // v = s v.
  void (*scaleVector)(float* v, float s);
  // |v|.
  float (*vectorLength)(const float* v);
  // v = upper 3 x 3 of m times v (no translation).
  void (*rotateVector)(float* v, const float* m);
  // v = m v, with translation.
  void (*transformPoint)(float* v, const float* m);
  // m = identity.
  void (*identityMatrix)(float* m);
  // destination = source (16 floats).
  void (*copyMatrix)(const float* source, float* destination);
  // The 3 x 3 product of a and b, the rest of destination as for
  // multiplyMatrix.
  void (*multiplyMatrix3)(const float* a, const float* b, float* destination);
  // destination[4i + j] = sum over k of a[4i + k] b[4k + j]: b a in
  // column-vector terms, so a applies first.
  void (*multiplyMatrix)(const float* a, const float* b, float* destination);
  // m = inverse of m, m affine.
  void (*invertMatrix)(float* m);
  // m = diag(s) m: row r scaled by s[r].
  void (*scaleMatrix)(float* m, const float* s);
  // Writes the rotation of unit quaternion q into m's upper 3 x 3; the other
  // elements stay.
  void (*quatToMatrix)(const float* q, float* m);
  // v = (angle, x, y, z) axis-angle in place to the quaternion
  // (cos(angle/2), sin(angle/2) axis).
  void (*axisAngleToQuat)(float* v);
  // out = a b (Hamilton product).
  void (*multiplyQuat)(const float* a, const float* b, float* out);
  // out = spherical interpolation from p (t = 0) to q (t = 1).
  void (*slerp)(const float* p, const float* q, float* out, float t);
  // Once per table, before interpolateRotation: control quaternions.
  void (*prepareRotationKeys)(tcbkeyt* keys, int n);
  // out (4 floats) = the rotation spline's quaternion at frame t.
  int (*interpolateRotation)(tcbkeyt* keys, int n, float t, float* out);
  // Once per table, before interpolateSpline: tangents.
  void (*prepareSplineKeys)(tcbkeyt* keys, int n);
  // out (`dims` floats, 1 ... 4) = the spline's value at frame t.
  int (*interpolateSpline)(tcbkeyt* keys, int n, float t, float* out, int dims);
  // out (`dims` floats) = the linear keys' value at frame t.
  int (*interpolateLinear)(linkeyt* keys, int n, float t, float* out, int dims);
  // The same for short keys; `dims` 1 or 3.
  int (*interpolateShortLinear)(shortkeyt* keys, int n, float t, float* out, int dims);
  // The ease curve of u (0 ... 1) with ease-in `start` and ease-out `end`.
  float (*ease)(float u, float start, float end);
  // m = the view matrix of `camera`.
  void (*cameraMatrix)(camerat* camera, float* m);
  // m = the rotation of v = (angle, x, y, z); all 16 elements written.
  void (*axisAngleToMatrix)(const float* v, float* m);
  // Once per table, before interpolateAxisAngle: as prepareSplineKeys.
  void (*prepareAxisAngleKeys)(tcbkeyt* keys, int n);
  // out (angle, x, y, z) at frame t, the axis normalised.
  int (*interpolateAxisAngle)(tcbkeyt* keys, int n, float t, float* out);
};

// Effect plug-ins; the effect record is in effects/effects.h.
struct effects_Interface {
  // Start-up only: loads the plug-in library and asks it for its effects.
  // Without one the program simply has none.
  void (*open)(void);
  // Unloads the plug-in. The program never calls it.
  void (*close)(void);
  // The effect named `name` (whole name, letter case counts; the first of
  // equal names), owned by the plug-in; null with a box when none is.
  effectt* (*find)(const char* name);
};

// 3D scenes (Q9X files).
struct loader_Interface {
  // Loading only: loads and relocates pack member `q9xfile`; the scene lives
  // in the static heap until shutdown. A missing or damaged file is fatal.
  scenet* (*loadScene)(const char* q9xfile);
  // Loading only, once per scene, after loadScene and before the first
  // drawScene: makes textures and normals.
  void (*prepareScene)(scenet* scene);
  // Display open: sets the scene's camera and lights and draws it at the
  // frame interfaces.time gives (30 a second), over what the frame holds.
  void (*drawScene)(scenet* scene);
};

// Every table is a run of pointer-sized slots: a plug-in built against this
// header reads them by place. Counting them here keeps a slot from being
// added or removed without the plug-ins hearing of it.
static_assert(sizeof(mem_Interface) == 9 * sizeof(void*), "mem: seven operations, temparea, regionBase");
static_assert(offsetof(mem_Interface, temparea) == 7 * sizeof(void*) &&
                  offsetof(mem_Interface, regionBase) == 8 * sizeof(void*),
              "seven operations, then temparea, then regionBase: plug-ins read them by place");
static_assert(sizeof(dv_Interface) == 5 * sizeof(void*), "dv: five operations");
static_assert(sizeof(file_Interface) == 4 * sizeof(void*), "file: four operations");
static_assert(sizeof(image_Interface) == 10 * sizeof(void*), "image: ten operations");
static_assert(sizeof(video_Interface) == 8 * sizeof(void*), "video: eight operations");
static_assert(sizeof(renderer_Interface) == 20 * sizeof(void*), "renderer: twenty operations");
static_assert(sizeof(mallocEmu_Interface) == 4 * sizeof(void*), "mallocEmu: four operations");
static_assert(sizeof(anim2d_Interface) == 3 * sizeof(void*), "anim2d: three operations");
static_assert(sizeof(log_Interface) == 3 * sizeof(void*), "log: three operations");
static_assert(sizeof(sound_Interface) == 6 * sizeof(void*), "sound: six operations");
static_assert(sizeof(vorbis_Interface) == 4 * sizeof(void*), "vorbis: four operations");
static_assert(sizeof(engine_Interface) == 29 * sizeof(void*), "engine: twenty-nine operations");
static_assert(sizeof(effects_Interface) == 3 * sizeof(void*), "effects: three operations");
static_assert(sizeof(loader_Interface) == 3 * sizeof(void*), "loader: three operations");

// The record itself: fifteen table pointers and the demo time, in this order.
// One instance, filled by systemInit and never freed; a plug-in receives its
// address. Table pointers do not change after start-up, except `renderer`,
// which video->open sets (null before) and which a plug-in may replace with a
// table of its own that forwards to the one it found.
struct interfacest {
  mem_Interface* mem;
  const dv_Interface* dv;
  const file_Interface* file;
  const image_Interface* image;
  const video_Interface* video;
  const renderer_Interface* renderer;
  const mallocEmu_Interface* mallocEmu;
  const anim2d_Interface* anim2d;
  const log_Interface* log;
  const sound_Interface* sound;
  const vorbis_Interface* vorbis;
  const engine_Interface* engine;
  mem_Interface* tmem;
  const effects_Interface* effects;
  const loader_Interface* loader;
  // Seconds of soundtrack since the current part began, less the part's
  // offset; while the demo loads, a tick clock (one unit per 700 ms).
  // Written by the demo once a frame, read by the scene and animation
  // players and by plug-ins.
  float time;
};

// The layout a plug-in compiles against: fifteen pointer-sized table fields
// in the order above, then the 32-bit float time.
static_assert(offsetof(interfacest, mem) == 0 * sizeof(void*) && offsetof(interfacest, dv) == 1 * sizeof(void*) &&
                  offsetof(interfacest, file) == 2 * sizeof(void*) &&
                  offsetof(interfacest, image) == 3 * sizeof(void*) &&
                  offsetof(interfacest, video) == 4 * sizeof(void*) &&
                  offsetof(interfacest, renderer) == 5 * sizeof(void*) &&
                  offsetof(interfacest, mallocEmu) == 6 * sizeof(void*) &&
                  offsetof(interfacest, anim2d) == 7 * sizeof(void*) &&
                  offsetof(interfacest, log) == 8 * sizeof(void*) &&
                  offsetof(interfacest, sound) == 9 * sizeof(void*) &&
                  offsetof(interfacest, vorbis) == 10 * sizeof(void*) &&
                  offsetof(interfacest, engine) == 11 * sizeof(void*) &&
                  offsetof(interfacest, tmem) == 12 * sizeof(void*) &&
                  offsetof(interfacest, effects) == 13 * sizeof(void*) &&
                  offsetof(interfacest, loader) == 14 * sizeof(void*),
              "the fifteen table pointers in their fixed order, one pointer apart");
static_assert(offsetof(interfacest, time) == 15 * sizeof(void*) && sizeof(interfacest::time) == 4,
              "time follows the tables as a 32-bit float");

extern interfacest interfaces;

// The system configuration the entry point hands to systemInit. Not for
// plug-ins: start-up is over before they are loaded.
struct systemConfigt {
  int32_t staticHeapBytes;
  int32_t tempHeapBytes;
  void* fileParam;
};

interfacest* systemInit(const systemConfigt* config);
void systemShutdown(void);
