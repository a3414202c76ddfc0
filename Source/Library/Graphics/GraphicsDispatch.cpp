#include "Graphics/GraphicsDispatch.h"

#include "Direct3D11/GraphicsD3D11.h"
#include "Direct3D9/GraphicsD3D9.h"

int32_t GraphicsBackendSelector = 0;
GraphicsBackendObserver Graphics_BackendObserver = nullptr;

// One load of the selector and two compares; any selector but 1 and 2 means
// no back end.
GraphicsBackend* Graphics_SelectedBackend() {
  switch (GraphicsBackendSelector) {
    case 1:
      return &Graphics_D3D9_Backend;
    case 2:
      return &Graphics_D3D11_Backend;
    default:
      return nullptr;
  }
}

#define ZAZUZ_GRAPHICS_DISPATCHER(result, operation, parameters, arguments) \
  result Graphics_Hardware_##operation##_Platform parameters {              \
    return Graphics_Route<&GraphicsBackend::operation> arguments;           \
  }
ZAZUZ_GRAPHICS_ROUTED_OPERATIONS(ZAZUZ_GRAPHICS_DISPATCHER)
#undef ZAZUZ_GRAPHICS_DISPATCHER

int Graphics_Hardware_SetDialogBoxMode_Platform(int flag) { return Graphics_D3D9_Backend.SetDialogBoxMode(flag); }

int Graphics_GetBackendSelector() { return GraphicsBackendSelector; }

int Graphics_FlushPending() { return Graphics_Hardware_FlushVertices_Platform(0); }
