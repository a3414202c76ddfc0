// Blit body for RGB565 images.
#include "Main/MemImgBlitBody.h"

void MemImgBlitBody16(const MemImgBlitValues& v) { MemImgBlitRun<MemImgRGB565>(v); }
