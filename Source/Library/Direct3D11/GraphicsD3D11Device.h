#pragma once
// The process-wide Direct3D 11 objects: "d3d11.dll" and "dxgi.dll" loaded at
// run time, the DXGI factory, the adapter table, the chosen adapter, the
// device and its immediate context. Every step logs its line.
#include <d3d11.h>
#include <dxgi1_6.h>

#include <cstdint>

struct D3D11DeviceObjects {
  HMODULE d3d11Module;
  HMODULE dxgiModule;
  IDXGIFactory* factory;    // the factory in use, the same object as factory1 or factory2 when set
  IDXGIFactory1* factory1;  // when CreateDXGIFactory1 made the factory
  IDXGIFactory2* factory2;  // when CreateDXGIFactory2 made it; the swap chain is then made through it
  IDXGIFactory6* factory6;
  IDXGIAdapter* adapter;
  IDXGIAdapter1* adapter1;
  IDXGIAdapter2* adapter2;
  IDXGIAdapter3* adapter3;
  IDXGIAdapter4* adapter4;
  ID3D11Device* device;
  ID3D11DeviceContext* context;
  IDXGIDevice1* dxgiDevice;
  D3D_FEATURE_LEVEL featureLevel;
  int32_t chosenAdapter;  // kept between start-ups
};
extern D3D11DeviceObjects Graphics_D3D11_Objects;

constexpr int D3D11AdapterMax = 16;
constexpr int D3D11OutputMax = 32;

struct D3D11AdapterEntry {
  DXGI_ADAPTER_DESC description;
  int32_t outputCount;
  DXGI_OUTPUT_DESC outputs[D3D11OutputMax];
};

// Filled once per process.
struct D3D11AdapterInfo {
  int32_t filled;
  int32_t count;
  D3D11AdapterEntry adapters[D3D11AdapterMax];
};
extern D3D11AdapterInfo Graphics_D3D11_AdapterInfo;

int Graphics_D3D11_LoadD3D11();
// On failure "d3d11.dll" is freed again.
int Graphics_D3D11_LoadDXGI(int log);
int Graphics_D3D11_FreeD3D11();
int Graphics_D3D11_FreeDXGI(int log);
// Releases an existing factory first.
int Graphics_D3D11_CreateFactory(int log);
int Graphics_D3D11_ReleaseFactory();
int Graphics_D3D11_IsFactoryCreated();
int Graphics_D3D11_IsFactory6Available();
int Graphics_D3D11_EnumAdapters();
// The adapter that shows `window` (screen coordinates): the current choice
// when one of its outputs holds the window, else the first adapter with such
// an output, else the one whose attached outputs overlap the window most
// (first on ties), else the current choice.
int Graphics_D3D11_ChooseAdapter(const D3D11AdapterInfo& info, int current, const RECT& window);
int Graphics_D3D11_CreateDeviceObjects();
int Graphics_D3D11_ReleaseDeviceObjects();

// A 2D texture of one level, one slice and one sample.
D3D11_TEXTURE2D_DESC Graphics_D3D11_PlainTextureDesc(int width, int height, DXGI_FORMAT format, UINT bindFlags,
                                                     D3D11_USAGE usage = D3D11_USAGE_DEFAULT, UINT cpuAccess = 0);
// Made on the device (through the loader thread's queue when asked); -1 and
// a null texture when it cannot be.
int Graphics_D3D11_CreateTexture(const D3D11_TEXTURE2D_DESC& desc, ID3D11Texture2D** texture,
                                 int fromLoaderThread = 0);
