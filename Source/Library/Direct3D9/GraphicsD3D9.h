#pragma once
// The Direct3D 9 back end.
#include "Graphics/GraphicsDispatch.h"

// Set by the window's paint handling; the present reads and clears it.
extern int WindowPaintedSincePresent;

// The back end's routines, read by the dispatchers.
extern GraphicsBackend Graphics_D3D9_Backend;
