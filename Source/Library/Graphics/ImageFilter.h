#pragma once
// Image filters: a blur, colour adjustments, a reduction, alpha conversions
// and YUV conversion rewrite a rectangle of a graph into a graph or the
// screen. Every call goes through one dispatcher that checks and clips, reads
// the kind's parameters and runs the kind's routine in one or more passes:
// on the device's filter shaders when the back end has them, else on ARGB8
// work images read from the graphs and written back.
#include <cstdarg>
#include <cstdint>

#include "Graphics/GraphicsRect.h"
#include "Image/BaseImage.h"

struct GraphHandleEntry;

enum ImageFilterKind : int32_t {
  ImageFilterKind_Mono = 0,
  ImageFilterKind_Gauss = 1,
  ImageFilterKind_DownScale = 2,
  ImageFilterKind_BrightClip = 3,
  ImageFilterKind_BrightnessScale = 4,
  ImageFilterKind_Hsb = 5,
  ImageFilterKind_Invert = 6,
  ImageFilterKind_Level = 7,
  ImageFilterKind_TwoColor = 8,
  ImageFilterKind_GradientMap = 9,
  ImageFilterKind_Replacement = 10,
  ImageFilterKind_PremultipliedAlpha = 11,
  ImageFilterKind_InterpolatedAlpha = 12,
  ImageFilterKind_YUVToRGB = 13,
  ImageFilterKind_YUVToRGBWithChroma = 14,
  ImageFilterKind_YUVToRGBAlpha = 15,
  ImageFilterKind_YUVToRGBWithChromaAlpha = 16,
  ImageFilterKind_Bicubic = 17,
  ImageFilterKind_Lanczos3 = 18,
  ImageFilterKind_SSAO = 19,
  ImageFilterKind_FloatColorScale = 20,
  // 21-28: kinds 3-10 on colour premultiplied by alpha.
  ImageFilterKind_BrightClip_PMA = 21,
  ImageFilterKind_Replacement_PMA = 28,
  ImageFilterKind_Last = 28,
};

// The blend form's kinds; 17-33 are 0-16 on premultiplied colour.
enum ImageBlendKind : int32_t {
  ImageBlendKind_Normal = 0,
  ImageBlendKind_RGBAMix = 1,
  ImageBlendKind_Multiple = 2,
  ImageBlendKind_Difference = 3,
  ImageBlendKind_Add = 4,
  ImageBlendKind_Screen = 5,
  ImageBlendKind_Overlay = 6,
  ImageBlendKind_Dodge = 7,
  ImageBlendKind_Burn = 8,
  ImageBlendKind_Darken = 9,
  ImageBlendKind_Lighten = 10,
  ImageBlendKind_SoftLight = 11,
  ImageBlendKind_HardLight = 12,
  ImageBlendKind_Exclusion = 13,
  ImageBlendKind_Normal_AlphaCh = 14,
  ImageBlendKind_Add_AlphaCh = 15,
  ImageBlendKind_Multiple_AOnly = 16,
  ImageBlendKind_PMA = 17,  // kind k + 17 is kind k on premultiplied colour
  ImageBlendKind_Last = 33,
};

// The parameters of one call, converted once; one group per kind. Float
// colours hold R, G, B, A from 0 to 1; packed colours bytes B, G, R, A.
struct ImageFilterParams {
  struct { int32_t pixelWidth; float parameter; } gauss;
  struct { int32_t compareType; float threshold; int32_t fillFlag; float fillColour[4]; } brightClip;
  struct { int32_t minimum, maximum; } brightnessScale;
  struct { int32_t hueType; float hue, saturation, bright; } hsb;
  struct { float cb, cr; } mono;
  struct { float min, max, gamma, afterMin, afterMax; } level;
  struct { float threshold; float low[4], high[4]; } twoColor;
  struct { int32_t mapGraph, reverse; } gradientMap;
  struct { int32_t chromaGraph; } yuv;
  struct { int32_t width, height; } resample;
  struct { uint32_t target, replacement; } replacement;
  // The mix graph is the depth graph again.
  struct { int32_t depthGraph; float values[4]; int32_t colourCode; float power; int32_t mixGraph; } ssao;
  struct { float values[8]; } floatColorScale;
  struct { int32_t select[4]; } rgbaMix;
};

// The work record of one call, handed to every routine.
struct ImageFilterInfo {
  int32_t linearSampling, resultBlendMode;  // read by a hardware filter layer only
  int32_t blendForm;
  int32_t kind;  // an ImageFilterKind, or in the blend form an ImageBlendKind
  int32_t source;
  int32_t blendGraph;  // -1: none
  int32_t dest;        // -2: the screen
  int32_t clearAfter;  // an in-place reduction clears its source rectangle
  float blendRatio;    // 0 to 1
  int32_t pass;
  int32_t x1, y1, x2, y2;  // the clipped source rectangle
  int32_t reduction;       // 1, or the reduction factor
  int32_t blendX, blendY;
  int32_t useBlendPosition, blendFarX, blendFarY, farCornerGiven;
  int32_t destX, destY;
  int32_t passCount, workTarget;
  int32_t outWidth, outHeight;
  // ARGB8 images of the rectangle; Pixels null when absent.
  BASEIMAGE sourceImage, blendImage, outputImage;
  GraphHandleEntry* sourceEntry;
  GraphHandleEntry* destEntry;
  GraphHandleEntry* blendEntry;
  GraphHandleEntry* drawScreenEntry;
  // Set by the pass set-up step: the call's passes run on the device's
  // filter shaders, and each routine returns its pass's result, so that
  // nothing is copied to the destination after a pass that drew nothing.
  // Otherwise every routine runs in software.
  int32_t onDevice;
};

// Public entries: the kind's parameters follow the kind, ints except those
// of kinds 19 and 20 that are doubles. 0, or -1 for an invalid graph or kind.
// The whole graph in place.
int ApplyImageFilter(int graph, int kind, ...);
// The whole source at (0, 0) of the destination; -2 is the screen.
int ApplyImageFilterBlt(int sourceGraph, int destGraph, int kind, ...);
// [x1, x2) x [y1, y2) of the source at (destX, destY).
int ApplyImageFilterRectBlt(int sourceGraph, int destGraph, int x1, int y1, int x2, int y2, int destX, int destY,
                            int kind, ...);

// blendForm 1 combines the source rectangle with blendGraph by an
// ImageBlendKind at blendRatio (0-255).
int ImageFilter_Dispatch(int blendForm, int source, int blendGraph, int dest, int blendRatio, int kind, int x1,
                         int y1, int x2, int y2, int blendX, int blendY, int b1, int b2, int b3, int b4, int destX,
                         int destY, va_list args);

// Reads the source (and blend) work images over rect, or the info's
// rectangle when null, and makes the output image: new (pixels not set) of
// outWidth x outHeight (the area's size when either is negative), or the
// destination's pixels under it. -1 with no image left when one fails.
int ImageFilter_PrepareWorkImages(ImageFilterInfo* info, int makeNewOutput, int outWidth, int outHeight,
                                  const GraphicsRect* rect);
// Writes the output image to the destination at (destX, destY), replacing
// all four channels, and releases the work images.
int ImageFilter_WriteBack(ImageFilterInfo* info);
// A new ARGB8 image of the graph's (or the screen's, -2) rectangle, the
// whole graph when rect is null.
int ImageFilter_ReadGraphRect(int graph, BASEIMAGE* out, const GraphicsRect* rect);
// An in-place reduction's clear: the source rectangle becomes (0, 0, 0, 0).
void ImageFilter_ClearSourceRect(const ImageFilterInfo* info);

inline uint8_t* ImageFilter_Row(const BASEIMAGE& image, int y) {
  return static_cast<uint8_t*>(image.Pixels) + y * image.Pitch;
}

// The routine body of the kinds whose output pixel comes from the source
// pixel at the same place: rule(source BGRA, output BGRA) over the output
// image, new or (makeNewOutput 0) the destination's pixels, then written back.
template <class Rule>
int ImageFilter_ForEachPixel(ImageFilterInfo* info, int makeNewOutput, Rule rule) {
  if (ImageFilter_PrepareWorkImages(info, makeNewOutput, -1, -1, nullptr) != 0) return -1;
  const BASEIMAGE& in = info->sourceImage;
  const BASEIMAGE& out = info->outputImage;
  for (int y = 0; y < out.Height; ++y) {
    const uint8_t* s = ImageFilter_Row(in, y);
    uint8_t* d = ImageFilter_Row(out, y);
    for (int x = 0; x < out.Width; ++x, s += 4, d += 4) rule(s, d);
  }
  return ImageFilter_WriteBack(info);
}
