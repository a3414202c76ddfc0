#pragma once
// The Direct3D 11 back end's drawing pieces started on the real device
// under Wine, an offscreen render target read back through a staging copy,
// and sprites through the batch as the drawing routines will append them.
#include <d3d11.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Direct3D11/GraphicsD3D11Batch.h"
#include "Direct3D11/GraphicsD3D11Device.h"
#include "Direct3D11/GraphicsD3D11DrawPrepare.h"
#include "Direct3D11/GraphicsD3D11DrawState.h"
#include "Direct3D11/GraphicsD3D11Formats.h"
#include "Direct3D11/GraphicsD3D11Shader.h"
#include "Direct3D11/GraphicsD3D11StateCache.h"
#include "Direct3D11/GraphicsD3D11StretchBlt.h"
#include "Direct3D11/GraphicsD3D11Wrappers.h"
#include "Graphics/GraphicsDispatch.h"
#include "Graphics/GraphicsDrawState.h"
#include "Image/BaseImage.h"
#include "Support/TestSupport.h"

namespace d3d11_test {

// A texture with a render-target view, a shader view, or both.
struct Texture {
  ID3D11Texture2D* texture = nullptr;
  ID3D11RenderTargetView* target = nullptr;
  ID3D11ShaderResourceView* view = nullptr;
  int width = 0, height = 0;
};

// B8G8R8A8 pixels (0xAARRGGBB words), row after row; null: cleared.
inline Texture MakeTexture(int width, int height, const uint32_t* pixels, bool renderTarget) {
  Texture t;
  t.width = width;
  t.height = height;
  D3D11_TEXTURE2D_DESC desc{};
  desc.Width = static_cast<UINT>(width);
  desc.Height = static_cast<UINT>(height);
  desc.MipLevels = desc.ArraySize = 1;
  desc.Format = DXGI_FORMAT_B8G8R8A8_UNORM;
  desc.SampleDesc.Count = 1;
  desc.BindFlags = D3D11_BIND_SHADER_RESOURCE | (renderTarget ? D3D11_BIND_RENDER_TARGET : 0);
  D3D11_SUBRESOURCE_DATA data{pixels, static_cast<UINT>(width * 4), 0};
  if (ID3D11Device_CreateTexture2D(&desc, pixels ? &data : nullptr, &t.texture) != S_OK) return {};
  ID3D11Device_CreateShaderResourceView(t.texture, nullptr, &t.view);
  if (renderTarget) ID3D11Device_CreateRenderTargetView(t.texture, nullptr, &t.target);
  return t;
}

inline void Release(Texture& t) {
  if (t.target) ID3D11RenderTargetView_Release(t.target);
  if (t.view) ID3D11ShaderResourceView_Release(t.view);
  if (t.texture) ID3D11Texture2D_Release(t.texture);
  t = {};
}

// The bytes of a texture's top level, row after row, through a staging
// copy once the pending draws are sent.
inline std::vector<uint8_t> ReadTexture(ID3D11Texture2D* texture, int bytesPerTexel) {
  Graphics_Hardware_FlushVertices_Platform(0);
  D3D11_TEXTURE2D_DESC desc{};
  ID3D11Texture2D_GetDesc(texture, &desc);
  desc.BindFlags = 0;
  desc.Usage = D3D11_USAGE_STAGING;
  desc.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
  desc.MiscFlags = 0;
  ID3D11Texture2D* staging = nullptr;
  std::vector<uint8_t> bytes;
  if (ID3D11Device_CreateTexture2D(&desc, nullptr, &staging) != S_OK) return bytes;
  ID3D11DeviceContext_CopyResource(staging, texture);
  D3D11_MAPPED_SUBRESOURCE mapped{};
  if (ID3D11DeviceContext_Map(staging, 0, D3D11_MAP_READ, 0, &mapped) == S_OK) {
    const size_t row = static_cast<size_t>(desc.Width) * bytesPerTexel;
    bytes.resize(row * desc.Height);
    for (UINT y = 0; y < desc.Height; ++y)
      std::memcpy(&bytes[y * row], static_cast<uint8_t*>(mapped.pData) + y * mapped.RowPitch, row);
    ID3D11DeviceContext_Unmap(staging, 0);
  }
  ID3D11Texture2D_Release(staging);
  return bytes;
}

// The texture's pixels as 0xAARRGGBB words.
inline std::vector<uint32_t> ReadPixels(const Texture& t) {
  const std::vector<uint8_t> bytes = ReadTexture(t.texture, 4);
  std::vector<uint32_t> pixels(bytes.size() / 4);
  if (!bytes.empty()) std::memcpy(pixels.data(), bytes.data(), bytes.size());
  return pixels;
}

// The bytes of a device buffer, through a staging copy.
inline std::vector<uint8_t> ReadBuffer(ID3D11Buffer* buffer, size_t size) {
  D3D11_BUFFER_DESC desc{};
  desc.ByteWidth = static_cast<UINT>(size);
  desc.Usage = D3D11_USAGE_STAGING;
  desc.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
  ID3D11Buffer* staging = nullptr;
  std::vector<uint8_t> bytes;
  if (ID3D11Device_CreateBuffer(&desc, nullptr, &staging) != S_OK) return bytes;
  ID3D11DeviceContext_CopyResource(staging, buffer);
  D3D11_MAPPED_SUBRESOURCE mapped{};
  if (ID3D11DeviceContext_Map(staging, 0, D3D11_MAP_READ, 0, &mapped) == S_OK) {
    const uint8_t* data = static_cast<const uint8_t*>(mapped.pData);
    bytes.assign(data, data + size);
    ID3D11DeviceContext_Unmap(staging, 0);
  }
  ID3D11Buffer_Release(staging);
  return bytes;
}

inline void Clear(const Texture& t, uint32_t argb) {
  const float rgba[4] = {((argb >> 16) & 0xFF) / 255.0f, ((argb >> 8) & 0xFF) / 255.0f, (argb & 0xFF) / 255.0f,
                         (argb >> 24) / 255.0f};
  ID3D11DeviceContext_ClearRenderTargetView(t.target, rgba);
}

// Pixels to clip space for a draw screen of that size: the inverse of the
// viewport matrix.
inline Matrix4F ScreenMatrix(int width, int height) {
  Matrix4F m{};
  m.m[0][0] = 2.0f / width;
  m.m[1][1] = -2.0f / height;
  m.m[2][2] = 1.0f;
  m.m[3][0] = -1.0f;
  m.m[3][1] = 1.0f;
  m.m[3][3] = 1.0f;
  return m;
}

// Live device objects of every kind together.
inline int ObjectTotal() {
  const D3D11ObjectCounters& c = Graphics_D3D11_ObjectCounters;
  int total = 0;
#define ZAZUZ_ADD_COUNTER(kind) total += c.kind;
  ZAZUZ_D3D11_COUNTED_KINDS(ZAZUZ_ADD_COUNTER)
#undef ZAZUZ_ADD_COUNTER
  return total;
}

// Device, formats, shaders, constant buffers, layouts, blit objects and
// batch, the back end selected.
inline int Start() {
  if (Graphics_D3D11_LoadD3D11() != 0 || Graphics_D3D11_LoadDXGI(1) != 0) return -1;
  if (Graphics_D3D11_CreateFactory(1) != 0) return -1;
  Graphics_D3D11_EnumAdapters();
  if (Graphics_D3D11_CreateDeviceObjects() != 0) return -1;
  if (Graphics_D3D11_SetupCapsAndFormats(32) != 0) return -1;
  if (Graphics_D3D11_Shader_CreateBase() != 0) return -1;
  if (Graphics_D3D11_ConstantBuffer_CreateShared() != 0) return -1;
  if (Graphics_D3D11_InputLayout_CreateBase() != 0) return -1;
  if (Graphics_D3D11_StretchRect_Initialize() != 0) return -1;
  if (Graphics_D3D11_Batch_Create() != 0) return -1;
  GraphicsBackendSelector = 2;
  return 0;
}

// The first state with `target` as render target 0.
inline int Begin(const Texture& target) {
  if (Graphics_D3D11_StateCache_SetDefaults(target.width, target.height) != 0) return -1;
  Graphics_D3D11_StateCache_SetRenderTarget(target.texture, target.target, 0);
  Graphics_D3D11_StateCache_SetScreenMatrix(ScreenMatrix(target.width, target.height));
  return 0;
}

inline void Stop() {
  Graphics_D3D11_Batch_Release();
  Graphics_D3D11_StateCache_ReleaseBlendStates();
  Graphics_D3D11_StateCache_ReleaseDepthStencilStates();
  Graphics_D3D11_StateCache_ReleaseRasterizerStates();
  Graphics_D3D11_StateCache_ReleaseSamplerStates();
  Graphics_D3D11_StretchRect_Terminate();
  Graphics_D3D11_InputLayout_ReleaseBase();
  Graphics_D3D11_ConstantBuffer_DeleteShared();
  Graphics_D3D11_Shader_ReleaseAll();
  Graphics_D3D11_ShaderCode_ReleaseBase();
  Graphics_D3D11_StateCache_Reset();
  Graphics_D3D11_DrawSettings = {};
  GraphicsBackendSelector = 0;
  Graphics_D3D11_DumpObjectCounts();
  Graphics_D3D11_ReleaseDeviceObjects();
  Graphics_D3D11_ReleaseFactory();
  Graphics_D3D11_FreeD3D11();
  Graphics_D3D11_FreeDXGI(1);
}

// A suite on the back end Start brings up, drawing into one render target of
// that size.
template <int Width, int Height>
class TargetSuite : public ::testing::Test {
 protected:
  static inline Texture target;

  static void SetUpTestSuite() {
    ASSERT_EQ(Start(), 0) << test_support::ReadLog();
    target = MakeTexture(Width, Height, nullptr, true);
    ASSERT_NE(target.target, nullptr);
  }
  static void TearDownTestSuite() {
    Release(target);
    Stop();
  }
};

// The draw flags of a sprite of a texture with an alpha channel.
constexpr int kSpriteFlags = D3D11DrawFlag::Texture | D3D11DrawFlag::Transparent | D3D11DrawFlag::TextureAlpha |
                             D3D11DrawFlag::IntegerCoordinates;

struct TexturedVertex {
  float x, y, z, rhw;
  uint32_t color;
  float u, v;
};

// One w × h quad at (x, y) as two triangles of the batch, with the draw
// state of the graphics core.
inline void AppendQuad(float x, float y, float w, float h, float u0 = 0, float v0 = 0, float u1 = 1, float v1 = 1) {
  uint8_t* at = Graphics_D3D11_Batch_Append(6, D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST, 0);
  if (!at) return;
  const uint32_t c = Graphics_D3D11_GetVertexColorWord();
  const TexturedVertex corners[4] = {{x, y, 0, 1, c, u0, v0},
                               {x + w, y, 0, 1, c, u1, v0},
                               {x, y + h, 0, 1, c, u0, v1},
                               {x + w, y + h, 0, 1, c, u1, v1}};
  const TexturedVertex list[6] = {corners[0], corners[1], corners[2], corners[1], corners[3], corners[2]};
  if (Graphics_D3D11_Batch.kind == 0) {
    // Untextured vertices have no coordinates.
    for (const TexturedVertex& v : list) {
      std::memcpy(at, &v, 20);
      at += 20;
    }
  } else {
    std::memcpy(at, list, sizeof list);
  }
}

// A sprite of `texture` (null: a filled box) with the core's draw state.
inline void DrawSprite(const Texture* texture, float x, float y, int flags) {
  Graphics_D3D11_DrawState_SetTexture(texture ? texture->texture : nullptr, texture ? texture->view : nullptr);
  Graphics_D3D11_PrepareDraw(flags);
  AppendQuad(x, y, texture ? static_cast<float>(texture->width) : 1.0f,
             texture ? static_cast<float>(texture->height) : 1.0f);
}

// The core's draw state as a first draw finds it: unblended, white, no
// alpha test, nearest sampling (anisotropy 16 when asked for), no Z, solid
// and unculled, over `area`; screen colour codes as 0xRRGGBB.
inline void ResetCoreDrawState(const GraphicsRect& area) {
  BaseImage_SetScreenColorSource(1, 32);
  GraphicsDrawState& core = Graphics_DrawState;
  core.blendMode = 0;
  core.blendParam = 255;
  core.brightness = 0xFFFFFF;
  core.alphaTestMode = -1;
  core.alphaTestRef = 0;
  core.drawMode = 0;
  core.maxAnisotropy = 16;
  core.zEnable2D = 0;
  core.fillMode = D3D11_FILL_SOLID;
  core.cullMode = 0;
  core.drawArea = area;
}

// The largest difference of one colour channel (or alpha, with `alpha`)
// between two pictures of that width, and where it is with both pixels.
inline int MaxChannelDifference(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, int width,
                                std::string* where, bool alpha = false) {
  const int channels = alpha ? 4 : 3;
  const uint32_t shown = alpha ? 0xFFFFFFFFu : 0xFFFFFFu;
  int worst = 0;
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
    for (int shift = 0; shift < channels * 8; shift += 8) {
      const int d = std::abs(static_cast<int>((a[i] >> shift) & 0xFF) - static_cast<int>((b[i] >> shift) & 0xFF));
      if (d > worst) {
        worst = d;
        char text[96];
        std::snprintf(text, sizeof text, "pixel (%d, %d): %0*X against %0*X", static_cast<int>(i % width),
                      static_cast<int>(i / width), channels * 2, a[i] & shown, channels * 2, b[i] & shown);
        *where = text;
      }
    }
  }
  return worst;
}

}  // namespace d3d11_test
