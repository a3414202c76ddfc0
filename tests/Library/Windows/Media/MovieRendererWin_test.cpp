// The movie renderer filter with media types and samples of our own, as the
// system's decoders hand them over, and the DirectShow half's arithmetic.
#include "Windows/Media/MovieRendererWin.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Image/BaseImageYuv.h"
#include "Windows/Media/DirectShowBaseWin.h"
#include "Windows/Media/MovieDirectShowWin.h"

namespace {

constexpr auto FourCC = MovieRender_FourCC;

// A VIDEOINFO block (header and colour table) and the type pointing at it.
struct VideoType {
  VideoType(const GUID& subtype, LONG width, LONG height, const GUID& major = MEDIATYPE_Video,
            const GUID& format = FORMAT_VideoInfo) {
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;
    // Entry i holds blue i, green 255 - i and red i / 2, so swapped channels or a shifted table
    // show up. Entry 7, for example, is blue 7, green 248, red 3.
    for (int i = 0; i < 256; ++i) info.bmiColors[i] = {BYTE(i), BYTE(255 - i), BYTE(i / 2), 0};
    type.majortype = major;
    type.subtype = subtype;
    type.formattype = format;
    type.cbFormat = sizeof info;
    // The pointer leads into this same object. A copied VideoType would still point at the
    // original's block, so pass it by address or reference.
    type.pbFormat = reinterpret_cast<BYTE*>(&info);
  }
  // Bit count and compression stay zero, so the layout can be told from the subtype alone.
  VIDEOINFO info{};
  AM_MEDIA_TYPE type{};
};

// Called on a temporary, the pointer is good only until the end of the full expression. It may be
// passed straight into a call but not stored.
const AM_MEDIA_TYPE* Of(const VideoType& video) { return &video.type; }

// A sample over bytes of the test's own, stamped from `start` (100 ns) when
// that is not negative.
class Sample : public IMediaSample {
 public:
  explicit Sample(std::vector<uint8_t> bytes, REFERENCE_TIME start = -1) : bytes_(std::move(bytes)), start_(start) {}
  STDMETHODIMP QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
  // The count is fake: samples live on the stack and never delete themselves, so nobody may use
  // one after its scope ends.
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP GetPointer(BYTE** out) override {
    *out = bytes_.data();
    return S_OK;
  }
  STDMETHODIMP_(long) GetSize() override { return static_cast<long>(bytes_.size()); }
  // The stop time is one frame at 30 per second after the start (333333 units of 100 ns, about
  // 33.3 ms).
  STDMETHODIMP GetTime(REFERENCE_TIME* start, REFERENCE_TIME* stop) override {
    if (start_ < 0) return VFW_E_SAMPLE_TIME_NOT_SET;
    *start = start_;
    *stop = start_ + 333333;
    return S_OK;
  }
  STDMETHODIMP SetTime(REFERENCE_TIME*, REFERENCE_TIME*) override { return E_NOTIMPL; }
  STDMETHODIMP IsSyncPoint() override { return S_OK; }
  STDMETHODIMP SetSyncPoint(BOOL) override { return E_NOTIMPL; }
  STDMETHODIMP IsPreroll() override { return S_FALSE; }
  STDMETHODIMP SetPreroll(BOOL) override { return E_NOTIMPL; }
  // Same as the buffer size, so a shorter vector is all it takes to make a short sample.
  STDMETHODIMP_(long) GetActualDataLength() override { return static_cast<long>(bytes_.size()); }
  STDMETHODIMP SetActualDataLength(long) override { return E_NOTIMPL; }
  // S_FALSE says that the type has not changed since the last sample, so the connected type stays
  // in force.
  STDMETHODIMP GetMediaType(AM_MEDIA_TYPE**) override { return S_FALSE; }
  STDMETHODIMP SetMediaType(AM_MEDIA_TYPE*) override { return E_NOTIMPL; }
  STDMETHODIMP IsDiscontinuity() override { return S_FALSE; }
  STDMETHODIMP SetDiscontinuity(BOOL) override { return E_NOTIMPL; }
  STDMETHODIMP GetMediaTime(LONGLONG*, LONGLONG*) override { return VFW_E_MEDIA_TIME_NOT_SET; }
  STDMETHODIMP SetMediaTime(LONGLONG*, LONGLONG*) override { return E_NOTIMPL; }

 private:
  std::vector<uint8_t> bytes_;
  REFERENCE_TIME start_;
};

// Holds one reference to the filter and gives it up at the end of the scope. A copy would release
// the same filter twice, so it is used in place.
struct Renderer {
  explicit Renderer(bool keepPlanes) : r(new D_CMovieRender(keepPlanes)) {}
  ~Renderer() { r->Release(); }
  D_CMovieRender* operator->() const { return r; }
  // The picture, when a new one came.
  bool Take(MovieRenderFrame* out, std::vector<uint8_t>* rgb = nullptr, std::vector<uint8_t>* planes = nullptr) {
    // Pixels are copied inside the callback. Afterwards `out` still carries the frame's pointers,
    // so the tests read the copied vectors and use only the sizes and flags from it.
    return r->TakeNewFrame([&](const MovieRenderFrame& f) {
      *out = f;
      // Whole rows are copied, padding included: pitch times height, not width times height.
      if (rgb && f.frameBuffer) rgb->assign(f.frameBuffer, f.frameBuffer + size_t(f.framePitch) * f.frameHeight);
      // Reads both planes in one run, which relies on the chroma plane starting right after the
      // last luma row.
      if (planes && f.yPlane)
        planes->assign(f.yPlane, f.yPlane + size_t(f.yPitch) * f.yHeight + size_t(f.uvPitch) * f.uvHeight);
    });
  }
  D_CMovieRender* r;
};

TEST(MovieRenderer, TakesTheElevenLayoutsInVideoInfoBlocksOnly) {
  Renderer r(false);
  EXPECT_EQ(r->CheckMediaType(nullptr), E_POINTER);
  // Another format block is refused as such, even for a type that is not video.
  EXPECT_EQ(r->CheckMediaType(Of(VideoType(MEDIASUBTYPE_RGB32, 8, 8, MEDIATYPE_Audio, FORMAT_WaveFormatEx))),
            E_INVALIDARG);
  // The subtype and major type are fine here; the format block alone causes the refusal.
  EXPECT_EQ(r->CheckMediaType(Of(VideoType(MEDIASUBTYPE_RGB32, 8, 8, MEDIATYPE_Video, FORMAT_VideoInfo2))),
            E_INVALIDARG);
  // With an accepted format block the error changes to E_FAIL, so the block is judged before the
  // major type.
  EXPECT_EQ(r->CheckMediaType(Of(VideoType(MEDIASUBTYPE_RGB32, 8, 8, MEDIATYPE_Audio))), E_FAIL);
  EXPECT_EQ(r->CheckMediaType(Of(VideoType(FourCC('I', '4', '2', '0'), 8, 8))), E_FAIL);
  // A zero width is refused even though the layout is a supported one.
  EXPECT_EQ(r->CheckMediaType(Of(VideoType(MEDIASUBTYPE_RGB32, 0, 8))), E_FAIL);
  struct Case {
    GUID subtype;
    MovieRenderFormat format;
  } cases[] = {
      {MEDIASUBTYPE_RGB24, MovieRender_RGB24},   {MEDIASUBTYPE_RGB32, MovieRender_RGB32},
      {FourCC('Y', 'V', '1', '2'), MovieRender_YV12}, {FourCC('N', 'V', '1', '2'), MovieRender_NV12},
      {FourCC('Y', 'U', 'Y', '2'), MovieRender_YUY2}, {FourCC('U', 'Y', 'V', 'Y'), MovieRender_UYVY},
      {FourCC('Y', 'V', 'Y', 'U'), MovieRender_YVYU}, {FourCC('N', 'V', '1', '1'), MovieRender_NV11},
      {MEDIASUBTYPE_RGB565, MovieRender_RGB565}, {MEDIASUBTYPE_RGB555, MovieRender_RGB555},
      {MEDIASUBTYPE_RGB8, MovieRender_RGB8},
  };
  for (const Case& c : cases) {
    const VideoType t(c.subtype, 8, 8);
    MovieRenderFormat format;
    EXPECT_EQ(r->CheckMediaType(&t.type), S_OK) << c.format;
    // An assertion that stops the test, because `format` has no value to compare if the call
    // fails.
    ASSERT_EQ(MovieRender_FormatOf(&t.type, &format), S_OK);
    EXPECT_EQ(format, c.format);
  }
}

TEST(MovieRenderer, SizesPitchesAndPlanesFollowTheConnectedType) {
  // RGB rows are padded to four bytes: 101 pixels of 3 bytes make 303, so 304; of 2 bytes 202, so
  // 204; of 1 byte 101, so 104. YUV pitches are those of the converted picture at 4 bytes a pixel,
  // 640 * 4 = 2560. The chroma pitch is twice the chroma width, since each position holds two
  // bytes: 320 gives 640, and NV11's 160 gives 320.
  struct Case {
    GUID subtype;
    LONG width, height;
    int pitch;
    int yWidth, yHeight, yPitch, uvWidth, uvHeight, uvPitch;
  } cases[] = {
      {MEDIASUBTYPE_RGB24, 101, 10, 304, 0, 0, 0, 0, 0, 0},
      {MEDIASUBTYPE_RGB565, 101, 10, 204, 0, 0, 0, 0, 0, 0},
      {MEDIASUBTYPE_RGB8, 101, 10, 104, 0, 0, 0, 0, 0, 0},
      {MEDIASUBTYPE_RGB32, 101, -10, 404, 0, 0, 0, 0, 0, 0},
      {FourCC('Y', 'V', '1', '2'), 640, 360, 2560, 640, 360, 640, 320, 180, 640},
      {FourCC('N', 'V', '1', '1'), 640, 360, 2560, 640, 360, 640, 160, 360, 320},
      {FourCC('Y', 'U', 'Y', '2'), 640, 360, 2560, 640, 360, 640, 320, 360, 640},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pitch);
    Renderer r(true);
    // The type proposed last is not the one connected.
    ASSERT_EQ(r->CheckMediaType(Of(VideoType(MEDIASUBTYPE_RGB32, 7, 7))), S_OK);
    ASSERT_EQ(r->SetMediaType(Of(VideoType(c.subtype, c.width, c.height))), S_OK);
    const MovieRenderFrame f = r->Connected();
    EXPECT_EQ(f.frameWidth, c.width);
    // A negative height only marks the row order; the frame reports its size as positive, -10
    // becoming 10.
    EXPECT_EQ(f.frameHeight, c.height < 0 ? -c.height : c.height);
    EXPECT_EQ(f.framePitch, c.pitch);
    // Only RGB types with a positive height count as bottom-up. YUV types have a positive height
    // here too, yet are expected top-down.
    EXPECT_EQ(f.bottomUpFlag, c.height > 0 && c.yWidth == 0);
    EXPECT_EQ(f.yWidth, c.yWidth);
    EXPECT_EQ(f.yHeight, c.yHeight);
    EXPECT_EQ(f.yPitch, c.yPitch);
    EXPECT_EQ(f.uvWidth, c.uvWidth);
    EXPECT_EQ(f.uvHeight, c.uvHeight);
    EXPECT_EQ(f.uvPitch, c.uvPitch);
    // Keeping planes was asked for in each case, but RGB types have none to keep.
    EXPECT_EQ(f.yPlane != nullptr, c.yWidth != 0);
  }
}

TEST(MovieRenderer, RgbFramesAreStoredTopRowFirstAndShortSamplesDropped) {
  Renderer r(true);
  // Three pixels of 4 bytes make a 12-byte row without padding, so two rows need exactly 24 bytes.
  ASSERT_EQ(r->SetMediaType(Of(VideoType(MEDIASUBTYPE_RGB32, 3, 2))), S_OK);
  MovieRenderFrame f{};
  // Connecting alone gives no picture.
  EXPECT_FALSE(r.Take(&f));
  // Bottom-up (positive height): the sample's first row is the picture's last.
  std::vector<uint8_t> bottomUp(24);
  for (size_t i = 0; i < bottomUp.size(); ++i) bottomUp[i] = static_cast<uint8_t>(i);
  Sample sample(bottomUp);
  EXPECT_EQ(r->DoRenderSample(&sample), S_OK);
  std::vector<uint8_t> rgb;
  ASSERT_TRUE(r.Take(&f, &rgb));
  // The first stored row must be the sample's bytes 12 to 23, the second its bytes 0 to 11.
  EXPECT_TRUE(std::equal(rgb.begin(), rgb.begin() + 12, bottomUp.begin() + 12));
  EXPECT_TRUE(std::equal(rgb.begin() + 12, rgb.end(), bottomUp.begin()));
  // A picture is handed out once; asking again without a new sample gives nothing.
  EXPECT_FALSE(r.Take(&f));
  // One byte less than the 24 needed. The sample is dropped quietly: rendering still returns S_OK,
  // so the missing picture is the only sign.
  Sample shortSample(std::vector<uint8_t>(23));
  EXPECT_EQ(r->DoRenderSample(&shortSample), S_OK);
  EXPECT_FALSE(r.Take(&f));
  EXPECT_EQ(r->DoRenderSample(nullptr), E_POINTER);

  // A palette format carries the type's colour table.
  ASSERT_EQ(r->SetMediaType(Of(VideoType(MEDIASUBTYPE_RGB8, 4, -1))), S_OK);
  const MovieRenderFrame palette = r->Connected();
  EXPECT_EQ(palette.palette[7].rgbBlue, 7);
  EXPECT_EQ(palette.palette[7].rgbGreen, 248);
  EXPECT_EQ(palette.bottomUpFlag, 0);
}

// YUV frames: converted for the CPU every time, or, when the device converts
// them, converted once and split into planes every time.
TEST(MovieRenderer, YuvFramesAreConvertedOrSplitIntoPlanes) {
  const int w = 4, h = 2;
  BaseImageYuvSizes sizes;
  ASSERT_EQ(BaseImage_GetYuvSizes(BaseImageYuv_YUY2, w, h, &sizes), 0);
  auto frameOf = [&](uint8_t y) {
    std::vector<uint8_t> bytes(sizes.frameBytes);
    // YUY2 alternates luma and chroma bytes. Chroma 128 is neutral, so red, green and blue all
    // come out equal to the luma.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = i % 2 ? 128 : y;
    return bytes;
  };
  for (bool keepPlanes : {false, true}) {
    SCOPED_TRACE(keepPlanes);
    Renderer r(keepPlanes);
    ASSERT_EQ(r->SetMediaType(Of(VideoType(FourCC('Y', 'U', 'Y', '2'), w, h))), S_OK);
    // Two different greys on one connection tell a fresh conversion from a kept one: with planes
    // the second frame still shows 200 in its RGB copy, while its luma plane already holds 60.
    for (uint8_t y : {200, 60}) {
      Sample sample(frameOf(y));
      ASSERT_EQ(r->DoRenderSample(&sample), S_OK);
      MovieRenderFrame f{};
      std::vector<uint8_t> rgb, planes;
      ASSERT_TRUE(r.Take(&f, &rgb, &planes));
      EXPECT_EQ(f.bottomUpFlag, 0);
      ASSERT_EQ(rgb.size(), size_t(4 * w * h));
      // Grey in, grey out (full range: Y as it is); with planes only the
      // first frame is converted.
      const uint8_t expected = keepPlanes ? 200 : y;
      EXPECT_EQ(rgb[0], expected);
      EXPECT_EQ(rgb[1], expected);
      EXPECT_EQ(rgb[2], expected);
      EXPECT_EQ(rgb[3], 255);
      // Luma is 4 * 2 = 8 bytes. Chroma is 2 pairs of 2 bytes over 2 rows, 8 more, so 16 in all.
      EXPECT_EQ(planes.size(), keepPlanes ? size_t(w * h + w * h) : 0u);
      if (keepPlanes) {
        EXPECT_EQ(planes[0], y);
        // The first chroma byte, directly behind the 8 luma bytes.
        EXPECT_EQ(planes[w * h], 128);
      }
    }
    // A new connection starts with its own first picture converted.
    ASSERT_EQ(r->SetMediaType(Of(VideoType(FourCC('Y', 'U', 'Y', '2'), w, h))), S_OK);
    Sample sample(frameOf(90));
    ASSERT_EQ(r->DoRenderSample(&sample), S_OK);
    MovieRenderFrame f{};
    std::vector<uint8_t> rgb;
    ASSERT_TRUE(r.Take(&f, &rgb));
    ASSERT_EQ(rgb.size(), size_t(4 * w * h));
    EXPECT_EQ(rgb[0], 90);
  }
}

// An upstream output pin that only says it is one, for connecting the
// renderer's input without a graph.
class OutputPin : public IPin {
 public:
  STDMETHODIMP QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP Connect(IPin*, const AM_MEDIA_TYPE*) override { return E_NOTIMPL; }
  STDMETHODIMP ReceiveConnection(IPin*, const AM_MEDIA_TYPE*) override { return E_NOTIMPL; }
  STDMETHODIMP Disconnect() override { return S_OK; }
  STDMETHODIMP ConnectedTo(IPin**) override { return E_NOTIMPL; }
  STDMETHODIMP ConnectionMediaType(AM_MEDIA_TYPE*) override { return E_NOTIMPL; }
  STDMETHODIMP QueryPinInfo(PIN_INFO*) override { return E_NOTIMPL; }
  // The one answer with content, as the renderer's input has to be joined to an output.
  STDMETHODIMP QueryDirection(PIN_DIRECTION* direction) override {
    *direction = PINDIR_OUTPUT;
    return S_OK;
  }
  STDMETHODIMP QueryId(LPWSTR*) override { return E_NOTIMPL; }
  STDMETHODIMP QueryAccept(const AM_MEDIA_TYPE*) override { return S_FALSE; }
  STDMETHODIMP EnumMediaTypes(IEnumMediaTypes**) override { return E_NOTIMPL; }
  STDMETHODIMP QueryInternalConnections(IPin**, ULONG*) override { return E_NOTIMPL; }
  STDMETHODIMP EndOfStream() override { return S_OK; }
  STDMETHODIMP BeginFlush() override { return S_OK; }
  STDMETHODIMP EndFlush() override { return S_OK; }
  STDMETHODIMP NewSegment(REFERENCE_TIME, REFERENCE_TIME, double) override { return S_OK; }
};

// A connected renderer paused from a stop waits for its first picture, and
// a second pause before it came goes on waiting for it: the picture that
// comes then is shown.
TEST(MovieRenderer, APauseAgainStillWaitsForTheFirstPicture) {
  Renderer r(false);
  OutputPin upstream;
  // The pin comes with a reference that the test releases at the end.
  IPin* input = DShow_FindPin(r.r, PINDIR_INPUT);
  ASSERT_NE(input, nullptr);
  // The negative height makes the sample top-down, so the stored picture can be compared with it
  // byte for byte.
  ASSERT_EQ(input->ReceiveConnection(&upstream, Of(VideoType(MEDIASUBTYPE_RGB32, 3, -2))), S_OK);
  FILTER_STATE state;
  // S_FALSE means that the pause is not complete yet; it needs a picture first.
  EXPECT_EQ(r->Pause(), S_FALSE);
  ASSERT_EQ(r->Pause(), S_FALSE);
  ASSERT_EQ(r->GetState(0, &state), VFW_S_STATE_INTERMEDIATE);
  std::vector<uint8_t> picture(24);
  // Counting from 1 leaves no zero byte, so a cleared buffer cannot pass for the picture.
  for (size_t i = 0; i < picture.size(); ++i) picture[i] = static_cast<uint8_t>(i + 1);
  Sample sample(picture);
  IMemInputPin* memInput = nullptr;
  ASSERT_EQ(input->QueryInterface(IID_IMemInputPin, reinterpret_cast<void**>(&memInput)), S_OK);
  // Must return while still paused: the test has one thread, and a wait for the run here would
  // hang it.
  EXPECT_EQ(memInput->Receive(&sample), S_OK);
  memInput->Release();
  EXPECT_EQ(r->GetState(0, &state), S_OK);
  EXPECT_EQ(state, State_Paused);
  MovieRenderFrame f{};
  std::vector<uint8_t> rgb;
  ASSERT_TRUE(r.Take(&f, &rgb));
  EXPECT_EQ(rgb, picture);
  // Stop comes before the disconnect, as a pin is not to be disconnected while its filter is
  // active. The disconnect must come before the scope ends, because `upstream` is destroyed ahead
  // of the renderer declared above it.
  EXPECT_EQ(r->Stop(), S_OK);
  input->Disconnect();
  input->Release();
}

// Paused with a probe, the renderer shows the first picture and takes the
// samples after it without waiting, keeping their media times; the probe
// ends with its count (the next sample would wait for the run).
TEST(MovieRenderer, AProbeCountsTheSamplesAfterThePicture) {
  Renderer r(false);
  OutputPin upstream;
  IPin* input = DShow_FindPin(r.r, PINDIR_INPUT);
  ASSERT_NE(input, nullptr);
  ASSERT_EQ(input->ReceiveConnection(&upstream, Of(VideoType(MEDIASUBTYPE_RGB32, 3, -2))), S_OK);
  // Armed before the pause, so the first picture counts as one of the three samples.
  r->StartProbe(3);
  EXPECT_FALSE(r->WaitProbe(0));
  EXPECT_EQ(r->Pause(), S_FALSE);
  // The segment starts at 1 s. Probed times are this start plus the sample's stamp: 10000000 +
  // 460000 = 10460000.
  ASSERT_EQ(input->NewSegment(10000000, 30000000, 1.0), S_OK);
  IMemInputPin* memInput = nullptr;
  ASSERT_EQ(input->QueryInterface(IID_IMemInputPin, reinterpret_cast<void**>(&memInput)), S_OK);
  const REFERENCE_TIME stamps[] = {460000, 790000, 1130000};
  for (REFERENCE_TIME stamp : stamps) {
    // Each picture is filled with its stamp in milliseconds (46, 79, 113), which tells later which
    // one was kept.
    Sample sample(std::vector<uint8_t>(24, static_cast<uint8_t>(stamp / 10000)), stamp);
    // None of the three calls may block, as nothing else could start the run.
    EXPECT_EQ(memInput->Receive(&sample), S_OK) << stamp;
  }
  memInput->Release();
  EXPECT_TRUE(r->WaitProbe(0));
  int64_t times[D_CBaseVideoRenderer::kProbeSamples] = {};
  // Returns how many times were recorded, not the room offered.
  ASSERT_EQ(r->ProbedTimes(times, D_CBaseVideoRenderer::kProbeSamples), 3);
  EXPECT_EQ(times[0], 10460000);
  EXPECT_EQ(times[1], 10790000);
  EXPECT_EQ(times[2], 11130000);
  MovieRenderFrame f{};
  std::vector<uint8_t> rgb;
  ASSERT_TRUE(r.Take(&f, &rgb));
  // Still the first picture: the samples after it were timed but did not replace it.
  EXPECT_EQ(rgb, std::vector<uint8_t>(24, 46));
  EXPECT_EQ(r->Stop(), S_OK);
  input->Disconnect();
  input->Release();
}

TEST(MovieDirectShowTiming, FrameTimesFramesAndVolumes) {
  // Where no frame count is usable, the total is the stop time less the first picture's start,
  // divided by the frame time. 20000000 / 400000 gives 50; (20420000 - 460000) / 333333 is about
  // 59.9 and is expected as 60. A start beyond the stop, 460000 against 400000, gives 0 and not a
  // negative count.
  struct Case {
    int64_t stop;
    bool framesKnown;
    int64_t frames, duration, average, start;
    int64_t frameTime, total;
  } cases[] = {
      {0, false, 0, 0, 0, 0, 166666, 0},                        // no duration: 1/60 s
      {20000000, true, 60, 20000000, 0, 0, 333333, 60},        // the graph counts frames
      {20000000, false, 0, 20000000, 333333, 0, 333333, 60},   // it does not: the video's rate
      {20000000, true, 0, 20000000, 400000, 0, 400000, 50},    // a count of 0 is no count
      {20000000, false, 0, 20000000, 0, 0, 166666, 120},       // nothing known
      {20000000, true, int64_t{1} << 32, 20000000, 333333, 0, 333333, 60},  // low 32 bits: 0
      // ASF: 2.04 s, the first picture 46 ms in.
      {20420000, false, 0, 20420000, 333333, 460000, 333333, 60},
      {400000, false, 0, 400000, 333333, 460000, 333333, 0},
  };
  for (const Case& c : cases) {
    const MovieDSTiming t = MovieDS_Timing(c.stop, c.framesKnown, c.frames, c.duration, c.average, c.start);
    EXPECT_EQ(t.frameTime, c.frameTime) << c.stop << " " << c.frames;
    EXPECT_EQ(t.totalFrames, c.total) << c.stop << " " << c.frames;
  }
  // The volume is held to 0 to 10000 and then lowered by 10000, giving DirectShow's scale from
  // -10000 (silence) to 0 (full). So 20000 ends at 0, 5000 at -5000, and -5 at -10000.
  EXPECT_EQ(MovieDS_GraphVolume(20000), 0);
  EXPECT_EQ(MovieDS_GraphVolume(10000), 0);
  EXPECT_EQ(MovieDS_GraphVolume(5000), -5000);
  EXPECT_EQ(MovieDS_GraphVolume(-5), -10000);
}

}  // namespace
