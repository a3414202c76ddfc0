#pragma once
// Stretched and mirrored blit of one software image into another.
#include "Graphics/Graphics.h"
#include "Software/MemImg.h"

// Draws the whole source into rect of destination with nearest-pixel
// sampling, clipped to DrawArea alone; a rectangle given right to left or
// bottom to top mirrors that axis. The larger edge is exclusive either way.
// Transparency and blendGraph (may be null) as for MemImgBlit. Spans of 32768
// pixels or more, and sources wider or higher than 65536, draw nothing.
void MemImgBlitStretch(MEMIMG* destination, const MEMIMG* source, const GraphicsRect* rect, int transparency,
                       const MEMIMG* blendGraph);
