// Who serves the sound steps: the sound thread while it runs, the message
// pump and the library's wait once sound runs without it. The measure is a
// one-second stream played once: it ends only when it is refilled past its
// first fill; left alone, its ring plays round for ever.
#include <gtest/gtest.h>

#include <atomic>

#include "Core/Handle.h"
#include "Files/File.h"
#include "Graphics/GraphicsDrawState.h"
#include "Sound/Sound.h"
#include "Sound/SoundLoad.h"
#include "Sound/SoundPlay.h"
#include "Support/SoundTestSupport.h"
#include "Support/TestSupport.h"
#include "Windows/LibraryWin.h"
#include "Windows/Sound/SoundWin.h"
#include "Windows/SystemWin.h"

namespace {

const test_support::Watchdog g_watchdog;

int LoadToneStream() {
  Sound_SetCreateDataType(2);
  const auto wave = sound_test::ReadFixture("tone440.wav");
  const int handle = Sound_LoadFromMemoryImage(wave.data(), wave.size(), 1, -1);
  Sound_SetCreateDataType(0);
  return handle;
}

bool PumpUntilEnded(int handle, int seconds) {
  return test_support::PollUntil([&] { return Sound_CheckPlaying(handle) == 0; }, [] { Library_PumpMessages(); },
                                 seconds);
}

TEST(SoundPump, ServesTheSoundStepsOnlyWithoutTheSoundThread) {
  ASSERT_EQ(SoundWin_SetUseXAudio2(1), 0);
  ASSERT_EQ(Library_Initialize(), 0);
  if (Library_Platform_LogicalProcessorCount() <= 1) {
    Library_Terminate();
    GTEST_SKIP() << "one processor: no sound thread starts";
  }
  ASSERT_EQ(SoundWin_HasSoundThread(), 1);
  EXPECT_EQ(SoundWin_RunsWithoutThread(), 0);
  const int stream = LoadToneStream();
  ASSERT_GE(stream, 0);
  {
    // The thread waits at the lock it holds across its steps; the pump
    // must not run them in its place.
    const CriticalSectionGuard held(Sound_Lock());
    ASSERT_EQ(Sound_Play(stream, 1, 1), 0);
    EXPECT_FALSE(PumpUntilEnded(stream, 2));
  }
  EXPECT_TRUE(PumpUntilEnded(stream, 10));

  // Sound goes on without its thread, as after a failed thread start.
  ASSERT_EQ(SoundWin_StopThread(), 0);
  ASSERT_EQ(SoundWin_RunsWithoutThread(), 1);
  ASSERT_EQ(Sound_Play(stream, 1, 1), 0);
  EXPECT_TRUE(PumpUntilEnded(stream, 10));
  // A long wait pumps on its own; a message wait would leave the ring
  // unfed. Drawn to the back screen, as the player draws, no front-screen
  // repaint timer wakes it.
  ASSERT_EQ(SetActiveDrawScreen(-2), 0);
  ASSERT_EQ(Sound_Play(stream, 1, 1), 0);
  System_WaitMilliSeconds(3000);
  EXPECT_EQ(Sound_CheckPlaying(stream), 0);

  EXPECT_EQ(Library_Terminate(), 0);
  EXPECT_EQ(SoundWin_RunsWithoutThread(), 0);
}

// File reads through the library's stream table; armed, the next read
// (the sound thread refilling a stream) waits until released.
struct StuckReads {
  static inline std::atomic<bool> armed{false};
  static inline HANDLE entered = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  static inline HANDLE release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  static inline size_t (*read)(void*, size_t, size_t, FileStreamId) = nullptr;
  static size_t Read(void* buffer, size_t size, size_t count, FileStreamId stream) {
    if (armed.exchange(false)) {
      SetEvent(entered);
      WaitForSingleObject(release, INFINITE);
    }
    return read(buffer, size, count, stream);
  }
};

// A sound thread stuck past the stop's waits (here in a stream's refill,
// holding the sound lock): sound's shut-down leaves the handles, the locks
// and the device to it, and finishes at the next shut-down once it has gone.
TEST(SoundPump, AStuckSoundThreadKeepsWhatItTouches) {
  ASSERT_EQ(SoundWin_SetUseXAudio2(1), 0);
  ASSERT_EQ(Library_Initialize(), 0);
  if (Library_Platform_LogicalProcessorCount() <= 1) {
    Library_Terminate();
    GTEST_SKIP() << "one processor: no sound thread starts";
  }
  StreamFunctionTable table = *File_GetStreamFunctionTable();
  StuckReads::read = table.Read;
  table.Read = StuckReads::Read;
  ASSERT_EQ(File_SetStreamFunctionsW(&table), 0);
  test_support::PutFile(L"stuck.wav", sound_test::ReadFixture("tone440.wav"));
  SoundLoadParam param;
  Sound_InitLoadParam(&param);
  param.createType = 3;
  const int stream = Sound_LoadFileWithParam(&param, L"stuck.wav", 1, 0);
  ASSERT_GE(stream, 0);
  // Looping, the refill reads the file again at the loop.
  ASSERT_EQ(Sound_Play(stream, 3, 1), 0);
  StuckReads::armed = true;
  ASSERT_EQ(WaitForSingleObject(StuckReads::entered, 30000), WAIT_OBJECT_0);
  // The thread holds the sound lock: only plain fields are read here.
  const int handles = Handle_State.managers[HandleType_Sound].count;
  EXPECT_EQ(Sound_Terminate(), -1);
  EXPECT_NE(test_support::ReadLog().find("サウンドスレッドが終了しないため"), std::string::npos);
  EXPECT_EQ(Sound_State.initialised, 1);
  EXPECT_EQ(SoundWin_IsInitialized(), 1);
  EXPECT_EQ(Handle_State.managers[HandleType_Sound].count, handles);
  SetEvent(StuckReads::release);
  EXPECT_EQ(Library_Terminate(), 0);
  EXPECT_EQ(Sound_State.initialised, 0);
  EXPECT_EQ(SoundWin_IsInitialized(), 0);
  File_SetStreamFunctionsW(nullptr);
}

}  // namespace
