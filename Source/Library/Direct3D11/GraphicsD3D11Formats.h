#pragma once
// What the Direct3D 11 device can do, and which DXGI format stands for each
// of the library's texture format kinds, decided once per device set-up and
// written to the log.
#include <d3d11.h>

#include <cstdint>

struct ColorFormat;

constexpr int D3D11TextureFormatKindCount = 54;

// Indexed by the texture format kind; 0 (DXGI_FORMAT_UNKNOWN): the device
// cannot make that kind. 51-53 are the 16-, 24- and 32-bit depth textures.
extern DXGI_FORMAT Graphics_D3D11_TextureFormatTable[D3D11TextureFormatKindCount];
// The shader-view and depth-stencil-view formats of the three depths.
struct D3D11DepthFormats {
  DXGI_FORMAT shaderView[3];
  DXGI_FORMAT depthView[3];
};
extern D3D11DepthFormats Graphics_D3D11_DepthFormats;

// The device's limits by feature level.
struct D3D11DeviceCaps {
  int32_t maxTextureWidth, maxTextureHeight;
  int32_t renderTargetCount;  // at most 8
  int32_t maxPrimitiveCount;
  int32_t maxVertexIndex;
  int32_t bgraVertexColor;  // the packed vertex colour is in BGRA byte order
  int32_t powerOfTwoOnly;   // -1: the graphics core's value stays
  int32_t nonPowerOfTwoConditional;
  int32_t separateAlphaBlend, blendOperation, squareOnly;
};
extern D3D11DeviceCaps Graphics_D3D11_Caps;

// A level outside 9_1 ... 11_1 keeps the texture size and render-target
// count of `previous`.
D3D11DeviceCaps Graphics_D3D11_CapsForFeatureLevel(D3D_FEATURE_LEVEL level, const D3D11DeviceCaps& previous);
// "D3D_FEATURE_LEVEL_11_0" and the like; null for an unknown level.
const wchar_t* Graphics_D3D11_FeatureLevelName(D3D_FEATURE_LEVEL level);
// 200 for the 9_x levels, 400 for 10_x, 500 for 11_x, 0 for others.
int Graphics_D3D11_ShaderModelOfFeatureLevel(D3D_FEATURE_LEVEL level);
// The device's shader model as above; 0 without a device.
int Graphics_D3D11_GetShaderModelVersion();
// "DXGI_FORMAT_R8G8B8A8_UNORM" and the like for the formats the table uses.
const wchar_t* Graphics_D3D11_FormatName(DXGI_FORMAT format);

// S_OK and the support bits of a format, as ID3D11Device::CheckFormatSupport.
using D3D11FormatSupportQuery = HRESULT (*)(DXGI_FORMAT format, UINT* support);
// Fills the format table and the depth formats, logging each choice; kind
// 49 follows the screen's colour depth.
void Graphics_D3D11_SelectFormats(D3D11FormatSupportQuery query, int screenColorBits);
// The capabilities, the device-name line, the formats and the summary lines
// for the device that exists.
int Graphics_D3D11_SetupCapsAndFormats(int screenColorBits);

// The library's colour format of a DXGI format; null for the others
// (block-compressed formats among them).
const ColorFormat* Graphics_D3D11_GetFormatColorFormat(DXGI_FORMAT format);
