/*
 * Copies a rectangle of one texture into another by drawing a textured quad straight on the device
 * context, with up to two further textures for the pixel shader to read. The state objects are
 * made once by the initializer and must exist before the first copy. A copy flushes pending draws,
 * builds four vertices, uploads them to the shared vertex buffer, binds its own state and draws.
 * It goes around the state cache and never writes to it, so the cache still describes the earlier
 * state and serves as the source for putting it back.
 */
#include "Direct3D11/GraphicsD3D11StretchBlt.h"

#include <cfloat>
#include <cstring>

#include "Core/Log.h"
#include "Direct3D11/GraphicsD3D11Batch.h"
#include "Direct3D11/GraphicsD3D11Device.h"
#include "Direct3D11/GraphicsD3D11Shader.h"
#include "Direct3D11/GraphicsD3D11StateCache.h"
#include "Direct3D11/GraphicsD3D11Wrappers.h"
#include "Graphics/GraphicsDispatch.h"
#include "Graphics/GraphicsScreen.h"
#include "Model/Model.h"

D3D11StretchObjects Graphics_D3D11_StretchObjects;

namespace {

// A namespace-scope name needs no lambda capture, which lets the lambdas in the step table below
// convert to plain function pointers.
D3D11StretchObjects& objects = Graphics_D3D11_StretchObjects;

// Blending stays enabled in both cases; ONE and ZERO simply replace the destination. With alpha,
// the alpha channel is weighted like the colour: source alpha 0.5 over destination alpha 1 leaves
// 0.5 * 0.5 + 1 * 0.5 = 0.75. The value 15 writes all four channels.
D3D11_BLEND_DESC BlendDesc(bool alpha) {
  D3D11_BLEND_DESC desc{};
  for (D3D11_RENDER_TARGET_BLEND_DESC& target : desc.RenderTarget) {
    target = {TRUE,
              alpha ? D3D11_BLEND_SRC_ALPHA : D3D11_BLEND_ONE,
              alpha ? D3D11_BLEND_INV_SRC_ALPHA : D3D11_BLEND_ZERO,
              D3D11_BLEND_OP_ADD,
              alpha ? D3D11_BLEND_SRC_ALPHA : D3D11_BLEND_ONE,
              alpha ? D3D11_BLEND_INV_SRC_ALPHA : D3D11_BLEND_ZERO,
              D3D11_BLEND_OP_ADD,
              15};
  }
  return desc;
}

D3D11_SAMPLER_DESC SamplerDesc(D3D11_FILTER filter, D3D11_TEXTURE_ADDRESS_MODE address) {
  return {filter, address, address, address, 0.0f, 16, D3D11_COMPARISON_ALWAYS, {0, 0, 0, 0}, -FLT_MAX, FLT_MAX};
}

// A null texture gives an all-zero descriptor, so callers test the width and height instead of the
// pointer.
D3D11_TEXTURE2D_DESC DescOf(ID3D11Texture2D* texture) {
  D3D11_TEXTURE2D_DESC desc{};
  if (texture) ID3D11Texture2D_GetDesc(texture, &desc);
  return desc;
}

// A given rectangle is passed on unclipped and unsorted, so swapped edges survive and mirror the
// image.
RECT WholeOr(const RECT* rect, const D3D11_TEXTURE2D_DESC& desc) {
  return rect ? *rect : RECT{0, 0, static_cast<LONG>(desc.Width), static_cast<LONG>(desc.Height)};
}

}  // namespace

// Runs the steps in order and stops at the first failure with -1. Objects made before it stay in
// their slots, and as each step tests its slot first, a repeated call makes just the ones still
// absent.
int Graphics_D3D11_StretchRect_Initialize() {
  Log_AddUTF16(L"画像の単純転送処理の初期化... ");
  struct Step {
    bool (*make)();
    const wchar_t* failure;
  };
  static const Step steps[] = {
      {[] {
         const D3D11_BLEND_DESC d = BlendDesc(false);
         return objects.blend[0] || ID3D11Device_CreateBlendState(&d, &objects.blend[0]) == S_OK;
       },
       L"単純転送用の ID3D11BlendState の作成に失敗しました\n"},
      {[] {
         const D3D11_BLEND_DESC d = BlendDesc(true);
         return objects.blend[1] || ID3D11Device_CreateBlendState(&d, &objects.blend[1]) == S_OK;
       },
       L"単純アルファブレンド転送用の ID3D11BlendState の作成に失敗しました\n"},
      {[] {
         // Clamping keeps samples at the image border from picking up texels of the opposite edge.
         const D3D11_SAMPLER_DESC d = SamplerDesc(D3D11_FILTER_MIN_MAG_MIP_POINT, D3D11_TEXTURE_ADDRESS_CLAMP);
         return objects.samplers[0] || ID3D11Device_CreateSamplerState(&d, &objects.samplers[0]) == S_OK;
       },
       L"最近点サンプリング単純転送用の ID3D11SamplerState の作成に失敗しました\n"},
      {[] {
         const D3D11_SAMPLER_DESC d = SamplerDesc(D3D11_FILTER_MIN_MAG_MIP_LINEAR, D3D11_TEXTURE_ADDRESS_CLAMP);
         return objects.samplers[1] || ID3D11Device_CreateSamplerState(&d, &objects.samplers[1]) == S_OK;
       },
       L"バイリニア補間単純転送用の ID3D11SamplerState の作成に失敗しました\n"},
      {[] {
         const D3D11_SAMPLER_DESC d = SamplerDesc(D3D11_FILTER_MIN_MAG_MIP_POINT, D3D11_TEXTURE_ADDRESS_WRAP);
         return objects.samplers[2] || ID3D11Device_CreateSamplerState(&d, &objects.samplers[2]) == S_OK;
       },
       L"最近点サンプリング及びWRAP単純転送用の ID3D11SamplerState の作成に失敗しました\n"},
      {[] {
         // No culling: a mirrored destination rectangle turns the quad
         // around, and it must still be drawn.
         const D3D11_RASTERIZER_DESC d = {D3D11_FILL_SOLID, D3D11_CULL_NONE, FALSE, 0, 0.0f, 0.0f,
                                          TRUE,             FALSE,           FALSE, FALSE};
         return objects.rasterizer || ID3D11Device_CreateRasterizerState(&d, &objects.rasterizer) == S_OK;
       },
       L"単純転送用の ID3D11RasterizerState の作成に失敗しました\n"},
      {[] {
         // The zeroed descriptor leaves depth and stencil tests off. The functions and operations
         // are still filled in because zero is not a valid value of those enums.
         D3D11_DEPTH_STENCIL_DESC d{};
         d.DepthWriteMask = D3D11_DEPTH_WRITE_MASK_ZERO;
         d.DepthFunc = D3D11_COMPARISON_ALWAYS;
         d.StencilReadMask = d.StencilWriteMask = 0xFF;
         d.FrontFace = d.BackFace = {D3D11_STENCIL_OP_KEEP, D3D11_STENCIL_OP_KEEP, D3D11_STENCIL_OP_KEEP,
                                     D3D11_COMPARISON_ALWAYS};
         return objects.depth || ID3D11Device_CreateDepthStencilState(&d, &objects.depth) == S_OK;
       },
       L"単純転送用の ID3D11DepthStencilState の作成に失敗しました\n"},
  };
  for (const Step& step : steps) {
    if (!step.make()) {
      Log_AddUTF16(step.failure);
      return -1;
    }
  }
  Log_AddUTF16(L"成功\n");
  return 0;
}

void Graphics_D3D11_StretchRect_Terminate() {
  for (ID3D11BlendState*& blend : objects.blend) ReleaseCom(blend, ID3D11BlendState_Release);
  for (ID3D11SamplerState*& sampler : objects.samplers) ReleaseCom(sampler, ID3D11SamplerState_Release);
  ReleaseCom(objects.rasterizer, ID3D11RasterizerState_Release);
  ReleaseCom(objects.depth, ID3D11DepthStencilState_Release);
}

// Returns -1 without a context, with a destination of no size, or when the vertex buffer can't be
// reserved or mapped; all of these come before the first binding below. Null shaders select the
// built-in copy shaders. With customVertices, the rectangles of destination and sources are
// ignored.
int Graphics_D3D11_ShaderStretchBlt(const D3D11BlitSource& source, ID3D11Texture2D* destination,
                                    ID3D11RenderTargetView* destinationView, const RECT* destinationRect,
                                    int bilinear, int alphaBlend, ID3D11VertexShader* vertexShader,
                                    ID3D11PixelShader* pixelShader, const D3D11BlitSource* second,
                                    const float* customVertices, const D3D11BlitSource* third, int wrapThird) {
  if (!Graphics_D3D11_Objects.context) return -1;
  // Queued geometry has to be drawn before the bindings change, or it would land after the copy
  // and under the wrong state.
  Graphics_Hardware_FlushVertices_Platform(0);
  MV1_FlushPendingMeshDraw();
  const D3D11_TEXTURE2D_DESC sourceDesc = DescOf(source.texture);
  const D3D11_TEXTURE2D_DESC destinationDesc = DescOf(destination);
  // Also catches a null destination and keeps the divisions in clipX and clipY away from zero.
  if (!destinationDesc.Width || !destinationDesc.Height) return -1;
  const float dw = static_cast<float>(destinationDesc.Width), dh = static_cast<float>(destinationDesc.Height);
  // Pixels to clip space: on a 640 wide destination x = 160 gives 160 / 640 * 2 - 1 = -0.5. Y is
  // negated because clip space points up, so y = 0 becomes 1.
  const auto clipX = [&](float x) { return x / dw * 2.0f - 1.0f; };
  const auto clipY = [&](float y) { return -(y / dh * 2.0f - 1.0f); };

  // Sized for the larger layout of 18 floats per vertex; the plain one packs 6 per vertex at the
  // front.
  float vertices[4 * 18] = {};
  int stride, bytes;
  if (customVertices) {
    stride = 72;
    for (int v = 0; v < 4; ++v) {
      // The caller supplies 84 floats, 21 per vertex. The first two are a pixel position, the next
      // three are skipped and the last 16 go to the shader unchanged: vertex 1 takes floats 26 to
      // 41 into output 20 to 35.
      const float* in = customVertices + 21 * v;
      vertices[18 * v] = clipX(in[0]);
      vertices[18 * v + 1] = clipY(in[1]);
      std::memcpy(&vertices[18 * v + 2], in + 5, 16 * sizeof(float));
    }
  } else {
    stride = 24;
    const RECT d = WholeOr(destinationRect, destinationDesc);
    const RECT s = WholeOr(source.rect, sourceDesc);
    // The fallback of 1 avoids a division by zero when the source has no texture.
    const float sw = sourceDesc.Width ? static_cast<float>(sourceDesc.Width) : 1.0f;
    const float sh = sourceDesc.Height ? static_cast<float>(sourceDesc.Height) : 1.0f;
    RECT t{};
    float tw = 1.0f, th = 1.0f;
    if (second) {
      const D3D11_TEXTURE2D_DESC secondDesc = DescOf(second->texture);
      t = WholeOr(second->rect, secondDesc);
      tw = secondDesc.Width ? static_cast<float>(secondDesc.Width) : 1.0f;
      th = secondDesc.Height ? static_cast<float>(secondDesc.Height) : 1.0f;
    }
    // Corners run top left, top right, bottom left, bottom right, the order a triangle strip needs
    // to fill the rectangle. The three tables must keep the same order.
    const LONG xs[4] = {d.left, d.right, d.left, d.right}, ys[4] = {d.top, d.top, d.bottom, d.bottom};
    const LONG us[4] = {s.left, s.right, s.left, s.right}, vs[4] = {s.top, s.top, s.bottom, s.bottom};
    const LONG u2[4] = {t.left, t.right, t.left, t.right}, v2[4] = {t.top, t.top, t.bottom, t.bottom};
    for (int v = 0; v < 4; ++v) {
      float* out = vertices + 6 * v;
      out[0] = clipX(static_cast<float>(xs[v]));
      out[1] = clipY(static_cast<float>(ys[v]));
      // Texels to 0-1 coordinates: column 64 of a 256 wide texture gives 0.25.
      out[2] = us[v] / sw;
      out[3] = vs[v] / sh;
      out[4] = second ? u2[v] / tw : 0.0f;
      out[5] = second ? v2[v] / th : 0.0f;
    }
  }
  bytes = stride * 4;
  // Without a common buffer there is nothing to draw from.
  D3D11VertexBatch& batch = Graphics_D3D11_Batch;
  if (Graphics_D3D11_CommonBuffer_ReserveVertices(bytes) != 0) return -1;
  D3D11_MAPPED_SUBRESOURCE mapped{};
  // Discarding hands out fresh memory, so earlier draws still using the buffer keep their data,
  // and each quad can start at offset 0.
  if (ID3D11DeviceContext_Map(batch.commonVertices, 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped) != S_OK) return -1;
  if (!mapped.pData) {
    ID3D11DeviceContext_Unmap(batch.commonVertices, 0);
    return -1;
  }
  std::memcpy(mapped.pData, vertices, static_cast<size_t>(bytes));
  ID3D11DeviceContext_Unmap(batch.commonVertices, 0);

  // The target is switched before the sources are bound. Direct3D binds null for a view whose
  // texture is still an output, which would happen when the source was the previous target.
  ID3D11DeviceContext_OMSetRenderTargets(1, &destinationView, nullptr);
  ID3D11DeviceContext_PSSetShaderResources(0, 1, &source.view);
  if (second) ID3D11DeviceContext_PSSetShaderResources(1, 1, &second->view);
  if (third) ID3D11DeviceContext_PSSetShaderResources(2, 1, &third->view);
  // Covers the whole destination, as clipX and clipY assume; the quad alone limits the area drawn.
  const D3D11_VIEWPORT viewport = {0.0f, 0.0f, dw, dh, 0.0f, 1.0f};
  ID3D11DeviceContext_RSSetViewports(1, &viewport);
  ID3D11SamplerState* sampler = objects.samplers[bilinear ? 1 : 0];
  ID3D11DeviceContext_PSSetSamplers(0, 1, &sampler);
  if (second) ID3D11DeviceContext_PSSetSamplers(1, 1, &sampler);
  if (third) {
    // Just the low byte counts, so 0x100 means no wrapping. The wrapping sampler is nearest-point
    // even in a bilinear copy.
    ID3D11SamplerState* thirdSampler = (wrapThird & 0xFF) ? objects.samplers[2] : sampler;
    ID3D11DeviceContext_PSSetSamplers(2, 1, &thirdSampler);
  }
  ID3D11DeviceContext_RSSetState(objects.rasterizer);
  ID3D11DeviceContext_OMSetDepthStencilState(objects.depth, 0);
  const float factor[4] = {0, 0, 0, 0};
  ID3D11DeviceContext_OMSetBlendState(objects.blend[alphaBlend ? 1 : 0], factor, 0xFFFFFFFF);
  ID3D11DeviceContext_IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP);
  // Layout, stride and vertex shader must agree, so a caller's own vertex shader has to accept the
  // layout that customVertices selects here.
  ID3D11DeviceContext_IASetInputLayout(Graphics_D3D11_InputLayouts[customVertices ? D3D11Copy8Layout : D3D11CopyLayout]);
  ID3D11DeviceContext_PSSetShader(pixelShader ? pixelShader : Graphics_D3D11_Shaders.copyPixel, nullptr, 0);
  ID3D11DeviceContext_VSSetShader(vertexShader   ? vertexShader
                                  : customVertices ? Graphics_D3D11_Shaders.copy8Vertex
                                                   : Graphics_D3D11_Shaders.copyVertex,
                                  nullptr, 0);
  // A user's geometry shader has no part in the copy.
  const D3D11DeviceStateCache& cache = Graphics_D3D11_StateCache;
  if (cache.geometryShader) ID3D11DeviceContext_GSSetShader(nullptr, nullptr, 0);
  const UINT strideU = static_cast<UINT>(stride), offset = 0;
  ID3D11DeviceContext_IASetVertexBuffers(0, 1, &batch.commonVertices, &strideU, &offset);
  ID3D11DeviceContext_Draw(4, 0);
  ++Graphics_Present.drawCalls;

  // Everything the state cache holds goes back.
  if (cache.geometryShader) ID3D11DeviceContext_GSSetShader(cache.geometryShader, nullptr, 0);
  const UINT cachedStride = cache.vertexStride;
  ID3D11DeviceContext_IASetVertexBuffers(0, 1, &cache.vertexBuffer, &cachedStride, &offset);
  ID3D11DeviceContext_VSSetShader(cache.vertexShader, nullptr, 0);
  ID3D11DeviceContext_PSSetShader(cache.pixelShader, nullptr, 0);
  ID3D11DeviceContext_IASetInputLayout(cache.inputLayout);
  ID3D11DeviceContext_IASetPrimitiveTopology(cache.topology);
  ID3D11DeviceContext_OMSetBlendState(cache.blendObject, factor, 0xFFFFFFFF);
  ID3D11DeviceContext_OMSetDepthStencilState(cache.depthObject, 0);
  ID3D11DeviceContext_RSSetState(cache.rasterizerObject);
  // Puts back the slots this copy used and no others: with a third source but no second, slots 0
  // and 2 are restored and slot 1 was never touched.
  ID3D11DeviceContext_PSSetSamplers(0, second ? 2 : 1, cache.samplerObjects);
  if (third) ID3D11DeviceContext_PSSetSamplers(2, 1, &cache.samplerObjects[2]);
  // Comes before the cached views for the same reason as above: the destination must stop being an
  // output before a cached view of it can be bound for reading.
  Graphics_D3D11_StateCache_ApplyRenderTargets();
  ID3D11DeviceContext_RSSetViewports(1, &cache.viewport);
  ID3D11DeviceContext_PSSetShaderResources(0, second ? 2 : 1, cache.psViews);
  if (third) ID3D11DeviceContext_PSSetShaderResources(2, 1, &cache.psViews[2]);
  return 0;
}
