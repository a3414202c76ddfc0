#include "Direct3D9/ImageFilterD3D9.h"

#include <algorithm>

#include "Direct3D9/GraphicsD3D9Batch.h"
#include "Direct3D9/GraphicsD3D9Device.h"
#include "Direct3D9/GraphicsD3D9GraphDraw.h"
#include "Direct3D9/GraphicsD3D9Shader.h"
#include "Direct3D9/GraphicsD3D9StateCache.h"
#include "Direct3D9/GraphicsD3D9Surface.h"
#include "Direct3D9/GraphicsD3D9Texture.h"
#include "Direct3D9/GraphicsD3D9Wrappers.h"
#include "Graphics/GraphicsDrawState.h"
#include "Graphics/GraphicsHandle.h"
#include "Graphics/GraphicsLoad.h"
#include "Graphics/GraphicsScreen.h"
#include "Graphics/GraphicsShader.h"
#include "Graphics/GraphicsTiledFill.h"
#include "Graphics/ImageFilter.h"
#include "Graphics/ImageFilterDevice.h"
#include "Model/Model.h"

namespace {

constexpr int kScreen = -2;

D3D9DeviceStateCache& cache = Graphics_D3D9_StateCache;

// Work render targets by format class: 0 plain, 2 float of 16-bit
// channels, 3 of 32-bit ones (1 unused).
ImageFilterWorkTargets<4> g_targets;

// What the set-up step saved for the whole call: the render targets and
// the depth surface, each held with a reference, so a pass that frees a
// bound target leaves nothing freed to restore.
struct SavedState {
  IDirect3DSurface9* renderTargets[D3D9RenderTargetCount];
  IDirect3DSurface9* depth;
  int32_t pushed;
  // The game's draw settings the passes replace.
  int32_t zEnable3D, blendMode, blendParam, drawMode, alphaTestMode, alphaTestRef, fogEnable, lighting;
};
SavedState g_saved;

// The vertex of a pass that brings none: position with rhw, two unread
// colours, the source's and the second texture's coordinates.
struct PassVertex {
  float x, y, z, rhw;
  uint32_t diffuse, specular;
  float uv[2][2];
};
static_assert(sizeof(PassVertex) == 40, "the plain pass vertex is 40 bytes");
constexpr DWORD kPlainFVF = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX2;
constexpr DWORD kOwnFVF = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX8;

bool HasDevice() { return Graphics_D3D9_Objects.device != nullptr; }

// The textures of a piece, brought up to date when it is drawn into
// multisampled.
D3D9TextureSet* PieceSet(const GraphTexturePiece& piece) {
  D3D9TextureSet* set = Graphics_D3D9_TextureSet(piece.texture);
  if (!set || !set->texture) return nullptr;
  if (set->multiSample) {
    Graphics_D3D9_EndScene();
    Graphics_D3D9_Texture_ResolveMultiSample(set, 0);
  }
  return set;
}

// The render target of a pass destination: the back screen for -2, else
// the surface of the graph's first piece (its multisample surface when it
// has one), with where the graph's (0, 0) lies in it.
IDirect3DSurface9* DestinationSurface(int dest, D3D9TextureSet** set, POINT* origin) {
  *set = nullptr;
  *origin = {0, 0};
  if (dest == kScreen) return Graphics_D3D9_DrawScreenSurface(nullptr);
  const GraphHandleEntry* graph = ImageFilter_TextureGraph(dest);
  if (!graph || !graph->source->format.drawTarget) return nullptr;
  *set = Graphics_D3D9_TextureSet(graph->pieces[0].texture);
  if (!*set) return nullptr;
  *origin = {graph->pieces[0].sourceX - graph->pieces[0].destX, graph->pieces[0].sourceY - graph->pieces[0].destY};
  return (*set)->multiSample ? (*set)->multiSample : (*set)->faces[0];
}

// One quad into `surface`: the caller's four vertices, or the texels
// `from` of the piece's texture onto `to`; texture 1 over the same texture
// coordinates, or over `second`'s texels (a blend graph's piece).
struct Quad {
  const GraphTexturePiece* source;
  GraphicsRect from, to;
  const ImageFilterVertex* vertices;
  POINT origin;
  const GraphTexturePiece* second = nullptr;
  GraphicsRect secondFrom = {};
};

// The texture coordinates of a corner of the texels `rect` of the piece's
// texture: right and bottom pick the corner.
void CornerUV(const GraphTexturePiece& piece, const GraphicsRect& rect, bool right, bool bottom, float* uv) {
  uv[0] = static_cast<float>(right ? rect.right : rect.left) /
          static_cast<float>(std::max(1, static_cast<int>(piece.texture->textureWidth)));
  uv[1] = static_cast<float>(bottom ? rect.bottom : rect.top) /
          static_cast<float>(std::max(1, static_cast<int>(piece.texture->textureHeight)));
}

// The pass source is in user texture slot 0, the second texture in slot 1,
// the filter's shader is the user pixel shader.
int DrawQuad(IDirect3DSurface9* surface, D3D9TextureSet* destSet, const Quad& quad) {
  if (!PieceSet(*quad.source) || !surface) return -1;
  Graphics_D3D9_FlushVertexBatch(0);
  MV1_FlushPendingMeshDraw();
  Graphics_D3D9_StateCache_SetRenderTarget(surface, 0);
  Graphics_D3D9_BeginScene();
  if (Graphics_D3D9_PrepareDrawToShader() != 0) return -1;
  HRESULT result;
  const float ox = static_cast<float>(quad.origin.x), oy = static_cast<float>(quad.origin.y);
  if (quad.vertices) {
    ImageFilterVertex placed[4];
    for (int i = 0; i < 4; ++i) {
      placed[i] = quad.vertices[i];
      placed[i].x += ox;
      placed[i].y += oy;
    }
    Graphics_D3D9_StateCache_SetFVF(kOwnFVF);
    result = IDirect3DDevice9_DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, placed, sizeof(ImageFilterVertex));
  } else {
    PassVertex strip[4];
    for (int i = 0; i < 4; ++i) {
      const bool right = i & 1, bottom = i >> 1;
      strip[i] = {static_cast<float>(right ? quad.to.right : quad.to.left) + ox - 0.5f,
                  static_cast<float>(bottom ? quad.to.bottom : quad.to.top) + oy - 0.5f,
                  0.0f,
                  1.0f,
                  0xFFFFFFFFu,
                  0u,
                  {}};
      CornerUV(*quad.source, quad.from, right, bottom, strip[i].uv[0]);
      if (quad.second) {
        CornerUV(*quad.second, quad.secondFrom, right, bottom, strip[i].uv[1]);
      } else {
        std::copy(strip[i].uv[0], strip[i].uv[0] + 2, strip[i].uv[1]);
      }
    }
    Graphics_D3D9_StateCache_SetFVF(kPlainFVF);
    result = IDirect3DDevice9_DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, strip, sizeof(PassVertex));
  }
  ++Graphics_Present.drawCalls;
  // Neither texture may stay bound: the next pass may draw into it.
  Graphics_D3D9_StateCache_SetTexture(0, nullptr);
  Graphics_D3D9_StateCache_SetTexture(1, nullptr);
  Graphics_D3D9_StateCache_ResetPixelShader(0);
  if (destSet && destSet->multiSample) {
    Graphics_D3D9_EndScene();
    Graphics_D3D9_Texture_ResolveMultiSample(destSet, 0);
  }
  return result == D3D_OK ? 0 : -1;
}

// Saves the render targets and the depth surface for the call's passes;
// the further targets and the depth surface are unbound.
void PushDrawState() {
  const GraphicsDrawState& core = Graphics_DrawState;
  g_saved = {};
  g_saved.pushed = 1;
  g_saved.zEnable3D = core.zEnable3D;
  g_saved.blendMode = core.blendMode;
  g_saved.blendParam = core.blendParam;
  g_saved.drawMode = core.drawMode;
  g_saved.alphaTestMode = core.alphaTestMode;
  g_saved.alphaTestRef = core.alphaTestRef;
  g_saved.fogEnable = core.fogEnable;
  g_saved.lighting = core.lightingOff ? 0 : 1;
  const int count = std::clamp(static_cast<int>(Graphics_D3D9_Objects.renderTargetCount), 1, D3D9RenderTargetCount);
  for (int i = 0; i < count; ++i) {
    g_saved.renderTargets[i] = cache.renderTargets[i];
    if (g_saved.renderTargets[i]) g_saved.renderTargets[i]->AddRef();
    if (i > 0 && cache.renderTargets[i]) Graphics_D3D9_StateCache_SetRenderTarget(nullptr, i);
  }
  // Written unblended, linear, every pixel passing, no fog or lighting;
  // most passes pick nearest texels for themselves.
  Graphics_DrawSetting_SetZEnable3D(0);
  SetBlendModeAndParam(GraphicsBlend_Write, 255);
  SetTextureFilterMode(1);
  SetAlphaTestMode(D3DCMP_ALWAYS, 0);
  SetFogEnable(0);
  SetLightingEnable(0);
  if (!HasDevice()) return;
  Graphics_D3D9_FlushVertexBatch(0);
  MV1_FlushPendingMeshDraw();
  if (IDirect3DDevice9_GetDepthStencilSurface(&g_saved.depth) != D3D_OK) g_saved.depth = nullptr;
  if (g_saved.depth) IDirect3DDevice9_SetDepthStencilSurface(nullptr);
}

void PopDrawState() {
  if (!g_saved.pushed) return;
  if (HasDevice() && g_saved.depth) IDirect3DDevice9_SetDepthStencilSurface(g_saved.depth);
  ReleaseCom(g_saved.depth);
  for (int i = 0; i < D3D9RenderTargetCount; ++i) {
    if (!g_saved.renderTargets[i]) continue;
    Graphics_D3D9_StateCache_SetRenderTarget(g_saved.renderTargets[i], i);
    ReleaseCom(g_saved.renderTargets[i]);
  }
  Graphics_D3D9_ForceViewportToDrawArea();
  SetLightingEnable(g_saved.lighting);
  SetFogEnable(g_saved.fogEnable);
  SetAlphaTestMode(g_saved.alphaTestMode, g_saved.alphaTestRef);
  SetTextureFilterMode(g_saved.drawMode);
  SetBlendModeAndParam(g_saved.blendMode, g_saved.blendParam);
  Graphics_DrawSetting_SetZEnable3D(g_saved.zEnable3D);
  g_saved = {};
}

}  // namespace

int ImageFilter_D3D9_ShadersReady() {
  return HasDevice() && Graphics_D3D9_Shaders.usable && Graphics_D3D9_ShaderPacks.open;
}

int ImageFilter_D3D9_SetupPasses(ImageFilterInfo* info, const ImageFilterParams* params) {
  const GraphHandleEntry* source = ImageFilter_TextureGraph(info->source);
  if (!ImageFilter_D3D9_ShadersReady() || !ImageFilter_HasDevicePass(info->blendForm, info->kind, params, 1) ||
      !source || !ImageFilter_FitsWorkTargets(info, source) ||
      (info->dest != kScreen && !ImageFilter_TextureGraph(info->dest)) ||
      (info->blendForm && !ImageFilter_TextureGraph(info->blendGraph)))
    return 0;
  info->onDevice = 1;
  const bool hue = info->kind == ImageFilterKind_Hsb || info->kind == ImageFilterKind_Hsb + 18;
  const bool twoPasses = info->kind == ImageFilterKind_Gauss || (hue && params && params->hsb.hueType != 1);
  info->passCount = !info->blendForm && twoPasses ? 2 : 1;
  info->workTarget = 1;
  Graphics_D3D9_BeginScene();
  PushDrawState();
  return 0;
}

int ImageFilter_D3D9_SelectPassTargets(ImageFilterInfo* info, int* passSource, int* passDest) {
  static constexpr ImageFilterTargetHooks kHooks = {[](ImageFilterWorkFormat format, int width, int height, int slot) {
                                                      return ImageFilter_D3D9_GetWorkTarget(
                                                          format.floatFlag, format.channelBits, width, height, slot);
                                                    },
                                                    ImageFilter_D3D9_CopyGraph};
  return ImageFilter_SelectDeviceTargets(info, passSource, passDest, kHooks);
}

int ImageFilter_D3D9_RestoreState() {
  PopDrawState();
  return 0;
}

int ImageFilter_D3D9_CopyResult(ImageFilterInfo* info, int lastDest, int lastResult) {
  return ImageFilter_CopyDeviceResult(info, lastDest, lastResult);
}

int ImageFilter_D3D9_GetWorkTarget(int floatFlag, int channelBits, int width, int height, int slot) {
  const int w = ImageFilter_SizeClass(width), h = ImageFilter_SizeClass(height);
  const int format = floatFlag ? (channelBits > 16 ? 3 : 2) : 0;
  return ImageFilter_WorkTarget(g_targets.Cell(format, w, h, slot), w, h, floatFlag,
                                floatFlag ? (channelBits > 16 ? 32 : 16) : 0);
}

int ImageFilter_D3D9_LoadShader(const char* name, int kind) {
  D3D11ShaderCode code{};
  if (Graphics_D3D9_ShaderPacks_Find(1, name, &code) != 0) return -1;
  return Graphics_Shader_CreateHandle(kind, code.code, static_cast<int>(code.size), 0);
}

int ImageFilter_D3D9_CopyGraph(const GraphHandleEntry* graph, int target) {
  D3D9TextureSet* set = nullptr;
  POINT origin{};
  IDirect3DSurface9* surface = DestinationSurface(target, &set, &origin);
  int tw = 0, th = 0;
  if (!surface || GetGraphSizeInfo(target, &tw, &th) != 0) return -1;
  Graphics_D3D9_StateCache_SetRenderTarget(surface, 0);
  // Nearest texels: the repeated edges must not take in the texels beyond the piece.
  const int drawMode = Graphics_DrawState.drawMode;
  SetTextureFilterMode(0);
  const int result = ImageFilter_CopyPieces(
      graph, tw, th, [&](const GraphTexturePiece& piece, const GraphicsRect& from, const GraphicsRect& to) {
        Vertex2D strip[4];
        for (int i = 0; i < 4; ++i) {
          const bool right = i & 1, bottom = i >> 1;
          float uv[2];
          CornerUV(piece, from, right, bottom, uv);
          strip[i] = {static_cast<float>((right ? to.right : to.left) + origin.x) - 0.5f,
                      static_cast<float>((bottom ? to.bottom : to.top) + origin.y) - 0.5f,
                      0.0f,
                      1.0f,
                      255,
                      255,
                      255,
                      255,
                      uv[0],
                      uv[1]};
        }
        return Graphics_D3D9_DrawVertexList2DEx(strip, 4, D3DPT_TRIANGLESTRIP, const_cast<GraphHandleEntry*>(graph),
                                                1, 0, static_cast<int>(&piece - graph->pieces)) == 0;
      });
  SetTextureFilterMode(drawMode);
  if (set && set->multiSample) {
    Graphics_D3D9_EndScene();
    Graphics_D3D9_Texture_ResolveMultiSample(set, 0);
  }
  return result;
}

int ImageFilter_D3D9_RunPass(ImageFilterInfo* info, const ImageFilterD3D9Pass& pass) {
  if (!HasDevice()) return -1;
  const char* name = pass.name ? pass.name : ImageFilter_CellName(pass.cell, 1);
  const wchar_t* failed = pass.code   ? ImageFilter_MixFailedMessage
                          : pass.name ? ImageFilter_MixNameFailedMessage
                                      : ImageFilter_ShaderFailedMessage;
  const int handle = ImageFilter_CellShaderWith(pass.cell, pass.code ? nullptr : name, failed, [&] {
    if (pass.code)
      return pass.code->code ? Graphics_Shader_CreateHandle(1, pass.code->code, static_cast<int>(pass.code->size), 0)
                             : -1;
    return name[0] ? ImageFilter_D3D9_LoadShader(name, 1) : -1;
  });
  const ShaderHandleEntry* shader = handle >= 0 ? Graphics_Shader_GetEntry(handle, 0) : nullptr;
  const GraphHandleEntry* source = ImageFilter_TextureGraph(info->source);
  if (!shader || shader->kind != 1 || !shader->backendShader || !source) return -1;
  D3D9TextureSet* destSet = nullptr;
  POINT origin{};
  IDirect3DSurface9* surface = DestinationSurface(info->dest, &destSet, &origin);
  // A reduction reads whole blocks only, as the software one does.
  const int w = info->x2 - info->x1, h = info->y2 - info->y1, d = std::max(1, pass.divisor);
  Quad quad = {&source->pieces[0],
               {info->x1, info->y1, info->x1 + w / d * d, info->y1 + h / d * d},
               {info->destX, info->destY, info->destX + w / d, info->destY + h / d},
               pass.vertices,
               origin};
  if (pass.secondGraph >= 0) {
    const GraphHandleEntry* graph = ImageFilter_TextureGraph(pass.secondGraph);
    if (!graph || !PieceSet(graph->pieces[0])) return -1;
    // The blend graph's place: its whole piece, or from the blend position
    // to the far corner given or the rectangle's size further.
    if (info->blendForm) {
      const GraphTexturePiece& piece = graph->pieces[0];
      const int sx = piece.sourceX, sy = piece.sourceY;
      quad.second = &piece;
      if (!info->useBlendPosition) {
        quad.secondFrom = {sx, sy, sx + piece.width, sy + piece.height};
      } else if (info->farCornerGiven) {
        quad.secondFrom = {sx + info->blendX, sy + info->blendY, sx + info->blendFarX, sy + info->blendFarY};
      } else {
        quad.secondFrom = {sx + info->blendX, sy + info->blendY, sx + info->blendX + w, sy + info->blendY + h};
      }
    }
  }
  SetTextureFilterMode(pass.linear);
  // The game's user shaders and slots are put back after the pass.
  GraphicsDrawState& core = Graphics_DrawState;
  const int vertexShader = core.userVertexShader, pixelShader = core.userPixelShader;
  const int slots[2] = {core.userTextures[0], core.userTextures[1]};
  D3D9ShaderConstBankSet* banks = &Graphics_D3D9_ConstBanks;
  const int mask = banks->layerMask;
  Graphics_D3D9_ShaderConstBank_SetLayerMask(banks, 3);
  if (pass.registerCount > 0)
    Graphics_D3D9_ShaderConstBank_Set(banks, D3D9Bank_PixelFloat, 1, 0, pass.constants, pass.registerCount, 1);
  SetUserPixelShader(handle);
  SetUserTextureSlot(0, info->source);
  if (pass.secondGraph >= 0) SetUserTextureSlot(1, pass.secondGraph);
  const int result = DrawQuad(surface, destSet, quad);
  for (int slot = 0; slot < (pass.secondGraph >= 0 ? 2 : 1); ++slot)
    SetUserTextureSlot(slot, slots[slot] ? slots[slot] : -1);
  SetUserVertexShader(vertexShader);
  SetUserPixelShader(pixelShader);
  if (pass.registerCount > 0)
    Graphics_D3D9_ShaderConstBank_ResetRange(banks, D3D9Bank_PixelFloat, 1, 0, pass.registerCount);
  Graphics_D3D9_ShaderConstBank_SetLayerMask(banks, mask);
  return result;
}
