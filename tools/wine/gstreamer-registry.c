// Creates Wine's GStreamer parser filter once, which makes GStreamer build
// its plug-in registry (tools/wine-env.sh runs it in the prefix's set-up, so
// no test's first decode races the registry being written).
#include <objbase.h>
#include <windows.h>

int main(void) {
  // CLSID_decodebin_parser, winegstreamer's own.
  static const GUID parser = {0xf9d8d64e, 0xa144, 0x47dc, {0x8e, 0xe0, 0xf5, 0x34, 0x98, 0x37, 0x2c, 0x29}};
  IUnknown* object = NULL;
  CoInitialize(NULL);
  const HRESULT hr = CoCreateInstance(&parser, NULL, CLSCTX_INPROC_SERVER, &IID_IUnknown, (void**)&object);
  if (object) object->lpVtbl->Release(object);
  CoUninitialize();
  return SUCCEEDED(hr) ? 0 : 1;
}
