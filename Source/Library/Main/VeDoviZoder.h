#pragma once
// CPU-side images and the base-image manager.

// 0, or -1 when the manager is already started.
int BaseImage_InitializeManager();
// 0, or -1 when the manager was not started.
int BaseImage_TerminateManager();
