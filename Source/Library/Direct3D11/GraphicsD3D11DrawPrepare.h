#pragma once
// Draw preparation: the graphics core's draw state becomes state-cache calls
// for a draw of the given flags (D3D11DrawFlag), and the 2D pixel shader,
// alpha test and blend are chosen from the draw settings, one chooser per
// kind of draw.

int Graphics_D3D11_PrepareDraw(int drawFlags);
int Graphics_D3D11_DrawSetting_ApplyShaderAndBlend();
// The blend table row of the draw settings' blend mode for a draw with or
// without a texture and a blend graph.
int Graphics_D3D11_DrawSetting_BlendRow(bool hasTexture, bool hasBlend);
