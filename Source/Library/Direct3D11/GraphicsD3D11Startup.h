#pragma once
// Brings the Direct3D 11 back end up in its order and takes it down again
// so that no object stays.

// The graphics core's entry: 0, or -1 with everything already released again.
int Graphics_D3D11_Startup();
// The device's first state, for the game's screen size.
int Graphics_D3D11_ApplyInitialDeviceState();
// After the core's own start: every cached state sent, the back screen as
// render target, cleared.
int Graphics_D3D11_FinishStartup();
// Device, factory, adapters, the library window's swap chain, capabilities
// and formats.
int Graphics_D3D11_SetupDevice();
int Graphics_D3D11_CreateBatchVertexBuffer();
// Releases the device and everything made on it, in order; never fails, and
// a second call in a row only logs the object counts.
int Graphics_D3D11_ReleaseBackEnd();
// The back end through a new screen size: every device object released,
// the back end started again at the new size, the handles' objects made
// again (their pixels are the graphs' restore's work). -1, with the back
// end down, when the restart fails.
int Graphics_D3D11_ChangeScreenMode(int width, int height, int colorBits, int refreshRate);
// changeFlag 1: the mode change; 0, a device-loss restore, has nothing to do here.
int Graphics_D3D11_RestoreGraphSystem(int changeFlag, int width, int height, int colorBits, int refreshRate);
// Library end: the handles' device objects, the device and the unpacked
// shader code.
int Graphics_D3D11_Shutdown();

