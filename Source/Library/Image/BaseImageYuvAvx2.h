#pragma once
// The YUV frame converters' loops in AVX2 (BaseImageYuvRows.h), for a frame
// and an image or planes already checked; run only where the processor has it.
#include <cstdint>

#include "Image/BaseImageYuv.h"

void BaseImage_DecodeYuvRowsAvx2(BaseImageYuvLayout layout, const uint8_t* frame, int width, int height,
                                 const BASEIMAGE& image);
void BaseImage_SplitYuvRowsAvx2(BaseImageYuvLayout layout, const uint8_t* frame, int width, int height,
                                uint8_t* yPlane, uint8_t* uvPlane, int uvPitch, int uvRows);

// 1 while the converters take the AVX2 loops, 0 the SSE2 ones: chosen from
// the processor at the first conversion (-1 until then); tests set it to
// reach both forms.
extern int BaseImage_YuvUseAvx2;
