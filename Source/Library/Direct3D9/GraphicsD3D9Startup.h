#pragma once
// Brings the Direct3D 9 back end up in its order, gives a new device its
// first state and calibrates the spans of filled circles; takes everything
// down again so that no object stays.

// 0, or -1 with everything already released again.
int Graphics_D3D9_Startup();
// The graphics core's entry: the start-up, the constant banks cleared with
// layer 0 active.
int Graphics_D3D9_StartupEntry();
// The first device's state (not after a restore). 0.
int Graphics_D3D9_Device_InitState();
// After the core's own start: the span offsets probed, the back screen
// drawn to and cleared. 0.
int Graphics_D3D9_CalibratePixelOffset();
// Every device object released; the back end is down. 0.
int Graphics_D3D9_Terminate();
