#pragma once
// Movie handles: one open movie behind a graph, its clock, its soundtrack
// (a Sound handle streaming the Vorbis track of the same Ogg file) and the
// frame update every draw of the graph runs. Files the library's Theora
// decoder does not take go to the platform's players (files only).
#include <cstddef>
#include <cstdint>

#include "Core/Handle.h"
#include "Files/File.h"
#include "Image/BaseImage.h"

struct TheoraDecoder;
struct MovieHandleEntry;
struct MovieWinEntry;

using MovieUpdateCallback = int (*)(MovieHandleEntry* movie, int data);

struct MovieOpenParam {
  int32_t rightAlphaFlag;  // the right half of each frame is the alpha mask
  int32_t keepAlphaFlag;
  int32_t noYUVFlag;
};

struct MovieHandleEntry {
  HandleHeader header;
  int32_t graphHandle;
  int32_t playType;  // bit 1: loop
  int32_t theoraFlag;
  TheoraDecoder* decoder;
  int64_t theoraLastTime;  // library clock at the last update, microseconds
  int64_t theoraPlayTime;  // movie time reached, microseconds
  int32_t theoraTotalTimeMs;
  int32_t theoraTotalFrames;
  FileStreamId theoraStream;
  int32_t theoraStreamIsMemory;
  void* imageCopy;  // the movie's own copy of a file image in memory
  double theoraFrameRate;
  int32_t theoraSoundLongerFlag;
  int32_t imageSetFlag;  // the graph holds a frame
  int32_t theoraSoundHandle;
  int32_t theoraSoundFrequency;
  int32_t theoraSoundTotalTimeMs;
  double theoraPlayRate;
  int64_t frameChangeTime;
  int32_t width, height;
  int32_t rightAlphaFlag, keepAlphaFlag, noYUVFlag;
  int32_t playFlag;    // meant to play
  int32_t pausedFlag;  // not advancing
  BASEIMAGE* frameImage;
  int32_t yPlaneGraph, uvPlaneGraph;
  MovieUpdateCallback updateCallback;
  int32_t updateCallbackData;
  MovieWinEntry* platform;  // the platform path's record; null for Theora
};

int Movie_RegisterHandleKind();
// -1 when not started.
int Movie_Terminate();
void Movie_InitOpenParam(MovieOpenParam* param);
// From the file, or (fileName null) from the file image in memory, of which
// the movie keeps its own copy. The new handle, stopped on its first frame,
// or -1.
int Movie_Open(int graphHandle, const MovieOpenParam* param, const wchar_t* fileName, const void* image, size_t size,
               int* width, int* height, int asyncContext);
MovieHandleEntry* Movie_GetEntry(int handle);
int Movie_SetUpdateCallback(int handle, MovieUpdateCallback callback, int data);
int Movie_MarkSurfaceLost(int handle);

// Brings the clock and the decoder to the frame due, then runs the update
// callback.
int Movie_UpdateFrame(int handle, int argument);

// Play types: 1 once, 3 loop (bit 1); -1 keeps the last, 0 means 1.
int Movie_Play(int handle, int playType, int systemPlay);
int Movie_Pause(int handle, int systemPause);
// Around losing and regaining the foreground: movies meant to play stay so.
int Movie_SystemStopAll();
int Movie_ResumeAll();
int Movie_Seek(int handle, int milliSeconds);
int Movie_SetPlayRate(int handle, double rate);
int Movie_SetVolume(int volume, int handle);
int Movie_GetState(int handle);
int Movie_GetTotalFrames(int handle);
// The frame shown now.
int Movie_GetFrame(int handle);
int64_t Movie_GetFrameTime(int handle);
int Movie_GetTimeMs(int handle);
