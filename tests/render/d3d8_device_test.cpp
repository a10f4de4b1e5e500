// The Direct3D 8 device layer (d3d8.so) on its own: loaded as the back end
// loads it, a device of its own on the program's window, states and draws
// checked by copying the back buffer into an image surface. Expected colours
// are worked out here from the pipeline's rules, not read from its output.
#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <algorithm>
#include <vector>

#include "platform/d3d8.h"
#include "render_fixture.h"

namespace {

// Kept small because each pixel() call copies the whole back buffer: 64 x 48 = 3072 words.
// pixelRectangle and the clip-space arithmetic in the tests also use these sizes, so changing them
// moves every expected pixel.
const int BB_WIDTH = 64, BB_HEIGHT = 48;

// Filled in stages by theDevice. A field left null shows where setup stopped; SetUp checks only
// device, so any earlier failure ends up as one missing device.
struct devicet {
  Direct3DCreate8Proc create = nullptr;
  IDirect3D8* d3d = nullptr;
  IDirect3DDevice8* device = nullptr;
  platWindow* window = nullptr;
};

// Every device here starts from these parameters: windowed, 64 x 48, X8R8G8B8 colour and a D24S8
// depth buffer, which DepthAndViewport needs. CreationRefusesWhatItCannotDo changes one field at a
// time from this baseline, so each refusal has a single cause.
D3DPRESENT_PARAMETERS windowed() {
  D3DPRESENT_PARAMETERS p = {};
  p.Windowed = 1;
  p.BackBufferWidth = BB_WIDTH;
  p.BackBufferHeight = BB_HEIGHT;
  p.SwapEffect = D3DSWAPEFFECT_DISCARD;
  p.BackBufferFormat = D3DFMT_X8R8G8B8;
  p.EnableAutoDepthStencil = 1;
  p.AutoDepthStencilFormat = D3DFMT_D24S8;
  return p;
}

// One device for the whole process, on the program's one window (opened by
// the display with the Direct3D back end, whose device is another one).
devicet& theDevice() {
  // Both are function statics, so setup runs once even when it fails. Later calls return the same
  // partly filled struct instead of retrying, and each test's SetUp then stops on the null device.
  static devicet d;
  static bool tried;
  if (tried) return d;
  tried = true;
  // If the display cannot open with the Direct3D back end, nothing below runs and device stays
  // null.
  if (!rt::openDisplay(RENDERER_D3D8)) return d;
  // The library is opened by name and Direct3DCreate8 is looked up as a symbol, the way the back
  // end loads it. The handle is not closed here, so the created objects stay usable for the rest
  // of the process.
  void* library = platLibraryOpen(D3D8_LIBRARY_NAME);
  d.create = reinterpret_cast<Direct3DCreate8Proc>(platLibrarySymbol(library, "Direct3DCreate8"));
  if (!d.create) return d;
  // The version must match exactly; CreationRefusesWhatItCannotDo checks that D3D_SDK_VERSION + 1
  // gives null.
  d.d3d = d.create(D3D_SDK_VERSION);
  // The window is the one the display opened, reached through the video interface. The test device
  // presents its own 64 x 48 back buffer on it.
  d.window = static_cast<platWindow*>(interfaces.video->getHWND());
  D3DPRESENT_PARAMETERS p = windowed();
  // CreateDevice's result is not checked here; SetUp's null check on device is what reports a
  // failed creation.
  if (d.d3d)
    d.d3d->lpVtbl->CreateDevice(d.d3d, D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, d.window,
                                D3DCREATE_HARDWARE_VERTEXPROCESSING, &p, &d.device);
  return d;
}

// Vertices of the formats these tests draw.
struct colouredt {
  // Position first, then one DWORD colour: the layout D3DFVF_XYZ | D3DFVF_DIFFUSE describes, 16
  // bytes a vertex.
  float x, y, z;
  DWORD diffuse;
};
struct litt {
  float x, y, z;
  // Position then normal, 24 bytes, for D3DFVF_XYZ | D3DFVF_NORMAL; lighting needs the normal.
  float nx, ny, nz;
};
struct texturedt {
  float x, y, z;
  // Position then one pair of texture coordinates, 20 bytes, for D3DFVF_XYZ | D3DFVF_TEX1.
  float u, v;
};

// Row-major sixteen floats. It is used for all three transforms in reset, so vertex positions are
// clip coordinates with w = 1.
const D3DMATRIX identity = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};

class Device : public ::testing::Test {
 protected:
  void SetUp() override {
    // The device is shared, not created per test. If the ASSERT fails, the test stops before reset
    // touches a null pointer.
    dev = theDevice().device;
    ASSERT_NE(nullptr, dev) << "no Direct3D device on this display";
    // States are reset before each test, so a test never depends on what an earlier or failed test
    // left behind.
    reset();
  }
  void TearDown() override {
    // Guarded because a failed SetUp leaves dev null.
    if (dev) reset();
  }
  // Every state these tests touch, back to the device's defaults.
  void reset() {
    // Depth on with LESSEQUAL, no culling, lighting, blending and alpha test off, Gouraud and
    // solid fill, no global ambient, and a white texture factor.
    const struct {
      DWORD state, value;
    } rs[] = {
        {D3DRS_ZENABLE, D3DZB_TRUE}, {D3DRS_ZWRITEENABLE, 1},        {D3DRS_ZFUNC, D3DCMP_LESSEQUAL},
        {D3DRS_CULLMODE, D3DCULL_NONE}, {D3DRS_LIGHTING, 0},         {D3DRS_ALPHABLENDENABLE, 0},
        {D3DRS_ALPHATESTENABLE, 0},  {D3DRS_SHADEMODE, D3DSHADE_GOURAUD}, {D3DRS_FILLMODE, D3DFILL_SOLID},
        {D3DRS_AMBIENT, 0},          {D3DRS_NORMALIZENORMALS, 0},    {D3DRS_TEXTUREFACTOR, 0xFFFFFFFF},
    };
    for (auto& s : rs) dev->lpVtbl->SetRenderState(dev, s.state, s.value);
    const struct {
      DWORD type, value;
    } ts[] = {
        {D3DTSS_COLOROP, D3DTOP_MODULATE}, {D3DTSS_COLORARG1, D3DTA_TEXTURE},  {D3DTSS_COLORARG2, D3DTA_CURRENT},
        {D3DTSS_ALPHAOP, D3DTOP_SELECTARG1}, {D3DTSS_ALPHAARG1, D3DTA_TEXTURE}, {D3DTSS_ALPHAARG2, D3DTA_CURRENT},
        {D3DTSS_MINFILTER, D3DTEXF_POINT},  {D3DTSS_MAGFILTER, D3DTEXF_POINT},  {D3DTSS_MIPFILTER, D3DTEXF_NONE},
    };
    // Stage 0 defaults: colour is texture times current, alpha is taken from the texture, point
    // sampling and no mipmapping.
    for (auto& s : ts) dev->lpVtbl->SetTextureStageState(dev, 0, s.type, s.value);
    // Unbinding drops the device's hold on the last bound texture; ReferenceCountsKeepWhatIsInUse
    // depends on that hold.
    dev->lpVtbl->SetTexture(dev, 0, nullptr);
    // With identity matrices, x from -1 to 1 spans the back buffer left to right and y from -1 to
    // 1 spans it bottom to top.
    for (DWORD t : {D3DTS_WORLD, D3DTS_VIEW, D3DTS_PROJECTION}) dev->lpVtbl->SetTransform(dev, t, &identity);
    // The tests enable only slots 0 to 7, so turning these off clears every light they use.
    for (DWORD i = 0; i < 8; i++) dev->lpVtbl->LightEnable(dev, i, 0);
    // X, Y, width, height, then the depth range 0 to 1: the whole back buffer.
    const D3DVIEWPORT8 whole = {0, 0, BB_WIDTH, BB_HEIGHT, 0, 1};
    dev->lpVtbl->SetViewport(dev, &whole);
    // Black with depth 1, so any drawn z up to 1 passes LESSEQUAL.
    dev->lpVtbl->Clear(dev, 0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1, 0);
  }

  // Draws `count` primitives from these vertices through a fresh buffer.
  template <class V>
  HRESULT draw(DWORD fvf, const V* vertices, UINT n, DWORD type, UINT count) {
    IDirect3DVertexBuffer8* vb = nullptr;
    // The caller's fvf must describe V; the buffer holds exactly n vertices.
    HRESULT hr = dev->lpVtbl->CreateVertexBuffer(dev, n * sizeof(V), D3DUSAGE_WRITEONLY, fvf, D3DPOOL_DEFAULT, &vb);
    // A failed creation is returned as is, with nothing bound.
    if (FAILED(hr)) return hr;
    BYTE* data = nullptr;
    // Offset 0 and size 0 lock the whole buffer.
    vb->lpVtbl->Lock(vb, 0, 0, &data, 0);
    memcpy(data, vertices, n * sizeof(V));
    vb->lpVtbl->Unlock(vb);
    // The stride is sizeof(V), so the vertex struct and the fvf must agree in size.
    dev->lpVtbl->SetStreamSource(dev, 0, vb, sizeof(V));
    // In Direct3D 8 an FVF code passed here selects the fixed-function pipeline with that vertex
    // format.
    dev->lpVtbl->SetVertexShader(dev, fvf);
    // count is in primitives, not vertices: a triangle list of 6 vertices is 2.
    hr = dev->lpVtbl->DrawPrimitive(dev, type, 0, count);
    // Unbinding before Release lets the buffer go now and leaves no stream bound. The "draw
    // without a stream" case relies on that.
    dev->lpVtbl->SetStreamSource(dev, 0, nullptr, 0);
    vb->lpVtbl->Release(vb);
    return hr;
  }

  // A rectangle between two corners in clip space (w = 1) at depth z.
  HRESULT rectangle(float x1, float y1, float x2, float y2, float z, DWORD colour) {
    // Two triangles that share the diagonal from (x1, y1) to (x2, y2). Winding follows the corner
    // order, which only matters because reset turns culling off.
    const colouredt v[6] = {{x1, y1, z, colour}, {x2, y1, z, colour}, {x2, y2, z, colour},
                            {x1, y1, z, colour}, {x2, y2, z, colour}, {x1, y2, z, colour}};
    return draw(D3DFVF_XYZ | D3DFVF_DIFFUSE, v, 6, D3DPT_TRIANGLELIST, 2);
  }
  // The same in back-buffer pixels (y down): edges exactly where given.
  HRESULT pixelRectangle(float x1, float y1, float x2, float y2, DWORD colour) {
    // Pixel edges map to clip space with y flipped. For example, (1, 1) to (3, 3) becomes x from
    // -0.96875 to -0.90625 and y from 0.9583 to 0.875, drawn at depth 0.5.
    return rectangle(2 * x1 / float(BB_WIDTH) - 1, 1 - 2 * y1 / float(BB_HEIGHT), 2 * x2 / float(BB_WIDTH) - 1,
                     1 - 2 * y2 / float(BB_HEIGHT),
                     0.5f, colour);
  }

  // The whole back buffer, rows from the top, 0xAARRGGBB words.
  std::vector<uint32_t> backBuffer() {
    std::vector<uint32_t> out(BB_WIDTH * BB_HEIGHT);
    IDirect3DSurface8* back = nullptr;
    IDirect3DSurface8* image = nullptr;
    // GetBackBuffer hands out a reference, which is released at the end.
    dev->lpVtbl->GetBackBuffer(dev, 0, D3DBACKBUFFER_TYPE_MONO, &back);
    // The back buffer cannot be locked (RefusesBadCallsWithResultCodes checks this), so it is
    // copied into a lockable image surface of the same format.
    dev->lpVtbl->CreateImageSurface(dev, BB_WIDTH, BB_HEIGHT, D3DFMT_X8R8G8B8, &image);
    // No rectangles means the whole surface is copied.
    EXPECT_EQ(D3D_OK, dev->lpVtbl->CopyRects(dev, back, nullptr, 0, image, nullptr));
    D3DLOCKED_RECT locked;
    image->lpVtbl->LockRect(image, &locked, nullptr, D3DLOCK_READONLY);
    // Copied row by row because Pitch can be wider than 64 * 4 bytes.
    for (int y = 0; y < BB_HEIGHT; y++)
      memcpy(&out[y * BB_WIDTH], static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch, BB_WIDTH * 4);
    image->lpVtbl->UnlockRect(image);
    image->lpVtbl->Release(image);
    back->lpVtbl->Release(back);
    return out;
  }
  // The top byte is dropped because the X8 format leaves it unspecified. Every call copies the
  // whole buffer, so PixelCentresAndTheFillRule reads many pixels from one backBuffer() instead.
  uint32_t pixel(int x, int y) { return backBuffer()[y * BB_WIDTH + x] & 0xFFFFFF; }

  // A texture of one level filled with these words.
  IDirect3DTexture8* texture(UINT w, UINT h, const std::vector<uint32_t>& words, UINT levels = 1) {
    IDirect3DTexture8* t = nullptr;
    // The managed pool is used so that LockRect can write the texels.
    EXPECT_EQ(D3D_OK, dev->lpVtbl->CreateTexture(dev, w, h, levels, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t));
    // Returns null on failure; the EXPECT above has already recorded it.
    if (!t) return nullptr;
    D3DLOCKED_RECT locked;
    t->lpVtbl->LockRect(t, 0, &locked, nullptr, 0);
    // Rows are copied by Pitch, as in backBuffer.
    for (UINT y = 0; y < h; y++) memcpy(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch, &words[y * w], w * 4);
    t->lpVtbl->UnlockRect(t, 0);
    return t;
  }

  // Borrowed from theDevice and never released by the fixture.
  IDirect3DDevice8* dev = nullptr;
};

// Within 2 of each channel (the drawing side rounds colours its own way).
::testing::AssertionResult close(uint32_t got, uint32_t want) {
  for (int shift = 0; shift < 24; shift += 8) {
    const int a = (got >> shift) & 255, b = (want >> shift) & 255;
    if (abs(a - b) > 2)
      return ::testing::AssertionFailure() << std::hex << "got 0x" << got << ", want 0x" << want;
  }
  return ::testing::AssertionSuccess();
}

TEST_F(Device, CreationRefusesWhatItCannotDo) {
  devicet& d = theDevice();
  // A create with a different version must return null rather than an object.
  EXPECT_EQ(nullptr, d.create(D3D_SDK_VERSION + 1));
  struct {
    const char* what;
    // Each lambda gets references to all five inputs and edits just one. Captureless lambdas
    // convert to this function pointer.
    void (*change)(D3DPRESENT_PARAMETERS&, UINT&, DWORD&, DWORD&, bool&);
    HRESULT expect;
  } cases[] = {
      {"second adapter", [](D3DPRESENT_PARAMETERS&, UINT& a, DWORD&, DWORD&, bool&) { a = 1; }, D3DERR_INVALIDCALL},
      {"software rasteriser", [](D3DPRESENT_PARAMETERS&, UINT&, DWORD& t, DWORD&, bool&) { t = D3DDEVTYPE_SW; },
       D3DERR_NOTAVAILABLE},
      {"no vertex processing", [](D3DPRESENT_PARAMETERS&, UINT&, DWORD&, DWORD& b, bool&) { b = 0; },
       D3DERR_INVALIDCALL},
      {"two vertex processings",
       [](D3DPRESENT_PARAMETERS&, UINT&, DWORD&, DWORD& b, bool&) {
         // Exactly one vertex-processing flag is accepted; both at once and none are each refused.
         b = D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_SOFTWARE_VERTEXPROCESSING;
       },
       D3DERR_INVALIDCALL},
      {"no window", [](D3DPRESENT_PARAMETERS&, UINT&, DWORD&, DWORD&, bool& w) { w = false; }, D3DERR_INVALIDCALL},
      {"full screen without a size",
       [](D3DPRESENT_PARAMETERS& p, UINT&, DWORD&, DWORD&, bool&) {
         // A full-screen device needs an explicit size, unlike a windowed one.
         p.Windowed = 0;
         p.BackBufferWidth = 0;
       },
       D3DERR_INVALIDCALL},
      {"16-bit back buffer", [](D3DPRESENT_PARAMETERS& p, UINT&, DWORD&, DWORD&, bool&) { p.BackBufferFormat = 23; },
       D3DERR_INVALIDCALL},
      {"colour depth buffer",
       [](D3DPRESENT_PARAMETERS& p, UINT&, DWORD&, DWORD&, bool&) { p.AutoDepthStencilFormat = D3DFMT_X8R8G8B8; },
       D3DERR_INVALIDCALL},
      {"no swap effect", [](D3DPRESENT_PARAMETERS& p, UINT&, DWORD&, DWORD&, bool&) { p.SwapEffect = 0; },
       D3DERR_INVALIDCALL},
  };
  for (auto& c : cases) {
    D3DPRESENT_PARAMETERS p = windowed();
    UINT adapter = D3DADAPTER_DEFAULT;
    DWORD type = D3DDEVTYPE_HAL, behaviour = D3DCREATE_HARDWARE_VERTEXPROCESSING;
    bool window = true;
    c.change(p, adapter, type, behaviour, window);
    // device starts at a non-null address, so the check below proves a refused CreateDevice writes
    // null rather than leaving the pointer alone.
    IDirect3DDevice8* device = reinterpret_cast<IDirect3DDevice8*>(&p);
    EXPECT_EQ(c.expect,
              d.d3d->lpVtbl->CreateDevice(d.d3d, adapter, type, window ? d.window : nullptr, behaviour, &p, &device))
        << c.what;
    EXPECT_EQ(nullptr, device) << c.what;
  }
  // A window's back buffer takes the client size when none is given, and
  // the chosen size and format are written back.
  D3DPRESENT_PARAMETERS p = windowed();
  // Zero sizes and an unknown format ask the device to choose them.
  p.BackBufferWidth = p.BackBufferHeight = 0;
  p.BackBufferFormat = D3DFMT_UNKNOWN;
  IDirect3DDevice8* device = nullptr;
  ASSERT_EQ(D3D_OK, d.d3d->lpVtbl->CreateDevice(d.d3d, 0, D3DDEVTYPE_HAL, d.window,
                                                D3DCREATE_SOFTWARE_VERTEXPROCESSING, &p, &device));
  int cw = 0, ch = 0;
  platWindowClientSize(d.window, &cw, &ch);
  EXPECT_EQ(UINT(cw), p.BackBufferWidth);
  EXPECT_EQ(UINT(ch), p.BackBufferHeight);
  EXPECT_EQ(DWORD(D3DFMT_X8R8G8B8), p.BackBufferFormat);
  // Release returning 0 shows this second device had no other holder and is gone.
  EXPECT_EQ(0u, device->lpVtbl->Release(device));
}

// Each refused call answers with its code and changes nothing.
TEST_F(Device, RefusesBadCallsWithResultCodes) {
  IDirect3DVertexBuffer8* vb = nullptr;
  // 6 vertices of 16 bytes: 96 bytes, so a lock of 60 bytes at offset 40 runs past the end.
  ASSERT_EQ(D3D_OK, dev->lpVtbl->CreateVertexBuffer(dev, 6 * sizeof(colouredt), D3DUSAGE_WRITEONLY,
                                                    D3DFVF_XYZ | D3DFVF_DIFFUSE, D3DPOOL_DEFAULT, &vb));
  IDirect3DTexture8* tex = nullptr;
  // Zero levels asks for the full chain; for 8 x 4 that is 4 levels, so level index 4 is past it.
  ASSERT_EQ(D3D_OK, dev->lpVtbl->CreateTexture(dev, 8, 4, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &tex));
  EXPECT_EQ(4u, tex->lpVtbl->GetLevelCount(tex)) << "8 x 4, 4 x 2, 2 x 1, 1 x 1";
  IDirect3DSurface8* back = nullptr;
  IDirect3DSurface8* image = nullptr;
  IDirect3DSurface8* other = nullptr;
  dev->lpVtbl->GetBackBuffer(dev, 0, D3DBACKBUFFER_TYPE_MONO, &back);
  dev->lpVtbl->CreateImageSurface(dev, BB_WIDTH, BB_HEIGHT, D3DFMT_X8R8G8B8, &image);
  // Differs from image only in format, for the "copy between formats" case.
  dev->lpVtbl->CreateImageSurface(dev, BB_WIDTH, BB_HEIGHT, D3DFMT_A8R8G8B8, &other);
  BYTE* data = nullptr;
  D3DLOCKED_RECT locked;
  D3DLIGHT8 light = {};
  light.Type = D3DLIGHT_POINT;
  light.Range = 10;
  // X 32 plus width 40 reaches 72, past the 64-pixel back buffer.
  D3DVIEWPORT8 outside = {32, 0, 40, 10, 0, 1};
  // The right edge of 65 is one pixel past the back buffer.
  const RECT tooWide = {0, 0, BB_WIDTH + 1, 4};
  IDirect3DTexture8* none = nullptr;
  IDirect3DSurface8* noSurface = nullptr;
  // A braced list evaluates its elements in order, so every call below runs once, in the order
  // listed, before any result is checked.
  struct {
    const char* what;
    HRESULT got, expect;
  } cases[] = {
      {"lock past the end", vb->lpVtbl->Lock(vb, 40, 60, &data, 0), D3DERR_INVALIDCALL},
      {"unlock without a lock", vb->lpVtbl->Unlock(vb), D3DERR_INVALIDCALL},
      {"texture level past the chain", tex->lpVtbl->LockRect(tex, 4, &locked, nullptr, 0), D3DERR_INVALIDCALL},
      {"more levels than the chain",
       dev->lpVtbl->CreateTexture(dev, 8, 4, 5, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &none), D3DERR_INVALIDCALL},
      {"texture of no width", dev->lpVtbl->CreateTexture(dev, 0, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &none),
       D3DERR_INVALIDCALL},
      {"texture wider than the device draws",
       dev->lpVtbl->CreateTexture(dev, 8192, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &none), D3DERR_INVALIDCALL},
      {"draw without a stream", dev->lpVtbl->DrawPrimitive(dev, D3DPT_TRIANGLELIST, 0, 1), D3DERR_INVALIDCALL},
      {"pre-transformed positions", dev->lpVtbl->SetVertexShader(dev, D3DFVF_XYZRHW | D3DFVF_DIFFUSE),
       D3DERR_INVALIDCALL},
      {"viewport outside the back buffer", dev->lpVtbl->SetViewport(dev, &outside), D3DERR_INVALIDCALL},
      {"light of no attenuation", dev->lpVtbl->SetLight(dev, 0, &light), D3DERR_INVALIDCALL},
      {"light index past the slots", dev->lpVtbl->LightEnable(dev, 64, 1), D3DERR_INVALIDCALL},
      {"second back buffer", dev->lpVtbl->GetBackBuffer(dev, 1, D3DBACKBUFFER_TYPE_MONO, &noSurface),
       D3DERR_INVALIDCALL},
      {"locking the back buffer", back->lpVtbl->LockRect(back, &locked, nullptr, 0), D3DERR_INVALIDCALL},
      {"copy between formats", dev->lpVtbl->CopyRects(dev, back, nullptr, 0, other, nullptr), D3DERR_INVALIDCALL},
      {"copy outside the source", dev->lpVtbl->CopyRects(dev, back, &tooWide, 1, image, nullptr),
       D3DERR_INVALIDCALL},
      {"copy into the back buffer", dev->lpVtbl->CopyRects(dev, image, nullptr, 0, back, nullptr),
       D3DERR_INVALIDCALL},
      {"scene ended outside a scene", dev->lpVtbl->EndScene(dev), D3DERR_INVALIDCALL},
      {"clear of nothing", dev->lpVtbl->Clear(dev, 0, nullptr, 0, 0, 1, 0), D3DERR_INVALIDCALL},
      {"clear of a depth beyond 1", dev->lpVtbl->Clear(dev, 0, nullptr, D3DCLEAR_ZBUFFER, 0, 2, 0),
       D3DERR_INVALIDCALL},
      {"present of a part", dev->lpVtbl->Present(dev, &tooWide, nullptr, nullptr, nullptr), D3DERR_INVALIDCALL},
      {"stage operation the pipeline lacks", dev->lpVtbl->SetTextureStageState(dev, 0, D3DTSS_COLOROP, 24),
       D3DERR_INVALIDCALL},
      {"render state past the states", dev->lpVtbl->SetRenderState(dev, 300, 1), D3DERR_INVALIDCALL},
  };
  // Checking happens afterwards, so one unexpected success does not stop the later calls from
  // running.
  for (auto& c : cases) EXPECT_EQ(c.expect, c.got) << c.what;
  // Refused creations must leave their out pointers null.
  EXPECT_EQ(nullptr, none);
  EXPECT_EQ(nullptr, noSurface);
  D3DVIEWPORT8 v;
  dev->lpVtbl->GetViewport(dev, &v);
  // Width is still 64 from reset.
  EXPECT_EQ(DWORD(BB_WIDTH), v.Width) << "the refused viewport left the old one";

  // Scenes do not nest.
  EXPECT_EQ(D3D_OK, dev->lpVtbl->BeginScene(dev));
  // A second BeginScene inside an open scene is refused, and the scene stays open for the EndScene
  // below.
  EXPECT_EQ(D3DERR_INVALIDCALL, dev->lpVtbl->BeginScene(dev));
  EXPECT_EQ(D3D_OK, dev->lpVtbl->EndScene(dev));

  // A stream that is locked, too short or too narrow cannot be drawn.
  ASSERT_EQ(D3D_OK, vb->lpVtbl->Lock(vb, 0, 0, &data, 0));
  EXPECT_EQ(D3DERR_INVALIDCALL, vb->lpVtbl->Lock(vb, 0, 0, &data, 0)) << "one lock at a time";
  dev->lpVtbl->SetStreamSource(dev, 0, vb, sizeof(colouredt));
  dev->lpVtbl->SetVertexShader(dev, D3DFVF_XYZ | D3DFVF_DIFFUSE);
  EXPECT_EQ(D3DERR_INVALIDCALL, dev->lpVtbl->DrawPrimitive(dev, D3DPT_TRIANGLELIST, 0, 1)) << "locked";
  vb->lpVtbl->Unlock(vb);
  // Two triangles from vertex 0 use all 6 vertices; starting at vertex 1 would need 7.
  EXPECT_EQ(D3D_OK, dev->lpVtbl->DrawPrimitive(dev, D3DPT_TRIANGLELIST, 0, 2));
  EXPECT_EQ(D3DERR_INVALIDCALL, dev->lpVtbl->DrawPrimitive(dev, D3DPT_TRIANGLELIST, 1, 2)) << "past the end";
  EXPECT_EQ(D3DERR_INVALIDCALL, dev->lpVtbl->DrawPrimitive(dev, 7, 0, 1)) << "no such primitive";
  // A stride of 12 is shorter than the 16 bytes the XYZ | DIFFUSE format takes.
  dev->lpVtbl->SetStreamSource(dev, 0, vb, 12);
  EXPECT_EQ(D3DERR_INVALIDCALL, dev->lpVtbl->DrawPrimitive(dev, D3DPT_POINTLIST, 0, 1)) << "stride too short";
  dev->lpVtbl->SetStreamSource(dev, 0, nullptr, 0);

  // At most eight lights at once.
  for (DWORD i = 0; i < 8; i++) EXPECT_EQ(D3D_OK, dev->lpVtbl->LightEnable(dev, i, 1));
  // Slot 8 is refused only because eight lights are already on; re-enabling slot 7 counts nothing
  // new.
  EXPECT_EQ(D3DERR_INVALIDCALL, dev->lpVtbl->LightEnable(dev, 8, 1));
  EXPECT_EQ(D3D_OK, dev->lpVtbl->LightEnable(dev, 7, 1)) << "already on";

  other->lpVtbl->Release(other);
  image->lpVtbl->Release(image);
  back->lpVtbl->Release(back);
  tex->lpVtbl->Release(tex);
  vb->lpVtbl->Release(vb);
}

// The device keeps what is bound alive; a released resource is gone only
// once nothing holds it.
TEST_F(Device, ReferenceCountsKeepWhatIsInUse) {
  // AddRef minus one reads the current count; the Release right after undoes it.
  const ULONG before = dev->lpVtbl->AddRef(dev) - 1;
  dev->lpVtbl->Release(dev);
  IDirect3DTexture8* t = texture(1, 1, {0xFF00FF00});
  // Creating a texture adds one to the device's count.
  EXPECT_EQ(before + 1, dev->lpVtbl->AddRef(dev) - 1) << "a texture holds its device";
  dev->lpVtbl->Release(dev);
  dev->lpVtbl->SetTexture(dev, 0, t);
  // The return is 1 because binding holds a reference of its own.
  EXPECT_EQ(1u, t->lpVtbl->Release(t)) << "still bound";
  // Every texture coordinate is (0, 0), so each pixel samples the single green texel.
  const texturedt quad[6] = {{-1, -1, 0.5f, 0, 0}, {1, -1, 0.5f, 0, 0}, {1, 1, 0.5f, 0, 0},
                             {-1, -1, 0.5f, 0, 0}, {1, 1, 0.5f, 0, 0},  {-1, 1, 0.5f, 0, 0}};
  EXPECT_EQ(D3D_OK, draw(D3DFVF_XYZ | D3DFVF_TEX1, quad, 6, D3DPT_TRIANGLELIST, 2));
  EXPECT_EQ(0x00FF00u, pixel(10, 10)) << "the released texture still draws while bound";
  dev->lpVtbl->SetTexture(dev, 0, nullptr);
  // Back to before: unbinding released the texture's last reference, and with it the texture's
  // hold on the device.
  EXPECT_EQ(before, dev->lpVtbl->AddRef(dev) - 1) << "unbinding let the texture and its hold go";
  dev->lpVtbl->Release(dev);
  IDirect3DSurface8* back = nullptr;
  dev->lpVtbl->GetBackBuffer(dev, 0, D3DBACKBUFFER_TYPE_MONO, &back);
  // The surface's Release is expected to return the device's own count. The back buffer's
  // reference is counted on the device, not on a separate count.
  EXPECT_EQ(before + 1, back->lpVtbl->Release(back) + 1) << "the back buffer counts on its device";
}

// Matrices are row-major with points as row vectors; MultiplyTransform puts
// the new matrix first.
TEST_F(Device, TransformsTakeRowVectors) {
  D3DMATRIX move = identity, scale = identity, got;
  // m[12] is row 4, column 1: the x translation when points are row vectors.
  move.m[12] = 0.5f;  // right by half the viewport
  scale.m[0] = 0.5f;
  dev->lpVtbl->SetTransform(dev, D3DTS_WORLD, &move);
  // The result is scale times move, so x becomes 0.5x + 0.5. If the order were reversed, m[12]
  // would be 0.25.
  dev->lpVtbl->MultiplyTransform(dev, D3DTS_WORLD, &scale);
  dev->lpVtbl->GetTransform(dev, D3DTS_WORLD, &got);
  EXPECT_EQ(0.5f, got.m[0]);
  EXPECT_EQ(0.5f, got.m[12]) << "scale, then move: the translation is not scaled";
  EXPECT_EQ(D3DERR_INVALIDCALL, dev->lpVtbl->SetTransform(dev, 7, &identity));
  // A square of side 1 around the origin lands right of the centre.
  ASSERT_EQ(D3D_OK, rectangle(-0.5f, -0.5f, 0.5f, 0.5f, 0.5f, 0xFFFF0000));
  EXPECT_EQ(0xFF0000u, pixel(BB_WIDTH * 3 / 4, BB_HEIGHT / 2));
  EXPECT_EQ(0u, pixel(BB_WIDTH / 4, BB_HEIGHT / 2));
}

TEST_F(Device, CullingNamesTheWindingSeenOnTheScreen) {
  // Corners are given in clip space with y up, and the screen shows them the same way up, so these
  // names are the windings as seen.
  const colouredt ccw[3] = {{-1, -1, 0.5f, 0xFFFF0000}, {1, -1, 0.5f, 0xFFFF0000}, {0, 1, 0.5f, 0xFFFF0000}};
  const colouredt cw[3] = {{-1, -1, 0.5f, 0xFF00FF00}, {0, 1, 0.5f, 0xFF00FF00}, {1, -1, 0.5f, 0xFF00FF00}};
  struct {
    DWORD cull;
    const colouredt* triangle;
    uint32_t expect;
  } cases[] = {
      {D3DCULL_CCW, ccw, 0}, {D3DCULL_CCW, cw, 0x00FF00}, {D3DCULL_CW, ccw, 0xFF0000},
      {D3DCULL_CW, cw, 0},   {D3DCULL_NONE, cw, 0x00FF00},
  };
  for (auto& c : cases) {
    dev->lpVtbl->Clear(dev, 0, nullptr, D3DCLEAR_TARGET, 0, 1, 0);
    dev->lpVtbl->SetRenderState(dev, D3DRS_CULLMODE, c.cull);
    EXPECT_EQ(D3D_OK, draw(D3DFVF_XYZ | D3DFVF_DIFFUSE, c.triangle, 3, D3DPT_TRIANGLELIST, 1));
    // Pixel (32, 30) is clip (0, -0.25), inside both triangles, whose half-width there is 0.625.
    EXPECT_EQ(c.expect, pixel(32, 30)) << "cull " << c.cull;
  }
}

// Pixel centres lie on whole coordinates and a pixel whose centre lies on an
// edge belongs to the triangle on its left or top side only.
TEST_F(Device, PixelCentresAndTheFillRule) {
  struct {
    float x1, y1, x2, y2;
    int firstX, lastX, firstY, lastY;  // the pixels covered
  } cases[] = {
      {0.5f, 0.5f, 2.5f, 2.5f, 1, 2, 1, 2},  // centres 1 and 2 inside; 0 and 3 outside
      {1, 1, 3, 3, 1, 2, 1, 2},              // centres 1 on the left and top edges: in; 3 on the right: out
      {4.2f, 4.7f, 5.8f, 6.2f, 5, 5, 5, 6},
  };
  for (auto& c : cases) {
    dev->lpVtbl->Clear(dev, 0, nullptr, D3DCLEAR_TARGET, 0, 1, 0);
    ASSERT_EQ(D3D_OK, pixelRectangle(c.x1, c.y1, c.x2, c.y2, 0xFFFFFFFF));
    std::vector<uint32_t> bb = backBuffer();
    // Only the top-left 10 x 10 pixels are checked, which holds every case's rectangle with a
    // border.
    for (int y = 0; y < 10; y++)
      for (int x = 0; x < 10; x++) {
        const bool in = x >= c.firstX && x <= c.lastX && y >= c.firstY && y <= c.lastY;
        EXPECT_EQ(in ? 0xFFFFFFu : 0u, bb[y * BB_WIDTH + x] & 0xFFFFFF)
            << "rectangle " << c.x1 << "," << c.y1 << " - " << c.x2 << "," << c.y2 << " pixel " << x << "," << y;
      }
  }
}

TEST_F(Device, DepthAndViewport) {
  // The nearer rectangle wins whatever the order; without depth writes the
  // later one does.
  struct {
    DWORD zwrite;
    float first, second;
    uint32_t expect;
  } cases[] = {{1, 0.2f, 0.7f, 0xFF0000}, {1, 0.7f, 0.2f, 0x00FF00}, {0, 0.2f, 0.7f, 0x00FF00}};
  for (auto& c : cases) {
    dev->lpVtbl->Clear(dev, 0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1, 0);
    dev->lpVtbl->SetRenderState(dev, D3DRS_ZWRITEENABLE, c.zwrite);
    rectangle(-1, -1, 1, 1, c.first, 0xFFFF0000);
    rectangle(-1, -1, 1, 1, c.second, 0xFF00FF00);
    EXPECT_EQ(c.expect, pixel(20, 20)) << c.zwrite << " " << c.first << " " << c.second;
  }
  dev->lpVtbl->SetRenderState(dev, D3DRS_ZWRITEENABLE, 1);
  // A viewport counts from the top left; a clear reaches only its inside.
  dev->lpVtbl->Clear(dev, 0, nullptr, D3DCLEAR_TARGET, 0xFF0000FF, 1, 0);
  // X 8, Y 4, width 16, height 12: pixels 8 to 23 across and 4 to 15 down.
  const D3DVIEWPORT8 corner = {8, 4, 16, 12, 0, 1};
  ASSERT_EQ(D3D_OK, dev->lpVtbl->SetViewport(dev, &corner));
  dev->lpVtbl->Clear(dev, 0, nullptr, D3DCLEAR_TARGET, 0xFFFFFF00, 1, 0);
  // Clip -1 to 0 in the viewport is x 8 to 15 and y 10 to 15, so (10, 14) is red and (20, 14)
  // stays yellow.
  rectangle(-1, -1, 0, 0, 0.5f, 0xFFFF0000);  // the viewport's lower left quarter
  EXPECT_EQ(0x0000FFu, pixel(7, 10));
  EXPECT_EQ(0xFFFF00u, pixel(8, 4));
  EXPECT_EQ(0xFFFF00u, pixel(23, 15));
  EXPECT_EQ(0x0000FFu, pixel(24, 15));
  EXPECT_EQ(0xFF0000u, pixel(10, 14));
  EXPECT_EQ(0xFFFF00u, pixel(20, 14));
}

// Per-vertex lighting in camera space. The surface fills the viewport at
// z = 0.5 with its normal towards -z, where a point light stands at
// z = -1.5: every corner is d = sqrt(6) from it, at N.L = 2 / d. Material
// diffuse (0.5, 1, 0.25) and ambient (0.2, 0.4, 0.6); light diffuse 0.8 and
// ambient 0.25.
TEST_F(Device, LightsAttenuateAndEndAtTheirRange) {
  D3DMATERIAL8 m = {};
  m.Diffuse = {0.5f, 1, 0.25f, 1};
  m.Ambient = {0.2f, 0.4f, 0.6f, 1};
  dev->lpVtbl->SetMaterial(dev, &m);
  dev->lpVtbl->SetRenderState(dev, D3DRS_LIGHTING, 1);
  // The light at (0, 0, -1.5) and a corner at (±1, ±1, 0.5) differ by (1, 1, 2), so d squared is
  // 6. With normal (0, 0, -1), N.L is 2 / d, about 0.816. All four corners get the same colour, so
  // the centre pixel matches them.
  const float d = sqrtf(6), nl = 2 / d;
  // Per channel: material ambient times light ambient, plus material diffuse times light diffuse
  // times cosine and normal length, both multiplied by scale, clamped and rounded to a byte.
  // lit(1, 1, nl) gives 0x60C050. Global ambient is 0 from reset.
  auto lit = [&](float scale, float normalLength, float cosine) {
    auto byte = [](float v) { return uint32_t(lroundf(fminf(fmaxf(v, 0), 1) * 255)); };
    const float diffuse = 0.8f * cosine * normalLength * scale, ambient = 0.25f * scale;
    return byte(0.2f * ambient + 0.5f * diffuse) << 16 | byte(0.4f * ambient + 1.0f * diffuse) << 8 |
           byte(0.6f * ambient + 0.25f * diffuse);
  };
  // The spot cone below: rho = 2 / d at every corner, between the inner
  // cone (cos 30 degrees) and the outer one (cos 45 degrees).
  const float spot = (nl - cosf(0.7853982f)) / (cosf(0.5235988f) - cosf(0.7853982f));
  struct {
    const char* what;
    DWORD type;
    float range, a0, a1, scale, phi;
    DWORD normalise;
    uint32_t expect;
  } cases[] = {
      {"constant attenuation", D3DLIGHT_POINT, 100, 1, 0, 1, 0, 0, lit(1, 1, nl)},
      {"attenuation 1 / (1 + d)", D3DLIGHT_POINT, 100, 1, 1, 1, 0, 0, lit(1 / (1 + d), 1, nl)},
      {"beyond the range", D3DLIGHT_POINT, 2.4f, 1, 0, 1, 0, 0, 0},
      // A world scaled by 2 (the surface drawn half size) shrinks the
      // normals by half; unless renormalised they light half as much.
      {"scaled normals", D3DLIGHT_POINT, 100, 1, 0, 2, 0, 0, lit(1, 0.5f, nl)},
      {"renormalised", D3DLIGHT_POINT, 100, 1, 0, 2, 0, 1, lit(1, 1, nl)},
      // Along +z: straight onto the surface, no distance, no range.
      {"directional", D3DLIGHT_DIRECTIONAL, 0, 0, 0, 1, 0, 0, lit(1, 1, 1)},
      {"inside the spot's fall-off", D3DLIGHT_SPOT, 100, 1, 0, 1, 1.5707963f, 0, lit(spot, 1, nl)},
      {"outside the spot's cone", D3DLIGHT_SPOT, 100, 1, 0, 1, 1.0471976f, 0, 0},
  };
  for (auto& c : cases) {
    D3DLIGHT8 l = {};
    l.Type = c.type;
    l.Diffuse = {0.8f, 0.8f, 0.8f, 1};
    l.Ambient = {0.25f, 0.25f, 0.25f, 1};
    l.Position = {0, 0, -1.5f};
    l.Direction = {0, 0, 1};
    l.Range = c.range;
    l.Attenuation0 = c.a0;
    l.Attenuation1 = c.a1;
    // The inner cone is capped at 60 degrees so it never exceeds Phi. In the "outside" case, Phi
    // of 60 degrees gives a 30-degree outer half-angle, and cos 30 = 0.866 is above rho, so the
    // light, ambient included, adds nothing.
    l.Theta = std::min(c.phi, 1.0471976f);
    l.Phi = c.phi;
    l.Falloff = 1;
    ASSERT_EQ(D3D_OK, dev->lpVtbl->SetLight(dev, 3, &l)) << c.what;
    dev->lpVtbl->LightEnable(dev, 3, 1);
    D3DMATRIX world = identity;
    // The scale is on the diagonal only, so normals are scaled with positions and nothing moves.
    world.m[0] = world.m[5] = world.m[10] = c.scale;
    dev->lpVtbl->SetTransform(dev, D3DTS_WORLD, &world);
    dev->lpVtbl->SetRenderState(dev, D3DRS_NORMALIZENORMALS, c.normalise);
    // Dividing by scale makes the world transform bring the surface back to ±1 at z 0.5. Coverage
    // and distances are then the same in every case, and only the normal length changes. For
    // example, scale 2 gives h 0.5 and z 0.25.
    const float h = 1 / c.scale, z = 0.5f / c.scale;
    const litt surface[6] = {{-h, -h, z, 0, 0, -1}, {h, -h, z, 0, 0, -1}, {h, h, z, 0, 0, -1},
                             {-h, -h, z, 0, 0, -1}, {h, h, z, 0, 0, -1},  {-h, h, z, 0, 0, -1}};
    dev->lpVtbl->Clear(dev, 0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1, 0);
    ASSERT_EQ(D3D_OK, draw(D3DFVF_XYZ | D3DFVF_NORMAL, surface, 6, D3DPT_TRIANGLELIST, 2));
    EXPECT_TRUE(close(pixel(BB_WIDTH / 2, BB_HEIGHT / 2), c.expect)) << c.what;
  }
  // Without lighting the material is not used: vertices without colour are white.
  dev->lpVtbl->SetRenderState(dev, D3DRS_LIGHTING, 0);
  dev->lpVtbl->SetTransform(dev, D3DTS_WORLD, &identity);
  const litt surface[6] = {{-1, -1, 0.5f, 0, 0, -1}, {1, -1, 0.5f, 0, 0, -1}, {1, 1, 0.5f, 0, 0, -1},
                           {-1, -1, 0.5f, 0, 0, -1}, {1, 1, 0.5f, 0, 0, -1},  {-1, 1, 0.5f, 0, 0, -1}};
  dev->lpVtbl->Clear(dev, 0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1, 0);
  draw(D3DFVF_XYZ | D3DFVF_NORMAL, surface, 6, D3DPT_TRIANGLELIST, 2);
  EXPECT_EQ(0xFFFFFFu, pixel(10, 10));
}

// Stage 0 combines the texture with the diffuse colour, colour and alpha
// apart; blending then mixes with the back buffer.
TEST_F(Device, TextureStagesAndBlending) {
  // Texture: red (0xC0 alpha); vertex colour: half grey, alpha 0x80.
  IDirect3DTexture8* t = texture(1, 1, {0xC0FF0000});
  // Position, colour, then texture coordinates: the order of D3DFVF_XYZ | D3DFVF_DIFFUSE |
  // D3DFVF_TEX1.
  const struct vt {
    float x, y, z;
    DWORD diffuse;
    float u, v;
  } quad[6] = {{-1, -1, 0.5f, 0x80808080, 0, 0}, {1, -1, 0.5f, 0x80808080, 0, 0}, {1, 1, 0.5f, 0x80808080, 0, 0},
               {-1, -1, 0.5f, 0x80808080, 0, 0}, {1, 1, 0.5f, 0x80808080, 0, 0},  {-1, 1, 0.5f, 0x80808080, 0, 0}};
  struct {
    const char* what;
    IDirect3DTexture8* texture;
    DWORD colourOp, colourArg2, alphaOp, alphaArg2;
    DWORD factor;
    uint32_t expect;  // blended with source alpha over blue
  } cases[] = {
      // colour = tex * diffuse = (0x80, 0, 0); alpha = tex = 0xC0
      {"modulate, alpha from the texture", t, D3DTOP_MODULATE, D3DTA_CURRENT, D3DTOP_SELECTARG1, D3DTA_CURRENT, 0,
       0x600040},
      // no texture reads white: colour = diffuse 0x80; alpha 1
      {"no texture", nullptr, D3DTOP_MODULATE, D3DTA_CURRENT, D3DTOP_SELECTARG1, D3DTA_CURRENT, 0, 0x808080},
      // alpha = tex * factor alpha (0x40) = 0x30
      {"alpha times the texture factor", t, D3DTOP_SELECTARG1, D3DTA_CURRENT, D3DTOP_MODULATE, D3DTA_TFACTOR,
       0x40FFFFFF, 0x3000CF},
      // colour = tex + factor green, alpha = diffuse 0x80
      {"add the texture factor", t, D3DTOP_ADD, D3DTA_TFACTOR, D3DTOP_SELECTARG2, D3DTA_DIFFUSE, 0xFF00FF00,
       0x80807F},
  };
  dev->lpVtbl->SetRenderState(dev, D3DRS_ALPHABLENDENABLE, 1);
  dev->lpVtbl->SetRenderState(dev, D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
  // Result = source times alpha plus destination times (1 - alpha). Alpha 0xC0, about 0.75, over
  // blue turns colour 0x80 into red 0x60 and blue 0xFF into 0x40.
  dev->lpVtbl->SetRenderState(dev, D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
  for (auto& c : cases) {
    // Blue each time gives the blend a known destination.
    dev->lpVtbl->Clear(dev, 0, nullptr, D3DCLEAR_TARGET, 0xFF0000FF, 1, 0);
    dev->lpVtbl->SetTexture(dev, 0, c.texture);
    dev->lpVtbl->SetTextureStageState(dev, 0, D3DTSS_COLOROP, c.colourOp);
    dev->lpVtbl->SetTextureStageState(dev, 0, D3DTSS_COLORARG2, c.colourArg2);
    dev->lpVtbl->SetTextureStageState(dev, 0, D3DTSS_ALPHAOP, c.alphaOp);
    dev->lpVtbl->SetTextureStageState(dev, 0, D3DTSS_ALPHAARG2, c.alphaArg2);
    dev->lpVtbl->SetRenderState(dev, D3DRS_TEXTUREFACTOR, c.factor);
    ASSERT_EQ(D3D_OK, draw(D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1, quad, 6, D3DPT_TRIANGLELIST, 2));
    EXPECT_TRUE(close(pixel(30, 20), c.expect)) << c.what;
  }
  // The alpha test drops what fails against the reference (0 .. 255).
  dev->lpVtbl->SetTextureStageState(dev, 0, D3DTSS_COLOROP, D3DTOP_MODULATE);
  dev->lpVtbl->SetTextureStageState(dev, 0, D3DTSS_COLORARG2, D3DTA_CURRENT);
  dev->lpVtbl->SetTextureStageState(dev, 0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
  dev->lpVtbl->SetTexture(dev, 0, t);
  dev->lpVtbl->SetRenderState(dev, D3DRS_ALPHABLENDENABLE, 0);
  dev->lpVtbl->SetRenderState(dev, D3DRS_ALPHATESTENABLE, 1);
  // GREATER passes 0xC0 against 0xBF but not against 0xC0 itself; the failed pixels keep the blue
  // clear.
  dev->lpVtbl->SetRenderState(dev, D3DRS_ALPHAFUNC, D3DCMP_GREATER);
  for (DWORD ref : {0xBFu, 0xC0u}) {
    dev->lpVtbl->Clear(dev, 0, nullptr, D3DCLEAR_TARGET, 0xFF0000FF, 1, 0);
    dev->lpVtbl->SetRenderState(dev, D3DRS_ALPHAREF, ref);
    draw(D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1, quad, 6, D3DPT_TRIANGLELIST, 2);
    EXPECT_EQ(ref == 0xBF ? 0x800000u : 0x0000FFu, pixel(30, 20)) << "reference " << ref;
  }
  dev->lpVtbl->SetTexture(dev, 0, nullptr);
  t->lpVtbl->Release(t);
}

// Each level of a texture is its own picture, chosen by the size it is
// drawn at; flat shading takes the colour of a triangle's first vertex.
TEST_F(Device, TextureLevelsAndFlatShading) {
  IDirect3DTexture8* t = nullptr;
  // Zero levels builds the full chain: 64, 32, 16, 8, 4, 2 and 1 texels wide, which is 7 levels.
  ASSERT_EQ(D3D_OK, dev->lpVtbl->CreateTexture(dev, 64, 64, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t));
  ASSERT_EQ(7u, t->lpVtbl->GetLevelCount(t));
  // One solid colour per level, so the drawn colour shows which level was sampled.
  const uint32_t colours[7] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00, 0xFF00FFFF, 0xFFFF00FF, 0xFFFFFFFF};
  for (UINT level = 0; level < 7; level++) {
    D3DSURFACE_DESC desc;
    t->lpVtbl->GetLevelDesc(t, level, &desc);
    EXPECT_EQ(64u >> level, desc.Width);
    D3DLOCKED_RECT locked;
    ASSERT_EQ(D3D_OK, t->lpVtbl->LockRect(t, level, &locked, nullptr, 0));
    for (UINT y = 0; y < desc.Height; y++)
      for (UINT x = 0; x < desc.Width; x++)
        memcpy(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch + x * 4, &colours[level], 4);
    t->lpVtbl->UnlockRect(t, level);
  }
  dev->lpVtbl->SetTexture(dev, 0, t);
  dev->lpVtbl->SetTextureStageState(dev, 0, D3DTSS_MIPFILTER, D3DTEXF_POINT);
  // 64 texels over 16 pixels: two levels down.
  const texturedt quad[6] = {{-1, -1, 0.5f, 0, 1}, {-0.5f, -1, 0.5f, 1, 1}, {-0.5f, -1 + 2.0f / 3, 0.5f, 1, 0},
                             {-1, -1, 0.5f, 0, 1}, {-0.5f, -1 + 2.0f / 3, 0.5f, 1, 0}, {-1, -1 + 2.0f / 3, 0.5f, 0, 0}};
  ASSERT_EQ(D3D_OK, draw(D3DFVF_XYZ | D3DFVF_TEX1, quad, 6, D3DPT_TRIANGLELIST, 2));
  EXPECT_EQ(0x0000FFu, pixel(8, 40));
  dev->lpVtbl->SetTextureStageState(dev, 0, D3DTSS_MIPFILTER, D3DTEXF_NONE);
  draw(D3DFVF_XYZ | D3DFVF_TEX1, quad, 6, D3DPT_TRIANGLELIST, 2);
  EXPECT_EQ(0xFF0000u, pixel(8, 40)) << "without mipmapping only level 0";
  dev->lpVtbl->SetTexture(dev, 0, nullptr);
  t->lpVtbl->Release(t);

  // The first vertex is red, at the bottom left. Both checked pixels lie inside, where x + y is at
  // most 0 in clip space.
  const colouredt triangle[3] = {{-1, -1, 0.5f, 0xFFFF0000}, {1, -1, 0.5f, 0xFF00FF00}, {-1, 1, 0.5f, 0xFF0000FF}};
  dev->lpVtbl->SetRenderState(dev, D3DRS_SHADEMODE, D3DSHADE_FLAT);
  draw(D3DFVF_XYZ | D3DFVF_DIFFUSE, triangle, 3, D3DPT_TRIANGLELIST, 1);
  EXPECT_EQ(0xFF0000u, pixel(20, 30));
  // Pixel (5, 5) is next to the blue corner but still takes the first vertex's red.
  EXPECT_EQ(0xFF0000u, pixel(5, 5));
  dev->lpVtbl->SetRenderState(dev, D3DRS_SHADEMODE, D3DSHADE_GOURAUD);
  draw(D3DFVF_XYZ | D3DFVF_DIFFUSE, triangle, 3, D3DPT_TRIANGLELIST, 1);
  EXPECT_NE(0xFF0000u, pixel(5, 5)) << "Gouraud blends towards the blue corner";
}

}  // namespace
