// Loaded into a running program by the test (ZuziProcess.h's
// LoseDirect3D9Device): the program's Direct3D 9 device then answers as one
// lost under Windows (a locked screen, another program's mode change), which
// Wine's windowed devices never are: Present and TestCooperativeLevel give
// D3DERR_DEVICELOST until a new device is made (so do the Present calls of
// its swap chains). Each new device made after a
// loss sets the event "ZuziLostDeviceRecreated-PID".
#define CINTERFACE
#include <windows.h>

#include <d3d9.h>

#include <string>

namespace {

volatile LONG g_lost = 0;

decltype(IDirect3DDevice9Vtbl::Present) g_present = nullptr;
decltype(IDirect3DSwapChain9Vtbl::Present) g_chainPresent = nullptr;
decltype(IDirect3DDevice9Vtbl::TestCooperativeLevel) g_test = nullptr;
decltype(IDirect3D9Vtbl::CreateDevice) g_create = nullptr;

HRESULT STDMETHODCALLTYPE LostPresent(IDirect3DDevice9* device, const RECT* source, const RECT* destination,
                                      HWND window, const RGNDATA* dirty) {
  return g_lost ? D3DERR_DEVICELOST : g_present(device, source, destination, window, dirty);
}

HRESULT STDMETHODCALLTYPE LostChainPresent(IDirect3DSwapChain9* chain, const RECT* source, const RECT* destination,
                                           HWND window, const RGNDATA* dirty, DWORD flags) {
  return g_lost ? D3DERR_DEVICELOST : g_chainPresent(chain, source, destination, window, dirty, flags);
}

HRESULT STDMETHODCALLTYPE LostTest(IDirect3DDevice9* device) { return g_lost ? D3DERR_DEVICELOST : g_test(device); }

HRESULT STDMETHODCALLTYPE FreshCreate(IDirect3D9* d3d, UINT adapter, D3DDEVTYPE type, HWND window, DWORD flags,
                                      D3DPRESENT_PARAMETERS* parameters, IDirect3DDevice9** device) {
  const HRESULT result = g_create(d3d, adapter, type, window, flags, parameters, device);
  if (result == D3D_OK && InterlockedExchange(&g_lost, 0)) {
    const std::wstring name = L"ZuziLostDeviceRecreated-" + std::to_wstring(GetCurrentProcessId());
    if (HANDLE event = OpenEventW(EVENT_MODIFY_STATE, FALSE, name.c_str())) {
      SetEvent(event);
      CloseHandle(event);
    }
  }
  return result;
}

// Puts the hook into the table entry, keeping what was there.
template <typename Entry>
void Hook(Entry* entry, Entry hook, Entry* original) {
  if (*entry == hook) return;
  DWORD protection = 0;
  VirtualProtect(entry, sizeof *entry, PAGE_READWRITE, &protection);
  *original = *entry;
  *entry = hook;
  VirtualProtect(entry, sizeof *entry, protection, &protection);
}

// The device and object tables are shared by every device of the process:
// a small device of our own on a hidden window shows where they are.
bool HookTables() {
  IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
  if (!d3d) return false;
  WNDCLASSW windowClass = {};
  windowClass.lpfnWndProc = DefWindowProcW;
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.lpszClassName = L"ZuziLostDeviceProbe";
  RegisterClassW(&windowClass);
  HWND window = CreateWindowW(windowClass.lpszClassName, L"", WS_POPUP, 0, 0, 8, 8, nullptr, nullptr,
                              windowClass.hInstance, nullptr);
  D3DPRESENT_PARAMETERS parameters = {};
  parameters.BackBufferWidth = parameters.BackBufferHeight = 8;
  parameters.BackBufferCount = 1;
  parameters.Windowed = TRUE;
  parameters.SwapEffect = D3DSWAPEFFECT_DISCARD;
  parameters.hDeviceWindow = window;
  IDirect3DDevice9* device = nullptr;
  const HRESULT made = d3d->lpVtbl->CreateDevice(d3d, D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window,
                                                 D3DCREATE_SOFTWARE_VERTEXPROCESSING, &parameters, &device);
  if (made == D3D_OK) {
    Hook(&device->lpVtbl->Present, &LostPresent, &g_present);
    IDirect3DSwapChain9* chain = nullptr;
    if (device->lpVtbl->GetSwapChain(device, 0, &chain) == D3D_OK) {
      Hook(&chain->lpVtbl->Present, &LostChainPresent, &g_chainPresent);
      chain->lpVtbl->Release(chain);
    }
    Hook(&device->lpVtbl->TestCooperativeLevel, &LostTest, &g_test);
    Hook(&d3d->lpVtbl->CreateDevice, &FreshCreate, &g_create);
    device->lpVtbl->Release(device);
  }
  d3d->lpVtbl->Release(d3d);
  DestroyWindow(window);
  return made == D3D_OK;
}

}  // namespace

// Run as a remote thread: 0 once every device of the process is lost.
extern "C" __declspec(dllexport) DWORD WINAPI LoseDevice(void*) {
  if (!g_create && !HookTables()) return 1;
  InterlockedExchange(&g_lost, 1);
  return 0;
}
