#pragma once
// The Direct3D 9 present's sub back buffer: the game's screen, which the
// back screen draws into and the flip copies to the device's back buffer.
// Only the record so far; nothing makes it yet.
#include "Direct3D9/D3D9Api.h"

#include <cstdint>

struct D3D9SubBackBuffer {
  IDirect3DTexture9* texture;  // one level, or null when only a surface was made
  IDirect3DSurface9* surface;  // level 0 of the texture, or a screen-sized render target
  int32_t width, height;
  D3DFORMAT format;
};
extern D3D9SubBackBuffer Graphics_D3D9_SubBackBuffer;
