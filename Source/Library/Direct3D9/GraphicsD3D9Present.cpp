#include "Direct3D9/GraphicsD3D9Present.h"

D3D9SubBackBuffer Graphics_D3D9_SubBackBuffer;
