#pragma once
// Windows device-independent bitmaps and BASEIMAGEs: a bitmap's header (40
// bytes, then its colour table or three bit-field masks) and rows to an
// image, and an image to a top-down 8- or 24-bit bitmap.
#include "Image/BaseImage.h"

// 1 with a pixel block of the image's own (copyFlag 1), 0 pointing at the
// caller's bits (top-down 16/24/32-bit layouts only), -1 on failure.
// Layouts taken as they are: top-down, 16, 24 or 32 bits with bit fields,
// 16 or 24 bits without; 32 bits without bit fields are refused; the rest is
// drawn by GDI into 24 bits.
int BaseImage_FromDIB(const void* info, const void* bits, BASEIMAGE* image, int copyFlag);
// info: room for the header and 256 colour entries. 0 when the bits handed
// out are the image's own block, 1 when they are a new block, -1.
int BaseImage_ToDIB(const BASEIMAGE* image, void* info, void** bitsOut);
