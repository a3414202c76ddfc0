#pragma once
// What the hardware filter layers of both back ends share: the archive names
// of the shader cells, the graphs a pass reads and writes, the power-of-two
// work targets, the pass-target step and the copy of the result.
#include <cstdint>

#include "Graphics/GraphicsHandle.h"
#include "Graphics/GraphicsRect.h"
#include "Graphics/ImageFilterPlatform.h"

struct ImageFilterInfo;
struct ImageFilterParams;

// The archive file of a cell with a fixed name, or "" (the formatted and
// packed RGBA-mix cells, the second blend kind). The hue group differs:
// Direct3D 9 turns colours into hue values and back in two passes.
const char* ImageFilter_CellName(int cell, int direct3D9);

// The cell's Shader handle, made by load() on first use. A handle is
// registered so that the cell forgets a deleted shader; without one -1 is
// logged with `message` (formatted with `name` when it is given), the cell
// keeps -1 and the next call tries again.
int ImageFilter_KeepCellShader(int cell, const char* name, const wchar_t* message);
template <class Load>
int ImageFilter_CellShaderWith(int cell, const char* name, const wchar_t* message, Load load) {
  if (cell < 0 || cell >= ImageFilterShader_CellCount) return -1;
  int32_t& handle = ImageFilter_ShaderCache.shaders[cell];
  if (handle < 0) handle = load();
  return ImageFilter_KeepCellShader(cell, name, message);
}
extern const wchar_t ImageFilter_ShaderFailedMessage[];

// A graph held in textures, with its pending load done; null otherwise.
GraphHandleEntry* ImageFilter_TextureGraph(int handle);
// The pixels of a graph over several textures, or not from texel (0, 0),
// are drawn into one work target before the first pass.
bool ImageFilter_NeedsFlattening(const GraphHandleEntry* graph);
// The smallest c with 2^c >= size (0 for sizes up to 1).
int ImageFilter_SizeClass(int size);
// Whether every work target the call can need fits the device's textures.
bool ImageFilter_FitsWorkTargets(const ImageFilterInfo* info, const GraphHandleEntry* source);
// Whether the back end has a pass for the call's kind; the others stay on
// the CPU.
bool ImageFilter_HasDevicePass(int blendForm, int kind, const ImageFilterParams* params, int direct3D9);

// Work target cells by format class, width class, height class and slot,
// each -1 until used.
template <int Formats>
struct ImageFilterWorkTargets {
  static constexpr int kSizeClasses = 18;
  int32_t cells[Formats][kSizeClasses][kSizeClasses][2];
  constexpr ImageFilterWorkTargets() : cells{} {
    for (auto& byFormat : cells)
      for (auto& byWidth : byFormat)
        for (auto& byHeight : byWidth)
          for (int32_t& cell : byHeight) cell = -1;
  }
  // Null beyond the size classes.
  int32_t* Cell(int format, int widthClass, int heightClass, int slot) {
    return widthClass < kSizeClasses && heightClass < kSizeClasses
               ? &cells[format][widthClass][heightClass][slot ? 1 : 0]
               : nullptr;
  }
};

// The work target kept in `cell`: a 2^widthClass x 2^heightClass render
// target with alpha, made when the cell holds no live graph (floatFlag:
// float channels, channelBits of them when not 0). The cell is registered
// so that it forgets a deleted graph. -1, logged, when it cannot be made.
int ImageFilter_WorkTarget(int32_t* cell, int widthClass, int heightClass, int floatFlag, int channelBits);

// The constants of the passes whose shaders read them alike on both back
// ends, four floats a register.
struct ImageFilterConstants {
  float values[12];
  int registers;
};
extern const float ImageFilter_Luminance[4];
ImageFilterConstants ImageFilter_MonoConstants(float cb, float cr);
// The threshold, the luminance weights and the fill colour (none: null).
ImageFilterConstants ImageFilter_BrightClipConstants(float threshold, const float* fillColour);
// (min, 1 / (max - min), after-min, after-max); an empty input range is a
// step at its level, not a division by zero.
ImageFilterConstants ImageFilter_LevelConstants(float min, float max, float afterMin, float afterMax);
ImageFilterConstants ImageFilter_BrightnessScaleConstants(int minimum, int maximum);
// Hue in sixths of the circle; a positive saturation counts five times.
ImageFilterConstants ImageFilter_HsbConstants(float hue, float saturation, float bright);
ImageFilterConstants ImageFilter_TwoColorConstants(float threshold, const float* low, const float* high);
// The YUV kinds' shader cell, and their constants: the first maps the
// source's texture coordinates onto the chroma graph and gives half of each
// used width, the next two pick the first byte of a source and of a chroma
// texel: blue of a colour texture, red of a one- or two-channel one (a
// movie's planes).
int ImageFilter_YUVCell(const ImageFilterInfo* info, int chromaGraph);
ImageFilterConstants ImageFilter_YUVConstants(const ImageFilterInfo* info, int chromaGraph);
// The two packed 0xAARRGGBB colours as (R, G, B, A) / 255.
ImageFilterConstants ImageFilter_ReplacementConstants(uint32_t target, uint32_t replacement);

// The pass source's texture size (at least 1 each way).
void ImageFilter_SourceTextureSize(const ImageFilterInfo* info, float* tw, float* th);
// The blur's tap offsets i = 1 to 15 in texture space, 2i - 0.5 texels
// across in pass 0 and down in pass 1, as (x, y) at offsets[stride * i].
void ImageFilter_BlurTapOffsets(const ImageFilterInfo* info, float* offsets, int stride);
// The reduction's sample offsets from each output pixel's centre in texture
// space, one per 2 x 2 block of the factor's (2, 4 or 8) block, as (x, y)
// at offsets[stride * i]; their count.
int ImageFilter_DownScaleOffsets(const ImageFilterInfo* info, int factor, float* offsets, int stride);

// The shader an RGBA mix of the selectors takes: from the source alone an
// entry of the back end's 512-entry pack (the blend graph alone: the same
// with the graphs swapped), one source channel or the source's R, G, B with
// a blend-graph alpha a formatted archive name, anything else the general
// shader's cell.
struct ImageFilterMix {
  int cell;
  int packEntry;  // -1: none
  char name[40];  // "" none
  bool swapped;   // the pass source and the blend graph change places
  int select[4];  // the selectors as the shader reads them
};
ImageFilterMix ImageFilter_ChooseMix(int sR, int sG, int sB, int sA, int pma);
extern const wchar_t ImageFilter_MixFailedMessage[];
extern const wchar_t ImageFilter_MixNameFailedMessage[];

// The own vertices of a resampling pass over (0, 0)-(W, H) of the pass
// destination, moved by `shift` onto the back end's pixel centres, with
// the coordinate sets over the whole source texture shifted as each filter
// reads them (bicubic: sets 0-7, else the Lanczos sets 0-5).
void ImageFilter_ResampleVertices(const ImageFilterInfo* info, int outWidth, int outHeight, bool bicubic, float shift,
                                  ImageFilterVertex vertices[4]);

// The caller's vertices of the draw that follows a blur's pass across: the
// rows below its result, down to the pass destination's texture height,
// repeat the source's last row blurred across again (the pass down reads
// them). `shift` moves the positions onto the back end's pixel centres.
// False when the result reaches the bottom.
bool ImageFilter_BlurFillVertices(const ImageFilterInfo* info, float shift, ImageFilterVertex vertices[4]);

// The copies that lay a graph into a render target of tw x th texels with
// its top-left corner at (0, 0): each piece's texels onto its place, and
// past the graph's right and bottom edges its edge texels repeated, so that
// filters reading neighbours meet the edge as in a texture of the graph's
// own size. copy(piece, from, to) draws one, false when it fails. 0 or -1.
template <class Copy>
int ImageFilter_CopyPieces(const GraphHandleEntry* graph, int tw, int th, Copy copy) {
  const int gw = graph->width, gh = graph->height;
  for (int i = 0; i < graph->pieceCount; ++i) {
    const GraphTexturePiece& piece = graph->pieces[i];
    const auto one = [&](const GraphicsRect& from, const GraphicsRect& to) { return copy(piece, from, to); };
    const GraphicsRect s = {piece.sourceX, piece.sourceY, piece.sourceX + piece.width, piece.sourceY + piece.height};
    const GraphicsRect d = {piece.destX, piece.destY, piece.destX + piece.width, piece.destY + piece.height};
    const bool right = d.right == gw && gw < tw, bottom = d.bottom == gh && gh < th;
    if (!one(s, d) || (right && !one({s.right - 1, s.top, s.right, s.bottom}, {gw, d.top, tw, d.bottom})) ||
        (bottom && !one({s.left, s.bottom - 1, s.right, s.bottom}, {d.left, gh, d.right, th})) ||
        (right && bottom && !one({s.right - 1, s.bottom - 1, s.right, s.bottom}, {gw, gh, tw, th})))
      return -1;
  }
  return 0;
}

// The format a work target takes after a graph (or the screen, -2).
struct ImageFilterWorkFormat {
  int floatFlag;
  int channelBits;
};
// The back end's parts of the pass-target step: a work target of a format
// in a slot, and a graph drawn into a render target with its top-left
// corner at (0, 0).
struct ImageFilterTargetHooks {
  int (*workTarget)(ImageFilterWorkFormat format, int width, int height, int slot);
  int (*copyGraph)(const GraphHandleEntry* graph, int target);
};
// The pass destination (the call's, or a work target for an intermediate
// pass or a destination that cannot take the result), and on pass 0 the
// flattened source. 0 or -1.
int ImageFilter_SelectDeviceTargets(ImageFilterInfo* info, int* passSource, int* passDest,
                                    const ImageFilterTargetHooks& hooks);
// The last pass's result from a work target into the call's destination.
int ImageFilter_CopyDeviceResult(const ImageFilterInfo* info, int lastDest, int lastResult);
