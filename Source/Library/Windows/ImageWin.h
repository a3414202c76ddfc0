#pragma once
// GDI for the images: bitmaps drawn into DIB sections (for pixel layouts
// the loaders do not decode themselves, and for the window code), and
// BASEIMAGE views over a bitmap's pixels.
#include <cstddef>

#include "Image/BaseImage.h"

struct HBITMAP__;  // the system's bitmap handle

// info: a 40-byte bitmap header with its masks or colour table after it;
// bits: the rows it describes. The image becomes RGB888 with the section's
// stride. 0, or -1 with a log line (the section or the copy could not be
// made) or when GDI drew nothing.
int ImageWin_DrawDibToRGB24(const void* info, const void* bits, BASEIMAGE* image);

// A GDI DIB section (top-down, 8 bits with the colour table of an 8-bit
// `info`, else 24 bits) holding the bitmap drawn at (0, 0); the caller
// deletes it with DeleteObject. Null, with a log line, on failure. The mirror
// flag and format are carried for callers and not used.
HBITMAP__* CreateDIBGraph(const void* info, const void* bits, int mirror, const ColorFormat* format);
// The same from an image file or a file image in memory.
HBITMAP__* CreateDIBGraphFromImage(const wchar_t* path, const void* memory, size_t memorySize, int fromMemory,
                                   int mirror, const ColorFormat* format);
HBITMAP__* CreateDIBGraphFromImageFile(const wchar_t* path, int mirror, const ColorFormat* format);

// A BASEIMAGE header over the pixels of a DIB section: the format given,
// GetObject's size, rows of width x bytes per pixel rounded up to 4 bytes.
// -1 when the handle is no bitmap with pixels of its own.
int ImageWin_BitmapView(const void* bitmap, const ColorFormat* format, BASEIMAGE* view);
