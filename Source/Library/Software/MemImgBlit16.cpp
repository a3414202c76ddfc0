// Blit body for RGB565 images. The commonest loops also have vector forms
// that give the same bytes: SSE2 everywhere, AVX2 where the processor has it.
#include "Software/MemImgBlitAvx2.h"
#include "Software/MemImgBlitBody.h"
#include "Software/MemImgBlitGroups.h"

namespace {

// True when a vector form ran the blit.
bool BlitVectors(const MemImgBlitValues& v, MemImgBlitLeafFunction leaf) {
  const int level = MemImgBlitChooseVectorLevel();
  if (level < MemImgBlitSse2 || v.usePalette || v.blendGraph || !MemImgBrightIsOff(v.bright) ||
      MemImgBlitImagesOverlap(v, v.useAlpha ? 4 : 2, 2))
    return false;
  const MemImgKernel kernel = MemImgBlitChooseKernel(v);
  if (level >= MemImgBlitAvx2) return MemImgBlitBody16Avx2(v, kernel, leaf);
  return Groups565<Sse2>::Blit(v, kernel, leaf);
}

}  // namespace

void MemImgBlitBody16(const MemImgBlitValues& v) {
  const MemImgBlitLeafFunction leaf = MemImgBlitChooseLeaf<MemImgRGB565>(v);
  if (leaf && !BlitVectors(v, leaf)) leaf(v);
}
