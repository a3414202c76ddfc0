#pragma once
// The blend form of the image filters: the source rectangle combined with
// the blend graph over the same rectangle, channel by channel, by an
// ImageBlendKind at the call's blend ratio. pma: both images hold colour
// premultiplied by alpha. 0, or -1 when the work images cannot be had.
struct ImageFilterInfo;

int ImageFilter_Blend(ImageFilterInfo* info, int pma);
// Each output channel copies the channel its select code names: 0-3 the
// source's R, G, B, A, 4-7 the blend graph's; any other code gives 0.
int ImageFilter_RGBAMix(ImageFilterInfo* info, int selectR, int selectG, int selectB, int selectA, int pma);
