#pragma once
// The mask screen on the Direct3D 9 device: a texture whose alpha mirrors
// the mask bytes and a screen-format render target that takes every draw
// while the mask is in effect; after each draw the drawn rectangle goes
// back onto the real target through two texture stages and the alpha test,
// only where the mask byte is 0. Both textures have power-of-two sizes.
#include "Direct3D9/D3D9Api.h"

#include <cstdint>

struct GraphicsRect;

struct D3D9MaskSurfaces {
  int32_t width, height;  // of the textures
  // The image's texel: 4 bytes of A8R8G8B8, or 2 of A1R5G5B5 or A4R4G4B4;
  // the mask byte goes into the last, the one that holds the alpha.
  int32_t imageTexelBytes;
  IDirect3DTexture9* image;
  IDirect3DTexture9* screen;
  IDirect3DSurface9* screenSurface;
  IDirect3DTexture9* oldImage;
  IDirect3DTexture9* oldScreen;
  IDirect3DSurface9* oldScreenSurface;
  // The real target of the current bracket.
  IDirect3DSurface9* target;
};
extern D3D9MaskSurfaces Graphics_D3D9_Mask;

int Graphics_D3D9_Mask_CreateSurfaces(int width, int height);
int Graphics_D3D9_Mask_KeepOldSurfaces();
int Graphics_D3D9_Mask_CopyOldSurfaces(int oldWidth, int oldHeight);
int Graphics_D3D9_Mask_SaveBeforeDraw(const GraphicsRect* rect);
int Graphics_D3D9_Mask_ApplyAfterDraw(const GraphicsRect* rect);
// The whole image: every byte 0 (flag 0) or 0xFF.
int Graphics_D3D9_Mask_Fill(int flag);
// -1 when the texture cannot be locked.
int Graphics_D3D9_Mask_UpdateTexture(const GraphicsRect* rect);
int Graphics_D3D9_Mask_SetRenderTarget();
int Graphics_D3D9_Mask_ReleaseSurfaces();
// The mask screen's surface while it takes the draws, else null.
IDirect3DSurface9* Graphics_D3D9_Mask_ActiveSurface();
