// Blit body for XRGB8888 images.
#include "Main/MemImgBlitBody.h"

void MemImgBlitBody32(const MemImgBlitValues& v) { MemImgBlitRun<MemImgXRGB8888>(v); }
