#pragma once
// Movie frames in the platform decoders' YUV layouts, converted to XRGB8
// (full-range BT.601 in 15-bit fixed point, luma not offset) or split into a
// luma plane and an interleaved U, V plane for a conversion on the device.
//
// Frames are packed, rows W pixels wide without padding:
//   NV11  Y plane W x H, then H rows of W / 2 bytes, W / 4 pairs U, V each
//   NV12  Y plane W x H, then H / 2 rows of W bytes, W / 2 pairs U, V each
//   YV12  Y plane W x H, then V and U planes of H / 2 rows of W / 2 bytes
//   YUY2, UYVY, YVYU  H rows of 2W bytes, Y0 U Y1 V / U Y0 V Y1 / Y0 V Y1 U
// Only whole chroma groups are converted: a trailing column group and, for
// NV12 and YV12, a trailing odd row keep the image's pixels.
#include <cstddef>
#include <cstdint>

#include "Image/BaseImage.h"

enum BaseImageYuvLayout {
  BaseImageYuv_NV11,
  BaseImageYuv_NV12,
  BaseImageYuv_YV12,
  BaseImageYuv_YUY2,
  BaseImageYuv_UYVY,
  BaseImageYuv_YVYU,
};

// The bytes a frame needs, and the split planes: a Y plane of W x H (pitch
// W) and a U, V plane of uvRows rows of uvPitch bytes (two per pair: W / 4
// pairs a row for NV11, W / 2 for the others; H / 2 rows for NV12 and YV12,
// H for the others).
struct BaseImageYuvSizes {
  uint64_t frameBytes;
  int32_t yPitch, yRows;
  int32_t uvPitch, uvRows;
};
// -1 for a negative size.
int BaseImage_GetYuvSizes(BaseImageYuvLayout layout, int width, int height, BaseImageYuvSizes* sizes);

// Into a 32-bit image of at least the converted size, each pixel B, G, R,
// 255 at the image's pitch. 0, or -1 with nothing written when the frame is
// shorter than its layout needs or the image can't hold the pixels.
int BaseImage_DecodeYuvFrame(BaseImageYuvLayout layout, const void* frame, size_t frameBytes, int width, int height,
                             BASEIMAGE* image);
// Into planes of the sizes above (yBytes and uvBytes at least those); -1
// with nothing written when the frame or a plane is too short.
int BaseImage_SplitYuvFrame(BaseImageYuvLayout layout, const void* frame, size_t frameBytes, int width, int height,
                            uint8_t* yPlane, size_t yBytes, uint8_t* uvPlane, size_t uvBytes);

// One entry per layout: BaseImage_Decode<L>Frame, BaseImage_Split<L>Frame
// and the movie renderer's names for them, BaseImage_From<L>Frame and
// BaseImage_PlanesFrom<L>Frame.
#define BASEIMAGE_YUV_LAYOUTS(X) X(NV11) X(NV12) X(YV12) X(YUY2) X(UYVY) X(YVYU)
#define BASEIMAGE_YUV_DECLARE(L)                                                                                   \
  inline int BaseImage_Decode##L##Frame(const void* frame, size_t frameBytes, int width, int height,               \
                                        BASEIMAGE* image) {                                                        \
    return BaseImage_DecodeYuvFrame(BaseImageYuv_##L, frame, frameBytes, width, height, image);                    \
  }                                                                                                                \
  inline int BaseImage_Split##L##Frame(const void* frame, size_t frameBytes, int width, int height,                \
                                       uint8_t* yPlane, size_t yBytes, uint8_t* uvPlane, size_t uvBytes) {         \
    return BaseImage_SplitYuvFrame(BaseImageYuv_##L, frame, frameBytes, width, height, yPlane, yBytes, uvPlane,    \
                                   uvBytes);                                                                       \
  }                                                                                                                \
  constexpr auto BaseImage_From##L##Frame = BaseImage_Decode##L##Frame;                                            \
  constexpr auto BaseImage_PlanesFrom##L##Frame = BaseImage_Split##L##Frame;
BASEIMAGE_YUV_LAYOUTS(BASEIMAGE_YUV_DECLARE)
#undef BASEIMAGE_YUV_DECLARE
