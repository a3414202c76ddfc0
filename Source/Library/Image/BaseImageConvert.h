#pragma once
// The two halves of BaseImage_ConvertBlt on their own, with its arguments,
// so each can be tested and measured alone.
#include "Image/BaseImage.h"

// The per-pixel conversion the blit falls back to, skipping every special
// case and dedicated loop. 0, or -1 for an empty rectangle.
int BaseImage_ConvertBltGeneral(void* destination, int destinationPitch, const ColorFormat* destinationFormat,
                                const void* source, int sourcePitch, const ColorFormat* sourceFormat,
                                const void* alpha, int alphaPitch, const ColorFormat* alphaFormat, int x,
                                int y, const GraphicsRect* sourceRect, int transparent, uint32_t transColor,
                                int alphaOnly, int alphaFromRed);

// The dedicated loop for the pair under these switches: 1 when one converted
// the rectangle, 0 when there is none (nothing written).
int BaseImage_ConvertBltFast(void* destination, int destinationPitch, const ColorFormat* destinationFormat,
                             const void* source, int sourcePitch, const ColorFormat* sourceFormat,
                             const void* alpha, int alphaPitch, const ColorFormat* alphaFormat, int x, int y,
                             const GraphicsRect* sourceRect, int transparent, uint32_t transColor, int alphaOnly,
                             int alphaFromRed);
