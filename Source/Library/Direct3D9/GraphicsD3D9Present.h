#pragma once
// The Direct3D 9 present: the game's screen is drawn into the sub back
// buffer (a screen-sized render target), which the flip copies into the
// device's back buffer and presents into the window's client area.
#include "Direct3D9/D3D9Api.h"

#include <cstdint>

struct D3D9SubBackBuffer {
  IDirect3DTexture9* texture;  // one level, or null when only a surface was made
  IDirect3DSurface9* surface;  // level 0 of the texture, or a screen-sized render target
  int32_t width, height;
  D3DFORMAT format;
  int32_t borderRepaints;  // presents left that paint the window's borders
  // A window showing the screen scaled: the frame scaled into this chain's
  // back buffer of the window's picture size, then shown 1:1.
  IDirect3DSwapChain9* scaledChain;
  IDirect3DSurface9* scaledBuffer;
  int32_t scaledWidth, scaledHeight;
};
extern D3D9SubBackBuffer Graphics_D3D9_SubBackBuffer;

// The flip: the sub back buffer made where it is used, then the present.
int Graphics_D3D9_ScreenFlip();
int Graphics_D3D9_PresentFrame();
// Nothing when the surface exists; 0 or -1.
int Graphics_D3D9_SetupSubBackBuffer();
void Graphics_D3D9_ReleaseSubBackBuffer();
// Full screen with a resolution mode other than 0 draws through it from the start.
int Graphics_D3D9_EnsureSubBackBufferInFullScreen();
// The sub back buffer's source rectangle scaled onto the display (full screen).
int Graphics_D3D9_CopySubBackBuffer(const RECT& source);
// Where the screen goes in the window's client area.
RECT Graphics_D3D9_PresentDestination();
