#pragma once
// Whole-number enlargement of the software screen for the present: every
// pixel becomes a factor x factor block, as the system's stretch does for
// such factors, but without its per-pixel walk.
#include <cstddef>
#include <cstdint>

// bytesPerPixel is 2 or 4; the destination holds width * factor pixels per
// row (dstPitch bytes apart) and height * factor rows.
void ScreenScale_Enlarge(const void* source, size_t sourcePitch, int width, int height, int bytesPerPixel,
                         int factor, void* destination, size_t destinationPitch);
