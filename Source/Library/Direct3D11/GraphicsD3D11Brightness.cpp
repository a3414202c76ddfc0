#include "Direct3D11/GraphicsD3D11Brightness.h"

#include <algorithm>

void Graphics_RGBToMaxBrightnessRGB(int red, int green, int blue, unsigned char* outRed, unsigned char* outGreen,
                                    unsigned char* outBlue) {
  // Negative channels would push the saturation past 255 and wrap the bytes.
  int in[3] = {std::clamp(red, 0, 255), std::clamp(green, 0, 255), std::clamp(blue, 0, 255)};
  unsigned char* out[3] = {outRed, outGreen, outBlue};
  if (in[0] == in[1] && in[1] == in[2]) {
    *outRed = *outGreen = *outBlue = 255;
    return;
  }
  // Indices of the max, mid and min channel; the tie order is fixed because
  // the lookup volume is built from it.
  int maxI, midI, minI;
  if (in[1] >= in[0]) {
    if (in[2] >= in[1]) {
      maxI = 2, midI = 1, minI = 0;
    } else {
      maxI = 1;
      if (in[2] > in[0]) midI = 2, minI = 0;
      else midI = 0, minI = 2;
    }
  } else if (in[0] <= in[2]) {
    maxI = 2, midI = 0, minI = 1;
  } else {
    maxI = 0;
    if (in[1] > in[2]) midI = 1, minI = 2;
    else midI = 2, minI = 1;
  }
  const int max = in[maxI], mid = in[midI], min = in[minI];
  const int saturation = (max - min) * 255 / max;
  *out[maxI] = 255;
  *out[minI] = static_cast<unsigned char>(255 - saturation);
  *out[midI] = static_cast<unsigned char>(255 - saturation * (255 + (min - mid) * 255 / (max - min)) / 255);
}
