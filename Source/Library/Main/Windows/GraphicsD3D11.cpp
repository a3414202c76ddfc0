#include "Main/Windows/GraphicsD3D11.h"

// The back end does not exist yet: there is no swap chain to switch.
int Graphics_D3D11_SetFullscreenState(int) { return -1; }
