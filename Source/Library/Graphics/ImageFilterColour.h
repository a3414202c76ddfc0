#pragma once
// The image filters that change each pixel's colour on its own. With pma set
// the colour is premultiplied by alpha: the rule runs on straight colour and
// its result is premultiplied again. Levels and thresholds arrive as floats
// of 0-255, saturation and brightness as percent, gamma as 1.0 = 1; float
// colours are R, G, B, A from 0 to 1, packed ones bytes B, G, R, A. Each
// returns 0, or -1 when its arguments are refused or the work images cannot
// be had.
#include <cstdint>

struct ImageFilterInfo;

// Tinted greyscale.
int ImageFilter_Mono(ImageFilterInfo* info, float cb, float cr);
// compareType 2 clips pixels darker than the threshold, 5 brighter ones: they
// take the fill colour, or keep the destination's pixel without a fill.
int ImageFilter_BrightClip(ImageFilterInfo* info, int compareType, float threshold, int fillFlag,
                           const float fillColour[4], int pma);
int ImageFilter_BrightnessScale(ImageFilterInfo* info, int brightMin, int brightMax, int pma);
// hueType 0 shifts the hue by `hue` degrees, 1 sets it.
int ImageFilter_Hsb(ImageFilterInfo* info, int hueType, float hue, float saturation, float bright, int pma);
int ImageFilter_Invert(ImageFilterInfo* info, int pma);
int ImageFilter_Level(ImageFilterInfo* info, float min, float max, float gamma, float afterMin, float afterMax,
                      int pma);
int ImageFilter_TwoColor(ImageFilterInfo* info, float threshold, const float lowColour[4], const float highColour[4],
                         int pma);
// Each pixel takes the colour of its luminance along the map graph's first row.
int ImageFilter_GradientMap(ImageFilterInfo* info, int mapGraph, int reverse, int pma);
int ImageFilter_Replacement(ImageFilterInfo* info, uint32_t target, uint32_t replacement, int pma);
