// Blit body for XRGB8888 images. Every loop also has a vector form that
// gives the same bytes: SSE2 everywhere, AVX2 where the processor has it.
#include <emmintrin.h>

#include <cstdint>

#include "Software/MemImgBlitAvx2.h"
#include "Software/MemImgBlitBody.h"
#include "Software/MemImgBlitGroups.h"

namespace {

// True when a vector form ran the blit: every variant has one, but the
// groups read ahead of what they write, so images sharing bytes run the
// scalar loop.
bool BlitVectors(const MemImgBlitValues& v, MemImgBlitLeafFunction leaf) {
  const int level = MemImgBlitChooseVectorLevel();
  if (level < MemImgBlitSse2 || MemImgBlitImagesOverlap(v, v.usePalette ? 1 : 4, 4)) return false;
  const MemImgKernel kernel = MemImgBlitChooseKernel(v);
  if (level >= MemImgBlitAvx2) MemImgBlitBody32Avx2(v, kernel, leaf);
  else Groups<Sse2>::Blit(v, kernel, leaf);
  return true;
}

}  // namespace

void MemImgBlitBody32(const MemImgBlitValues& v) {
  const MemImgBlitLeafFunction leaf = MemImgBlitChooseLeaf<MemImgXRGB8888>(v);
  if (leaf && !BlitVectors(v, leaf)) leaf(v);
}
