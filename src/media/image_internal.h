// What the image service's own files share, and what its tool and tests
// reach directly: the power-of-two rule, the pixel walk guard, the two
// resampler kernels and the JPEG decoder's last message.
#pragma once
#include <stdint.h>

struct imaget;

// Pixels are R, G, B, A in memory and are also handled as 32-bit words.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "pixel words assume a little-endian processor");

enum { IMAGE_MAX_SIDE = 1024 };

// The table's operations that live in files of their own.
void imageDecodeJpeg(imaget* image);
void imageLoadJpeg(const char* jpegfile, imaget* image);
void imageLoadTga(const char* tgafile, imaget* image);
void imageResizeImage(imaget* image, int newWidth, int newHeight);

// 0 when n is a power of two from 1 to 1024; otherwise the first of those
// greater than n (1 for any n <= 0); -1 when n is greater than 1024.
int check2n(int n);

// The side a pixel buffer is sized for: n itself when it is a power of two,
// the next power of two otherwise; -1 for a side outside 1 ... 1024.
int side2n(int n);

// Bytes of the pixel buffer a decoder takes for a w x h picture (both
// 1 ... 1024): the power-of-two size it will be resampled to, plus one spare
// row.
int pixelBufferBytes(int w, int h);

// Makes the record a harmless empty picture: 1 x 1, flags 0, one cleared
// pixel (and a cleared spare row) of its own from the temporary heap.
// Decoders use it for pictures they cannot decode.
void setEmptyImage(imaget* image);

// Number of pixels the record describes, or 0 when its sizes are not both
// positive, their product overflows, or raw does not hold that many words.
uint32_t imagePixels(const imaget* image);

// The resampler's inner loops. Source: rows of w pixels starting at src, with
// the spare row and the cleared pixels after it; destination: nw x nh pixels
// written densely. Steps are 17.15 fixed point. Both kernels give the same
// bytes. The SSE2 one needs a scratch area of resizeScratchBytes(nw) bytes
// (16-byte aligned) for its column tables.
void resizeScalar(const uint32_t* src, int w, uint32_t* dst, int nw, int nh, int xstep, int ystep);
bool resizeSse2Available(void);
uint32_t resizeScratchBytes(int nw);
void resizeSse2(const uint32_t* src, int w, uint32_t* dst, int nw, int nh, int xstep, int ystep,
                void* scratch);

// Chooses the kernel resizeImage uses: true forces the scalar one (tests and
// the benchmark compare the two through the service itself).
void resizeForceScalar(bool on);

// The text libjpeg formatted for the last fatal decoding error, or "" when
// the last decode had none. The engine shows it nowhere; the tool does.
const char* jpegLastMessage(void);
