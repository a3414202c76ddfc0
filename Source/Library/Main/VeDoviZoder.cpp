#include "VeDoviZoder.h"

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
