/*
 * Defines the bodies of the wrappers by expanding the header's method tables into one-line calls
 * on the shared device objects; the lost-device check and the two buffer creators are written by
 * hand because they turn an HRESULT into a plain int.
 */
#include "Direct3D9/GraphicsD3D9Wrappers.h"

namespace {

D3D9DeviceObjects& g = Graphics_D3D9_Objects;
bool g_reportLostOnce = false;

}  // namespace

#define ZAZUZ_D3D9_DEFINE_DIRECT3D(result, method, parameters, arguments) \
  result IDirect3D9_##method parameters { return g.direct3D->method arguments; }
ZAZUZ_D3D9_DIRECT3D_METHODS(ZAZUZ_D3D9_DEFINE_DIRECT3D)
#undef ZAZUZ_D3D9_DEFINE_DIRECT3D

#define ZAZUZ_D3D9_DEFINE_DEVICE(result, method, parameters, arguments) \
  result IDirect3DDevice9_##method parameters { return g.device->method arguments; }
ZAZUZ_D3D9_DEVICE_METHODS(ZAZUZ_D3D9_DEFINE_DEVICE)
#undef ZAZUZ_D3D9_DEFINE_DEVICE

#define ZAZUZ_D3D9_DEFINE_OBJECT(result, interface, method, parameters, arguments) \
  result interface##_##method parameters { return object->method arguments; }
ZAZUZ_D3D9_OBJECT_METHODS(ZAZUZ_D3D9_DEFINE_OBJECT)
#undef ZAZUZ_D3D9_DEFINE_OBJECT

int IDirect3DDevice9_TestCooperativeLevel() {
  // The request is used up by one check and answered without asking the device, so the check after
  // it reports the real state again.
  if (g_reportLostOnce) {
    g_reportLostOnce = false;
    return 1;
  }
  return g.device->TestCooperativeLevel() != D3D_OK ? 1 : 0;
}

void Graphics_D3D9_ReportDeviceLostOnceForTest() { g_reportLostOnce = true; }

int IDirect3DDevice9_CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                        IDirect3DVertexBuffer9** buffer) {
  // Without a device the caller's buffer pointer is left unwritten, so only a 0 result makes it
  // usable.
  if (!g.device) return -1;
  return g.device->CreateVertexBuffer(length, usage, fvf, pool, buffer, nullptr) == D3D_OK ? 0 : -1;
}

int IDirect3DDevice9_CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                       IDirect3DIndexBuffer9** buffer) {
  if (!g.device) return -1;
  return g.device->CreateIndexBuffer(length, usage, format, pool, buffer, nullptr) == D3D_OK ? 0 : -1;
}
