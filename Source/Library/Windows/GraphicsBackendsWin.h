#pragma once
// The hardware back ends of this platform: the records the selector names,
// and the order the start tries them in.
struct GraphicsBackend;

// By selector: none (0, the software renderer draws), Direct3D 9 (1),
// Direct3D 11 (2).
extern GraphicsBackend* const Graphics_BackendsBySelector[3];

// Starts Direct3D 11 (unless disabled), else Direct3D 9. 0 with the selector
// naming the one that started; -1 with the selector 0 when neither did.
int Graphics_StartHardwareBackend();

// The DXGI factory a start that tries Direct3D 11 first makes through
// CreateDXGIFactory2, begun on a thread with the window; the take hands over
// the IDXGIFactory2 (null when none was made), the discard releases one left.
void Graphics_StartMakingDxgiFactoryAhead();
void* Graphics_TakeDxgiFactoryMadeAhead();
void Graphics_DiscardDxgiFactoryMadeAhead();

// Reaches Direct3D 9 whatever the selector.
int Graphics_Hardware_SetDialogBoxMode_Platform(int flag);

// The device types 1 (plain) and 2 (extended objects) of the device choice:
// Direct3D 9 only. -1 once the library has started.
int Graphics_Hardware_SelectDirect3D9_Platform(int useExtended);
