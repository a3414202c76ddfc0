/*
 * Turns the video samples of a DirectShow graph into the picture the movie side copies out. A
 * proposed type is checked against the subtype table, and the accepted one fixes the sizes,
 * pitches and buffers in `frame_`. After that each usable sample is converted or copied into the
 * back buffers without the lock, then swapped to the front under it. `PrepareBuffers` ties these
 * steps together: it makes missing buffers and points `frame_` at the current front ones, so it
 * has to follow every swap.
 */
#include "Windows/Media/MovieRendererWin.h"

#include <cstring>
#include <utility>

#include "Image/BaseImageYuv.h"

namespace {

const CLSID kClsidMovieRender = {0x71771540, 0x2017, 0x11CF, {0xAE, 0x26, 0x00, 0x20, 0xAF, 0xD7, 0x97, 0x67}};

constexpr auto FourCC = MovieRender_FourCC;

// The subtypes in the order they are compared.
struct Subtype {
  GUID guid;
  MovieRenderFormat format;
};
const Subtype kSubtypes[] = {
    {MEDIASUBTYPE_RGB8, MovieRender_RGB8},      {MEDIASUBTYPE_RGB555, MovieRender_RGB555},
    {MEDIASUBTYPE_RGB565, MovieRender_RGB565},  {FourCC('N', 'V', '1', '1'), MovieRender_NV11},
    {FourCC('Y', 'V', 'Y', 'U'), MovieRender_YVYU}, {FourCC('U', 'Y', 'V', 'Y'), MovieRender_UYVY},
    {FourCC('Y', 'U', 'Y', '2'), MovieRender_YUY2}, {FourCC('N', 'V', '1', '2'), MovieRender_NV12},
    {FourCC('Y', 'V', '1', '2'), MovieRender_YV12}, {MEDIASUBTYPE_RGB32, MovieRender_RGB32},
    {MEDIASUBTYPE_RGB24, MovieRender_RGB24},
};

// Bytes per pixel of the RGB formats, and the layout of the YUV ones.
struct FormatInfo {
  int bytesPerPixel;  // 0 for YUV
  // Read only when bytesPerPixel is 0; the RGB formats carry a filler here.
  BaseImageYuvLayout layout;
};
FormatInfo InfoOf(MovieRenderFormat format) {
  switch (format) {
    case MovieRender_RGB24: return {3, BaseImageYuv_NV11};
    case MovieRender_RGB32: return {4, BaseImageYuv_NV11};
    case MovieRender_RGB565:
    case MovieRender_RGB555: return {2, BaseImageYuv_NV11};
    case MovieRender_RGB8: return {1, BaseImageYuv_NV11};
    case MovieRender_YV12: return {0, BaseImageYuv_YV12};
    case MovieRender_NV12: return {0, BaseImageYuv_NV12};
    case MovieRender_YUY2: return {0, BaseImageYuv_YUY2};
    case MovieRender_UYVY: return {0, BaseImageYuv_UYVY};
    case MovieRender_YVYU: return {0, BaseImageYuv_YVYU};
    case MovieRender_NV11: break;
  }
  return {0, BaseImageYuv_NV11};
}

// Keeps the size arithmetic in range: 16384 pixels of 4 bytes give a pitch of 65536, and 16384
// such rows make 2^30 bytes. It also means a negative height can be negated without overflow.
constexpr LONG kMaxFrameSide = 16384;

}  // namespace

// `format` is written only when S_OK is returned.
HRESULT MovieRender_FormatOf(const AM_MEDIA_TYPE* type, MovieRenderFormat* format) {
  if (!type) return E_POINTER;
  if (!IsEqualGUID(type->formattype, FORMAT_VideoInfo) || !type->pbFormat ||
      type->cbFormat < sizeof(VIDEOINFOHEADER))
    return E_INVALIDARG;
  if (!IsEqualGUID(type->majortype, MEDIATYPE_Video)) return E_FAIL;
  for (const Subtype& s : kSubtypes)
    if (IsEqualGUID(type->subtype, s.guid)) {
      *format = s.format;
      return S_OK;
    }
  return E_FAIL;
}

D_CMovieRender::D_CMovieRender(bool keepPlanes) : D_CBaseVideoRenderer(kClsidMovieRender), keepPlanes_(keepPlanes) {
  InitializeCriticalSection(&frameLock_);
}

D_CMovieRender::~D_CMovieRender() { DeleteCriticalSection(&frameLock_); }

HRESULT D_CMovieRender::CheckMediaType(const AM_MEDIA_TYPE* type) {
  MovieRenderFormat format;
  const HRESULT hr = MovieRender_FormatOf(type, &format);
  if (hr != S_OK) return hr;
  // The S_OK above proves that the block holds a whole VIDEOINFOHEADER, so this cast stays in
  // bounds.
  const BITMAPINFOHEADER& bitmap = reinterpret_cast<const VIDEOINFOHEADER*>(type->pbFormat)->bmiHeader;
  // Sizes no frame buffer could hold are refused at once.
  if (bitmap.biWidth <= 0 || bitmap.biWidth > kMaxFrameSide || bitmap.biHeight == 0 ||
      bitmap.biHeight < -kMaxFrameSide || bitmap.biHeight > kMaxFrameSide)
    return E_FAIL;
  return S_OK;
}

// The format comes from the connected type itself, not from the last one
// proposed.
HRESULT D_CMovieRender::SetMediaType(const AM_MEDIA_TYPE* type) {
  // Checked before anything is freed: a refused type leaves the present connection's frame and
  // buffers as they were.
  if (CheckMediaType(type) != S_OK) return VFW_E_TYPE_NOT_ACCEPTED;
  MovieRenderFormat format = MovieRender_RGB32;
  MovieRender_FormatOf(type, &format);
  const auto* video = reinterpret_cast<const VIDEOINFOHEADER*>(type->pbFormat);
  const BITMAPINFOHEADER& bitmap = video->bmiHeader;
  const FormatInfo info = InfoOf(format);
  // Held to the end, so a take can't meet freed buffers or sizes that belong to another type.
  D_CAutoLock hold(&frameLock_);
  FreeBuffers();
  MovieRenderFrame f{};
  f.formatCode = format;
  f.frameWidth = bitmap.biWidth;
  f.frameHeight = bitmap.biHeight < 0 ? -bitmap.biHeight : bitmap.biHeight;
  // A positive height means the sample's bottom row comes first. This describes the sample only:
  // the stored picture is turned upright as it is copied.
  f.bottomUpFlag = bitmap.biHeight > 0;
  if (info.bytesPerPixel) {
    // Rows are padded to 4 bytes: 5 pixels of RGB24 are 15 bytes, and (15 + 3) & ~3 gives 16.
    f.framePitch = (f.frameWidth * info.bytesPerPixel + 3) & ~3;
  } else {
    BaseImageYuvSizes sizes;
    BaseImage_GetYuvSizes(info.layout, f.frameWidth, f.frameHeight, &sizes);
    f.framePitch = 4 * f.frameWidth;
    f.bottomUpFlag = 0;
    f.needsConversion = 1;
    f.yWidth = f.frameWidth;
    f.yHeight = sizes.yRows;
    f.yPitch = sizes.yPitch;
    // A pair takes two bytes, so a pitch of 320 holds 160 pairs.
    f.uvWidth = sizes.uvPitch / 2;
    f.uvHeight = sizes.uvRows;
    f.uvPitch = sizes.uvPitch;
  }
  if (format == MovieRender_RGB8) {
    // The colour table follows the header: as many entries as the block holds.
    const size_t room = (type->cbFormat - sizeof(VIDEOINFOHEADER)) / sizeof(RGBQUAD);
    // With 64 bytes after the header `room` is 16; the other 240 entries keep the zeros of `f`.
    std::memcpy(f.palette, reinterpret_cast<const VIDEOINFO*>(video)->bmiColors,
                (room < 256 ? room : 256) * sizeof(RGBQUAD));
  }
  frame_ = f;
  // Set before the call below, which returns at once without it.
  mediaTypeSet_ = true;
  PrepareBuffers();
  newFrameFlag_ = false;
  // The new buffers are blank: the colour frame is converted again.
  rgbConvertedOnce_ = false;
  return S_OK;
}

void D_CMovieRender::FreeBuffers() {
  for (MemoryBuffer* buffer : {&frontRgb_, &backRgb_, &frontPlanes_, &backPlanes_}) buffer->reset();
  frame_.frameBuffer = frame_.yPlane = frame_.uvPlane = nullptr;
}

// The caller holds the frame lock. Buffers that exist are kept, so repeated calls only fill gaps
// and refresh the pointers.
void D_CMovieRender::PrepareBuffers() {
  if (!mediaTypeSet_) return;
  rgbBytes_ = uint64_t(frame_.framePitch) * uint64_t(frame_.frameHeight);
  yBytes_ = uint64_t(frame_.yPitch) * uint64_t(frame_.yHeight);
  uvBytes_ = uint64_t(frame_.uvPitch) * uint64_t(frame_.uvHeight);
  // A failed allocation is tried again at the next sample.
  auto make = [](MemoryBuffer& buffer, uint64_t bytes) {
    if (buffer || bytes == 0) return;
    buffer = Memory_AllocBuffer(bytes, __FILE__, __LINE__);
    if (buffer) std::memset(buffer.get(), 0, static_cast<size_t>(bytes));
  };
  make(frontRgb_, rgbBytes_);
  make(backRgb_, rgbBytes_);
  if (keepPlanes_ && frame_.needsConversion) {
    // One block holds both planes, the U, V rows starting at yBytes_.
    make(frontPlanes_, yBytes_ + uvBytes_);
    make(backPlanes_, yBytes_ + uvBytes_);
  }
  frame_.frameBuffer = frontRgb_.get();
  frame_.yPlane = frontPlanes_.get();
  frame_.uvPlane = frontPlanes_ ? frontPlanes_.get() + yBytes_ : nullptr;
}

MovieRenderFrame D_CMovieRender::Connected() {
  D_CAutoLock hold(&frameLock_);
  return frame_;
}

// An empty or unreadable sample still returns S_OK and leaves the last picture in place.
HRESULT D_CMovieRender::DoRenderSample(IMediaSample* sample) {
  if (!sample) return E_POINTER;
  BYTE* data = nullptr;
  if (FAILED(sample->GetPointer(&data)) || !data) return S_OK;
  const long length = sample->GetActualDataLength();
  if (length <= 0) return S_OK;
  const size_t bytes = static_cast<size_t>(length);
  // A copy taken under the lock, so the conversion below can read the sizes without holding it.
  MovieRenderFrame f;
  {
    D_CAutoLock hold(&frameLock_);
    PrepareBuffers();
    f = frame_;
  }
  const FormatInfo info = InfoOf(f.formatCode);
  // The back buffers are this thread's alone: the connection does not change
  // while samples flow.
  bool rgbDone = false, planesDone = false;
  // Without plane buffers every sample is converted to RGB; with them only until one conversion
  // succeeds.
  if (backRgb_ && (!backPlanes_ || !rgbConvertedOnce_)) {
    uint8_t* to = backRgb_.get();
    if (f.needsConversion) {
      // Wraps the back buffer, so the decoder writes straight into it.
      BASEIMAGE image{};
      ColorFormat_SetXRGB8(&image.Format);
      image.Width = f.frameWidth;
      image.Height = f.frameHeight;
      image.Pitch = f.framePitch;
      image.Pixels = to;
      rgbDone = BaseImage_DecodeYuvFrame(info.layout, data, bytes, f.frameWidth, f.frameHeight, &image) == 0;
    } else if (bytes >= rgbBytes_) {
      // A short sample would be read past its end: it is dropped.
      const size_t pitch = static_cast<size_t>(f.framePitch);
      // With 4 rows, row 0 takes the sample's row 3 and row 3 its row 0.
      if (f.bottomUpFlag) {
        for (int row = 0; row < f.frameHeight; ++row)
          std::memcpy(to + pitch * row, data + pitch * (f.frameHeight - 1 - row), pitch);
      } else {
        std::memcpy(to, data, static_cast<size_t>(rgbBytes_));
      }
      rgbDone = true;
    }
  }
  if (backPlanes_) {
    uint8_t* planes = backPlanes_.get();
    planesDone = BaseImage_SplitYuvFrame(info.layout, data, bytes, f.frameWidth, f.frameHeight, planes,
                                         static_cast<size_t>(yBytes_), planes + yBytes_,
                                         static_cast<size_t>(uvBytes_)) == 0;
  }
  D_CAutoLock hold(&frameLock_);
  // Each pair swaps only after its own success, so a half-written buffer never comes to the front.
  if (rgbDone) {
    std::swap(frontRgb_, backRgb_);
    rgbConvertedOnce_ = true;
  }
  if (planesDone) std::swap(frontPlanes_, backPlanes_);
  if (rgbDone || planesDone) {
    // The swap left `frame_` pointing at what are now back buffers; this corrects it before the
    // lock is let go.
    PrepareBuffers();
    // If the previous picture was not taken yet, this one simply replaces it.
    newFrameFlag_ = true;
  }
  return S_OK;
}
