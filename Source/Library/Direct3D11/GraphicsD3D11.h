#pragma once
// The Direct3D 11 back end.
#include "Graphics/GraphicsDispatch.h"

// The back end's routines, read by the dispatchers.
extern GraphicsBackend Graphics_D3D11_Backend;
