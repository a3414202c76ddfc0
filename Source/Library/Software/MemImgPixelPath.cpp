#include "Software/MemImgPixelPath.h"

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
  for (int i = 0; i < 3; ++i) v.brightRow[i] = MemImgMulTable[state.Bright >> (16 - 8 * i) & 0xFF];
  return v;
}
