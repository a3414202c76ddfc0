#pragma once
// Rotated and scaled blit of one software image into another.
#include <cstdint>

#include "Software/MemImg.h"
#include "Software/MemImgFourCorner.h"

// Draws the whole source turned by angle (radians; positive turns clockwise
// on the screen) and scaled along its own axes, the top-left corner of source
// pixel (width / 2, height / 2) rounded down landing on (centreX, centreY).
// Nearest-pixel sampling in 14.18 fixed point, clipped to DrawArea alone.
// Either mirror flag hands the draw to MemImgBlitQuad. Transparency and
// blendGraph (may be null; at least the source's size) as for
// MemImgBlitStretch, except that with transparency an alpha-0 pixel is
// skipped only as MemImgAlphaZero::SkipInLowModes says. A destination with a
// palette or alpha, or of another pixel format, draws nothing. Returns 0.
int MemImgBlitRotate(MEMIMG* destination, const MEMIMG* source, int32_t centreX, int32_t centreY, float angle,
                     float scaleX, float scaleY, int32_t transparency, int32_t mirrorX, int32_t mirrorY,
                     const MEMIMG* blendGraph);

// The turn in 14.18: sine and cosine of the negated angle and of the angle,
// and where the source's corners land, top-left, bottom-left, bottom-right,
// top-right.
struct MemImgRotateSetup {
  int32_t Sn, Cn, S, C;
  int32_t X[4], Y[4];
};
MemImgRotateSetup MemImgRotateSetUp(const MEMIMG* source, int32_t centreX, int32_t centreY, float angle,
                                    float scaleX, float scaleY);

// The corner list, in pixels, that a mirrored draw hands to MemImgBlitQuad.
void MemImgRotateMirrorCorners(const MemImgRotateSetup& setup, int32_t mirrorX, int32_t mirrorY,
                               MemImgQuadCorner* corners);
