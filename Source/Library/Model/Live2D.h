#pragma once
// The Live2D manager.

int Live2D_Initialize();
int Live2D_Terminate();
