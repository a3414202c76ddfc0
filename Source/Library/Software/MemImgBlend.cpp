/*
 * Maps the draw state's blend mode and parameter to the kernel that the colour visitor
 * instantiates.
 */
#include "Software/MemImgBlend.h"

MemImgKernel MemImgBlendChooseKernel(int32_t mode, int32_t param) {
  // Unsigned, so that every negative mode falls among the unknown ones.
  switch (static_cast<uint32_t>(mode)) {
    case MemImgBlendCopy: return MemImgKernel::Copy;
    case MemImgBlendAlpha:
      return param == 255 ? MemImgKernel::Copy : param == 0 ? MemImgKernel::None : MemImgKernel::Alpha;
    case MemImgBlendAdd: return param == 0 ? MemImgKernel::None : MemImgKernel::Add;
    case MemImgBlendSub: return param == 0 ? MemImgKernel::None : MemImgKernel::Sub;
    // Multiply never uses the parameter, so 0 is no short-cut here. Inverse at 0 still runs, but
    // writes back the same colours.
    case MemImgBlendMul: return MemImgKernel::Mul;
    case MemImgBlendInverse: return MemImgKernel::Inverse;
    case MemImgBlendMulOpacity: return MemImgKernel::MulOpacity;
    default: return MemImgKernel::None;
  }
}
