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
struct designt;        // anim2d
struct vorbis_streamt; // sound/vorbis.h
struct kelb_streamt;   // sound/kelb.h
struct effectt;        // effects

// Static heap (mem) and temporary heap (tmem). tmem leaves copyFromTemp,
// temparea and regionBase null.
struct mem_Interface {
  void* (*init)(int heapSize);
  void (*close)(void);
  void* (*malloc)(int size);
  void (*freeLast)(void);
  void (*mark)(void);
  void (*release)(void);
  unsigned (*copyFromTemp)(void* destination, unsigned count);
  void* temparea;
  // Where system addresses count from, set by init: the 32-bit pointer
  // fields of shared records (imaget's raw and the like) hold a block's
  // offset from here, and the heaps' blocks all lie above it. A plug-in that
  // fills such a field from a block of malloc stores block - regionBase.
  uint8_t* regionBase;
};
static_assert(offsetof(mem_Interface, temparea) == 7 * sizeof(void*) &&
                  offsetof(mem_Interface, regionBase) == 8 * sizeof(void*),
              "seven operations, then temparea, then regionBase: plug-ins read them by place");

struct dv_Interface {
  int (*openClip)(clipt* clip, imaget* frameImage);
  int (*closeClip)(clipt* clip);
  int (*decodeFrame)(clipt* clip, int frame, imaget* frameImage);
  clipt* (*loadClip)(const char* dvfile);
  int (*nextFrame)(clipt* clip, imaget* frameImage);
};

struct file_Interface {
  void* (*init)(void* param);
  unsigned (*loadFile)(const char* name, void* destination);
  unsigned (*loadFileToTemp)(const char* name);
  void (*close)(void);
};

struct image_Interface {
  void (*loadImage)(const char* name, imaget* image);
  void (*decodeJpeg)(imaget* image);
  void (*loadJpeg)(const char* jpegfile, imaget* image);
  void (*loadTga)(const char* tgafile, imaget* image);
  void (*setAlpha)(imaget* image, int alpha);
  void (*setAlphaFromImage)(imaget* image, imaget* alphaImage);
  void (*swapRedBlue)(imaget* image);
  void (*invertColors)(imaget* image);
  void (*resizeImage)(imaget* image, int newWidth, int newHeight);
  void (*resizeTo2n)(imaget* image);
};

struct video_Interface {
  int (*open)(int width, int height, int bpp, int flag, int renderer);
  void (*close)(void);
  int (*createWindow)(void);
  void (*update)(void);
  void (*grabFrame)(int a, int b, int c, int d, void** buffer);
  int (*quitRequested)(void);
  void* (*getHWND)(void);
  int (*setTitle)(const char* text);
};

struct renderer_Interface {
  void* (*initSystem)(void* hWnd, int width, int height, int bpp, int flag);
  void (*closeSystem)(void);
  void (*resize)(int width, int height);
  void (*drawObject)(nodet* node, scenet* scene);
  void (*prepareObject)(nodet* node);
  void (*createTexture)(imaget* image, int mip);
  void (*deleteTexture)(imaget* image);
  void (*setCamera)(camerat* camera);
  void (*getModelview)(float* matrix);
  void (*readPixels)(int x, int y, int width, int height, void* destination);
  void (*present)(void);
  void (*clearColorBuffer)(void);
  void (*clearDepthBuffer)(void);
  void (*drawSprite)(float x, float y, float width, float height, float alpha, imaget* image, int blend);
  void (*setLight)(lightt* light, int n);
  void (*drawQuad)(quadt* quad);
  void (*setViewport)(float x, float y, float width, float height);
  void (*resetViewport)(void);
  const char* (*getName)(void);
  void (*copyToTexture)(int x, int y, int width, int height, imaget* image);
};

struct mallocEmu_Interface {
  int (*init)(int heapSize);
  int (*close)(void);
  void* (*malloc)(int size);
  int (*free)(void* handle);
};

struct anim2d_Interface {
  int (*draw)(designt* design, float frame);
  void (*prepare)(designt* design);
  designt* (*load)(const char* dznfile);
};

struct log_Interface {
  void (*open)(const char* fileName);
  void (*close)(void);
  void (*write)(const char* text);
};

struct sound_Interface {
  void (*init)(void);
  void (*terminate)(void);
  kelb_streamt* (*openStream)(vorbis_streamt* stream);
  void (*closeStream)(kelb_streamt* stream);
  double (*getTime)(kelb_streamt* stream);
  void (*skip)(kelb_streamt* stream, int count);
};

struct vorbis_Interface {
  vorbis_streamt* (*open)(const char* name);
  void (*close)(vorbis_streamt* stream);
  int (*decode)(short* buffer, vorbis_streamt* stream);
  int (*feed)(vorbis_streamt* stream);
};

// Vectors are 3 floats, quaternions 4 (w, x, y, z), matrices 16 in column
// order (element 4*column + row).
struct engine_Interface {
  void (*crossProduct)(const float* a, const float* b, float* out);
  void (*normalize)(float* v);
  void (*addVector)(float* a, const float* b);
  void (*subVector)(float* a, const float* b);
  void (*scaleVector)(float* v, float s);
  float (*vectorLength)(const float* v);
  void (*rotateVector)(float* v, const float* m);
  void (*transformPoint)(float* v, const float* m);
  void (*identityMatrix)(float* m);
  void (*copyMatrix)(const float* source, float* destination);
  void (*multiplyMatrix3)(const float* a, const float* b, float* destination);
  void (*multiplyMatrix)(const float* a, const float* b, float* destination);
  void (*invertMatrix)(float* m);
  void (*scaleMatrix)(float* m, const float* s);
  void (*quatToMatrix)(const float* q, float* m);
  void (*axisAngleToQuat)(float* v);
  void (*multiplyQuat)(const float* a, const float* b, float* out);
  void (*slerp)(const float* p, const float* q, float* out, float t);
  void (*prepareRotationKeys)(tcbkeyt* keys, int n);
  int (*interpolateRotation)(tcbkeyt* keys, int n, float t, float* out);
  void (*prepareSplineKeys)(tcbkeyt* keys, int n);
  int (*interpolateSpline)(tcbkeyt* keys, int n, float t, float* out, int dims);
  int (*interpolateLinear)(linkeyt* keys, int n, float t, float* out, int dims);
  int (*interpolateShortLinear)(shortkeyt* keys, int n, float t, float* out, int dims);
  float (*ease)(float u, float start, float end);
  void (*cameraMatrix)(camerat* camera, float* m);
  void (*axisAngleToMatrix)(const float* v, float* m);
  void (*prepareAxisAngleKeys)(tcbkeyt* keys, int n);
  int (*interpolateAxisAngle)(tcbkeyt* keys, int n, float t, float* out);
};

struct effects_Interface {
  void (*open)(void);
  void (*close)(void);
  effectt* (*find)(const char* name);
};

struct loader_Interface {
  scenet* (*loadScene)(const char* q9xfile);
  void (*prepareScene)(scenet* scene);
  void (*drawScene)(scenet* scene);
};

// The record itself: fifteen table pointers and the demo time, in this order.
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
  float time;
};

extern interfacest interfaces;

// The system configuration the entry point hands to systemInit.
struct systemConfigt {
  int32_t staticHeapBytes;
  int32_t tempHeapBytes;
  void* fileParam;
};

interfacest* systemInit(const systemConfigt* config);
void systemShutdown(void);
