/*
 * Prepares what the transforming draws have in common: the values fixed for one draw, a one-row
 * blit of gathered pixels, and a test for overlapping images. The values are built once; each
 * gathered run works on a copy with its own row fields.
 */
#include "Software/MemImgPixelPath.h"

#include <cstdint>
#include <utility>

MemImgBlitValues MemImgPixelPathValues(const MEMIMG* source, int transparency, const MEMIMG* blendGraph) {
  const MemImgBase* base = source->Base;
  const MemImgDrawStateRecord& state = MemImgDrawState;
  MemImgBlitValues v{};
  v.blendGraph = blendGraph ? blendGraph->Pixels : nullptr;
  v.palette = base->Palette;
  v.transColor = base->TransColor;
  v.transparency = base->UseTransColor ? transparency : 0;
  v.usePalette = base->UsePalette;
  v.useAlpha = base->UseAlpha;
  v.blendMode = state.BlendMode;
  v.blendParam = state.BlendParam;
  v.bright = state.Bright;
  v.ramp = state.BlendGraphRamp;
  v.paramRow = MemImgMulTable[state.BlendParam];
  v.signedParamRow = MemImgSignedMulRow(state.BlendParam);
  // The shifts are 16, 8 and 0, so a Bright of 0x804020 picks rows 0x80, 0x40 and 0x20.
  for (int i = 0; i < 3; ++i) v.brightRow[i] = MemImgMulTable[state.Bright >> (16 - 8 * i) & 0xFF];
  return v;
}

void MemImgPixelPathBlitGathered(const MemImgBlitValues& values, int32_t pixelFormat, const uint8_t* pixels,
                                 int32_t count, uint8_t* destination) {
  MemImgBlitValues v = values;
  v.width = count;
  v.height = 1;
  v.source = pixels;
  v.sourceSkip = 0;
  v.destination = destination;
  v.destinationSkip = 0;
  v.blendGraph = nullptr;
  if (pixelFormat == MemImgFormatRGB565) MemImgBlitBody16(v);
  else if (pixelFormat == MemImgFormatXRGB8888) MemImgBlitBody32(v);
}

bool MemImgPixelPathImagesShareBytes(const MEMIMG* first, const MEMIMG* second) {
  const auto span = [](const MEMIMG* image) {
    const uint64_t begin = reinterpret_cast<uintptr_t>(image->Pixels);
    const uint64_t rows = image->Height > 0 ? static_cast<uint64_t>(image->Height) : 0;
    const uint64_t width = image->Width > 0 ? static_cast<uint64_t>(image->Width) : 0;
    // Deliberately generous: the extra width * 4 may reach past the last row, which can only turn
    // the answer towards true.
    return std::pair<uint64_t, uint64_t>{begin, begin + rows * static_cast<uint32_t>(image->Base->Pitch) + width * 4};
  };
  const auto a = span(first), b = span(second);
  // The ends are exclusive, so ranges that merely touch do not count as shared.
  return a.first < b.second && b.first < a.second;
}
