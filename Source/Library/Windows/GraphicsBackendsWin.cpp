/*
 * Starts the hardware back end, Direct3D 11 first and Direct3D 9 second, with
 * GraphicsBackendSelector naming the one being tried and ending at 0 when neither starts. A DXGI
 * factory can be made ahead of that start: it is begun, then either taken by the code that needs
 * it or discarded.
 */
#include "Windows/GraphicsBackendsWin.h"

#include <dxgi1_2.h>

#include "Direct3D11/GraphicsD3D11.h"
#include "Direct3D9/GraphicsD3D9.h"
#include "Direct3D9/GraphicsD3D9Device.h"
#include "Graphics/Graphics.h"
#include "Graphics/GraphicsDispatch.h"
#include "Windows/MadeAheadWin.h"

GraphicsBackend* const Graphics_BackendsBySelector[3] = {nullptr, &Graphics_D3D9_Backend, &Graphics_D3D11_Backend};

namespace {

// The factory with the module reference that keeps its library loaded.
struct MadeFactory {
  HMODULE dxgi = nullptr;
  IDXGIFactory2* factory = nullptr;
};

MadeFactory MakeFactory() {
  MadeFactory made;
  made.dxgi = LoadLibraryW(L"dxgi.dll");
  using Create2 = HRESULT(WINAPI*)(UINT, REFIID, void**);
  // Looked up at run time, so a system whose library lacks CreateDXGIFactory2 gives a null factory
  // here instead of keeping the program from loading.
  const auto create =
      made.dxgi ? reinterpret_cast<Create2>(reinterpret_cast<void*>(GetProcAddress(made.dxgi, "CreateDXGIFactory2")))
                : nullptr;
  if (create && FAILED(create(0, __uuidof(IDXGIFactory2), reinterpret_cast<void**>(&made.factory))))
    made.factory = nullptr;
  return made;
}

void ReleaseFactory(MadeFactory& made) {
  if (made.factory) made.factory->Release();
  // Comes after the Release, because the factory's code lives in this library.
  if (made.dxgi) FreeLibrary(made.dxgi);
  made = MadeFactory{};
}

Win_MadeAhead<MadeFactory> g_factoryAhead(MakeFactory, ReleaseFactory);

}  // namespace

void Graphics_StartMakingDxgiFactoryAhead() { g_factoryAhead.Start(); }

void* Graphics_TakeDxgiFactoryMadeAhead() {
  MadeFactory made = g_factoryAhead.Take();
  // The taker has loaded the library itself before it asks.
  IDXGIFactory2* factory = made.factory;
  // Cleared so that ReleaseFactory drops only the module reference; the factory's own reference
  // passes to the caller.
  made.factory = nullptr;
  ReleaseFactory(made);
  return factory;
}

void Graphics_DiscardDxgiFactoryMadeAhead() { g_factoryAhead.DiscardLeft(); }

int Graphics_StartHardwareBackend() {
  if (!Graphics_GetDirect3D11Disabled()) {
    // Set before the start, so code run by StartupEntry already sees selector 2; a failure moves
    // on to 1.
    GraphicsBackendSelector = 2;
    if (Graphics_D3D11_Backend.StartupEntry() == 0) return 0;
  }
  GraphicsBackendSelector = 1;
  if (Graphics_D3D9_Backend.StartupEntry() == 0) return 0;
  GraphicsBackendSelector = 0;
  return -1;
}

int Graphics_Hardware_SetDialogBoxMode_Platform(int flag) { return Graphics_D3D9_Backend.SetDialogBoxMode(flag); }

int Graphics_Hardware_SelectDirect3D9_Platform(int useExtended) { return Graphics_D3D9_SelectBackEnd(useExtended); }
