/*
 * Fills pixel-format descriptors from bit masks or channel counts, and keeps a small state block
 * holding the manager's started flag and the random seed. Initialise and terminate must alternate,
 * since each refuses with -1 when the flag already has its target value. The seed can be stored
 * whether or not the manager is started.
 */
#include "Main/VeDoviZoder.h"

#include <cstring>

namespace {

// Location counts the zero bits below the mask and width the first run of ones: 0x07E0 gives 5 and
// 6. Ones above a gap are not counted.
void MaskPosition(uint32_t mask, uint8_t* location, uint8_t* width) {
  *location = 0;
  *width = 0;
  // A zero mask would keep the loop below shifting forever.
  if (mask == 0) return;
  while (!(mask & 1)) {
    mask >>= 1;
    ++*location;
  }
  while (mask & 1) {
    mask >>= 1;
    ++*width;
  }
}

}  // namespace

int ColorFormat_Setup(ColorFormat* format, int bitDepth, uint32_t redMask, uint32_t greenMask,
                      uint32_t blueMask, uint32_t alphaMask, int channelCount, int channelBits,
                      int isFloat) {
  std::memset(format, 0, sizeof *format);
  // Channel form leaves BitDepth and all masks zero from the memset, and BaseImage_ConvertBlt
  // refuses such a format.
  if (channelCount != 0 && channelBits != 0) {
    format->ChannelCount = static_cast<uint8_t>(channelCount);
    format->ChannelBits = static_cast<uint8_t>(channelBits);
    format->IsFloat = static_cast<uint8_t>(isFloat);
    format->BytesPerPixel = static_cast<uint8_t>(channelCount * channelBits / 8);
    return 0;
  }
  format->BitDepth = static_cast<uint8_t>(bitDepth);
  format->BytesPerPixel = static_cast<uint8_t>(bitDepth / 8);
  format->RedMask = redMask;
  format->GreenMask = greenMask;
  format->BlueMask = blueMask;
  format->AlphaMask = alphaMask;
  MaskPosition(redMask, &format->RedLoc, &format->RedWidth);
  MaskPosition(greenMask, &format->GreenLoc, &format->GreenWidth);
  MaskPosition(blueMask, &format->BlueLoc, &format->BlueWidth);
  MaskPosition(alphaMask, &format->AlphaLoc, &format->AlphaWidth);
  // Shifting a 32-bit value by 32 is undefined, so that depth gets its own constant.
  const uint32_t depthMask = bitDepth >= 32 ? 0xFFFFFFFFu : (1u << bitDepth) - 1;
  format->NoneMask = depthMask & ~(redMask | greenMask | blueMask | alphaMask);
  MaskPosition(format->NoneMask, &format->NoneLoc, &format->NoneWidth);
  return 0;
}

namespace {

struct BaseImageState {
  int started;
  uint32_t seed;
};
BaseImageState g_baseImage;

}  // namespace

int BaseImage_InitializeManager() {
  if (g_baseImage.started) return -1;
  g_baseImage.started = 1;
  return 0;
}

int BaseImage_TerminateManager() {
  if (!g_baseImage.started) return -1;
  g_baseImage.started = 0;
  return 0;
}

int Random_Seed(uint32_t seed) {
  g_baseImage.seed = seed;
  return 0;
}
