#pragma once
// The image filters computed on the CPU that are not plain colour rules: the
// Gaussian blur, the reduction, the alpha conversions and YUV to RGB. Each
// reads the work images of the call and writes its result back; 0, or -1
// when the work images cannot be had.
#include <cstdint>

struct ImageFilterInfo;

// The normalised weights of the last blur: kept while the parameter moves by
// at most 0.0002 and the width stays.
struct ImageFilterGaussCache {
  float parameter = -10000000.0f;
  int32_t pixelWidth = 0;
  float weights[16] = {};
};
extern ImageFilterGaussCache ImageFilter_GaussWeights;

// Pixel width 8 or less blurs over 8, up to 16 over 16, else 32; the
// parameter is the variance (below 1e-7 a copy).
int ImageFilter_Gauss(ImageFilterInfo* info, int pixelWidth, float parameter);
// factor 2, 4 or 8: the truncated mean of each factor x factor block.
int ImageFilter_DownScale(ImageFilterInfo* info, int factor);
int ImageFilter_PremultipliedAlpha(ImageFilterInfo* info);
int ImageFilter_InterpolatedAlpha(ImageFilterInfo* info);
// Luma from the source's blue byte, chroma (U, V) from the chroma graph's
// first two bytes; -1 with chroma graph -1.
int ImageFilter_YUVToRGB(ImageFilterInfo* info, int chromaGraph);
// Resampling to outWidth x outHeight and scaling every channel (values[0-3])
// then moving it (values[4-7]) exist on the device only; in software they
// change nothing.
int ImageFilter_Bicubic(ImageFilterInfo* info, int outWidth, int outHeight);
int ImageFilter_Lanczos3(ImageFilterInfo* info, int outWidth, int outHeight);
int ImageFilter_FloatColorScale(ImageFilterInfo* info, const float values[8]);
// Ambient occlusion from the depth graph's depth buffer, mixed into the mix
// graph's colour: on the device only as well.
int ImageFilter_SSAO(ImageFilterInfo* info, int depthGraph, const float values[4], int colourCode, float power,
                     int mixGraph);
