// Blit body for RGB565 images.
#include "Software/MemImgBlitBody.h"

void MemImgBlitBody16(const MemImgBlitValues& v) {
  if (const MemImgBlitLeafFunction leaf = MemImgBlitChooseLeaf<MemImgRGB565>(v)) leaf(v);
}
