#pragma once
// The blit's AVX2 loops, for processors that have them.
#include "Software/MemImgBlitBody.h"

// The caller has ruled out overlapping images; the RGB565 form also palette
// sources, blend graphs and brightness, and says whether it ran the blit.
void MemImgBlitBody32Avx2(const MemImgBlitValues& v, MemImgKernel kernel, MemImgBlitLeafFunction leaf);
bool MemImgBlitBody16Avx2(const MemImgBlitValues& v, MemImgKernel kernel, MemImgBlitLeafFunction leaf);
