#pragma once
// The platform record of one movie: the movie handle's entry points at it;
// MovieWin_Open makes it and MovieWin_Release frees it.
#include <cstdint>

#include "Image/BaseImage.h"
#include "Windows/WinAPI.h"

struct MovieHandleEntry;
struct IGraphBuilder;
struct IMediaControl;
struct IMediaSeeking;
struct IBasicAudio;
struct IMediaEventEx;
class D_CMovieRender;

constexpr int kMoviePathUnits = 1536;

struct MovieWinEntry {
  MovieHandleEntry* movie;
  BASEIMAGE baseImage;  // the frame; its pixels belong to this record
  int64_t stopTime;     // 100 ns: the duration
  int64_t frameTime;    // 100 ns per frame
  int32_t tempFileFlag;
  wchar_t filePath[kMoviePathUnits];

  IMFSourceReader* sourceReader;
  IMFMediaType* currentMediaType;
  IMFMediaType* outputMediaType;
  int32_t mfWidth, mfHeight;
  uint32_t rateNumerator, rateDenominator;
  uint32_t aspectNumerator, aspectDenominator;
  int64_t lastSampleTime;
  int64_t mfStartTime;     // 100 ns: the first frame's stamp, -1 until read
  int64_t mfSeekPosition;  // 100 ns: where the reader was last sent
  int32_t decodedFrame;
  int32_t mfTotalFrames;
  int32_t targetFrame;
  int64_t mfLastTime, mfPlayTime;  // microseconds
  int32_t mfSoundHandle;
  int32_t mfSoundFrequency;
  double mfPlayRate;
  uint8_t* xrgbBuffer;
  uint8_t* yBuffer;
  uint8_t* uvBuffer;
  int32_t yWidth, yHeight, yPitch;
  int32_t uvWidth, uvHeight, uvPitch;  // uvWidth counts U/V pairs
  int32_t rgbReadyFlag, planesReadyFlag;

  // DirectShow: the graph and the renderer (a counted reference each); the
  // graph runs the clock and plays the sound itself.
  IGraphBuilder* graphBuilder;
  IMediaControl* mediaControl;
  IMediaSeeking* mediaSeeking;
  IBasicAudio* basicAudio;
  IMediaEventEx* mediaEvent;
  D_CMovieRender* renderer;
  int64_t dsTotalFrames;
  int64_t dsStartTime;      // 100 ns: media time of the first picture
  int32_t dsEndedFlag;      // the graph reported the end of its streams
  int32_t dsFramePending;   // a frame taken that the update callback has not seen
};

// Whether frames go to the graph side as Y and UV plane graphs, converted
// on the device (as the graph's frame callback takes them), else as XRGB8.
bool MovieWin_WantsPlanes(const MovieWinEntry* p);

// The movie's file as a local path in `filePath`, found through the file
// layer first so that no name reaches the platform unchecked: the absolute
// path of a plain file, or a temporary copy of an archived one (or of any,
// with `forceCopy`), keeping the extension when `keepExtension`. 0 or -1;
// a failed copy leaves nothing behind.
int MovieWin_PreparePath(MovieWinEntry* p, const wchar_t* path, bool forceCopy, bool keepExtension);
// Deletes the temporary copy, if any.
void MovieWin_DeleteTempFile(MovieWinEntry* p);

// The frame rate the stamps (100 ns) of a run of samples keep, counted in
// its shortest step (frames may be missing from it): the stated rate when
// it is within 2 % of theirs or they are too few to tell, else the nearer
// of the whole and the NTSC (n x 1000/1001) rate within 0.5 %, else theirs
// in 1/1000.
void MovieWin_RateOfStamps(const int64_t* stamps, int count, uint32_t* rateNumerator, uint32_t* rateDenominator);
