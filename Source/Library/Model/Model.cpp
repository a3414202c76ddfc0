#include "Model/Model.h"

#include "Graphics/GraphicsDispatch.h"

// No model kinds exist yet.
int MV1_Initialize() { return 0; }
int MV1_Terminate() { return 0; }

// No model kind exists, so no draw is ever deferred to the next state change.
int MV1_FlushPendingMeshDraw() { return 0; }

int MV1_TerminateAllVertexBuffers() {
  Graphics_Hardware_FlushVertices_Platform(0);
  MV1_FlushPendingMeshDraw();
  return 0;
}
