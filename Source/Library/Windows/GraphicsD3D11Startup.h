#pragma once
// Brings the Direct3D 11 back end up in its order, takes it down again so
// that no object stays, and the default depth buffer both use.

// 0, or -1 with everything already released again.
int Graphics_D3D11_Startup();
// Device, factory, adapters, the library window's swap chain, capabilities
// and formats.
int Graphics_D3D11_SetupDevice();
int Graphics_D3D11_CreateBatchVertexBuffer();
// Releases everything in order; never fails, and a second call in a row
// only logs the object counts.
int Graphics_D3D11_Shutdown();
// Library end: the shutdown and the unpacked shader code.
int Graphics_D3D11_Terminate();

// The draw screen's depth buffer of the game's screen size (24 bits).
int Graphics_D3D11_DepthBuffer_Create();
void Graphics_D3D11_DepthBuffer_Release();
