#pragma once
// The movie player's DirectShow video renderer. It takes uncompressed video
// in eleven layouts and keeps the latest frame: the layout's own RGB, or
// XRGB32 for the YUV layouts, rows top first; when the device converts YUV
// it keeps each YUV frame as a Y plane and an interleaved U, V plane
// instead, and converts only the first one.
//
// Frames are written into back buffers outside any lock and swapped in under
// the frame lock, which the movie side holds while it copies a frame out.
#include <cstdint>

#include "Core/Memory.h"
#include "Windows/Media/DirectShowRendererWin.h"

enum MovieRenderFormat {
  MovieRender_RGB24,
  MovieRender_RGB32,
  MovieRender_YV12,
  MovieRender_NV12,
  MovieRender_YUY2,
  MovieRender_UYVY,
  MovieRender_YVYU,
  MovieRender_NV11,
  MovieRender_RGB565,
  MovieRender_RGB555,
  MovieRender_RGB8,
};

// A FOURCC's video subtype.
constexpr GUID MovieRender_FourCC(char a, char b, char c, char d) {
  return {static_cast<unsigned long>(a | b << 8 | c << 16 | static_cast<unsigned long>(d) << 24),
          0x0000,
          0x0010,
          {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
}

// The format of a proposed type: S_OK, E_POINTER, E_INVALIDARG (the format
// block is not a VIDEOINFOHEADER) or E_FAIL (not video, or none of ours).
HRESULT MovieRender_FormatOf(const AM_MEDIA_TYPE* type, MovieRenderFormat* format);

// The connected frame and the latest picture. Pointers are null until the
// buffers are made; the planes stay null when none are kept.
struct MovieRenderFrame {
  MovieRenderFormat formatCode;
  RGBQUAD palette[256];
  int32_t frameWidth, frameHeight, framePitch;
  int32_t yWidth, yHeight, yPitch;
  int32_t uvWidth, uvHeight, uvPitch;  // uvWidth counts U, V pairs
  int32_t bottomUpFlag;
  int32_t needsConversion;
  const uint8_t* frameBuffer;
  const uint8_t* yPlane;
  const uint8_t* uvPlane;
};

class D_CMovieRender : public D_CBaseVideoRenderer {
 public:
  // `keepPlanes`: the device converts YUV frames (shader model 2.0 or more).
  explicit D_CMovieRender(bool keepPlanes);

  HRESULT CheckMediaType(const AM_MEDIA_TYPE* type) override;
  HRESULT SetMediaType(const AM_MEDIA_TYPE* type) override;
  HRESULT DoRenderSample(IMediaSample* sample) override;

  // With the frame lock held, `take(frame)` when a picture came since the
  // last take; false when none did.
  template <class Take>
  bool TakeNewFrame(Take&& take) {
    D_CAutoLock hold(&frameLock_);
    if (!newFrameFlag_) return false;
    newFrameFlag_ = false;
    take(static_cast<const MovieRenderFrame&>(frame_));
    return true;
  }
  // The connected frame's sizes and format; pointers not to be read.
  MovieRenderFrame Connected();

 private:
  ~D_CMovieRender() override;
  // Makes the missing buffers of the connected type.
  void PrepareBuffers();
  void FreeBuffers();

  const bool keepPlanes_;
  CRITICAL_SECTION frameLock_;
  MovieRenderFrame frame_{};
  bool mediaTypeSet_ = false;
  bool rgbConvertedOnce_ = false;
  bool newFrameFlag_ = false;
  // Front buffers are frame_'s pointers; the back ones are written.
  MemoryBuffer frontRgb_, backRgb_, frontPlanes_, backPlanes_;
  uint64_t rgbBytes_ = 0, yBytes_ = 0, uvBytes_ = 0;
};
