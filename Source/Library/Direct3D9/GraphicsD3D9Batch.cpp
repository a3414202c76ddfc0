#include "Direct3D9/GraphicsD3D9Batch.h"

#include "Core/ASyncLoad.h"
#include "Direct3D9/GraphicsD3D9Device.h"
#include "Direct3D9/GraphicsD3D9Wrappers.h"

D3D9DrawSettings Graphics_D3D9_DrawSettings;
D3D9VertexBatch Graphics_D3D9_Batch;

void Graphics_D3D9_Batch_SetKind(int kind) { Graphics_D3D9_Batch.kind = kind; }

int Graphics_D3D9_FlushVertexBatch(int fromLoaderThread) {
  if (fromLoaderThread) {
    MainThreadRequest request{};
    request.function = &Graphics_D3D9_FlushVertexBatch_MainThreadEntry;
    return ASyncLoad_RequestMainThreadCall(&request);
  }
  if (!Graphics_D3D9_Objects.device) return -1;
  Graphics_D3D9_Batch.count = 0;
  return 0;
}

int Graphics_D3D9_FlushVertexBatch_MainThreadEntry(MainThreadRequest*) { return Graphics_D3D9_FlushVertexBatch(0); }

int Graphics_D3D9_EndScene() {
  if (!Graphics_D3D9_Objects.direct3D || !Graphics_D3D9_Objects.inScene) return 0;
  Graphics_D3D9_Objects.inScene = 0;
  return IDirect3DDevice9_EndScene();
}
