#pragma once
// The platform record of one movie, shared by the Media Foundation and the
// DirectShow halves. The movie handle's entry points at it; MovieWin_Open
// makes it and MovieWin_Release frees it.
#include <cstdint>

#include "Image/BaseImage.h"
#include "Windows/WinAPI.h"

#include <strmif.h>
#include <control.h>

struct MovieHandleEntry;
class MovieRenderer;

constexpr int kMoviePathUnits = 1536;

struct MovieWinEntry {
  MovieHandleEntry* movie;
  BASEIMAGE baseImage;  // the frame; its pixels belong to this record or to the renderer
  int64_t stopTime;     // 100 ns: the stop position (DirectShow) or the duration
  int64_t frameTime;    // 100 ns per frame
  int32_t tempFileFlag;
  wchar_t filePath[kMoviePathUnits];

  // Media Foundation.
  IMFSourceReader* sourceReader;
  IMFMediaType* currentMediaType;
  IMFMediaType* outputMediaType;
  int32_t mfWidth, mfHeight;
  uint32_t rateNumerator, rateDenominator;
  uint32_t aspectNumerator, aspectDenominator;
  int64_t lastSampleTime;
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

  // DirectShow.
  IGraphBuilder* graphBuilder;
  IMediaControl* mediaControl;
  IMediaSeeking* mediaSeeking;
  IBasicAudio* basicAudio;
  MovieRenderer* renderer;  // a counted reference of our own
  int64_t dsTotalFrames;
  uint8_t* frameCopy;  // the frame taken off the renderer, owned here
  size_t frameCopyBytes;
};

// The movie's file as a local path in `filePath`, found through the file
// layer first so that no name reaches the platform unchecked: the absolute
// path of a plain file, or a temporary copy of an archived one (or of any,
// with `forceCopy`), keeping the extension when `keepExtension`. 0 or -1;
// a failed copy leaves nothing behind.
int MovieWin_PreparePath(MovieWinEntry* p, const wchar_t* path, bool forceCopy, bool keepExtension);
// Deletes the temporary copy, if any.
void MovieWin_DeleteTempFile(MovieWinEntry* p);

