#pragma once
// The Direct3D 11 back end.

int Graphics_D3D11_SetFullscreenState(int flag);
