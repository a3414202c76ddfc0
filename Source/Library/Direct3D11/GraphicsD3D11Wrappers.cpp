/*
 * Turns the header's lists into functions that forward to the device, context and factories, and
 * keeps the count of live objects. Creations and swap-chain buffer fetches pass through Counted,
 * releases take the count down, and the dump logs what is left. The forwarding functions test no
 * pointer, so the global objects must be set before the first call.
 */
#include "Direct3D11/GraphicsD3D11Wrappers.h"

#include <algorithm>

#include "Core/Log.h"

D3D11ObjectCounters Graphics_D3D11_ObjectCounters;

namespace {

// Bound once to the global, but its members are read on each call, so a device made anew is used
// from the next call on.
D3D11DeviceObjects& g = Graphics_D3D11_Objects;
D3D11ObjectCounters& counters = Graphics_D3D11_ObjectCounters;

// Only exactly S_OK made an object.
HRESULT Counted(HRESULT result, int32_t& counter) {
  // S_FALSE is a success code too, and Direct3D returns it when a create call only validates its
  // parameters and makes no object, so SUCCEEDED would count too much.
  if (result == S_OK) ++counter;
  return result;
}

// The format and a 16-bit depth buffer, both at `count`; the smaller level count.
bool SupportsCount(DXGI_FORMAT format, UINT count, UINT* levels) {
  UINT colourLevels = 0, depthLevels = 0;
  // An unsupported count can still return S_OK with 0 levels, so both are tested.
  if (ID3D11Device_CheckMultisampleQualityLevels(format, count, &colourLevels) != S_OK || colourLevels == 0)
    return false;
  if (ID3D11Device_CheckMultisampleQualityLevels(DXGI_FORMAT_D16_UNORM, count, &depthLevels) != S_OK ||
      depthLevels == 0)
    return false;
  *levels = std::min(colourLevels, depthLevels);
  return true;
}

}  // namespace

#define ZAZUZ_D3D11_DEFINE_GLOBAL(result, interface, method, object, parameters, arguments) \
  result interface##_##method parameters { return g.object->method arguments; }
ZAZUZ_D3D11_GLOBAL_METHODS(ZAZUZ_D3D11_DEFINE_GLOBAL)
#undef ZAZUZ_D3D11_DEFINE_GLOBAL

#define ZAZUZ_D3D11_DEFINE_CREATE(method, kind, parameters, arguments) \
  HRESULT ID3D11Device_##method parameters { return Counted(g.device->method arguments, counters.kind); }
ZAZUZ_D3D11_CREATE_METHODS(ZAZUZ_D3D11_DEFINE_CREATE)
#undef ZAZUZ_D3D11_DEFINE_CREATE

#define ZAZUZ_D3D11_DEFINE_OBJECT(result, interface, method, parameters, arguments) \
  result interface##_##method parameters { return object->method arguments; }
ZAZUZ_D3D11_OBJECT_METHODS(ZAZUZ_D3D11_DEFINE_OBJECT)
#undef ZAZUZ_D3D11_DEFINE_OBJECT

#define ZAZUZ_D3D11_DEFINE_RELEASE(kind)                 \
  ULONG ID3D11##kind##_Release(ID3D11##kind* object) { \
    --counters.kind;                                     \
    return object->Release();                            \
  }
ZAZUZ_D3D11_RELEASED_KINDS(ZAZUZ_D3D11_DEFINE_RELEASE)
#undef ZAZUZ_D3D11_DEFINE_RELEASE

HRESULT IDXGISwapChain_GetBuffer(IDXGISwapChain* object, UINT index, REFIID iid, void** buffer) {
  return Counted(object->GetBuffer(index, iid, buffer), counters.Texture2D);
}

int Graphics_D3D11_IsDeviceReady() { return g.device != nullptr; }

int Graphics_D3D11_FitMultiSampleParam(DXGI_FORMAT format, UINT* count, UINT* quality, int strict) {
  // Colour and depth are checked together at each count, so the count
  // found always suits both.
  UINT levels = 0;
  // A count of 1 is not queried, so the loop always ends. With 8 asked, 4 the first accepted,
  // quality 5, and 4 colour and 2 depth levels, the result is count 4 and quality min(5, 2 - 1) =
  // 1.
  while (*count > 1 && !SupportsCount(format, *count, &levels)) {
    if (strict) {
      *quality = 0;
      // The refused value stays in *count.
      return -1;
    }
    --*count;
  }
  *quality = *count > 1 ? std::min(*quality, levels - 1) : 0;
  return 0;
}

void Graphics_D3D11_DumpObjectCounts() {
  Log_AddUTF16(L"Direct3D11 のオブジェクト数を出力\n");
  int total = 0;
  // A count below 0 (a release through a counting wrapper of an object made
  // without one) is neither printed nor added.
#define ZAZUZ_D3D11_DUMP_COUNTER(kind)                        \
  if (counters.kind > 0) {                                    \
    Log_FormatUTF16(L"ID3D11" #kind L" : %d", counters.kind); \
    total += counters.kind;                                   \
  }
  // Geometry shaders are not in this list, so they are missing from the total as well.
  ZAZUZ_D3D11_PRINTED_KINDS(ZAZUZ_D3D11_DUMP_COUNTER)
#undef ZAZUZ_D3D11_DUMP_COUNTER
  Log_FormatUTF16(L"Direct3D11 のオブジェクト合計数 : %d", total);
}
