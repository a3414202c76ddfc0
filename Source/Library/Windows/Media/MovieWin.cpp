#include "Windows/Media/MovieWin.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "Core/Memory.h"
#include "Files/File.h"
#include "Graphics/ImageFilterPlatform.h"
#include "Movie/Movie.h"
#include "Windows/FileWin.h"
#include "Windows/Media/MovieDirectShowWin.h"
#include "Windows/Media/MovieMediaFoundationWin.h"
#include "Windows/Media/MovieWinEntry.h"

namespace {

constexpr size_t kCopyChunk = 1 << 20;

bool g_mediaFoundationEnabled = true;

MovieWinEntry* PlatformOf(MovieHandleEntry* movie) { return movie->platform; }

// Copies the open stream into a new temporary file named into `filePath`.
int CopyToTempFile(MovieWinEntry* p, FileStreamId stream, const wchar_t* path, bool keepExtension) {
  wchar_t extension[64] = {};
  if (keepExtension) {
    wchar_t name[kMoviePathUnits], base[kMoviePathUnits];
    if (File_SplitPathW(path, name, sizeof name, nullptr, 0) != 0 ||
        File_SplitExtensionW(name, base, sizeof base, extension, sizeof extension) != 0)
      extension[0] = 0;
  }
  FileStream_Seek(stream, 0, SEEK_END);
  const int64_t size = FileStream_Tell(stream);
  FileStream_Seek(stream, 0, SEEK_SET);
  if (size < 0) return -1;
  const MemoryBuffer buffer = Memory_AllocBuffer(kCopyChunk, __FILE__, __LINE__);
  if (!buffer) return -1;
  void* file = FileWin_CreateTempFile(p->filePath, sizeof p->filePath, extension[0] ? extension : nullptr);
  if (!file) return -1;
  p->tempFileFlag = 1;
  // A short read or write fails the open: a partial copy would play as a
  // cut movie, or not at all, with the failure hidden.
  bool ok = true;
  for (int64_t copied = 0; ok && copied < size;) {
    const size_t chunk = static_cast<size_t>(size - copied < int64_t{kCopyChunk} ? size - copied : kCopyChunk);
    ok = FileStream_Read(buffer.get(), 1, chunk, stream) == chunk &&
         FileWin_WriteBytes(file, buffer.get(), chunk, nullptr) == 0;
    copied += static_cast<int64_t>(chunk);
  }
  if (FileWin_WriteClose(file) != 0) ok = false;
  if (!ok) MovieWin_DeleteTempFile(p);
  return ok ? 0 : -1;
}

}  // namespace

bool MovieWin_WantsPlanes(const MovieWinEntry* p) {
  return !p->movie->noYUVFlag && ImageFilter_DeviceShadersReady_Platform();
}

int MovieWin_PreparePath(MovieWinEntry* p, const wchar_t* path, bool forceCopy, bool keepExtension) {
  if (p->tempFileFlag) return -1;
  const FileStreamId stream = FileStream_Open(path, 0, 1, 0);
  if (!stream) return -1;
  // Ogg files are the library's own decoder's: one it refused is damaged,
  // and the platform's Ogg reader may never return from such a file.
  char capture[4] = {};
  const bool ogg = FileStream_Read(capture, 1, 4, stream) == 4 && std::memcmp(capture, "OggS", 4) == 0;
  FileStream_Seek(stream, 0, SEEK_SET);
  int result;
  if (ogg) {
    result = -1;
  } else if (forceCopy || FileStream_InArchive(stream) == 1) {
    result = CopyToTempFile(p, stream, path, keepExtension);
  } else {
    // The file layer found it as a plain file: the platform gets its
    // absolute local name, never the game's text as it stands.
    result = File_ConvertFullPath(path, p->filePath, sizeof p->filePath, nullptr) == 0 ? 0 : -1;
    for (wchar_t* c = p->filePath; *c; ++c)
      if (*c == L'/') *c = L'\\';
  }
  FileStream_Close(stream);
  return result;
}

void MovieWin_DeleteTempFile(MovieWinEntry* p) {
  if (!p->tempFileFlag) return;
  FileWin_DeleteFile(p->filePath);
  p->tempFileFlag = 0;
}

int MovieWin_Open(MovieHandleEntry* movie, const wchar_t* path, int* width, int* height, int asyncContext) {
  WinAPI_Table();
  auto* p = static_cast<MovieWinEntry*>(Memory_AllocZero(sizeof(MovieWinEntry), __FILE__, __LINE__));
  if (!p) return -1;
  p->movie = movie;
  p->mfSoundHandle = -1;
  movie->platform = p;
  // Media Foundation first, DirectShow when it does not play the file.
  if ((g_mediaFoundationEnabled && MovieMF_Open(p, path, width, height, asyncContext) == 0) ||
      MovieDS_Open(p, path, width, height, asyncContext) == 0) {
    movie->frameImage = &p->baseImage;
    return 0;
  }
  MovieWin_Release(movie);
  return -1;
}

void MovieWin_EnableMediaFoundation(bool enabled) { g_mediaFoundationEnabled = enabled; }

int MovieWin_Release(MovieHandleEntry* movie) {
  MovieWinEntry* p = PlatformOf(movie);
  if (!p) return 0;
  WinAPI_Table();
  // The graphs let the file go before its temporary copy is deleted.
  MovieDS_Release(p);
  MovieMF_Release(p);
  MovieWin_DeleteTempFile(p);
  if (movie->frameImage == &p->baseImage) movie->frameImage = nullptr;
  Memory_Free(p);
  movie->platform = nullptr;
  return 0;
}

int MovieWin_Terminate() {
  MovieMF_Shutdown();
  return 0;
}

// Each operation goes to the half that plays the movie.
#define MOVIE_WIN_DISPATCH(call, none)  \
  MovieWinEntry* p = PlatformOf(movie); \
  if (!p) return none;                  \
  if (p->sourceReader) return MovieMF_##call; \
  if (p->graphBuilder) return MovieDS_##call; \
  return none

int MovieWin_UpdateFrame(MovieHandleEntry* movie, int) { MOVIE_WIN_DISPATCH(UpdateFrame(p), 0); }
int MovieWin_GetState(MovieHandleEntry* movie) { MOVIE_WIN_DISPATCH(GetState(p), movie->playFlag); }
int MovieWin_GetTotalFrames(MovieHandleEntry* movie) { MOVIE_WIN_DISPATCH(GetTotalFrames(p), -1); }
int MovieWin_GetFrame(MovieHandleEntry* movie) { MOVIE_WIN_DISPATCH(GetFrame(p), -1); }
int64_t MovieWin_GetFrameTime(MovieHandleEntry* movie) {
  const MovieWinEntry* p = PlatformOf(movie);
  return p ? p->frameTime / 10 : -1;
}
int MovieWin_Pause(MovieHandleEntry* movie, int) { MOVIE_WIN_DISPATCH(Pause(p), -1); }
int MovieWin_Play(MovieHandleEntry* movie, int, int) { MOVIE_WIN_DISPATCH(Play(p), 0); }
int MovieWin_SeekTime(MovieHandleEntry* movie, int milliSeconds) {
  if (milliSeconds < 0) return -1;
  MOVIE_WIN_DISPATCH(SeekTime(p, milliSeconds), -1);
}
int MovieWin_SetVolume(MovieHandleEntry* movie, int volume) {
  volume = volume < 0 ? 0 : volume > 10000 ? 10000 : volume;
  MOVIE_WIN_DISPATCH(SetVolume(p, volume), -1);
}
int MovieWin_SetPlayRate(MovieHandleEntry* movie, double rate) { MOVIE_WIN_DISPATCH(SetPlayRate(p, rate), -1); }
int MovieWin_GetTimeMs(MovieHandleEntry* movie) { MOVIE_WIN_DISPATCH(GetTimeMs(p), -1); }

void MovieWin_RateOfStamps(const int64_t* stamps, int count, uint32_t* rateNumerator, uint32_t* rateDenominator) {
  if (count < 3 || stamps[count - 1] <= stamps[0]) return;
  // Frames may be missing from the run (the platform drops some): the
  // intervals are counted in the shortest step.
  int64_t step = stamps[count - 1] - stamps[0];
  for (int i = 1; i < count; ++i)
    if (stamps[i] > stamps[i - 1]) step = std::min(step, stamps[i] - stamps[i - 1]);
  const double span = static_cast<double>(stamps[count - 1] - stamps[0]);
  const double kept = 1e7 * std::max(1.0, std::round(span / static_cast<double>(step))) / span;
  // Stamps a few units apart keep no rate a movie has, nor one the fraction
  // can hold, and stamps hours apart one it rounds to nothing (a frame time
  // divides by it): the stated one stays.
  if (kept * 1001 > INT32_MAX || kept * 1000 < 0.5) return;
  const double stated = *rateDenominator ? double(*rateNumerator) / *rateDenominator : 0;
  if (std::fabs(kept - stated) <= stated * 0.02) return;
  const double whole = std::round(kept), ntsc = std::round(kept * 1.001);
  const double wholeOff = std::fabs(kept - whole), ntscOff = std::fabs(kept - ntsc / 1.001);
  if (whole >= 1 && wholeOff <= ntscOff && wholeOff <= kept * 0.005) {
    *rateNumerator = static_cast<uint32_t>(whole);
    *rateDenominator = 1;
  } else if (ntsc >= 1 && ntscOff <= kept * 0.005) {
    *rateNumerator = static_cast<uint32_t>(ntsc * 1000);
    *rateDenominator = 1001;
  } else {
    *rateNumerator = static_cast<uint32_t>(std::lround(kept * 1000));
    *rateDenominator = 1000;
  }
}
