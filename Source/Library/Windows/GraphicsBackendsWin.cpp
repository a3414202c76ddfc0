#include "Windows/GraphicsBackendsWin.h"

#include "Direct3D11/GraphicsD3D11.h"
#include "Direct3D9/GraphicsD3D9.h"
#include "Direct3D9/GraphicsD3D9Device.h"
#include "Graphics/Graphics.h"
#include "Graphics/GraphicsDispatch.h"

GraphicsBackend* const Graphics_BackendsBySelector[3] = {nullptr, &Graphics_D3D9_Backend, &Graphics_D3D11_Backend};

int Graphics_StartHardwareBackend() {
  if (!Graphics_GetDirect3D11Disabled()) {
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
