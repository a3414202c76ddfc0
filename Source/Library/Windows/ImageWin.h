#pragma once
// GDI for the image loaders: a bitmap drawn into a 24-bit top-down DIB
// section, for pixel layouts the loaders do not decode themselves.
#include "Image/BaseImage.h"

// info: a 40-byte bitmap header with its masks or colour table after it;
// bits: the rows it describes. The image becomes RGB888 with the section's
// stride. 0, or -1 with a log line (the section or the copy could not be
// made) or when GDI drew nothing.
int ImageWin_DrawDibToRGB24(const void* info, const void* bits, BASEIMAGE* image);
