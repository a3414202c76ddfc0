#pragma once
// The blit's AVX2 loops, for processors that have them.
#include "Software/MemImgBlitBody.h"

// True when a vector form ran the blit; the caller has ruled out palette
// sources, blend graphs, brightness and overlapping images.
bool MemImgBlitBody32Avx2(const MemImgBlitValues& v, MemImgKernel kernel, MemImgBlitLeafFunction leaf);
bool MemImgBlitBody16Avx2(const MemImgBlitValues& v, MemImgKernel kernel, MemImgBlitLeafFunction leaf);
