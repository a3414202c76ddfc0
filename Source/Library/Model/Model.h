#pragma once
// The model manager.

// Negative on failure.
int MV1_Initialize();
int MV1_Terminate();
