#pragma once
// CPU-side images, their pixel-format descriptors, colour codes, half floats
// and the shared lookup tables of the base-image manager.
#include <cstddef>
#include <cstdint>

#include "Graphics/Graphics.h"
#include "Graphics/Math3D.h"

// Format kinds: plain pixels, or 4x4-pixel blocks (8 bytes per DXT1 block,
// 16 for the others).
constexpr uint8_t ColorFormatKindPlain = 0;
constexpr uint8_t ColorFormatKindDXT1 = 1;
constexpr uint8_t ColorFormatKindDXT2 = 2;
constexpr uint8_t ColorFormatKindDXT3 = 3;
constexpr uint8_t ColorFormatKindDXT4 = 4;
constexpr uint8_t ColorFormatKindDXT5 = 5;
constexpr uint8_t ColorFormatKindBC7 = 6;
constexpr uint8_t ColorFormatKindBC7SRGB = 7;

struct ColorFormatPaletteEntry {
  uint8_t Blue, Green, Red, Alpha;
};

// Channel form (ChannelCount and ChannelBits non-zero): channels R, G, B, A in
// that order, little-endian, masks 0. Mask form: a little-endian word of
// BytesPerPixel bytes, each channel (word & mask) >> location; a one-byte
// word indexes the palette, whose entries read as 0xAARRGGBB.
struct ColorFormat {
  uint8_t Kind;
  uint8_t ChannelCount;
  uint8_t ChannelBits;
  uint8_t IsFloat;  // 16-bit channels are half floats, 32-bit ones single
  uint8_t BytesPerPixel;
  uint8_t BitDepth;  // bits of a masked word; for blocks the compressed bits per pixel
  uint8_t NoneLoc, NoneWidth;  // bits of the pixel word outside every channel
  uint8_t RedWidth, GreenWidth, BlueWidth, AlphaWidth;
  uint8_t RedLoc, GreenLoc, BlueLoc, AlphaLoc;
  uint32_t RedMask, GreenMask, BlueMask, AlphaMask;
  uint32_t NoneMask;
  int32_t MaxPaletteIndex;  // 255 for palette descriptors, 15 for 1- and 4-bit BMPs, else 0
  ColorFormatPaletteEntry Palette[256];
};

// Rows top to bottom, Pitch bytes apart (0 for blocks). Several levels or
// faces follow each other face by face, level by level within a face. The
// pixel block belongs to the image; a copied record shares it.
struct BASEIMAGE {
  ColorFormat Format;
  int32_t Width, Height;
  int32_t Pitch;
  void* Pixels;
  int32_t MipCount;    // 0 or 1: one level
  int32_t ImageCount;  // 0: one image; 6: a cube map
};

int ColorFormat_Setup(ColorFormat* format, int bitDepth, uint32_t redMask, uint32_t greenMask,
                      uint32_t blueMask, uint32_t alphaMask, int channelCount, int channelBits,
                      int isFloat);
int ColorFormat_UpdateUnusedMask(ColorFormat* format);

// The standard descriptors: header fields only, the palette stays unless named.
int ColorFormat_SetARGB8(ColorFormat* format);
int ColorFormat_SetXRGB8(ColorFormat* format);
int ColorFormat_SetABGR8(ColorFormat* format);
int ColorFormat_SetRGB24(ColorFormat* format);
int ColorFormat_SetBGR24(ColorFormat* format);
int ColorFormat_SetR5G6B5(ColorFormat* format);
int ColorFormat_SetX1R5G5B5(ColorFormat* format);
int ColorFormat_SetGray8(ColorFormat* format);  // also a grey ramp palette
int ColorFormat_SetPal8(ColorFormat* format, int alphaFlag);  // also the fixed 3-3-2 palette
int ColorFormat_SetPal8Header(ColorFormat* format);

// 0, or -1 with the size fields set and Pixels null when the block can't be
// had. The pixels are not cleared.
int BaseImage_CreateARGB8(int width, int height, BASEIMAGE* image);
int BaseImage_CreateXRGB8(int width, int height, BASEIMAGE* image);
int BaseImage_CreateRGB24(int width, int height, BASEIMAGE* image);
int BaseImage_CreatePal8(int width, int height, BASEIMAGE* image, int alphaFlag);
int BaseImage_CreateARGBF32(int width, int height, BASEIMAGE* image);
int BaseImage_CreateWithFormat(int width, int height, const ColorFormat* format, BASEIMAGE* image);
// Frees the pixels and zeroes the record.
int BaseImage_Release(BASEIMAGE* image);
int BaseImage_Fill(BASEIMAGE* image, int r, int g, int b, int a);
// The rectangle cut to the image (-1 when it starts past the image or is
// empty) filled with the colour as BaseImage_Fill writes it, or zeroed.
int BaseImage_FillRect(BASEIMAGE* image, int x, int y, int width, int height, int r, int g, int b, int a);
int BaseImage_ZeroRect(BASEIMAGE* image, int x, int y, int width, int height);
// The source rectangle at (destX, destY), converting the format, both cut
// to their images; blocks are decoded in place first (-1 when that fails).
int BaseImage_CopyRect(int srcX, int srcY, int width, int height, int destX, int destY, BASEIMAGE* source,
                       BASEIMAGE* dest);
int BaseImage_BltWhole(int destX, int destY, BASEIMAGE* source, BASEIMAGE* dest);
// A filled disc, or a one-pixel ring, of radius r about (x, y) by the
// midpoint rule, clipped to the image; one-byte images take the nearest
// palette index. -1 only when the fill's row flags can't be had.
int BaseImage_DrawCircle(BASEIMAGE* image, int x, int y, int radius, int r, int g, int b, int a, int fill);
// 0xAARRGGBB with each channel at the top of its byte; 0 outside the image.
uint32_t BaseImage_GetPixelARGB(const BASEIMAGE* image, int x, int y);
// Null outputs are skipped; float channels are scaled by 255 and not clamped.
// A block image is first decoded in place (-1 when it can't be: BC7).
int BaseImage_GetPixelRGBA(BASEIMAGE* image, int x, int y, int* r, int* g, int* b, int* a);
int BaseImage_GetDataSize(const BASEIMAGE* image);
int BaseImage_GetMaxPaletteIndexUsed(const BASEIMAGE* image);

uint32_t MakeColorCodeForFormat(const ColorFormat* format, int r, int g, int b, int a);
int SplitColorCodeForFormat(const ColorFormat* format, uint32_t code, int* r, int* g, int* b, int* a);
uint32_t MakeARGB8ColorCode(int r, int g, int b, int a);
Color4F* Color4F_Make(Color4F* colour, float r, float g, float b, float a);

// The screen colour codes depend on whether a hardware back end draws and, in
// software mode, on the screen colour bit depth; the graphics core keeps
// both current here (defaults: software, 32 bits).
int BaseImage_SetScreenColorSource(int hardwareActive, int screenColorBitDepth);
uint32_t GetScreenColorCode(int r, int g, int b);
int SplitScreenColorCode(uint32_t code, int* r, int* g, int* b);

float HalfFloatToFloat(uint32_t bits);
uint32_t FloatToHalfFloat(float value);

// Shared tables, valid from BaseImage_InitializeManager on.
extern uint8_t BaseImage_ClampTable[1280];  // index + 512 for -512..767, clamped to 0-255
inline const uint8_t* BaseImage_Clamp() { return BaseImage_ClampTable + 512; }
// Studio-range BT.601 factors scaled by 16384, in this order.
enum BaseImageYuvTable { BaseImageYuvRedV, BaseImageYuvGreenU, BaseImageYuvGreenV, BaseImageYuvBlueU, BaseImageYuvLuma };
extern int32_t BaseImage_YuvTable[5][256];
extern uint8_t BaseImage_MulTable[256][256];  // [a][b] = a * b / 255
extern uint8_t BaseImage_DivTable[256][256];  // [c][a] = min(255 * c / a, 255), 0 for a = 0

// -1 when already started (or, for the end, not started). The start also
// starts the platform's image decoder, the end stops it.
int BaseImage_InitializeManager();
int BaseImage_TerminateManager();
// Whether the platform's decoder is tried after the library's own loaders
// (from its first start on) or before them.
void BaseImage_SetPlatformDecoderLast();
bool BaseImage_IsPlatformDecoderLast();


// Converts the source rectangle (right and bottom exclusive) into the
// destination at (x, y); no clipping, no allocation. The alpha image's red
// channel supplies alpha. 0, -1 for an empty rectangle or a 4-bit destination
// it can't fill, or for an 8-bit to 8-bit index copy the highest index copied.
int BaseImage_ConvertBlt(void* destination, int destinationPitch, const ColorFormat* destinationFormat,
                         const void* source, int sourcePitch, const ColorFormat* sourceFormat,
                         const void* alpha, int alphaPitch, const ColorFormat* alphaFormat,
                         int x, int y, const GraphicsRect* sourceRect, int transparent,
                         uint32_t transColor, int alphaOnly, int alphaFromRed, int paletteMatching);

// The width x height area at (srcX, srcY) halved into ceil(width / 2) x
// ceil(height / 2) pixels at (destX, destY), both buffers of the one format
// (16- or 32-bit words): each output the floor of the mean of its box,
// channel by channel. -1 for a width or height other than 1 or even, or
// another bit depth (a 1 x 1 area of it writes nothing and gives 0). The
// two may be the same buffer at the same place.
int BaseImage_HalveBlt(const ColorFormat* format, void* destPixels, int destPitch, const void* srcPixels,
                       int srcPitch, int destX, int destY, int srcX, int srcY, int width, int height);

// The layout of an image's mip levels and cube faces, as the loaders store
// them: faces follow each other, each with all its levels; a level of
// several has its rows packed (bytes per pixel x its width), a single level
// keeps the image's pitch; block kinds (1-7) hold whole 4 x 4 blocks of
// 2 x bits-per-pixel bytes.
int BaseImage_LevelSize(int size, int level);
int BaseImage_IsBlockKind(int kind);
size_t BaseImage_BlockLevelBytes(int width, int height, int bitsPerPixel);
const uint8_t* BaseImage_LevelPixels(const BASEIMAGE* image, int face, int level);
int BaseImage_LevelPitch(const BASEIMAGE* image, int level);
// The bytes of the pixel block by that layout: every face with every level.
size_t BaseImage_StoredBytes(const BASEIMAGE* image);

// Seeds the library's random-number generator.
int Random_Seed(uint32_t seed);
