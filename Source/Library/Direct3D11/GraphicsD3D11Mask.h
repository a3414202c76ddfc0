#pragma once
// The mask screen on the Direct3D 11 device: an R8 texture mirroring the
// mask bytes and a screen-format texture that takes every draw while the
// mask is in effect; after each draw the drawn rectangle goes back onto the
// real target through the mask pixel shader, only where the mask byte is 0.
#include <d3d11.h>

#include <cstdint>

struct GraphicsRect;

struct D3D11MaskSurfaces {
  int32_t width, height;
  ID3D11Texture2D* screen;
  ID3D11ShaderResourceView* screenView;
  ID3D11RenderTargetView* screenTarget;
  ID3D11Texture2D* oldScreen;
  ID3D11ShaderResourceView* oldScreenView;
  ID3D11RenderTargetView* oldScreenTarget;
  ID3D11Texture2D* image;
  ID3D11ShaderResourceView* imageView;
  // The real target of the current bracket.
  ID3D11Texture2D* target;
  ID3D11RenderTargetView* targetView;
};
extern D3D11MaskSurfaces Graphics_D3D11_Mask;

int Graphics_D3D11_Mask_CreateSurfaces(int width, int height);
int Graphics_D3D11_Mask_KeepOldSurfaces();
int Graphics_D3D11_Mask_CopyOldSurfaces(int oldWidth, int oldHeight);
int Graphics_D3D11_Mask_SaveBeforeDraw(const GraphicsRect* rect);
int Graphics_D3D11_Mask_ApplyAfterDraw(const GraphicsRect* rect);
int Graphics_D3D11_Mask_Fill(int flag);
int Graphics_D3D11_Mask_UpdateTexture(const GraphicsRect* rect);
int Graphics_D3D11_Mask_SetRenderTarget();
int Graphics_D3D11_Mask_ReleaseSurfaces();
// The mask screen while it takes the draws, else null.
ID3D11RenderTargetView* Graphics_D3D11_Mask_ActiveTarget(ID3D11Texture2D** texture);
