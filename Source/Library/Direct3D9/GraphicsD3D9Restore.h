#pragma once
// A lost Direct3D 9 device and a new screen mode take one road: every
// device object released while the handles stay, the back end started
// anew, the handles' objects made again, the draw state put back and the
// game's graphs reloaded through the graph-restore callback.

// On window activation and after a present the device refused: a device
// that reports itself lost (or a back end left without one by a failed
// restore) is restored. 0.
int Graphics_D3D9_CheckDeviceLost();
// Everything of the back end released; the handles keep their slots (and
// the staging pools theirs) for the re-creation. 0.
int Graphics_D3D9_ReleaseAll();
// changeFlag 1: the new screen mode (width, height, colour bits, refresh
// rate); 0: a device loss. -1, logged, when the back end cannot start
// again; the next activation or flip tries again.
int Graphics_D3D9_RestoreGraphSystem(int changeFlag, int width, int height, int colorBits, int refreshRate);
// The device's dialog-box mode (GDI drawing over a full-screen device), the
// scene closed first; 0, also without a device.
int Graphics_D3D9_SetDialogBoxMode(int flag);
