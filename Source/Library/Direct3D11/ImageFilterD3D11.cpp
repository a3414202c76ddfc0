/*
 * Runs image filters on the Direct3D 11 device, each pass being a shader blit from a source
 * texture to a render target. Setup decides whether the device can take the filter and how many
 * passes it needs, target selection supplies work targets, and the filter functions then draw. A
 * filter function fills a pass description and hands it to RunPass, which finds the shader,
 * uploads the constants and calls DrawPass to resolve graphs into textures, views and rectangles.
 * The passes share one constant buffer, so each upload must come before its own draw.
 */
#include "Direct3D11/ImageFilterD3D11.h"

#include <d3d11.h>

#include <algorithm>

#include "Direct3D11/GraphicsD3D11Shader.h"
#include "Direct3D11/GraphicsD3D11StretchBlt.h"
#include "Direct3D11/GraphicsD3D11Texture.h"
#include "Direct3D11/GraphicsD3D11Wrappers.h"
#include "Graphics/GraphicsHandle.h"
#include "Graphics/GraphicsLoad.h"
#include "Graphics/GraphicsShader.h"
#include "Graphics/ImageFilter.h"
#include "Graphics/ImageFilterDevice.h"

namespace {

constexpr int kScreen = -2;

// Work render targets by float flag, width class, height class and slot.
ImageFilterWorkTargets<2> g_targets;

// The texture of the graph's first piece, brought up to date when the
// graph is drawn into multisampled.
D3D11GraphTexture* FirstPieceTexture(const GraphHandleEntry* graph) {
  // Only piece 0 is looked at, so a graph split over several textures must first be gathered into
  // one target, as ImageFilter_D3D11_CopyGraph does.
  D3D11GraphTexture* t = Graphics_D3D11_GraphTexture(graph->pieces[0].texture);
  if (!t || !t->texture || !t->view) return nullptr;
  // Drawing goes to the multisampled texture while shaders read the plain one, so without this
  // resolve a pass would sample pixels from before the last draw.
  if (t->multiSample) {
    D3D11_TEXTURE2D_DESC desc{};
    ID3D11Texture2D_GetDesc(t->texture, &desc);
    Graphics_D3D11_Texture_ResolveMultiSample(t, 0, desc.Format);
  }
  return t;
}

// The graph's piece as a texel rectangle of its texture.
RECT PieceRect(const GraphTexturePiece& piece) {
  return {piece.sourceX, piece.sourceY, piece.sourceX + piece.width, piece.sourceY + piece.height};
}

// The render target of a pass destination: the back screen for -2, else
// the texture of the graph's first piece, with where the graph's (0, 0)
// lies in it.
bool DestinationTarget(int dest, ID3D11Texture2D** texture, ID3D11RenderTargetView** view, POINT* origin = nullptr) {
  // The offset is zero for the screen, whose coordinates need no shift, and is set before the
  // early returns so that the caller never reads it unset.
  if (origin) *origin = {0, 0};
  if (dest == kScreen) return Graphics_D3D11_DrawScreenTarget(nullptr, texture, nullptr, view) == 0 && *view;
  const GraphHandleEntry* graph = ImageFilter_TextureGraph(dest);
  if (!graph || !graph->source->format.drawTarget) return false;
  // With a piece at texel 64 that covers the graph from x = 0, the offset is 64 and graph x = 10
  // lies at texel 74.
  if (origin) *origin = {graph->pieces[0].sourceX - graph->pieces[0].destX, graph->pieces[0].sourceY - graph->pieces[0].destY};
  const D3D11GraphTexture* t = Graphics_D3D11_GraphTexture(graph->pieces[0].texture);
  // The view and the texture handed back must belong together; a texture without a first target
  // view cannot be drawn into.
  if (!t || !t->targetViews || !t->targetViews[0]) return false;
  *texture = t->multiSample ? t->multiSample : t->texture;
  *view = t->targetViews[0];
  return true;
}

}  // namespace

// Past the graph's right and bottom edges the target repeats the edge
// texels, so that filters reading neighbours meet the edge as in a texture
// of the graph's own size.
int ImageFilter_D3D11_CopyGraph(const GraphHandleEntry* graph, int target) {
  ID3D11Texture2D* texture = nullptr;
  ID3D11RenderTargetView* view = nullptr;
  int tw = 0, th = 0;
  // The target's full size is needed as well as its view, since the edge texels are repeated up to
  // that size.
  if (!DestinationTarget(target, &texture, &view) || GetGraphSizeInfo(target, &tw, &th) != 0) return -1;
  return ImageFilter_CopyPieces(graph, tw, th, [&](const GraphTexturePiece& piece, const GraphicsRect& from,
                                                    const GraphicsRect& to) {
    const D3D11GraphTexture* t = Graphics_D3D11_GraphTexture(piece.texture);
    if (!t || !t->texture || !t->view) return false;
    const RECT source = {from.left, from.top, from.right, from.bottom}, dest = {to.left, to.top, to.right, to.bottom};
    return Graphics_D3D11_ShaderStretchBlt({t->texture, t->view, &source}, texture, view, &dest, 0, 0, nullptr, nullptr,
                                           nullptr, nullptr, nullptr, 0) == 0;
  });
}

int ImageFilter_D3D11_ShadersReady() {
  // A ready device is not enough: the blit also depends on the base shaders having been set up.
  return Graphics_D3D11_IsDeviceReady() && Graphics_D3D11_ShaderCode.baseSetUp;
}

// The result is 0 whether or not the device takes the filter; the caller learns the answer from
// onDevice, which a refusal leaves as it was.
int ImageFilter_D3D11_SetupPasses(ImageFilterInfo* info, const ImageFilterParams* params) {
  const GraphHandleEntry* source = ImageFilter_TextureGraph(info->source);
  if (!ImageFilter_D3D11_ShadersReady() || !ImageFilter_HasDevicePass(info->blendForm, info->kind, params, 0) ||
      !source || !ImageFilter_FitsWorkTargets(info, source) ||
      (info->dest != kScreen && !ImageFilter_TextureGraph(info->dest)) ||
      (info->blendForm && !ImageFilter_TextureGraph(info->blendGraph)))
    return 0;
  info->onDevice = 1;
  info->passCount = 1;
  info->workTarget = 0;
  // Gauss blurs across and then down, so the second pass reads what the first wrote and an
  // intermediate target is needed. SSAO chains three passes in the same way.
  if (!info->blendForm && info->kind == ImageFilterKind_Gauss) {
    info->passCount = 2;
    info->workTarget = 1;
  } else if (!info->blendForm && info->kind == ImageFilterKind_SSAO) {
    info->passCount = 3;
    info->workTarget = 1;
  }
  // Output that lands at other coordinates than its input also goes through a work target. This
  // test only raises the flag, so it cannot undo the choice made for the multi-pass filters.
  if (info->x1 != info->destX || info->y1 != info->destY) info->workTarget = 1;
  return 0;
}

int ImageFilter_D3D11_SelectPassTargets(ImageFilterInfo* info, int* passSource, int* passDest) {
  // The shared target selection is given this device's two operations, making a work target and
  // copying a graph into one. Of the format only the float flag matters here.
  static constexpr ImageFilterTargetHooks kHooks = {
      [](ImageFilterWorkFormat format, int width, int height, int slot) {
        return ImageFilter_D3D11_GetWorkTarget(format.floatFlag, width, height, slot);
      },
      ImageFilter_D3D11_CopyGraph};
  return ImageFilter_SelectDeviceTargets(info, passSource, passDest, kHooks);
}

int ImageFilter_D3D11_CopyResult(ImageFilterInfo* info, int lastDest, int lastResult) {
  return ImageFilter_CopyDeviceResult(info, lastDest, lastResult);
}

int ImageFilter_D3D11_GetWorkTarget(int floatFlag, int width, int height, int slot) {
  // Sizes are reduced to classes before the lookup, so requests of the same class, float flag and
  // slot share one cell. Two results needed at the same time must therefore use different slots.
  const int w = ImageFilter_SizeClass(width), h = ImageFilter_SizeClass(height);
  return ImageFilter_WorkTarget(g_targets.Cell(floatFlag ? 1 : 0, w, h, slot), w, h, floatFlag, 0);
}

int ImageFilter_D3D11_LoadShader(const char* name, int kind) {
  D3D11ShaderCode code{};
  if (Graphics_D3D11_ShaderArchive_Find(name, &code) != 0) return -1;
  return Graphics_Shader_CreateHandle(kind, code.code, static_cast<int>(code.size), 0);
}

int ImageFilter_D3D11_CellShader(int cell) {
  const char* name = ImageFilter_CellName(cell, 0);
  // An empty name marks a cell without a shader and fails at once, without searching the archive.
  return ImageFilter_CellShaderWith(cell, name, ImageFilter_ShaderFailedMessage, [name] {
    return name[0] ? ImageFilter_D3D11_LoadShader(name, 1) : -1;
  });
}

int ImageFilter_D3D11_DrawPass(int pixelShader, ImageFilterInfo* info, int linear, int divisor, int extraGraph,
                               int useDepth, const ImageFilterVertex* vertices, int thirdGraph, int thirdWrap) {
  const GraphHandleEntry* source = ImageFilter_TextureGraph(info->source);
  const ShaderHandleEntry* shader = Graphics_Shader_GetEntry(pixelShader, 0);
  // The kind must be checked here because the backend pointer is later cast to a pixel shader
  // without any further test.
  if (!source || !shader || shader->kind != 1 || !shader->backendShader) return -1;
  const D3D11GraphTexture* from = FirstPieceTexture(source);
  ID3D11Texture2D* destTexture = nullptr;
  ID3D11RenderTargetView* destView = nullptr;
  POINT origin{};
  if (!from || !DestinationTarget(info->dest, &destTexture, &destView, &origin)) return -1;
  // A divisor of zero or less counts as 1, which keeps the divisions below valid.
  const int w = info->x2 - info->x1, h = info->y2 - info->y1, d = std::max(1, divisor);
  // A reduction reads whole blocks only, as the software one does.
  const RECT sourceRect = {info->x1, info->y1, info->x1 + w / d * d, info->y1 + h / d * d};
  const LONG left = origin.x + info->destX, top = origin.y + info->destY;
  const RECT destRect = {left, top, left + w / d, top + h / d};

  RECT secondRect{};
  // The blit source keeps a pointer to secondRect, so the rectangle filled in below takes effect
  // without being assigned again.
  D3D11BlitSource second{nullptr, nullptr, &secondRect};
  bool hasSecond = false;
  // The blend form comes first: when it is set, extraGraph is ignored.
  if (info->blendForm) {
    const GraphHandleEntry* blend = ImageFilter_TextureGraph(info->blendGraph);
    const D3D11GraphTexture* t = blend ? FirstPieceTexture(blend) : nullptr;
    if (!t) return -1;
    const GraphTexturePiece& piece = blend->pieces[0];
    const int sx = piece.sourceX, sy = piece.sourceY;
    // Without a position the whole piece is used. With a far corner the region may differ in size
    // from the source; otherwise it takes the source's size, so blendX 10 and width 100 in a piece
    // at texel 64 give 74 to 174.
    if (!info->useBlendPosition) {
      secondRect = PieceRect(piece);
    } else if (info->farCornerGiven) {
      secondRect = {sx + info->blendX, sy + info->blendY, sx + info->blendFarX, sy + info->blendFarY};
    } else {
      secondRect = {sx + info->blendX, sy + info->blendY, sx + info->blendX + w, sy + info->blendY + h};
    }
    second.texture = t->texture;
    second.view = t->view;
    hasSecond = true;
  } else if (extraGraph >= 0) {
    const GraphHandleEntry* extra = ImageFilter_TextureGraph(extraGraph);
    const D3D11GraphTexture* t = extra ? FirstPieceTexture(extra) : nullptr;
    // A graph without a readable depth view fails the pass instead of falling back to its colour.
    if (!t || (useDepth && !t->depthView)) return -1;
    secondRect = PieceRect(extra->pieces[0]);
    second.texture = useDepth ? t->depthTexture : t->texture;
    second.view = useDepth ? t->depthView : t->view;
    hasSecond = true;
  }
  D3D11BlitSource third{nullptr, nullptr, nullptr};
  if (thirdGraph >= 0) {
    const GraphHandleEntry* graph = ImageFilter_TextureGraph(thirdGraph);
    const D3D11GraphTexture* t = graph ? FirstPieceTexture(graph) : nullptr;
    if (!t) return -1;
    third.texture = t->texture;
    third.view = t->view;
  }
  // The caller's vertices are in graph coordinates, so a shifted copy is drawn and the originals
  // stay usable for another pass.
  ImageFilterVertex placed[4];
  if (vertices) {
    for (int i = 0; i < 4; ++i) {
      placed[i] = vertices[i];
      placed[i].x += static_cast<float>(origin.x);
      placed[i].y += static_cast<float>(origin.y);
    }
  }
  // The buffer is bound again for every draw, so the pass does not rely on what earlier drawing
  // left in the slot.
  Graphics_D3D11_ConstantBuffer_BindPS(3, 1, &Graphics_D3D11_Constants.psFilter);
  return Graphics_D3D11_ShaderStretchBlt({from->texture, from->view, &sourceRect}, destTexture, destView, &destRect,
                                         linear, info->resultBlendMode == 1, nullptr,
                                         static_cast<ID3D11PixelShader*>(shader->backendShader),
                                         hasSecond ? &second : nullptr,
                                         vertices ? &placed[0].x : nullptr, third.view ? &third : nullptr,
                                         thirdWrap) < 0
             ? -1
             : 0;
}

int ImageFilter_D3D11_RunPass(ImageFilterInfo* info, const ImageFilterD3D11Pass& pass) {
  if (!Graphics_D3D11_IsDeviceReady()) return -1;
  const int shader = ImageFilter_D3D11_CellShader(pass.cell);
  if (shader < 0) return -1;
  // A pass without constants leaves the buffer's contents alone. The size is passed in bytes, so
  // 48 floats make 192.
  if (pass.constantCount > 0) {
    D3D11ConstantBuffer* buffer = Graphics_D3D11_Constants.psFilter;
    Graphics_D3D11_ConstantBuffer_Write(buffer, 0, pass.constants, pass.constantCount * 4);
    Graphics_D3D11_ConstantBuffer_Upload(buffer);
  }
  return ImageFilter_D3D11_DrawPass(shader, info, pass.linear, pass.divisor, pass.extraGraph, pass.useDepth,
                                    pass.vertices, pass.thirdGraph, pass.thirdWrap);
}

// ---- The passes of each filter

int ImageFilter_D3D11_Mono(ImageFilterInfo* info, float cb, float cr) {
  const ImageFilterConstants c = ImageFilter_MonoConstants(cb, cr);
  return ImageFilter_D3D11_RunPass(info, {ImageFilterShader_Mono, c.values, 4 * c.registers});
}

// Pass 0 across, pass 1 down. Linear samples at 2i - 0.5 texels each
// average the pair of texels the weight w_i covers.
int ImageFilter_D3D11_Gauss(ImageFilterInfo* info, int pixelWidth, float, const float* weights) {
  // Any width other than 16 or 32 uses the first shader variant.
  const int index = pixelWidth == 16 ? 1 : pixelWidth == 32 ? 2 : 0;
  float c[48] = {};
  // The 16 weights fill the first four registers and the sample offsets follow from float 16.
  std::copy(weights, weights + 16, c);
  ImageFilter_BlurTapOffsets(info, c + 16, 2);
  const ImageFilterD3D11Pass pass = {ImageFilterShader_Gauss + index, c, 48, 1};
  if (ImageFilter_D3D11_RunPass(info, pass) < 0) return -1;
  // Only the first pass may need the extra fill quad. It is drawn after the main one with the same
  // shader and constants, and a false result from the vertex helper means there is nothing to
  // fill.
  if (info->pass != 0) return 0;
  ImageFilterVertex vertices[4];
  if (!ImageFilter_BlurFillVertices(info, 0.0f, vertices)) return 0;
  ImageFilterD3D11Pass fill = pass;
  fill.vertices = vertices;
  return ImageFilter_D3D11_RunPass(info, fill);
}

int ImageFilter_D3D11_Invert(ImageFilterInfo* info, int pma) {
  return ImageFilter_D3D11_RunPass(info, {ImageFilterShader_Invert + (pma ? 1 : 0)});
}

// The gamma table graph of the Level routine is texture 1.
int ImageFilter_D3D11_Level(ImageFilterInfo* info, float min, float max, float, float afterMin, float afterMax,
                            int pma) {
  const ImageFilterConstants c = ImageFilter_LevelConstants(min, max, afterMin, afterMax);
  ImageFilterD3D11Pass pass = {ImageFilterShader_Level + (pma ? 1 : 0), c.values, 4, 1};
  pass.extraGraph = ImageFilter_ShaderCache.gammaGraph;
  // The table graph must exist before this call, since the pass neither creates it nor runs
  // without it.
  if (pass.extraGraph < 0) return -1;
  return ImageFilter_D3D11_RunPass(info, pass);
}

int ImageFilter_D3D11_PremultipliedAlpha(ImageFilterInfo* info) {
  return ImageFilter_D3D11_RunPass(info, {ImageFilterShader_PremultipliedAlpha});
}

int ImageFilter_D3D11_InterpolatedAlpha(ImageFilterInfo* info) {
  return ImageFilter_D3D11_RunPass(info, {ImageFilterShader_InterpolatedAlpha});
}
