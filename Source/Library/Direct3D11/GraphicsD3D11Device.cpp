/*
 * Brings up and tears down the process-wide Direct3D 11 objects, all kept in one global struct
 * that every function here reads or fills. Start-up has to run in order: d3d11.dll, dxgi.dll, the
 * factory, the adapter table, then the device, because each step uses the pointers left by the one
 * before. The adapter table outlives a release of the device, and its indices are what the adapter
 * choice returns. Steps that can fail log an unfinished line first and end it with the success or
 * failure word. Texture creation at the end goes through the wrapper layer.
 */
#include "Direct3D11/GraphicsD3D11Device.h"

#include <iterator>

#include "Core/Log.h"
#include "Direct3D11/GraphicsD3D11Wrappers.h"
#include "Graphics/Graphics.h"
#include "Graphics/GraphicsRect.h"
#include "Windows/DeviceWrappers.h"
#include "Windows/GraphicsBackendsWin.h"
#include "Windows/Window.h"

D3D11DeviceObjects Graphics_D3D11_Objects;
D3D11AdapterInfo Graphics_D3D11_AdapterInfo;

namespace {

// Shorthand for the global itself, so writes through it are seen by every other user of the
// struct.
D3D11DeviceObjects& g = Graphics_D3D11_Objects;

// Ends a step line; true on success.
bool Outcome(bool ok) {
  Log_AddUTF16(ok ? L"成功\n" : L"失敗\n");
  return ok;
}

// Gives null when the module doesn't export the name, so callers test the result before calling
// it. F must match the export's signature and calling convention, since nothing checks the cast.
template <typename F>
F Entry(HMODULE module, const char* name) {
  return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// With factory6 the order is by GPU performance, otherwise it is the system's own. The adapter
// table and device creation both enumerate through here, so that an index means the same adapter
// in both.
HRESULT EnumAdapter(UINT index, IDXGIAdapter** adapter) {
  if (g.factory6) {
    return IDXGIFactory6_EnumAdapterByGpuPreference(index, DXGI_GPU_PREFERENCE_HIGH_PERFORMANCE, IID_IDXGIAdapter,
                                                    reinterpret_cast<void**>(adapter));
  }
  return IDXGIFactory_EnumAdapters(index, adapter);
}

GraphicsRect ToRect(const RECT& r) { return {r.left, r.top, r.right, r.bottom}; }

// Shared edges count as inside: a window at (0, 0)-(1920, 1080) is contained in a monitor with
// exactly those coordinates.
bool Contains(const RECT& outer, const RECT& inner) {
  return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
         inner.bottom <= outer.bottom;
}

bool HasOutputContaining(const D3D11AdapterEntry& adapter, const RECT& window) {
  for (int k = 0; k < adapter.outputCount; ++k) {
    if (Contains(adapter.outputs[k].DesktopCoordinates, window)) return true;
  }
  return false;
}

// The largest overlap of the window with one of the adapter's attached
// outputs (each monitor counts, not only the last one attached).
int64_t LargestOverlap(const D3D11AdapterEntry& adapter, const RECT& window) {
  int64_t best = 0;
  for (int k = 0; k < adapter.outputCount; ++k) {
    if (!adapter.outputs[k].AttachedToDesktop) continue;
    GraphicsRect part = ToRect(window);
    const GraphicsRect output = ToRect(adapter.outputs[k].DesktopCoordinates);
    Graphics_ClipRect(&part, &output);
    // Widened to 64 bits before multiplying, so the area isn't limited to the range of int.
    const int64_t area = static_cast<int64_t>(part.right - part.left) * (part.bottom - part.top);
    if (area > best) best = area;
  }
  return best;
}

// Creates the factory through the first entry point that works.
template <typename Interface, typename Create, typename... A>
bool TryFactory(const wchar_t* entryLine, const char* entryName, const wchar_t* createLine, Interface** out,
                Interface* madeAhead, A... arguments) {
  Log_AddUTF16(entryLine);
  const auto create = Entry<Create>(g.dxgiModule, entryName);
  if (!Outcome(create != nullptr)) {
    // The factory made ahead is owned by this call; without the entry point it is dropped here so
    // its reference isn't leaked.
    if (madeAhead) madeAhead->Release();
    return false;
  }
  Log_AddUTF16(createLine);
  *out = madeAhead;
  // A factory made ahead short-circuits the test, so the entry point is called only when there is
  // none.
  if (!Outcome(madeAhead || create(arguments..., __uuidof(Interface), reinterpret_cast<void**>(out)) >= 0)) {
    *out = nullptr;
    return false;
  }
  // Copies the pointer without adding a reference: the typed field and g.factory share one, which
  // is why releasing the factory releases just g.factory.
  g.factory = *out;
  return true;
}

void ReleaseAdapterChain() {
  ReleaseCom(g.adapter4);
  ReleaseCom(g.adapter3);
  ReleaseCom(g.adapter2);
  ReleaseCom(g.adapter1);
  ReleaseCom(g.adapter);
}

// Each newer adapter interface from the one before; a missing one stops the chain.
template <typename Next, typename Previous>
bool QueryNext(const wchar_t* line, Previous* previous, Next** next) {
  if (!previous) return false;
  Log_AddUTF16(line);
  return Outcome(previous->QueryInterface(__uuidof(Next), reinterpret_cast<void**>(next)) >= 0 && *next);
}

}  // namespace

int Graphics_D3D11_LoadD3D11() {
  Log_AddUTF16(L"d3d11.dll の読み込み.... ");
  g.d3d11Module = LoadLibraryW(L"d3d11.dll");
  return Outcome(g.d3d11Module != nullptr) ? 0 : -1;
}

// Expects d3d11.dll to be loaded already, since a failure here undoes that load and leaves neither
// module held.
int Graphics_D3D11_LoadDXGI(int log) {
  if (log) Log_AddUTF16(L"dxgi.dll の読み込み.... ");
  g.dxgiModule = LoadLibraryW(L"dxgi.dll");
  if (log) Outcome(g.dxgiModule != nullptr);
  if (g.dxgiModule) return 0;
  Graphics_D3D11_FreeD3D11();
  return -1;
}

int Graphics_D3D11_FreeD3D11() {
  if (!g.d3d11Module) return 0;
  Log_AddUTF16(L"d3d11.dll の解放 1\n");
  FreeLibrary(g.d3d11Module);
  g.d3d11Module = nullptr;
  return 0;
}

int Graphics_D3D11_FreeDXGI(int log) {
  if (!g.dxgiModule) return 0;
  if (log) Log_AddUTF16(L"dxgi.dll の解放 1\n");
  FreeLibrary(g.dxgiModule);
  g.dxgiModule = nullptr;
  return 0;
}

int Graphics_D3D11_CreateFactory(int) {
  Graphics_D3D11_ReleaseFactory();
  if (!g.dxgiModule) return -1;
  using Create2 = HRESULT(WINAPI*)(UINT, REFIID, void**);
  using Create1 = HRESULT(WINAPI*)(REFIID, void**);
  // Ownership passes to the first TryFactory call, which either stores the object as factory2 or
  // releases it.
  auto* ahead = static_cast<IDXGIFactory2*>(Graphics_TakeDxgiFactoryMadeAhead());
  if (!TryFactory<IDXGIFactory2, Create2>(L"API CreateDXGIFactory2 のアドレスを取得します.... ", "CreateDXGIFactory2",
                                          L"IDXGIFactory2 を作成します.... ", &g.factory2, ahead, 0u) &&
      !TryFactory<IDXGIFactory1, Create1>(L"API CreateDXGIFactory1 のアドレスを取得します.... ", "CreateDXGIFactory1",
                                          L"IDXGIFactory1 を作成します.... ", &g.factory1, nullptr) &&
      !TryFactory<IDXGIFactory, Create1>(L"API CreateDXGIFactory のアドレスを取得します.... ", "CreateDXGIFactory",
                                         L"IDXGIFactory を作成します.... ", &g.factory, nullptr)) {
    return -1;
  }
  Log_AddUTF16(L"API CreateDXGIFactory6 のアドレスを取得します.... ");
  // A successful query adds its own reference, so factory6 is released separately from the
  // factory.
  if (g.factory->QueryInterface(IID_IDXGIFactory6, reinterpret_cast<void**>(&g.factory6)) < 0) g.factory6 = nullptr;
  Outcome(g.factory6 != nullptr);
  return 0;
}

int Graphics_D3D11_ReleaseFactory() {
  // factory1 and factory2 are the factory itself.
  ReleaseCom(g.factory);
  g.factory1 = nullptr;
  g.factory2 = nullptr;
  ReleaseCom(g.factory6);
  return 0;
}

int Graphics_D3D11_IsFactoryCreated() { return g.factory != nullptr; }
int Graphics_D3D11_IsFactory6Available() { return g.factory6 != nullptr; }

int Graphics_D3D11_EnumAdapters() {
  D3D11AdapterInfo& info = Graphics_D3D11_AdapterInfo;
  // The table is filled once; later calls, and calls without a factory, return 0 and leave it as
  // it is.
  if (info.filled || !g.factory) return 0;
  Log_AddUTF16(L"IDXGIAdapter を列挙\n");
  info.count = 0;
  IDXGIAdapter* adapter = nullptr;
  while (info.count < D3D11AdapterMax && EnumAdapter(info.count, &adapter) == S_OK) {
    D3D11AdapterEntry& entry = info.adapters[info.count];
    entry = {};
    IDXGIAdapter_GetDesc(adapter, &entry.description);
    // The shift turns bytes into MiB: 8589934592 bytes is logged as 8192.
    Log_FormatUTF16(L"\tAdapter No.%d Desc:%s  VRAM:%dMB", info.count, entry.description.Description,
                    static_cast<int>(entry.description.DedicatedVideoMemory >> 20));
    IDXGIOutput* output = nullptr;
    while (entry.outputCount < D3D11OutputMax && IDXGIAdapter_EnumOutputs(adapter, entry.outputCount, &output) == S_OK) {
      DXGI_OUTPUT_DESC& desc = entry.outputs[entry.outputCount];
      IDXGIOutput_GetDesc(output, &desc);
      Log_FormatUTF16(L"\t\tOutput Device No.%d Name:%s ( %d, %d )-( %d, %d )", entry.outputCount, desc.DeviceName,
                      static_cast<int>(desc.DesktopCoordinates.left), static_cast<int>(desc.DesktopCoordinates.top),
                      static_cast<int>(desc.DesktopCoordinates.right), static_cast<int>(desc.DesktopCoordinates.bottom));
      output->Release();
      ++entry.outputCount;
    }
    adapter->Release();
    ++info.count;
  }
  info.filled = 1;
  return 0;
}

// A window at (1800, 100)-(2200, 400) across monitors that meet at x = 1920 is held by neither.
// The overlaps are 120 x 300 = 36000 and 280 x 300 = 84000, so the adapter of the right-hand
// monitor is chosen. With an empty table, current comes back unchanged.
int Graphics_D3D11_ChooseAdapter(const D3D11AdapterInfo& info, int current, const RECT& window) {
  if (current >= 0 && current < info.count && HasOutputContaining(info.adapters[current], window)) return current;
  for (int i = 0; i < info.count; ++i) {
    if (HasOutputContaining(info.adapters[i], window)) return i;
  }
  int chosen = current;
  int64_t best = 0;
  for (int i = 0; i < info.count; ++i) {
    const int64_t area = LargestOverlap(info.adapters[i], window);
    if (area > best) best = area, chosen = i;
  }
  return chosen;
}

int Graphics_D3D11_CreateDeviceObjects() {
  if (!g.d3d11Module) return -1;
  if (Window_GetWindowModeFlag() || GetFullScreenResolutionModeSetting() == 0) Window_SetAeroEnabled(1);
  Log_AddUTF16(L"API D3D11CreateDevice のアドレスを取得します.... ");
  const auto createDevice = Entry<PFN_D3D11_CREATE_DEVICE>(g.d3d11Module, "D3D11CreateDevice");
  if (!Outcome(createDevice != nullptr)) return -1;
  Log_AddUTF16(L"IDXGIAdapter を取得します.... ");
  RECT window{};
  Window_GetClientScreenRect(&window);
  g.chosenAdapter = Graphics_D3D11_ChooseAdapter(Graphics_D3D11_AdapterInfo, g.chosenAdapter, window);
  bool ok = g.factory && EnumAdapter(g.chosenAdapter, &g.adapter) >= 0;
  if (ok) {
    Outcome(true);
    // The result is dropped on purpose: the newer interfaces are optional, and the && chain stops
    // at the first one missing. Device creation needs just the base adapter.
    QueryNext(L"IDXGIAdapter1 を取得します.... ", g.adapter, &g.adapter1) &&
        QueryNext(L"IDXGIAdapter2 を取得します.... ", g.adapter1, &g.adapter2) &&
        QueryNext(L"IDXGIAdapter3 を取得します.... ", g.adapter2, &g.adapter3) &&
        QueryNext(L"IDXGIAdapter4 を取得します.... ", g.adapter3, &g.adapter4);
    Log_AddUTF16(L"Direct3D 11 FeatureLevel 11_0 以上を対象とします\n");
    const D3D_FEATURE_LEVEL levels[] = {D3D_FEATURE_LEVEL_11_1, D3D_FEATURE_LEVEL_11_0};
    Log_AddUTF16(L"ID3D11Device オブジェクトを取得します.... ");
    // Direct3D requires the UNKNOWN driver type when an adapter is passed. The SINGLETHREADED flag
    // turns off the device's own locking, so callers must not use it from several threads at once.
    ok = createDevice(g.adapter, D3D_DRIVER_TYPE_UNKNOWN, nullptr, D3D11_CREATE_DEVICE_SINGLETHREADED, levels,
                      static_cast<UINT>(std::size(levels)), D3D11_SDK_VERSION, &g.device, &g.featureLevel,
                      &g.context) == S_OK;
  }
  if (!ok) {
    // Ends whichever log line is still open, the adapter's or the device's.
    Outcome(false);
    ReleaseCom(g.context);
    ReleaseCom(g.device);
    ReleaseAdapterChain();
    ReleaseCom(g.dxgiDevice);
    return -1;
  }
  Outcome(true);
  Log_AddUTF16(L"IDXGIDevice1 を取得します.... ");
  if (g.device->QueryInterface(IID_IDXGIDevice1, reinterpret_cast<void**>(&g.dxgiDevice)) < 0) g.dxgiDevice = nullptr;
  if (Outcome(g.dxgiDevice != nullptr)) {
    // Lets one frame at most queue up for rendering, which shortens the delay between input and
    // display. Without IDXGIDevice1 this is skipped and creation still succeeds.
    g.dxgiDevice->SetMaximumFrameLatency(1);
    Log_AddUTF16(L"IDXGIDevice1->SetMaximunFrameLatency( 1 ); を実行しました\n");
  }
  return 0;
}

int Graphics_D3D11_ReleaseDeviceObjects() {
  if (g.context) {
    // Unbinds everything from the pipeline, so the context no longer keeps those objects alive.
    // The flush then lets Direct3D carry out destruction it had deferred; both need the context,
    // so they come before its release.
    g.context->ClearState();
    g.context->Flush();
  }
  ReleaseCom(g.context);
  ReleaseCom(g.dxgiDevice);
  ReleaseCom(g.device);
  ReleaseCom(g.adapter);
  ReleaseCom(g.adapter1);
  ReleaseCom(g.adapter2);
  ReleaseCom(g.adapter3);
  ReleaseCom(g.adapter4);
  // The factory goes too, so it must be created again before the next CreateDeviceObjects call.
  // The modules, the adapter table and chosenAdapter stay.
  Graphics_D3D11_ReleaseFactory();
  return 0;
}

D3D11_TEXTURE2D_DESC Graphics_D3D11_PlainTextureDesc(int width, int height, DXGI_FORMAT format, UINT bindFlags,
                                                     D3D11_USAGE usage, UINT cpuAccess) {
  D3D11_TEXTURE2D_DESC desc{};
  desc.Width = static_cast<UINT>(width);
  desc.Height = static_cast<UINT>(height);
  // One level has to be stated: zero would ask Direct3D for a full mip chain.
  desc.MipLevels = desc.ArraySize = 1;
  desc.Format = format;
  desc.SampleDesc = {1, 0};
  desc.Usage = usage;
  desc.BindFlags = bindFlags;
  desc.CPUAccessFlags = cpuAccess;
  return desc;
}

int Graphics_D3D11_CreateTexture(const D3D11_TEXTURE2D_DESC& desc, ID3D11Texture2D** texture, int fromLoaderThread) {
  // No initial data is passed, so the contents are undefined until something is written or drawn
  // into the texture.
  if (ID3D11Device_CreateTexture2D_AsyncSafe(&desc, nullptr, texture, fromLoaderThread) == S_OK) return 0;
  *texture = nullptr;
  return -1;
}
