#pragma once
// The draw-state setters of the Direct3D 11 back end: each stores a setting
// of the next draws, drawing what is batched first when it changes.
#include <d3d11.h>

int Graphics_D3D11_DrawState_SetTexture(ID3D11Texture2D* texture, ID3D11ShaderResourceView* view);
int Graphics_D3D11_DrawState_SetBlendTexture(ID3D11Texture2D* texture, ID3D11ShaderResourceView* view, int width,
                                             int height);
// Kind 0: parameters[0] the ratio; kind 1: the border parameter and range; kind 2 none.
int Graphics_D3D11_DrawState_SetBlendGraphParam(int kind, const int* parameters);
int Graphics_D3D11_DrawState_SetUserAlphaTest(int function, int reference);
int Graphics_D3D11_DrawState_SetBlendSettings(int mode, const int custom[7], int alphaTest, int alphaChannel);
int Graphics_D3D11_DrawState_SetKeepDestAlpha(int flag);
int Graphics_D3D11_DrawState_SetIgnoreTextureColor(int flag);
int Graphics_D3D11_DrawState_SetIgnoreTextureAlpha(int flag);
int Graphics_D3D11_DrawState_SetPixelShaderFlag(int flag);
// The cached draw texture sent again (the state cache's re-apply).
void Graphics_D3D11_DrawState_ReapplyTexture();
// The settings of the device's first state.
void Graphics_D3D11_DrawState_ResetSettings();
