#pragma once
// Unscaled blit of one software image into another under MemImgDrawState.
#include <cstdint>

#include "Software/MemImg.h"

// Draws source with its top-left pixel at (x, y) of destination, clipped to
// DrawArea alone. A non-zero transparency hides the transparent colour, or
// pixels by their alpha; blendGraph (may be null) weighs each source pixel by
// BlendGraphRamp of its byte at the same source coordinates.
void MemImgBlit(MEMIMG* destination, const MEMIMG* source, int x, int y, int transparency,
                const MEMIMG* blendGraph);
