#pragma once
// Software images: a small view record over a shared, reference-counted base
// that owns the pixels; the global software draw state and its product tables.
#include <cstdint>

#include "Image/BaseImage.h"
#include "Graphics/Graphics.h"

constexpr uint32_t MemImgInitCheckValue = 0x12345678;

// Pixel formats.
constexpr int32_t MemImgFormatRGB565 = 0;
constexpr int32_t MemImgFormatXRGB8888 = 1;
constexpr int32_t MemImgFormat8Bit = 2;

struct MemImgBase {
  int32_t RefCount;
  int32_t Width, Height;
  int32_t Pitch;  // bytes per line, a multiple of 16
  const ColorFormat* ColorFormatDesc;
  int32_t UseTransColor;
  uint32_t TransColor;  // raw pixel value, or palette index
  int32_t PixelFormat;
  int32_t UsePalette;
  int32_t UseAlpha;
  void* Palette;  // 256 entries of the format's pixel word, room for 4 bytes each
  uint8_t* PixelBuffer;
};

struct MEMIMG {
  uint32_t InitCheck;  // MemImgInitCheckValue while the record holds an image
  int32_t Width, Height;
  uint8_t* Pixels;  // top-left pixel of the view; lines are Base->Pitch apart
  MemImgBase* Base;
};

// 0, or -1 when the record already holds an image or memory runs out.
int MemImgCreate(MEMIMG* image, int width, int height, uint32_t transColor, int pixelFormat,
                 int usePalette, int useAlpha);
// Zero-fills the record first; pixel format -1 takes DefaultPixelFormat.
int MemImgCreateSimple(MEMIMG* image, int width, int height, int pixelFormat);
// Leaves the view untouched when the rectangle is not inside the source.
void MemImgMakeView(MEMIMG* view, const MEMIMG* source, int x, int y, int width, int height);
int MemImgIsValid(const MEMIMG* image);
void MemImgRelease(MEMIMG* image);
// Null for a pixel format other than 0, 1, 2.
const ColorFormat* MemImgGetColorFormat(int pixelFormat, int useAlpha, int usePalette);

inline int MemImgBytesPerPixel(const MEMIMG* image) {
  return image->Base->ColorFormatDesc->BytesPerPixel;
}
inline uint8_t* MemImgPixelAddress(const MEMIMG* image, int x, int y) {
  return image->Pixels + y * image->Base->Pitch + x * MemImgBytesPerPixel(image);
}

// Loading, copy and clear: no blending, no draw area.
// 0, or the converter's negative result.
int MemImgFromBaseImage(const BASEIMAGE* source, const BASEIMAGE* alphaSource, MEMIMG* image,
                        int sourceX, int sourceY, int width, int height, int destinationX,
                        int destinationY, int transparent);
// Null rectangle: the whole source. The caller keeps both rectangles inside.
int MemImgCopyRect(MEMIMG* destination, const MEMIMG* source, const GraphicsRect* rect,
                   int destinationX, int destinationY);
// Null rectangle: the whole image; clipped to the image.
void MemImgClear(MEMIMG* image, const GraphicsRect* rect, uint32_t value);

struct MemImgDrawStateRecord {
  uint8_t BlendGraphRamp[256];  // per-pixel weight for each blend-graph value
  int32_t DefaultPixelFormat;
  GraphicsRect DrawArea;  // every software draw clips to it alone
  int32_t BlendMode;
  int32_t BlendParam;  // 0-255
  uint32_t Bright;     // 0x00RRGGBB; low 24 bits 0xFFFFFF = no brightness
};
extern MemImgDrawStateRecord MemImgDrawState;

// [a][c] = floor(a * c / 255).
extern int32_t MemImgMulTable[256][256];
// [a][255 + x] = a * x / 255 truncated toward zero, x = -255..255.
extern int32_t MemImgSignedMulTable[256][512];
inline const int32_t* MemImgSignedMulRow(int a) { return &MemImgSignedMulTable[a][255]; }

// Run at every graphics start-up, whatever the back end.
int MemImgInitTables();
int MemImgSetDrawArea(const GraphicsRect* rect);
// The parameter is clamped to 0-255: the drawing loops index table rows by it.
int MemImgSetBlendMode(int mode, int param);
int MemImgSetDrawBright(uint32_t bright);
// Both arguments 0-255.
void MemImgSetBlendGraphRamp(int borderParam, int borderRange);
int MemImgSetDefaultPixelFormat(int pixelFormat);
