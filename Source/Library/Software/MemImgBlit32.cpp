// Blit body for XRGB8888 images. The commonest loops also have vector forms
// that give the same bytes: SSE2 everywhere, AVX2 where the processor has it.
#include <emmintrin.h>

#include <cstdint>

#include "Software/MemImgBlitAvx2.h"
#include "Software/MemImgBlitBody.h"
#include "Software/MemImgBlitGroups.h"

namespace {

// True when a vector form ran the blit.
bool BlitVectors(const MemImgBlitValues& v, MemImgBlitLeafFunction leaf) {
  const int level = MemImgBlitChooseVectorLevel();
  if (level < MemImgBlitSse2 || v.usePalette || v.blendGraph || !MemImgBrightIsOff(v.bright) ||
      MemImgBlitImagesOverlap(v, 4, 4))
    return false;
  const MemImgKernel kernel = MemImgBlitChooseKernel(v);
  if (level >= MemImgBlitAvx2) return MemImgBlitBody32Avx2(v, kernel, leaf);
  return Groups<Sse2>::Blit(v, kernel, leaf);
}

}  // namespace

void MemImgBlitBody32(const MemImgBlitValues& v) {
  const MemImgBlitLeafFunction leaf = MemImgBlitChooseLeaf<MemImgXRGB8888>(v);
  if (leaf && !BlitVectors(v, leaf)) leaf(v);
}
