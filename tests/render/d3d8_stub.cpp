// Stand-ins for a broken device layer: built as d3d8.so without the export
// (D3D8_STUB_NO_EXPORT), or with an export that creates nothing.
#ifdef D3D8_STUB_NO_EXPORT
extern "C" __attribute__((visibility("default"))) int Direct3DCreate9(unsigned) { return 0; }
#else
extern "C" __attribute__((visibility("default"))) void* Direct3DCreate8(unsigned) { return nullptr; }
#endif
