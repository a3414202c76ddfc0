#pragma once
// CPU-side images and their pixel-format descriptors, the base-image manager
// and the random-number seed. Only the image fields the software renderer
// reads are present so far.
#include <cstdint>

#include "Main/Graphics.h"

struct ColorFormatPaletteEntry {
  uint8_t Blue, Green, Red, Alpha;
};

struct ColorFormat {
  uint8_t ChannelCount;    // channel form: channels per pixel, else 0
  uint8_t ChannelBits;     // channel form: bits per channel, else 0
  uint8_t IsFloat;
  uint8_t BytesPerPixel;
  uint8_t BitDepth;
  uint8_t NoneLoc, NoneWidth;  // bits of the pixel word outside every channel
  uint8_t RedWidth, GreenWidth, BlueWidth, AlphaWidth;
  uint8_t RedLoc, GreenLoc, BlueLoc, AlphaLoc;
  uint32_t RedMask, GreenMask, BlueMask, AlphaMask;
  uint32_t NoneMask;
  ColorFormatPaletteEntry Palette[256];
};

struct BASEIMAGE {
  ColorFormat Format;
  int32_t Width, Height;
  int32_t Pitch;
  void* Pixels;
};

int ColorFormat_Setup(ColorFormat* format, int bitDepth, uint32_t redMask, uint32_t greenMask,
                      uint32_t blueMask, uint32_t alphaMask, int channelCount, int channelBits,
                      int isFloat);

// The pixel value of a colour in the format.
uint32_t MakeColorCodeForFormat(const ColorFormat* format, int r, int g, int b, int a);

// Converts the source rectangle (right and bottom exclusive) into the
// destination at (x, y); no clipping. 0, -1 on refusal, or for an 8-bit to
// 8-bit index copy the highest index copied.
int BaseImage_ConvertBlt(void* destination, int destinationPitch, const ColorFormat* destinationFormat,
                         const void* source, int sourcePitch, const ColorFormat* sourceFormat,
                         const void* alpha, int alphaPitch, const ColorFormat* alphaFormat,
                         int x, int y, const GraphicsRect* sourceRect, int mirror, int transparent,
                         uint32_t transColor, int option16, int alphaOnly, int alphaFromRed,
                         int option19, int option20);

// 0, or -1 when the manager is already started.
int BaseImage_InitializeManager();
// 0, or -1 when the manager was not started.
int BaseImage_TerminateManager();

// Seeds the library's random-number generator.
int Random_Seed(uint32_t seed);
