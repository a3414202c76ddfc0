/*
 * Plays movies behind handles, through one of two players: the Theora decoder with a separate
 * sound handle for its soundtrack, or the platform player in MovieWin for files the decoder does
 * not open. theoraFlag, set at the end of a successful Theora open, decides which one a call goes
 * to. For Theora, a microsecond clock (theoraPlayTime) is advanced by Movie_UpdateFrame and turned
 * into the frame that is due, so the picture moves only when updates are called. pausedFlag says
 * whether the clock stands still, playFlag whether the movie counts as playing; both set together
 * mark a movie halted by the system, to be resumed later. Movie_RegisterHandleKind must run before
 * movies are opened.
 */
#include "Movie/Movie.h"

#include <cstring>
#include <initializer_list>

#include "Core/BaseFunc.h"
#include "Core/Handle.h"
#include "Core/Log.h"
#include "Core/Memory.h"
#include "Graphics/GraphicsHandle.h"
#include "Movie/MovieOggDecoder.h"
#include "Sound/Sound.h"
#include "Windows/Media/MovieWin.h"
#include "Windows/SystemWin.h"

namespace {

struct MovieState {
  int32_t started;
  MovieOpenParam defaults;
};
MovieState g_movie;

constexpr int kStockFrames = 20;

// 16.16 fixed point, cut off rather than rounded: 29.97 becomes 1964113. The value must stay below
// 32768 to fit.
int64_t Fixed16(double value) { return static_cast<int32_t>(value * 65536.0); }

// Both factors are passed on as unsigned, so neither may be negative.
int64_t MulDiv(int64_t a, int64_t b, uint64_t divisor) {
  return static_cast<int64_t>(BaseFunc_MulDiv128(static_cast<uint64_t>(a), static_cast<uint64_t>(b), divisor));
}

int64_t Now() { return static_cast<int64_t>(Time_GetNowMicroSeconds()); }

// In 64 bits: microseconds pass 2^31 after 35.8 minutes.
int64_t FrameStart(const MovieHandleEntry* e) {
  return static_cast<int64_t>(1000000.0 / e->theoraFrameRate * Theora_GetCurrentFrame(e->decoder));
}

// Restarts the clock at the beginning of the current frame, so time spent paused is not counted as
// played.
void ReanchorClock(MovieHandleEntry* e) {
  e->theoraLastTime = Now();
  e->theoraPlayTime = FrameStart(e);
}

// A soundtrack longer than the movie follows the movie's play type, loop bit included. Any other
// is played with type 1 and started again by Movie_UpdateFrame when the picture wraps.
void PlaySoundtrack(MovieHandleEntry* e) {
  Sound_Play(e->theoraSoundHandle, e->theoraSoundLongerFlag ? e->playType : 1, 0);
}

// 0 could be a valid handle, so -1 stands for none; TerminateEntry relies on this for an entry
// whose open failed halfway.
int InitEntry(HandleHeader* header) {
  auto* e = reinterpret_cast<MovieHandleEntry*>(header);
  e->yPlaneGraph = e->uvPlaneGraph = -1;
  e->theoraSoundHandle = -1;
  return 0;
}

void CloseStream(MovieHandleEntry* e) {
  if (!e->theoraStream) return;
  if (e->theoraStreamIsMemory) File_FreeMemoryStream(reinterpret_cast<MemoryStream*>(e->theoraStream));
  else FileStream_Close(e->theoraStream);
  e->theoraStream = 0;
}

// The decoder reads through the stream, and a memory stream reads imageCopy, so they are released
// in that order. Fields are reset as they go, so that nothing is released twice.
int TerminateEntry(HandleHeader* header) {
  auto* e = reinterpret_cast<MovieHandleEntry*>(header);
  for (int32_t* graph : {&e->yPlaneGraph, &e->uvPlaneGraph})
    if (*graph >= 0) {
      DeleteGraphHandle(*graph);
      *graph = -1;
    }
  MovieWin_Release(e);
  if (e->decoder) Theora_Close(e->decoder);
  CloseStream(e);
  Memory_Free(e->imageCopy);
  e->imageCopy = nullptr;
  if (e->theoraSoundHandle != -1) Handle_Delete(e->theoraSoundHandle);
  e->theoraSoundHandle = -1;
  e->decoder = nullptr;
  e->theoraFlag = 0;
  return 0;
}

// The entry of a live movie handle, its pending load completed first.
MovieHandleEntry* EntryOf(int handle) {
  if (handle < 0 || ((handle & Handle_TypeMask) >> Handle_TypeShift) != HandleType_Movie) return nullptr;
  return reinterpret_cast<MovieHandleEntry*>(Graphics_GetHeaderCompletingLoad(handle));
}

// Walks the used range of slots and skips those that are empty or whose handle no longer resolves
// to the same header. Returns -1 before the handle kind is registered, otherwise 0, even with no
// movies.
template <class Step>
int ForEachMovie(Step step) {
  if (!g_movie.started) return -1;
  const HandleManager& manager = Handle_State.managers[HandleType_Movie];
  for (int index = manager.lowestUsed; manager.count > 0 && index <= manager.highestUsed; ++index) {
    HandleHeader* header = manager.slots[index];
    if (header && Handle_GetHeader(header->handle) == header) step(reinterpret_cast<MovieHandleEntry*>(header));
  }
  return 0;
}

}  // namespace

// started is set only on success, so a failed registration can be tried again, while a second one
// after success gets -1.
int Movie_RegisterHandleKind() {
  if (g_movie.started) return -1;
  const HandleTypeInfo* info = Handle_GetTypeInfo(HandleType_Movie);
  if (HandleManager_Initialize(HandleType_Movie, sizeof(MovieHandleEntry), info->maximum, InitEntry, TerminateEntry,
                               nullptr, info->name) < 0)
    return -1;
  g_movie.started = 1;
  return 0;
}

int Movie_Terminate() {
  if (!g_movie.started) return -1;
  MovieWin_Terminate();
  HandleManager_Terminate(HandleType_Movie);
  g_movie.started = 0;
  return 0;
}

void Movie_InitOpenParam(MovieOpenParam* param) { *param = g_movie.defaults; }

// Tries Theora first and, for files only, falls back to the platform player. Returns the movie
// handle, or -1 with the handle deleted again. With asyncContext set, both ways out through the
// lambdas give back the handle's load count exactly once.
int Movie_Open(int graphHandle, const MovieOpenParam* param, const wchar_t* fileName, const void* image, size_t size,
               int* width, int* height, int asyncContext) {
  const int handle = Handle_Create(HandleType_Movie, asyncContext ? 1 : 0, -1);
  if (handle < 0) return -1;
  auto* e = Handle_GetEntry<MovieHandleEntry>(handle);
  auto fail = [&] {
    if (asyncContext) Handle_DecASyncLoadCount(handle);
    Handle_Delete(handle);
    return -1;
  };
  // Opened stopped on the first frame.
  auto opened = [&] {
    e->pausedFlag = 1;
    e->playFlag = 0;
    e->playType = 1;
    if (asyncContext) Handle_DecASyncLoadCount(handle);
    return handle;
  };
  e->graphHandle = graphHandle;
  e->rightAlphaFlag = param->rightAlphaFlag;
  e->keepAlphaFlag = param->keepAlphaFlag;
  e->noYUVFlag = param->noYUVFlag;
  const StreamFunctionSet* functions;
  if (fileName) {
    e->theoraStream = FileStream_Open(fileName, 0, 1, 0);
    functions = File_GetFileStreamFunctions();
  } else {
    // The memory stream counts in 32 bits. The caller may free its image
    // as soon as the call returns.
    if (size > UINT32_MAX || !image) return fail();
    // An empty image still asks for one byte, so a null result can only mean that the allocation
    // failed.
    e->imageCopy = Memory_Alloc(size ? size : 1, __FILE__, __LINE__);
    if (!e->imageCopy) return fail();
    std::memcpy(e->imageCopy, image, size);
    image = e->imageCopy;
    e->theoraStream = reinterpret_cast<FileStreamId>(File_CreateMemoryStream(image, static_cast<uint32_t>(size)));
    e->theoraStreamIsMemory = 1;
    functions = File_GetMemoryStreamFunctions();
  }
  if (e->theoraStream)
    e->decoder = Theora_Open(functions, e->theoraStream, kStockFrames, e->noYUVFlag, asyncContext);
  if (!e->decoder) {
    // Our stream is closed before the platform player opens the same file by name.
    CloseStream(e);
    // Movies in memory have no platform player.
    if (!fileName) {
      Log_AddUTF16(L"ムービーファイルオープン処理時に失敗しました");
      return fail();
    }
    if (MovieWin_Open(e, fileName, width, height, asyncContext) != 0) {
      Log_AddUTF16(L"ムービーファイルオープン処理時にエラーが発生しました");
      return fail();
    }
    e->width = e->frameImage->Width;
    e->height = e->frameImage->Height;
    return opened();
  }
  TheoraMovieInfo info;
  Theora_GetInfo(e->decoder, &info);
  e->width = info.width;
  e->height = info.height;
  if (width) *width = info.width;
  if (height) *height = info.height;
  e->theoraTotalFrames = info.frameCount;
  e->theoraFrameRate = info.frameRate;
  // 250 frames at 25 per second give 40 * 250 = 10000 ms.
  e->theoraTotalTimeMs = static_cast<int32_t>(1000.0 / info.frameRate * info.frameCount);

  SoundLoadParam sound;
  Sound_InitLoadParam(&sound);
  sound.keep = 1;
  sound.oggVariant = 1;
  sound.disableFlags = -3;  // Ogg Vorbis only
  sound.createType = fileName ? 3 : 2;
  // The soundtrack is loaded from the same file or image as a sound of its own, so it has to be
  // started, stopped and moved alongside the picture by the functions below.
  e->theoraSoundHandle = fileName ? Sound_LoadFileWithParam(&sound, fileName, 1, 0)
                                  : Sound_LoadFromMemoryImageWithParam(&sound, 1, -1, image,
                                                                       static_cast<int64_t>(size), 1, -1, 0);
  // Every failure is folded into -1, the value later tests compare with; a movie without sound
  // still opens.
  if (e->theoraSoundHandle < 0) e->theoraSoundHandle = -1;
  e->theoraSoundTotalTimeMs = static_cast<int32_t>(Sound_GetTotalTime(e->theoraSoundHandle));
  e->theoraSoundFrequency = Sound_GetFrequency(e->theoraSoundHandle);
  e->theoraSoundLongerFlag = e->theoraSoundTotalTimeMs > e->theoraTotalTimeMs ? 1 : 0;
  e->theoraPlayRate = 1.0;
  // From here on the other functions treat the entry as a Theora movie. Failing paths above leave
  // the flag unset.
  e->theoraFlag = 1;
  e->frameImage = Theora_GetBaseImage(e->decoder);
  return opened();
}

MovieHandleEntry* Movie_GetEntry(int handle) { return EntryOf(handle); }

int Movie_SetUpdateCallback(int handle, MovieUpdateCallback callback, int data) {
  MovieHandleEntry* e = EntryOf(handle);
  if (!e) return -1;
  e->updateCallback = callback;
  e->updateCallbackData = data;
  return 0;
}

int Movie_MarkSurfaceLost(int handle) {
  MovieHandleEntry* e = EntryOf(handle);
  if (!e) return -1;
  // Movies of the platform player have no decoder.
  if (e->decoder) Theora_MarkSurfaceLost(e->decoder);
  // The graph's textures are new and empty: the next update puts the frame in again.
  e->imageSetFlag = 0;
  return 0;
}

// Advances the clock by the real time since the last update, works out the frame due and moves the
// decoder there, skipping frames if updates come late. A paused movie keeps its frame, but the
// callback still runs, so a graph whose image was lost can be filled again.
int Movie_UpdateFrame(int handle, int argument) {
  MovieHandleEntry* e = EntryOf(handle);
  if (!e) return -1;
  if (!e->theoraFlag) return MovieWin_UpdateFrame(e, argument);
  TheoraMovieInfo info;
  Theora_GetInfo(e->decoder, &info);
  const int frames = info.frameCount;
  if (!e->pausedFlag) {
    const int64_t now = Now();
    const int64_t elapsed = now - e->theoraLastTime;
    // At normal speed the elapsed time is added exactly, without fixed-point loss. At rate 1.5,
    // 20000 microseconds count as 30000.
    if (e->theoraPlayRate >= 0.999999999 && e->theoraPlayRate <= 1.0000000001) e->theoraPlayTime += elapsed;
    else e->theoraPlayTime += MulDiv(elapsed, Fixed16(e->theoraPlayRate), 65536);
    e->theoraLastTime = now;
    // The divisor is 65536 times 1000000, undoing the fixed point and the microseconds together.
    // At 25 frames per second, a play time of 2000000 gives frame 50.
    int due = static_cast<int32_t>(MulDiv(e->theoraPlayTime, Fixed16(e->theoraFrameRate), 65536000000ull));
    // The clock is not wrapped, only the frame: with 300 frames, a due frame of 310 becomes 10
    // when looping and stays at 299 otherwise.
    if (due >= frames || due < 0) due = (e->playType & 2) ? static_cast<int>(static_cast<uint32_t>(due) % frames)
                                                         : frames - 1;
    const int current = Theora_GetCurrentFrame(e->decoder);
    if (due != current) {
      int step;
      if (due < current) {
        // An earlier frame is reached by stepping forward across the end: from 298 to 3 of 300
        // frames takes 5 steps.
        step = frames - current + due;
        if (!e->theoraSoundLongerFlag) Sound_Play(e->theoraSoundHandle, 1, 1);
      } else {
        step = due - current;
      }
      Theora_AdvanceFrames(e->decoder, step);
      e->frameChangeTime = now;
    } else if (due == frames - 1 && !(e->playType & 2)) {
      // On the last frame of a movie that does not loop, it counts as playing until its soundtrack
      // has ended too.
      if (e->theoraSoundHandle == -1 || Sound_CheckPlaying(e->theoraSoundHandle) != 1) {
        e->playFlag = 0;
        e->pausedFlag = 1;
      }
    }
  }
  if (e->updateCallback) e->updateCallback(e, e->updateCallbackData);
  return 0;
}

// A play type of -1 keeps the present one and 0 becomes 1. A movie already running returns early,
// so its play type is not changed. With systemPlay, only a movie whose playFlag is still set is
// started.
int Movie_Play(int handle, int playType, int systemPlay) {
  MovieHandleEntry* e = EntryOf(handle);
  if (!e) return -1;
  if (playType == -1) playType = e->playType;
  if (playType == 0) playType = 1;
  if (!e->pausedFlag) return 0;
  if (systemPlay && !e->playFlag) return 0;
  e->pausedFlag = 0;
  e->playType = playType;
  e->playFlag = 1;
  if (e->theoraFlag) {
    ReanchorClock(e);
    PlaySoundtrack(e);
  } else {
    MovieWin_Play(e, playType, systemPlay);
  }
  return 0;
}

int Movie_Pause(int handle, int systemPause) {
  MovieHandleEntry* e = EntryOf(handle);
  if (!e) return -1;
  if (e->pausedFlag) return 0;
  if (e->theoraFlag) {
    Sound_Stop(e->theoraSoundHandle);
    // Brings the picture up to the present moment; this must come before pausedFlag is set, as a
    // paused movie no longer advances.
    Movie_UpdateFrame(handle, 0);
  } else if (MovieWin_Pause(e, systemPause) < 0) {
    return 0;
  }
  e->pausedFlag = 1;
  // A system pause leaves playFlag set, which is how Movie_ResumeAll recognises the movies to
  // start again.
  if (!systemPause) e->playFlag = 0;
  return 0;
}

// The same steps as a system pause in Movie_Pause, for each running movie; those already paused
// are left as they are, so a user's pause survives the later resume.
int Movie_SystemStopAll() {
  return ForEachMovie([](MovieHandleEntry* e) {
    if (e->pausedFlag) return;
    if (e->theoraFlag) {
      Sound_Stop(e->theoraSoundHandle);
      Movie_UpdateFrame(e->header.handle, 0);
    } else if (MovieWin_Pause(e, 1) < 0) {
      return;
    }
    e->pausedFlag = 1;
  });
}

int Movie_ResumeAll() {
  return ForEachMovie([](MovieHandleEntry* e) {
    // Paused with playFlag set means halted by the system; a user's pause has cleared playFlag.
    if (!e->pausedFlag || !e->playFlag) return;
    e->pausedFlag = 0;
    if (e->playType == 0) e->playType = 1;
    if (e->theoraFlag) {
      ReanchorClock(e);
      PlaySoundtrack(e);
    } else {
      MovieWin_Play(e, e->playType, 1);
    }
  });
}

int Movie_Seek(int handle, int milliSeconds) {
  MovieHandleEntry* e = EntryOf(handle);
  if (!e) return -1;
  if (!e->theoraFlag) return MovieWin_SeekTime(e, milliSeconds) < 0 ? -1 : 0;
  // The end itself is out of range: a movie of 10000 ms accepts at most 9999.
  if (milliSeconds >= e->theoraTotalTimeMs) return -1;
  // In 64 bits: a product past 2^31 would turn a late seek into an early one.
  Theora_SeekToTime(e->decoder, int64_t{milliSeconds} * 1000);
  // The clock takes the start of the frame the decoder reports, not the time asked for, so the two
  // agree.
  e->theoraPlayTime = FrameStart(e);
  // The sound is stopped while its position changes and restarted only if the movie counts as
  // playing.
  if (e->playFlag) Sound_Stop(e->theoraSoundHandle);
  Sound_SetCurrentTime(milliSeconds, e->theoraSoundHandle);
  if (e->playFlag) Sound_Play(e->theoraSoundHandle, 1, 0);
  return 0;
}

// The test is written so that a NaN rate is refused as well, since comparisons with NaN are false.
int Movie_SetPlayRate(int handle, double rate) {
  MovieHandleEntry* e = EntryOf(handle);
  if (!e) return -1;
  // A factor of 0 or less would run the clock through a huge unsigned factor.
  if (!(rate > 0)) return -1;
  if (!e->theoraFlag) return MovieWin_SetPlayRate(e, rate);
  e->theoraPlayRate = rate;
  // Scales from the frequency stored at opening, so repeated calls do not compound: 44100 at rate
  // 1.5 gives 66150, and rate 1 restores 44100.
  if (e->theoraSoundHandle != -1)
    Sound_SetFrequency(static_cast<int32_t>(e->theoraSoundFrequency * rate), e->theoraSoundHandle);
  return 0;
}

int Movie_SetVolume(int volume, int handle) {
  MovieHandleEntry* e = EntryOf(handle);
  if (!e) return -1;
  if (!e->theoraFlag) return MovieWin_SetVolume(e, volume);
  Sound_SetVolume(volume, e->theoraSoundHandle);
  return 0;
}

// For Theora this is playFlag, so a movie halted by the system still reports 1.
int Movie_GetState(int handle) {
  MovieHandleEntry* e = EntryOf(handle);
  if (!e) return -1;
  return e->theoraFlag ? e->playFlag : MovieWin_GetState(e);
}

int Movie_GetTotalFrames(int handle) {
  MovieHandleEntry* e = EntryOf(handle);
  if (!e) return -1;
  return e->theoraFlag ? e->theoraTotalFrames : MovieWin_GetTotalFrames(e);
}

int Movie_GetFrame(int handle) {
  MovieHandleEntry* e = EntryOf(handle);
  if (!e) return -1;
  return e->theoraFlag ? Theora_GetCurrentFrame(e->decoder) : MovieWin_GetFrame(e);
}

// Microseconds per frame, cut to a whole number: 40000 at 25 frames per second, 33366 at 29.97.
int64_t Movie_GetFrameTime(int handle) {
  MovieHandleEntry* e = EntryOf(handle);
  if (!e) return -1;
  return e->theoraFlag ? static_cast<int32_t>(1000000.0 / e->theoraFrameRate) : MovieWin_GetFrameTime(e);
}

int Movie_GetTimeMs(int handle) {
  MovieHandleEntry* e = EntryOf(handle);
  if (!e) return -1;
  if (!e->theoraFlag) return MovieWin_GetTimeMs(e);
  // Asking for the time can therefore move the movie on and run its callback. The result is the
  // start of the frame now shown, not the clock: frame 50 at 25 per second gives 2000.
  Movie_UpdateFrame(handle, 0);
  return static_cast<int32_t>(Theora_GetCurrentFrame(e->decoder) * 1000 / e->theoraFrameRate);
}
