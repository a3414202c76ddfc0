#pragma once
// The blit's AVX2 loops, for processors that have them.
#include "Software/MemImgBlitBody.h"

// The caller has ruled out overlapping images.
void MemImgBlitBody32Avx2(const MemImgBlitValues& v, MemImgKernel kernel, MemImgBlitLeafFunction leaf);
void MemImgBlitBody16Avx2(const MemImgBlitValues& v, MemImgKernel kernel, MemImgBlitLeafFunction leaf);
