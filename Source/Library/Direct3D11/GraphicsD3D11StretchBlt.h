#pragma once
// Copies of one texture into a render target outside the normal drawing
// path (the present, screen copies, masks, filters): one quad with its own
// state, after which the state cache's bindings are sent again.
#include <d3d11.h>

struct D3D11StretchObjects {
  ID3D11BlendState* blend[2];  // copy, alpha blend
  ID3D11SamplerState* samplers[3];  // point, bilinear, point with wrap
  ID3D11RasterizerState* rasterizer;
  ID3D11DepthStencilState* depth;
};
extern D3D11StretchObjects Graphics_D3D11_StretchObjects;

int Graphics_D3D11_StretchRect_Initialize();
void Graphics_D3D11_StretchRect_Terminate();

struct D3D11BlitSource {
  ID3D11Texture2D* texture;
  ID3D11ShaderResourceView* view;
  const RECT* rect;  // null: the whole texture
};

// `customVertices`: four vertices of 21 floats (x, y in destination pixels,
// three unused, eight u, v pairs). 0, or -1 when the quad cannot be drawn.
int Graphics_D3D11_ShaderStretchBlt(const D3D11BlitSource& source, ID3D11Texture2D* destination,
                                    ID3D11RenderTargetView* destinationView, const RECT* destinationRect,
                                    int bilinear, int alphaBlend, ID3D11VertexShader* vertexShader,
                                    ID3D11PixelShader* pixelShader, const D3D11BlitSource* second,
                                    const float* customVertices, const D3D11BlitSource* third, int wrapThird);
