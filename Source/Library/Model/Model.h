#pragma once
// The model manager.

// Negative on failure.
int MV1_Initialize();
int MV1_Terminate();

// Draws the model whose drawing waits for the next state change; nothing
// ever waits yet, so it returns 0 at once.
int MV1_FlushPendingMeshDraw();

// Before a device goes away: the waiting draws are drawn, then the device
// buffers of every model would be released (no model kind exists yet). 0.
int MV1_TerminateAllVertexBuffers();
