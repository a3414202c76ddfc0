// Sound handles, buffers, streams and the mixer, played into memory: the
// sound system starts on the real device, then its buffers are switched to
// the library's own mixer, which the test drives by hand (no sound thread
// runs without the window), so every output sample can be checked.
#include <objbase.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include "Core/ASyncLoad.h"
#include "Core/BaseFunc.h"
#include "Core/Memory.h"
#include "Sound/Music.h"
#include "Sound/SoftSound.h"
#include "Sound/Sound.h"
#include "Support/SoundTestSupport.h"
#include "Support/TestSupport.h"
#include "Windows/LibraryWin.h"
#include "Windows/Sound/SoundWin.h"
#include "Windows/WinAPI.h"

using sound_test::ReadFixture;

namespace {

const test_support::Watchdog g_watchdog;

// The derived fields must agree with the others: 2 channels of 16 bits make a frame of 4 bytes,
// and 44100 frames of 4 bytes make 176400 bytes a second. Byte offsets in the tests below rest on
// this frame of 4 bytes.
const SoundWaveFormat kStereo16 = {1, 2, 44100, 176400, 4, 16, 0};

// Puts the global Sound_State into a known shape around a test. Buffers that a test declares on
// its stack are not handles, so TearDown does not reach them; the test ends them itself with
// SoundBuf_Terminate before they leave scope.
class SoundMemoryDevice : public ::testing::Test {
 protected:
  void SetUp() override {
    // The library's start does this before sound starts.
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    // DirectSound: a self-mixed output would run a mixer thread of its own.
    SoundWin_SetUseXAudio2(1);
    SoundWin_SetUseXAudio2(0);
    // The overrides below have to follow the start, because they replace what it set up for the
    // real device. If an ASSERT fails here, gtest skips the test body but still runs TearDown.
    ASSERT_EQ(Sound_Initialize(), 0);
    Sound_State.selfMixing = 1;
    Sound_State.mixFormat = kStereo16;
    Sound_State.mixValidBits = 16;
    // 22050 frames are half a second at 44100 Hz; the limiter test derives its frame numbers from
    // this length.
    Sound_State.limiterLength = 22050;
    Sound_State.limiterActive = 0;
    ASSERT_EQ(Sound_AllocSelfMixBuffer(0, 256), 0);
  }
  // The handles go first, while selfMixing still has the value their buffers were created and
  // played under. The flag is then cleared, so the shut-down meets the output as it was started.
  void TearDown() override {
    Sound_DeleteAllHandles();
    Sound_State.selfMixing = 0;
    Sound_Terminate();
  }
  // frames of 16-bit stereo output
  std::vector<int16_t> Mix(unsigned frames) {
    // Left and right are interleaved: the two pointers start one sample apart and both advance by
    // 4 bytes a frame. 256 frames fill 512 samples. The check is an EXPECT because an ASSERT
    // cannot be used in a function that returns a value.
    std::vector<int16_t> out(frames * 2);
    EXPECT_EQ(Sound_Mix(out.data(), out.data() + 1, 4, frames), 0);
    return out;
  }
};

// Despite its name, `frames` holds interleaved samples, two bytes each: 100 stereo frames come in
// as 200 elements and make a buffer of 400 bytes. An ASSERT that fails here leaves this helper,
// not the calling test.
void MakeBuffer(SoundBuf& b, const std::vector<int16_t>& frames, const SoundWaveFormat& format = kStereo16) {
  ASSERT_EQ(SoundBuf_Initialize(&b, static_cast<uint32_t>(frames.size() * 2), &format, nullptr, 0), 0);
  std::memcpy(b.waveData->data, frames.data(), frames.size() * 2);
}

// The second channel is the first negated, so swapped or merged sides show up. Ramp(100, 300) ends
// with frame 99 at 29700 and -29700; frames times step has to stay within 16 bits, or the cast
// wraps.
std::vector<int16_t> Ramp(int frames, int step, int channels = 2) {
  std::vector<int16_t> v(frames * channels);
  for (int i = 0; i < frames * channels; ++i) v[i] = static_cast<int16_t>((i / channels) * step * (i % channels ? -1 : 1));
  return v;
}

TEST_F(SoundMemoryDevice, MixerCopiesEndsLoopsAndPans) {
  // With nothing playing the mixer must write zeros itself: 64 frames are 128 samples.
  EXPECT_EQ(Mix(64), std::vector<int16_t>(128, 0));
  SoundBuf b{};
  const auto ramp = Ramp(100, 300);
  MakeBuffer(b, ramp);
  ASSERT_EQ(SoundBuf_Play(&b, 0), 0);
  auto out = Mix(256);
  EXPECT_TRUE(std::equal(ramp.begin(), ramp.end(), out.begin()));
  // The sound has 100 frames, so from sample 200 on the rest of the 256 requested frames must be
  // silence within the same call.
  EXPECT_TRUE(std::all_of(out.begin() + 200, out.end(), [](int16_t v) { return v == 0; }));
  // The position counts frames and stays at the end when the sound runs out. That is why the
  // buffer is rewound below before it is played again.
  EXPECT_EQ(b.playPosition, 100);
  EXPECT_EQ(b.playing, 0);
  EXPECT_EQ(b.inMixList, 0);

  ASSERT_EQ(SoundBuf_SetCurrentPosition(&b, 0), 0);
  EXPECT_EQ(SoundBuf_SetCurrentPosition(&b, 400), -1);  // exactly the length
  ASSERT_EQ(SoundBuf_Play(&b, 1), 0);
  out = Mix(256);
  // The loop turns twice inside one call: output frame 100 is source frame 0 again, and frame 255
  // is source frame 55.
  for (int k = 0; k < 256; ++k) EXPECT_EQ(out[2 * k], ramp[2 * (k % 100)]) << k;
  SoundBuf_Stop(&b, 0);

  // Pan factor 0.5: the left side at half.
  SoundBuf_SetCurrentPosition(&b, 0);
  SoundBuf_Play(&b, 1);
  // Written straight into the field, past SoundBuf_SetPan and its conversion, to test the mixer
  // alone. A positive factor takes from the left and leaves the right whole: frame 1 gives 300 *
  // 0.5 = 150 on the left and -300 on the right.
  b.panFactor = 0.5f;
  out = Mix(50);
  for (int k = 0; k < 50; ++k) {
    EXPECT_EQ(out[2 * k], static_cast<int16_t>(static_cast<float>(ramp[2 * k]) * 0.5f));
    EXPECT_EQ(out[2 * k + 1], ramp[2 * k + 1]);
  }
  // The looping buffer is still playing here and lives on the stack, so it has to be ended before
  // the function returns.
  SoundBuf_Terminate(&b);

  // Without self-mixing Sound_Mix refuses with -1. The flag goes back to 1 afterwards because
  // TearDown deletes the handles under it.
  Sound_State.selfMixing = 0;
  EXPECT_EQ(Sound_Mix(out.data(), out.data() + 1, 4, 4), -1);
  Sound_State.selfMixing = 1;
}

TEST_F(SoundMemoryDevice, BufferFactorsAndLockWrap) {
  SoundBuf b{};
  MakeBuffer(b, Ramp(50, 1));
  // At the end of the scale the factor is exactly 1. The decibel formula alone would give 1 -
  // 0.00001 at 10000, which this exact comparison would reject.
  SoundBuf_SetPan(&b, 10000);
  EXPECT_EQ(b.panFactor, 1.0f);
  // The unit is a hundredth of a decibel: -2000 is -20 dB, which leaves a tenth of the level, and
  // 0.1 - 1 = -0.9. The sign tells which side is reduced.
  SoundBuf_SetPan(&b, -2000);
  EXPECT_FLOAT_EQ(b.panFactor, -0.9f);
  // As with the pan, the lowest volume is a true zero and not the 0.00001 that -100 dB works out
  // to.
  SoundBuf_SetVolumeAll(&b, -10000);
  EXPECT_EQ(b.volumeFactor, 0.0f);
  // Frequency 0 means the sound's own rate. It is stored as -1, and SoundBuf_GetFrequency then
  // answers with the 44100 of the format.
  SoundBuf_SetFrequency(&b, 0);
  EXPECT_EQ(b.frequency, -1);
  int32_t hertz = 0;
  SoundBuf_GetFrequency(&b, &hertz);
  EXPECT_EQ(hertz, 44100);
  void *first, *second;
  uint32_t n1, n2;
  // The buffer is 50 * 4 = 200 bytes long and the lock starts at byte 184. Of the 40 bytes asked
  // for, 16 reach the end and the other 24 wrap to the start of the data, which is where `second`
  // must point.
  ASSERT_EQ(SoundBuf_Lock(&b, (50 - 4) * 4, 40, &first, &n1, &second, &n2), 0);
  EXPECT_EQ(n1, 16u);
  EXPECT_EQ(n2, 24u);
  EXPECT_EQ(second, b.waveData->data);
  // A duplicate keeps the samples after its source is gone.
  SoundBuf copy{};
  // The duplicate shares the sample data through a reference count, so ending the source drops the
  // count to 1 and frees nothing. Index 2 * 49 is the left side of the last frame, which the ramp
  // of step 1 set to 49.
  ASSERT_EQ(SoundBuf_Duplicate(&copy, &b, 0), 0);
  SoundBuf_Terminate(&b);
  EXPECT_EQ(copy.waveData->refCount, 1);
  EXPECT_EQ(reinterpret_cast<int16_t*>(copy.waveData->data)[2 * 49], 49);
  SoundBuf_Terminate(&copy);
}

// Two equal sounds are summed. Their first 20 samples, which are 10 frames, add up to 60000 and go
// over the 16-bit limit; after that the sum is a steady 2000, on which the limiter's gain can be
// read directly.
TEST_F(SoundMemoryDevice, LimiterClipsOntoTheLimitAndRecoversOverHalfASecond) {
  std::vector<int16_t> loud(2 * 30000, 1000);
  for (int i = 0; i < 20; ++i) loud[i] = 30000;
  SoundBuf a{}, b{};
  MakeBuffer(a, loud);
  MakeBuffer(b, loud);
  SoundBuf_Play(&a, 0);
  SoundBuf_Play(&b, 0);
  std::vector<int16_t> out;
  // 110 calls of 256 frames give 28160 frames: enough to pass the end of the recovery, yet fewer
  // than the 30000 in the buffers, so the sound does not end during the test.
  for (int i = 0; i < 110; ++i) {
    auto part = Mix(256);
    out.insert(out.end(), part.begin(), part.end());
  }
  EXPECT_EQ(out[0], 32767);
  EXPECT_GE(out[1], 32766);  // the same gain on the other side
  // Bringing 60000 down to 32767 takes a gain of about 0.55, which would turn 2000 into about
  // 1092. Shortly after the peak the output must still be held below 2000.
  EXPECT_LT(out[2 * 100], 2000);
  EXPECT_GT(out[2 * 22000], out[2 * 100]);
  // The last loud frame is frame 9, and 9 + 22050 = 22059, so by frame 22100 the gain must be back
  // to exactly 1.
  EXPECT_EQ(out[2 * 22100], 2000);
  SoundBuf_Terminate(&a);
  SoundBuf_Terminate(&b);
}

// At half the output rate each source frame yields two output frames: itself, then the midpoint to
// its successor. Output frame 2k starts at sample 4k, and frame 2k + 1 at sample 4k + 2.
TEST_F(SoundMemoryDevice, HalfRateIsInterpolatedWithTruncatedMidpoints) {
  const SoundWaveFormat half = {1, 2, 22050, 88200, 4, 16, 0};
  SoundBuf b{};
  // The odd step of 101 puts the midpoints on halves, so the way they are rounded becomes visible.
  // Rounding down would give -51 on the negative side instead of -50.
  const auto ramp = Ramp(64, 101);
  MakeBuffer(b, ramp, half);
  SoundBuf_Play(&b, 0);
  const auto out = Mix(100);
  for (int k = 0; k < 50; ++k) {
    EXPECT_EQ(out[4 * k], ramp[2 * k]);
    EXPECT_EQ(out[4 * k + 2], ramp[2 * k] + 50);        // 50.5 truncated
    EXPECT_EQ(out[4 * k + 3], ramp[2 * k + 1] - 50);    // -50.5 truncated toward zero
  }
  SoundBuf_Terminate(&b);
}

TEST_F(SoundMemoryDevice, VolumePanFrequencyAndPositions) {
  const auto wave = ReadFixture("bgm.wav");
  const int h = Sound_LoadFromMemoryImage(wave.data(), wave.size(), 3, -1);
  ASSERT_GE(h, 0);
  struct Case {
    // The expected values fit a logarithm of volume / 255. log10(128 / 255) is about -0.2993;
    // times 5000 that is -1496 in mode 0, and times 1000 it is -299 in mode 1, both cut to whole
    // numbers. A volume above 255 counts as 255.
    int mode, volume, channel;
  } cases[] = {{0, 0, 0}, {0, 255, 10000}, {0, 128, 10000 - 1496}, {1, 128, 10000 - 299}, {0, 300, 10000}};
  for (const Case& c : cases) {
    Sound_SetVolumeCalcMode(c.mode);
    ASSERT_EQ(Sound_SetVolume255(c.volume, h), 0);
    EXPECT_EQ(Sound_GetChannelVolume(0, h), c.channel) << c.volume;
  }
  Sound_SetVolumeCalcMode(0);
  // This setter takes the 0 to 10000 scale directly, without the conversion above; values outside
  // the range are clamped and not refused.
  Sound_SetVolume(10000, h);
  EXPECT_EQ(Sound_GetChannelVolume(0, h), 10000);
  Sound_SetVolume(-5, h);
  EXPECT_EQ(Sound_GetChannelVolume(0, h), 0);
  Sound_SetPan(20000, h);
  EXPECT_EQ(Sound_GetPan(h), 10000);
  // -1 drops the override, so the rate reported is that of the file again.
  Sound_SetFrequency(-1, h);
  EXPECT_EQ(Sound_GetFrequency(h), 44100);
  EXPECT_EQ(Sound_GetTotalTime(h), 3000);
  ASSERT_EQ(Sound_SetCurrentTime(1500, h), 0);
  // Positions of a decoded sound are in bytes: 1500 ms are 66150 frames, and 66150 * 4 = 264600.
  EXPECT_EQ(Sound_GetCurrentPosition(h), 264600);
  // A loop whose start equals its end has no frames to play and is refused.
  EXPECT_EQ(Sound_SetLoopSamples(1000, 1000, h), -1);
  EXPECT_EQ(Sound_TimeToSamples(44100, 1500), 66150);
  EXPECT_EQ(Sound_SamplesToTime(44100, 66150), 1500);
  // Multiplying first would give 2^50 * 48000, about 5.4e19, which is past the 64-bit range,
  // although the result 2^50 * 48 fits. The conversion has to avoid that intermediate product.
  EXPECT_EQ(Sound_TimeToSamples(48000, int64_t{1} << 50), (int64_t{1} << 50) * 48);

  // Three buffers take turns; all three play at once.
  Sound_SetVolume(10000, h);
  Sound_SetPan(0, h);
  for (int i = 0; i < 3; ++i) ASSERT_EQ(Sound_Play(h, 1, 1), 0);
  EXPECT_EQ(Sound_CheckPlaying(h), 1);
  // A paused sound still counts as playing, yet adds nothing to the mix. Code that waits for a
  // sound to end therefore keeps waiting through a pause.
  Sound_PauseAll(1);
  EXPECT_EQ(Sound_CheckPlaying(h), 1);
  EXPECT_EQ(Mix(16), std::vector<int16_t>(32, 0));
  Sound_PauseAll(0);
  Sound_Stop(h);
  EXPECT_EQ(Sound_CheckPlaying(h), 0);
  Sound_ProcessPlayFinish();
  // Sound_Duplicate works on a sound held decoded in memory and returns -1 for a stream; the tests
  // below use it to tell the two apart.
  EXPECT_GE(Sound_Duplicate(h, 2), 0);
}

// A feeding thread of its own: counts its calls, and those whose output is
// not the steady sound's 1000 on every sample.
struct SteadyFeeder {
  // Both threads touch these fields while the loop runs, so they are atomic.
  std::atomic<bool> done{false};
  std::atomic<int> calls{0}, broken{0};
  static DWORD WINAPI Run(void* context) {
    auto* feeder = static_cast<SteadyFeeder*>(context);
    std::vector<int16_t> out(2 * 256);
    while (!feeder->done) {
      Sound_Mix(out.data(), out.data() + 1, 4, 256);
      // The check is exact, so one dropped, doubled or scaled voice in a single frame marks the
      // whole call as broken.
      if (!std::all_of(out.begin(), out.end(), [](int16_t v) { return v == 1000; })) ++feeder->broken;
      // Counted last, so a call is included once its output has been checked.
      ++feeder->calls;
    }
    return 0;
  }
};

// The feeding thread mixes while the main thread changes settings as fast as
// it can and plays, stops and ends other buffers: the calls that find the
// buffers busy mix the voices of the call before, so a steady looping sound
// stays whole, and a buffer ended under the mixer is never read again.
TEST_F(SoundMemoryDevice, SettingChangesNeverStopTheFeedingThread) {
  SoundBuf steady{};
  // 1000 frames of the same value on both sides: the turn of the loop cannot be heard, and every
  // correct output sample is 1000 wherever the position stands.
  MakeBuffer(steady, std::vector<int16_t>(2 * 1000, 1000));
  ASSERT_EQ(SoundBuf_Play(&steady, 1), 0);
  // A sound starts at the first call that finds the buffers free.
  EXPECT_EQ(Mix(256), std::vector<int16_t>(512, 1000));
  SteadyFeeder feeder;
  // Started after the mix above has already heard the sound. Otherwise the silence before its
  // first voice would be counted as broken calls.
  HANDLE thread = CreateThread(nullptr, 0, SteadyFeeder::Run, &feeder, 0, nullptr);
  ASSERT_NE(thread, nullptr);
  // A step of 0 makes 300 frames of zeros. The short-lived buffers go through the mixer but add
  // nothing, so the steady sound must still come out as 1000.
  const auto silentRamp = Ramp(300, 0);
  // The feeder's call count ends the loop, not the number of rounds, so the main thread keeps
  // interfering for at least 3000 mixes however fast either thread runs.
  for (int round = 0; feeder.calls < 3000; ++round) {
    // These four calls set the values already in force. They take the whole path of a setting
    // change without altering a single output sample.
    SoundBuf_SetVolumeAll(&steady, 0);
    SoundBuf_SetPan(&steady, 0);
    SoundBuf_SetLoop(&steady, 1);
    SoundBuf_SetFrequency(&steady, 0);
    // A silent buffer of its own each round, played and ended at once.
    SoundBuf other{};
    MakeBuffer(other, silentRamp);
    SoundBuf_Play(&other, round % 2);
    // The offset is a whole number of frames inside the buffer: `round` is a multiple of 3 here,
    // so the largest is 4 * 297 = 1188 of 1200 bytes.
    if (round % 3 == 0) SoundBuf_SetCurrentPosition(&other, 4 * (round % 300));
    // Needed in every round: `other` is a stack object, and its memory is used again as soon as
    // the round ends.
    SoundBuf_Terminate(&other);
  }
  feeder.done = true;
  // The feeder object lives on this stack and the thread writes to it, so the thread must have
  // ended before the results are read and before the function returns.
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
  EXPECT_EQ(feeder.broken, 0) << "of " << feeder.calls << " calls";
  EXPECT_EQ(SoundBuf_CheckPlaying(&steady), 1);
  SoundBuf_Terminate(&steady);
}

TEST_F(SoundMemoryDevice, LoopingStreamTurnsBackSeamlessly) {
  const auto ogg = ReadFixture("bgm_loop.ogg");
  sound_test::Decoder reference(ogg);
  const auto pcm = reference.All();
  const int h = Sound_LoadFromMemoryImage(ogg.data(), ogg.size(), 1, -1);
  ASSERT_GE(h, 0);
  EXPECT_EQ(Sound_Duplicate(h, 1), -1);  // the loop tags made it a stream
  // Play type 3 loops and type 1 plays once; the last argument starts the sound from its top.
  ASSERT_EQ(Sound_Play(h, 3, 1), 0);
  // The tags loop from 1 s to 3 s of the sound. Running 30000 frames past the loop end takes in
  // the turn and a good stretch after it.
  const int loopEnd = 132300, loopStart = 44100, total = loopEnd + 30000;
  std::vector<int16_t> out;
  int64_t positionAfterTurn = -1;
  while (static_cast<int>(out.size() / 2) < total) {
    auto part = Mix(1024);
    out.insert(out.end(), part.begin(), part.end());
    // No sound thread refills the stream here, so the test does it after every 1024 frames, before
    // the ring can run dry.
    Sound_ProcessStreams();
    // Taken once, at the first step past frame 152300. That is after 149 steps, at frame 152576,
    // so the source position should be near 44100 + 20276 = 64376.
    if (out.size() / 2 > static_cast<size_t>(loopEnd + 20000) && positionAfterTurn < 0) {
      positionAfterTurn = Sound_GetCurrentPosition(h) / 4;
    }
  }
  const auto* samples = reinterpret_cast<const int16_t*>(pcm.data());
  int wrong = 0;
  for (int k = 0; k < total; ++k) {
    // Maps an output frame to the source frame that must be heard: up to 132299 they are the same,
    // 132300 is frame 44100 again, and 150000 is frame 61800.
    const int source = k < loopEnd ? k : loopStart + (k - loopEnd);
    // Mismatches are counted, so a fault gives one number and not a message for each of 162300
    // frames.
    wrong += out[2 * k] != samples[2 * source] || out[2 * k + 1] != samples[2 * source + 1];
  }
  EXPECT_EQ(wrong, 0);
  // The reported position must be folded back into the loop, not run on past its end. The upper
  // bound leaves room for the step of 1024 frames at which it was sampled.
  EXPECT_GE(positionAfterTurn, loopStart + 20000);
  EXPECT_LT(positionAfterTurn, loopStart + 21100);
  Sound_Stop(h);
}

TEST_F(SoundMemoryDevice, RatesNoFileHasNeverSizeAStreamRing) {
  // 3.6 GB a second over 156 bytes of data: it plays decoded, but a stream
  // of it would take a ring of seconds of that.
  const auto wave = ReadFixture("finding_huge_rate.wav");
  const int h = Sound_LoadFromMemoryImage(wave.data(), wave.size(), 1, -1);
  ASSERT_GE(h, 0);
  ASSERT_EQ(Sound_Play(h, 3, 1), 0);
  Mix(256);
  Sound_Stop(h);
  // The log is shared by all tests, so only the text written after this point is searched.
  const size_t logAt = test_support::ReadLog().size();
  // Loop points turn a decoded sound into a stream, which is where the ring would be sized. The
  // call has to fail by its own check: the log must hold the message that the data size per second
  // is too large, and no dump from a failed allocation.
  EXPECT_EQ(Sound_SetLoopSamples(1, 20, h), -1);
  const std::string log = test_support::ReadLog().substr(logAt);
  EXPECT_EQ(log.find("Alloc memory dump"), std::string::npos);
  EXPECT_NE(log.find("ストリーム再生するサウンドの１秒あたりのデータサイズが大きすぎます"), std::string::npos);
}

TEST_F(SoundMemoryDevice, StreamPlayedOnceEndsAndRewinds) {
  // Type 2 makes even this half-second sound a stream. The setting is global and applies to later
  // loads, so it is put back to 0 right after the load, before the first check that could leave
  // the test.
  ASSERT_EQ(Sound_SetCreateDataType(2), 0);
  const auto wave = ReadFixture("short.wav");
  const int h = Sound_LoadFromMemoryImage(wave.data(), wave.size(), 1, -1);
  Sound_SetCreateDataType(0);
  ASSERT_GE(h, 0);
  ASSERT_EQ(Sound_Play(h, 1, 1), 0);
  std::vector<int16_t> out;
  // The sound lasts 22050 frames, about 22 steps. The limit of 60 steps ends the loop even if the
  // sound never reported its end.
  for (int i = 0; i < 60 && Sound_CheckPlaying(h) == 1; ++i) {
    auto part = Mix(1024);
    out.insert(out.end(), part.begin(), part.end());
    Sound_ProcessStreams();
  }
  EXPECT_EQ(Sound_CheckPlaying(h), 0);
  // Unlike the plain buffer tested above, which stays at its end, a finished stream goes back to
  // position 0.
  EXPECT_EQ(Sound_GetCurrentPosition(h), 0);
  const auto data = sound_test::Decoder(wave).All();
  EXPECT_EQ(std::memcmp(out.data(), data.data(), data.size()), 0);
  // What follows the data is silence.
  EXPECT_TRUE(std::all_of(out.begin() + data.size() / 2, out.end(), [](int16_t v) { return v == 0; }));
  EXPECT_EQ(Sound_SetCurrentPosition(int64_t{1} << 40, h), -1);
}

TEST_F(SoundMemoryDevice, LoadSettingsAndLongSounds) {
  SoundLoadParam p;
  ASSERT_EQ(Sound_SetCreateDataType(1), 0);
  // The load parameter numbers the types differently: the setting 1 arrives in it as 0. The
  // refused 4 below must leave that setting as it was.
  Sound_InitLoadParam(&p);
  EXPECT_EQ(p.createType, 0);
  EXPECT_EQ(Sound_SetCreateDataType(4), -1);
  Sound_InitLoadParam(&p);
  EXPECT_EQ(p.createType, 0);

  // 180 s stays decoded, 181 s streams (8-bit mono at 8 kHz).
  for (int seconds : {180, 181}) {
    const uint32_t bytes = 8000u * seconds;
    // A plain 44-byte WAV header and then the samples; 128 is the middle of unsigned 8-bit sound.
    // At 8000 bytes a second, 180 s are 1440000 bytes.
    std::vector<unsigned char> wave(44 + bytes, 128);
    // Copies the low n bytes of a 32-bit value, which is the order WAV needs as long as the
    // machine is little-endian.
    auto put = [&](size_t at, uint32_t v, int n) { std::memcpy(&wave[at], &v, n); };
    std::memcpy(&wave[0], "RIFF", 4);
    // The RIFF size leaves out its own 8 bytes: 44 - 8 = 36, plus the samples.
    put(4, 36 + bytes, 4);
    std::memcpy(&wave[8], "WAVEfmt ", 8);
    put(16, 16, 4);
    put(20, 1, 2);
    put(22, 1, 2);
    put(24, 8000, 4);
    put(28, 8000, 4);
    put(32, 1, 2);
    put(34, 8, 2);
    std::memcpy(&wave[36], "data", 4);
    put(40, bytes, 4);
    const int h = Sound_LoadFromMemoryImage(wave.data(), wave.size(), 1, -1);
    ASSERT_GE(h, 0);
    EXPECT_EQ(Sound_Duplicate(h, 1) >= 0, seconds == 180) << seconds;
    EXPECT_EQ(Sound_GetTotalTime(h), seconds * 1000);
  }

  // Loop tags ignored: the Ogg stays decoded and has no loop.
  Sound_SetIgnoreFileLoopInfo(1);
  const auto ogg = ReadFixture("bgm_loop.ogg");
  const int h = Sound_LoadFromMemoryImage(ogg.data(), ogg.size(), 1, -1);
  // Reset before the ASSERT, so that a failed load cannot leave the global setting on for later
  // tests.
  Sound_SetIgnoreFileLoopInfo(0);
  ASSERT_GE(h, 0);
  EXPECT_GE(Sound_Duplicate(h, 1), 0);
  // A loop point makes the decoded sound a stream under the same handle.
  ASSERT_EQ(Sound_SetLoopSamples(1000, 50000, h), 0);
  EXPECT_EQ(Sound_Duplicate(h, 1), -1);
  EXPECT_EQ(Sound_GetTotalTime(h), 3000);
  const int broken = Sound_LoadFromMemoryImage("not a sound", 11, 1, -1);
  EXPECT_EQ(broken, -1);
  // The data is good here; it is the count of 11 buffers that is refused.
  EXPECT_EQ(Sound_LoadFromMemoryImage(ogg.data(), ogg.size(), 11, -1), -1);
}

TEST_F(SoundMemoryDevice, LoopTextFiles) {
  const auto wave = ReadFixture("bgm.wav");
  test_support::PutFile(L"song.wav", wave);
  // The readable texts all mean the same loop, since 44100 + 88200 = 132300. The UTF-16 text needs
  // its length of 62 bytes spelled out because it contains zeros, and it is split before digits so
  // that "\0" and a following digit do not join into one octal escape. Equal start and end are
  // refused, and so is a key in lower case.
  const std::pair<std::string, int> texts[] = {
      {"\xEF\xBB\xBFLOOPSTART=44100\r\nLOOPLENGTH=88200\r\n", 0},
      {"LOOPSTART=44100\r\nLOOPLENGTH=88200\r\n", 0},
      {"LOOPSTART=44100 LOOPEND=132300", 0},
      {std::string("\xFF\xFEL\0O\0O\0P\0S\0T\0A\0R\0T\0=\0" "4\0" "4\0" "1\0" "0\0" "0\0 \0L\0O\0O\0P\0E\0N\0D\0=\0" "1\0" "3\0" "2\0" "3\0" "0\0" "0\0", 62), 0},
      {"LOOPSTART=500\nLOOPEND=500", -1},
      {"loopstart=1 LOOPEND=5", -1},
  };
  for (const auto& [text, result] : texts) {
    test_support::PutFile(L"song_loop.txt", std::vector<unsigned char>(text.begin(), text.end()));
    int64_t start = -1, end = -1;
    // The sound's name is passed, not the text's; the function finds song_loop.txt from it.
    EXPECT_EQ(Sound_ReadLoopText(L"song.wav", &start, &end), result) << text;
    if (result == 0) {
      EXPECT_EQ(start, 44100);
      EXPECT_EQ(end, 132300);
    }
  }
  // With the loop text the file loads as a looping stream.
  test_support::PutFile(L"song_loop.txt", {'L', 'O', 'O', 'P', 'S', 'T', 'A', 'R', 'T', '=', '1', '0', ' ', 'L', 'O', 'O',
                                           'P', 'E', 'N', 'D', '=', '9', '9'});
  const int h = Sound_LoadFile(L"song.wav", 1);
  ASSERT_GE(h, 0);
  EXPECT_EQ(Sound_Duplicate(h, 1), -1);
  wchar_t name[32];
  // The dot belongs to the folder name, so it must not be taken for the start of an extension.
  EXPECT_EQ(Sound_MakeLoopTextName(L"a.b\\noext", name, 32), 0);
  EXPECT_STREQ(name, L"a.b\\noext_loop.txt");
  // "x_loop.txt" has 10 characters and needs 11 with its terminator, so a buffer of 10 is refused.
  EXPECT_EQ(Sound_MakeLoopTextName(L"x.ogg", name, 10), -1);
  EXPECT_EQ(Sound_LoadFile(L"missing.ogg", 1), -1);
}

TEST_F(SoundMemoryDevice, SoftSoundsHoldDecodedPcmAndPlayersKeepTheirs) {
  struct Case {
    const char* file;
    int channels, bits, rate, isFloat;
  } cases[] = {{"tone440.wav", 2, 16, 44100, 0}, {"pcm8.wav", 1, 8, 22050, 0}, {"float.wav", 2, 16, 44100, 0},  // the decoder hands out 16-bit PCM
              
               {"bgm.ogg", 2, 16, 44100, 0}};
  SoundLoadParam param;
  Sound_InitLoadParam(&param);
  for (const Case& c : cases) {
    const auto file = ReadFixture(c.file);
    const int handle = SoftSound_LoadWithParam(&param, nullptr, file.data(), file.size(), 0);
    ASSERT_NE(handle, -1) << c.file;
    int channels = 0, bits = 0, rate = 0, isFloat = -1;
    EXPECT_EQ(SoftSound_GetFormat(handle, &channels, &bits, &rate, &isFloat), 0);
    EXPECT_EQ(channels, c.channels) << c.file;
    EXPECT_EQ(bits, c.bits) << c.file;
    EXPECT_EQ(rate, c.rate) << c.file;
    EXPECT_EQ(isFloat, c.isFloat) << c.file;
    // The samples are the decoder's, frame for frame.
    const auto pcm = sound_test::Decoder(file).All();
    const auto* e = Handle_GetEntry<SoftSoundEntry>(handle);
    // Frames times channels times bytes a sample must equal the decoded size; checking it first
    // keeps the comparison below inside both blocks.
    ASSERT_EQ(SoftSound_GetSampleCount(handle) * channels * bits / 8, static_cast<int64_t>(pcm.size())) << c.file;
    EXPECT_EQ(std::memcmp(e->samples, pcm.data(), pcm.size()), 0) << c.file;
    // A soft sound of the same format, taken from this one.
    const int made = SoftSound_Make(0, 1, 8, 8000, 10, 0, handle, 0);
    EXPECT_EQ(SoftSound_GetFormat(made, &channels, &bits, &rate, &isFloat), 0);
    EXPECT_EQ(bits, c.bits);
    EXPECT_EQ(SoftSound_GetSampleCount(made), 10);
    EXPECT_EQ(SoftSound_Delete(handle), 0);
    EXPECT_EQ(SoftSound_Delete(made), 0);
    EXPECT_EQ(SoftSound_GetFormat(handle, nullptr, nullptr, nullptr, nullptr), -1);
  }
  // Float samples are 32 bits wide whatever width is asked for: the 16 becomes 32, the format tag
  // is 3 for IEEE float, and a stereo frame takes 2 * 4 = 8 bytes.
  const int floats = SoftSound_Create(2, 16, 48000, 100, 1);
  int bits = 0, isFloat = 0;
  EXPECT_EQ(SoftSound_GetFormat(floats, nullptr, &bits, nullptr, &isFloat), 0);
  EXPECT_EQ(bits, 32);
  EXPECT_EQ(isFloat, 1);
  EXPECT_EQ(Handle_GetEntry<SoftSoundEntry>(floats)->format.formatTag, 3);
  EXPECT_EQ(Handle_GetEntry<SoftSoundEntry>(floats)->format.blockAlign, 8);

  // A player is not data: no format, no deletion as data.
  const int player = SoftSound_Make(1, 2, 16, 44100, 0, 0, -1, 0);
  ASSERT_NE(player, -1);
  EXPECT_EQ(SoftSound_GetFormat(player, nullptr, nullptr, nullptr, nullptr), -1);
  EXPECT_EQ(SoftSound_Delete(player), -1);
  EXPECT_NE(Handle_GetHeader(player), nullptr);
  // The ring holds one second, 44100 * 4 bytes. The lead is a thirty-second of it, 5512.5 cut to
  // 5512, which is still a whole 1378 frames.
  EXPECT_EQ(Handle_GetEntry<SoftSoundEntry>(player)->bufferBytes, 176400);
  EXPECT_EQ(Handle_GetEntry<SoftSoundEntry>(player)->leadBytes, 5512);
  // The list runs between two fixed end nodes, so an empty list is the first pointing at the
  // second, as it must again after the deletion.
  EXPECT_EQ(Sound_State.softPlayerList[0].next->handle, player);
  EXPECT_EQ(Handle_Delete(player), 0);
  EXPECT_EQ(Sound_State.softPlayerList[0].next, &Sound_State.softPlayerList[1]);

  // Damaged data and impossible sizes are refused without a handle left behind.
  const unsigned char junk[64] = {'R', 'I', 'F', 'F'};
  EXPECT_EQ(SoftSound_LoadWithParam(&param, nullptr, junk, sizeof junk, 0), -1);
  // 2^40 frames of 4 bytes are 4 TiB; the size must be refused, not cut to 32 bits and allocated.
  EXPECT_EQ(SoftSound_Create(2, 16, 44100, int64_t{1} << 40, 0), -1);
  EXPECT_EQ(SoftSound_Create(0, 16, 44100, 10, 0), -1);
}

// The load-thread pool with one loader running, which a gate item can hold.
struct LoadPool {
  LoadPool() {
    EXPECT_EQ(ASyncLoad_Initialize(GetCurrentThreadId()), 0);
    // The count is set to 1 before two threads are started, so one held item is enough to stop the
    // whole queue.
    ASyncLoad_SetThreadCount(1);
    EXPECT_EQ(ASyncLoad_StartThreads(2), 0);
  }
  // The gate is opened first, because a loader still waiting on it would keep CloseThreads from
  // finishing.
  ~LoadPool() {
    Open();
    ASyncLoad_SetUseFlag(0);
    EXPECT_EQ(ASyncLoad_CloseThreads(), 0);
    ASyncLoad_Terminate();
    ASyncLoad_State.allowedRunningSet = 0;
  }
  // Runs on the loader thread. It sets `held` before it waits, which tells Block that the loader
  // is taken; the wait ends by itself after a minute.
  static void Hold(ASyncLoadItem* item) {
    int offset = 0;
    auto* pool = reinterpret_cast<LoadPool*>(static_cast<intptr_t>(ASyncLoad_GetInt(item->parameters, &offset)));
    pool->held = 1;
    WaitForSingleObject(pool->gate, 60000);
  }
  // Occupies the running loader until Open.
  void Block() {
    int size = 0;
    // The first pass, with no destination, just adds up the size. The second pass must put the
    // same values in the same order, with the offset started again from 0.
    ASyncLoad_PutInt(nullptr, &size, 0);
    ASyncLoadItem* item = ASyncLoad_AllocItem(size);
    int offset = 0;
    // The address travels as a 32-bit integer, so this holds where pointers are 32 bits wide.
    ASyncLoad_PutInt(item->parameters, &offset, static_cast<int32_t>(reinterpret_cast<intptr_t>(this)));
    item->function = Hold;
    ASSERT_EQ(ASyncLoad_AddItem(item), 0);
    // Waits up to about 30 s for the loader to pick up the item. Returning earlier would let the
    // loads of the test reach a free loader.
    for (int i = 0; i < 30000 && !held; ++i) Sleep(1);
    ASSERT_TRUE(held);
  }
  void Open() { SetEvent(gate); }
  // A manual-reset event: once opened it stays open. The gate and `held` are initialized before
  // the constructor's body starts the threads, though they are declared below it.
  HANDLE gate = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::atomic<int> held{0};
};

TEST_F(SoundMemoryDevice, QueuedLoadsStayPendingUntilTheSoundIsUsed) {
  // Being a local, the pool is gone before TearDown runs, so no loader is left when the sound
  // system shuts down.
  LoadPool pool;
  // The loader must be held before the first load is queued; otherwise the pending states checked
  // below would depend on timing.
  pool.Block();
  test_support::PutFile(L"queued.wav", ReadFixture("short.wav"));
  ASyncLoad_SetUseFlag(1);
  auto ogg = ReadFixture("bgm.ogg"), loop = ReadFixture("bgm_loop.ogg");
  const int decoded = Sound_LoadFromMemoryImage(ogg.data(), ogg.size(), 3, -1);
  const int looped = Sound_LoadFromMemoryImage(loop.data(), loop.size(), 1, -1);
  // The caller's images may go as soon as the calls return.
  std::fill(ogg.begin(), ogg.end(), 0);
  std::fill(loop.begin(), loop.end(), 0);
  const int fromFile = Sound_LoadFile(L"queued.wav", 1);
  // Damaged data and a missing file still give a handle while loads are queued. The failure shows
  // at the first use.
  const int broken = Sound_LoadFromMemoryImage("not a sound", 11, 1, -1);
  const int missing = Sound_LoadFile(L"missing.ogg", 1);
  const int dropped = Sound_LoadFile(L"queued.wav", 1);
  SoundLoadParam param;
  Sound_InitLoadParam(&param);
  auto wave = ReadFixture("tone440.wav");
  const int soft = SoftSound_LoadWithParam(&param, nullptr, wave.data(), wave.size(), 1);
  std::fill(wave.begin(), wave.end(), 0);
  const int softFile = SoftSound_LoadWithParam(&param, L"queued.wav", nullptr, 0, 1);
  const int softBroken = SoftSound_LoadWithParam(&param, nullptr, "not a sound", 11, 1);
  const int player = SoftSound_Make(1, 2, 16, 44100, 0, 0, -1, 1);
  // Cleared before anything else is created, so later calls work at once; the loads already queued
  // stay queued.
  ASyncLoad_SetUseFlag(0);
  for (int h : {decoded, looped, fromFile, broken, missing, dropped, soft, softFile, softBroken, player}) {
    ASSERT_GE(h, 0);
    EXPECT_EQ(Handle_IsASyncLoading(h), 1);
  }
  // Deleting a load nobody has started takes it out of the queue.
  EXPECT_EQ(Handle_Delete(dropped), 0);
  EXPECT_EQ(Handle_GetHeader(dropped), nullptr);

  // Every use completes the load first, though the loader is still held.
  EXPECT_EQ(Sound_GetTotalTime(decoded), 3000);
  EXPECT_EQ(Handle_IsASyncLoading(decoded), 0);
  EXPECT_EQ(Handle_GetHeader(decoded)->loadResult, 0);
  EXPECT_GE(Sound_Duplicate(decoded, 1), 0);
  EXPECT_EQ(Sound_Duplicate(looped, 1), -1);  // its loop tags made it a stream
  EXPECT_EQ(Sound_GetTotalTime(fromFile), 500);
  // The first use runs the load, which fails, so the call returns -1 and the handle disappears
  // with it.
  EXPECT_EQ(Sound_CheckPlaying(broken), -1);
  EXPECT_EQ(Handle_GetHeader(broken), nullptr);
  EXPECT_EQ(Sound_CheckPlaying(missing), -1);
  EXPECT_EQ(Handle_GetHeader(missing), nullptr);
  const auto tone = sound_test::Decoder(ReadFixture("tone440.wav")).All();
  // A frame is 4 bytes here, so this compares byte sizes before the memcmp reads them.
  ASSERT_EQ(SoftSound_GetSampleCount(soft) * 4, static_cast<int64_t>(tone.size()));
  EXPECT_EQ(std::memcmp(Handle_GetEntry<SoftSoundEntry>(soft)->samples, tone.data(), tone.size()), 0);
  EXPECT_EQ(SoftSound_GetSampleCount(softFile), 22050);
  EXPECT_EQ(SoftSound_GetSampleCount(softBroken), -1);
  EXPECT_EQ(Handle_GetHeader(softBroken), nullptr);
  EXPECT_EQ(SoftSound_Delete(player), -1);  // completed, and a player
  EXPECT_EQ(Handle_GetEntry<SoftSoundEntry>(player)->bufferBytes, 176400);

  // What was loaded behind the caller's back plays the decoder's samples.
  for (const auto& [h, file] : {std::pair{decoded, "bgm.ogg"}, std::pair{looped, "bgm_loop.ogg"}}) {
    const auto pcm = sound_test::Decoder(ReadFixture(file)).All();
    ASSERT_EQ(Sound_Play(h, 1, 1), 0);
    const auto out = Mix(4096);
    // 8192 samples of 2 bytes. The caller's images were overwritten with zeros before the loads
    // ran, so a match shows that the queue kept copies of its own.
    EXPECT_EQ(std::memcmp(out.data(), pcm.data(), out.size() * 2), 0) << file;
    Sound_Stop(h);
  }
  EXPECT_EQ(pool.held, 1);
}

// Appends 16-bit frames to a player's queue.
void QueueFrames(SoftSoundEntry* e, const std::vector<int16_t>& samples) {
  const int bytes = static_cast<int>(samples.size() * 2);
  // The space is reserved before the storage, write position and capacity are read, since
  // reserving may change them.
  ASSERT_EQ(RingBuffer_Reserve(&e->queue, bytes), 0);
  const auto* from = reinterpret_cast<const uint8_t*>(samples.data());
  RingBuffer& q = e->queue;
  for (int i = 0; i < bytes; ++i) {
    // Copied byte by byte because the ring may wrap at any byte, even in the middle of a frame.
    q.storage[q.writePosition] = from[i];
    q.writePosition = (q.writePosition + 1) % q.capacity;
  }
  // The bytes in the ring and the frames in the entry describe the same queue and have to grow
  // together; 12000 bytes at 4 a frame are 3000 frames.
  q.stored += bytes;
  e->queuedFrames += bytes / e->format.blockAlign;
}

TEST_F(SoundMemoryDevice, PlayerPlaysItsQueueThenSilenceAndReportsTheEndOnceHeard) {
  const int player = SoftSound_Make(1, 2, 16, 44100, 0, 0, -1, 0);
  ASSERT_NE(player, -1);
  auto* e = Handle_GetEntry<SoftSoundEntry>(player);
  std::vector<int16_t> first = Ramp(3000, 7), second = Ramp(500, 11);
  for (auto* v : {&first, &second}) {
    // Setting the lowest bit makes every sample odd and so never zero; the ramp's first frame
    // becomes 1 on both sides.
    for (int16_t& x : *v) x = static_cast<int16_t>(x | 1);  // no zeros: silence is told apart
  }
  QueueFrames(e, first);
  // Not started: nothing is fed.
  SoftSound_ProcessPlayers();
  EXPECT_EQ(e->writeCursor, 0);
  e->started = 1;
  // Started by hand and looping, because the player's buffer is a ring that
  // SoftSound_ProcessPlayers keeps filling ahead of the play cursor.
  ASSERT_EQ(SoundBuf_Play(&e->buffer, 1), 0);
  std::vector<int16_t> out;
  int endSeenAt = -1;
  for (int step = 0; step < 40; ++step) {
    SoftSound_ProcessPlayers();
    const int heard = static_cast<int>(out.size() / 2);
    // Remembers how many frames had been mixed at the first step that saw the flag, not the step's
    // number.
    if (e->endPassed && endSeenAt < 0) endSeenAt = heard;
    // The queue is cut in whole frames and fed one lead ahead of the cursor.
    const int ahead = ((e->writeCursor / 4 - heard % 44100) % 44100 + 44100) % 44100;
    EXPECT_GE(ahead, e->leadBytes / 4) << step;
    auto part = Mix(256);
    out.insert(out.end(), part.begin(), part.end());
  }
  EXPECT_TRUE(std::equal(first.begin(), first.end(), out.begin()));
  EXPECT_TRUE(std::all_of(out.begin() + first.size(), out.end(), [](int16_t v) { return v == 0; }));
  // The end is kept as a byte offset in the ring: 3000 frames of 4 bytes.
  EXPECT_EQ(e->endPoint, 12000);
  // Reported at the first step after the cursor passed the last real frame.
  EXPECT_GT(endSeenAt, 3000);
  // The cursor moves 256 frames a step, so the first step past frame 3000 is at 3072; the report
  // may not be later than one step.
  EXPECT_LE(endSeenAt, 3000 + 256);

  // Data again: the end is gone and the new frames follow the silence.
  QueueFrames(e, second);
  std::vector<int16_t> later;
  for (int step = 0; step < 20; ++step) {
    const int queued = e->queuedFrames;
    SoftSound_ProcessPlayers();
    // Looks at the step that took the new frames out of the queue: feeding real data must clear
    // both the end point and the flag.
    if (queued > 0 && e->queuedFrames == 0) {
      EXPECT_EQ(e->endPoint, -1);
      EXPECT_EQ(e->endPassed, 0);
    }
    auto part = Mix(256);
    later.insert(later.end(), part.begin(), part.end());
  }
  EXPECT_EQ(e->queuedFrames, 0);
  const auto at = std::find_if(later.begin(), later.end(), [](int16_t v) { return v != 0; });
  ASSERT_LE(later.end() - at, static_cast<long>(later.size()));
  // Guards the comparisons below: from the first sample that is not zero there must be room for
  // all 1000 samples of `second`.
  ASSERT_GE(later.end() - at, static_cast<long>(second.size()));
  EXPECT_TRUE(std::equal(second.begin(), second.end(), at));
  EXPECT_TRUE(std::all_of(at + second.size(), later.end(), [](int16_t v) { return v == 0; }));
  // Paused with the window, resumed after.
  EXPECT_EQ(SoftSound_PauseAllPlayers(1), 0);
  EXPECT_EQ(SoundBuf_CheckPlaying(&e->buffer), 0);
  EXPECT_EQ(SoftSound_PauseAllPlayers(0), 0);
  EXPECT_EQ(SoundBuf_CheckPlaying(&e->buffer), 1);
  EXPECT_EQ(Handle_Delete(player), 0);
}

// The MCI commands sent, recorded in place of the system's.
struct MciCall {
  UINT command;
  DWORD_PTR flags;
  DWORD from;
};
// Global because the replaced function is a plain pointer without a context argument to carry the
// list.
std::vector<MciCall> g_mciCalls;
MCIERROR WINAPI RecordMci(MCIDEVICEID, UINT command, DWORD_PTR flags, DWORD_PTR record) {
  // Reads the record as MCI_PLAY_PARMS whatever the command is, so `from` has a meaning for
  // MCI_PLAY alone; 0xFFFFFFFF stands for a call without a record. The 0 returned tells the
  // library that the command succeeded.
  g_mciCalls.push_back({command, flags, record ? reinterpret_cast<MCI_PLAY_PARMS*>(record)->dwFrom : 0xFFFFFFFFu});
  return 0;
}

TEST_F(SoundMemoryDevice, MusicHandlesAndTheMusicFileHandle) {
  WinAPI_Prepare();
  // The function table is shared by the whole process, so the original pointer is kept and put
  // back at the end of the test.
  const auto kept = WinAPI_FunctionTable.mciSendCommandWFunc;
  WinAPI_FunctionTable.mciSendCommandWFunc = RecordMci;
  g_mciCalls.clear();
  // The notification: loop play replays from 0, a playing sequencer closes once.
  EXPECT_EQ(Music_OnMciNotify(), 0);
  EXPECT_TRUE(g_mciCalls.empty());
  Sound_State.midiLoopPlay = 1;
  Music_OnMciNotify();
  Sound_State.midiLoopPlay = 0;
  // The sequencer started by the loop play counts as running. The first notification without
  // looping closes it and the second finds nothing to close, hence two recorded calls in all.
  Music_OnMciNotify();
  Music_OnMciNotify();
  ASSERT_EQ(g_mciCalls.size(), 2u);
  EXPECT_EQ(g_mciCalls[0].command, static_cast<UINT>(MCI_PLAY));
  // 5 is MCI_NOTIFY (1) plus MCI_FROM (4): play from the given position and report the end again,
  // which keeps the loop going.
  EXPECT_EQ(g_mciCalls[0].flags, 5u);
  EXPECT_EQ(g_mciCalls[0].from, 0u);
  EXPECT_EQ(g_mciCalls[1].command, static_cast<UINT>(MCI_CLOSE));

  const int music = Handle_Create(HandleType_Music, 0, -1);
  ASSERT_GE(music, 0);
  auto* m = Handle_GetEntry<MusicEntry>(music);
  EXPECT_EQ(m->volume, 255);
  // With MCI the sequencer's state answers.
  m->playing = m->started = 1;
  // The flags just set are not believed: the sequencer was closed above, so the answer is 0.
  EXPECT_EQ(Music_CheckPlaying(music), 0);
  Music_UpdatePlayStates();  // MCI: the flags stay as the play set them
  EXPECT_EQ(m->playing, 1);
  // Stopping closes the sequencer a loop play had restarted.
  Sound_State.midiLoopPlay = 1;
  Music_OnMciNotify();
  EXPECT_EQ(Music_CheckPlaying(music), 1);
  // A marker that is not zero, so that the reset by Music_Stop can be seen.
  Sound_State.musicFilePosition = 99;
  EXPECT_EQ(Music_Stop(music), 0);
  EXPECT_EQ(g_mciCalls.back().command, static_cast<UINT>(MCI_CLOSE));
  EXPECT_EQ(Sound_State.midiLoopPlay, 0);
  EXPECT_EQ(Sound_State.musicFilePosition, 0);
  EXPECT_EQ(m->playing + m->started, 0);
  EXPECT_EQ(Music_CheckPlaying(music), 0);
  EXPECT_EQ(Music_CheckPlaying(music + 1), -1);
  // In the DirectMusic modes the piece's own flag answers.
  Sound_State.midiMode = 1;
  m->playing = 1;
  EXPECT_EQ(Music_CheckPlaying(music), 1);
  Sound_State.midiMode = 3;
  EXPECT_EQ(Music_CheckPlaying(music), -1);
  Sound_State.midiMode = 0;
  m->playing = 0;

  // A Sound handle as the music file answers for the piece and goes with it.
  EXPECT_EQ(Sound_StopMusicFile(), 0);
  const auto wave = ReadFixture("short.wav");
  const int sound = Sound_LoadFromMemoryImage(wave.data(), wave.size(), 1, -1);
  ASSERT_EQ(Sound_Play(sound, 3, 1), 0);
  Sound_State.musicFileHandle = sound;
  Sound_State.musicFileIsSound = 1;
  // The piece's own flag was cleared just above, so this 1 can come only from the looping Sound
  // handle.
  EXPECT_EQ(Music_CheckPlaying(music), 1);
  EXPECT_EQ(Sound_StopMusicFile(), 0);
  EXPECT_EQ(Sound_State.musicFileHandle, 0);
  // -1 rather than 0: stopping the music file deleted the sound, it did not just halt it.
  EXPECT_EQ(Sound_CheckPlaying(sound), -1);
  EXPECT_EQ(Music_CheckPlaying(music), 0);
  Sound_State.musicFileIsSound = 0;

  // Deleting the handle frees its image; sound shut-down deletes the rest.
  m->image = Memory_Alloc(64, __FILE__, __LINE__);
  m->imageSize = 64;
  EXPECT_EQ(Handle_Delete(music), 0);
  // Left undeleted on purpose, so that the shut-down in TearDown has a music handle to clear.
  EXPECT_GE(Handle_Create(HandleType_Music, 0, -1), 0);
  WinAPI_FunctionTable.mciSendCommandWFunc = kept;
}

// A soft sound of `frames` frames whose samples come from sample(frame, channel).
template <typename Sample, typename Make>
int MakeSoftSound(int channels, int bits, int rate, int64_t frames, int isFloat, const Make& sample) {
  const int handle = SoftSound_Create(channels, bits, rate, frames, isFloat);
  EXPECT_GE(handle, 0);
  SoftSoundEntry* e = SoftSound_GetDataEntry(handle);
  if (!e) return -1;
  // Sample must match the width and kind of the format, for the block is written as an interleaved
  // array of it: frame f, channel c is at f * channels + c.
  auto* data = static_cast<Sample*>(e->samples);
  for (int64_t f = 0; f < frames; ++f)
    for (int c = 0; c < channels; ++c) data[f * channels + c] = sample(f, c);
  return handle;
}

template <typename Sample>
std::vector<Sample> SamplesOf(int handle) {
  const SoftSoundEntry* e = SoftSound_GetDataEntry(handle);
  if (!e) return {};
  const auto* data = static_cast<const Sample*>(e->samples);
  // Counts elements, not bytes. For a 24-bit sound read as bytes it returns one byte for each
  // sample, that is just the first third of the data.
  return std::vector<Sample>(data, data + e->sampleCount * e->format.channels);
}

// What the Sound handle plays, mixed from its start: 16-bit stereo frames.
std::vector<int16_t> Played(int handle, unsigned frames) {
  EXPECT_EQ(Sound_Play(handle, 1, 1), 0);
  std::vector<int16_t> out(frames * 2);
  EXPECT_EQ(Sound_Mix(out.data(), out.data() + 1, 4, frames), 0);
  // Stopped so that the next sound is mixed alone.
  Sound_Stop(handle);
  return out;
}

SoundLoadParam PitchSpeed(int pitch, float pitchRate, int speed, float speedRate) {
  SoundLoadParam p;
  Sound_InitLoadParam(&p);
  p.pitchFlag = pitch;
  p.pitchRate = pitchRate;
  p.timeStretchFlag = speed;
  p.timeStretchRate = speedRate;
  return p;
}

TEST_F(SoundMemoryDevice, PcmAndFloatConversions) {
  const uint8_t bytes[] = {0, 127, 128, 255};
  const int pcm8 = MakeSoftSound<uint8_t>(1, 8, 8000, 4, 0, [&](int64_t f, int) { return bytes[f]; });
  const int floats = SoftSound_Create(1, 32, 8000, 4, 1);
  ASSERT_EQ(SoftSound_ConvertPCMToFloat(pcm8, floats), 0);
  // Unsigned 8-bit values become (v - 127) / 128: 127 is silence, 255 is exactly 1.0, and 0 ends
  // at -127/128. The way back restores all four bytes.
  EXPECT_EQ(SamplesOf<float>(floats), (std::vector<float>{-127 / 128.0f, 0.0f, 1 / 128.0f, 1.0f}));
  const int back = SoftSound_Create(1, 8, 8000, 4, 0);
  ASSERT_EQ(SoftSound_ConvertFloatToPCM(floats, back), 0);
  EXPECT_EQ(SamplesOf<uint8_t>(back), std::vector<uint8_t>(bytes, bytes + 4));

  const float values[] = {1.0f, -1.0f, 0.5f, -0.00001f, 2.0f, -2.0f};
  const int source = MakeSoftSound<float>(1, 32, 8000, 6, 1, [&](int64_t f, int) { return values[f]; });
  const int pcm16 = SoftSound_Create(1, 16, 8000, 6, 0);
  ASSERT_EQ(SoftSound_ConvertFloatToPCM(source, pcm16), 0);
  // The scale is 32768: 0.5 gives 16384, 1.0 would give 32768 and is held at 32767, and -0.00001
  // gives about -0.33, which is cut to 0. Values beyond full scale are clamped and do not wrap.
  EXPECT_EQ(SamplesOf<int16_t>(pcm16), (std::vector<int16_t>{32767, -32768, 16384, 0, 32767, -32768}));
  const int to8 = SoftSound_Create(1, 8, 8000, 6, 0);
  ASSERT_EQ(SoftSound_ConvertFloatToPCM(source, to8), 0);
  EXPECT_EQ(SamplesOf<uint8_t>(to8)[0], 255);
  // -1.0 works out to 127 - 128 = -1, which is clamped to 0.
  EXPECT_EQ(SamplesOf<uint8_t>(to8)[1], 0);
  ASSERT_EQ(SoftSound_ConvertPCMToFloat(pcm16, source), 0);
  EXPECT_EQ(SamplesOf<float>(source)[2], 0.5f);

  // Refusals: other lengths, the wrong kinds; a 24-bit sound converts nothing.
  const int shorter = SoftSound_Create(1, 16, 8000, 5, 0);
  EXPECT_EQ(SoftSound_ConvertFloatToPCM(source, shorter), -1);
  EXPECT_EQ(SoftSound_ConvertPCMToFloat(source, floats), -1);
  EXPECT_EQ(SoftSound_ConvertFloatToPCM(pcm16, to8), -1);
  const int wide = MakeSoftSound<uint8_t>(1, 24, 8000, 6 * 3, 0, [](int64_t, int) { return uint8_t{7}; });
  const int wideSix = SoftSound_Create(1, 24, 8000, 6, 0);
  // 6 samples of 3 bytes, filled with a mark: the conversion reports success for 24 bits, yet the
  // mark must still be there afterwards.
  std::memset(SoftSound_GetDataEntry(wideSix)->samples, 7, 18);
  EXPECT_EQ(SoftSound_ConvertFloatToPCM(source, wideSix), 0);
  EXPECT_EQ(SamplesOf<uint8_t>(wideSix), std::vector<uint8_t>(6, 7));
  EXPECT_EQ(SoftSound_CopyData(pcm16, SoftSound_Create(1, 16, 8000, 6, 0)), 0);
  EXPECT_EQ(SoftSound_CopyData(pcm16, shorter), -1);
  EXPECT_EQ(SoftSound_CopyData(pcm16, wide), -1);
}

// Halving takes every second frame exactly; the integer path goes through
// floats and back; equal lengths and empty sounds are refused.
TEST_F(SoundMemoryDevice, ResamplingKeepsWholePositionsExactly) {
  // Repeatable values from -1.0 to 1.0 that jump from frame to frame, so a blend with a neighbour
  // would not go unnoticed.
  const auto noise = [](int64_t f, int c) {
    return static_cast<float>(((f * 7919 + c * 104729) % 2001) - 1000) / 1000.0f;
  };
  const int source = MakeSoftSound<float>(2, 32, 44100, 100, 1, noise);
  const int half = SoftSound_Create(2, 32, 44100, 50, 1);
  ASSERT_EQ(SoftSound_Resample(source, half), 0);
  const std::vector<float> in = SamplesOf<float>(source), out = SamplesOf<float>(half);
  for (int k = 0; k < 50; ++k)
    for (int c = 0; c < 2; ++c) EXPECT_EQ(out[k * 2 + c], in[k * 4 + c]) << k;

  const auto ramp = [](int64_t f, int) { return static_cast<int16_t>(f * 300 - 15000); };
  const int pcm = MakeSoftSound<int16_t>(1, 16, 22050, 100, 0, ramp);
  const int pcmHalf = SoftSound_Create(1, 16, 22050, 50, 0);
  ASSERT_EQ(SoftSound_Resample(pcm, pcmHalf), 0);
  // Frame k comes from source frame 2k: 2k * 300 - 15000. A float holds every 16-bit value
  // exactly, so the detour through floats loses nothing.
  for (int k = 0; k < 50; ++k) EXPECT_EQ(SamplesOf<int16_t>(pcmHalf)[k], k * 600 - 15000) << k;

  EXPECT_EQ(SoftSound_Resample(source, SoftSound_Create(2, 32, 44100, 100, 1)), -1);
  EXPECT_EQ(SoftSound_Resample(source, SoftSound_Create(2, 32, 48000, 50, 1)), -1);
  EXPECT_EQ(SoftSound_Resample(source, SoftSound_Create(2, 32, 44100, 0, 1)), -1);
}

TEST_F(SoundMemoryDevice, StretchRefusalsAndUnsupportedData) {
  const auto ramp = [](int64_t f, int) { return static_cast<int16_t>(f); };
  const int source = MakeSoftSound<int16_t>(1, 16, 44100, 1000, 0, ramp);
  // Filled with 5 so that a refused stretch can be shown to have written nothing.
  const int same = MakeSoftSound<int16_t>(1, 16, 44100, 1000, 0, [](int64_t, int) { return int16_t{5}; });
  const int otherRate = MakeSoftSound<int16_t>(1, 16, 48000, 1500, 0, [](int64_t, int) { return int16_t{5}; });
  EXPECT_EQ(Sound_Stretch(source, same), -1);
  EXPECT_EQ(Sound_Stretch(source, otherRate), -1);
  EXPECT_EQ(SamplesOf<int16_t>(same), std::vector<int16_t>(1000, 5));
  EXPECT_EQ(SamplesOf<int16_t>(otherRate), std::vector<int16_t>(1500, 5));
  // Three channels: accepted, nothing written.
  const int three = MakeSoftSound<int16_t>(3, 16, 44100, 100, 0, ramp);
  const int threeLonger = MakeSoftSound<int16_t>(3, 16, 44100, 150, 0, [](int64_t, int) { return int16_t{5}; });
  EXPECT_EQ(Sound_Stretch(three, threeLonger), 0);
  EXPECT_EQ(SamplesOf<int16_t>(threeLonger), std::vector<int16_t>(450, 5));
  // Barely shorter: no period to take out; the start is kept, nothing hangs.
  const int barely = SoftSound_Create(1, 16, 44100, 999, 0);
  ASSERT_EQ(Sound_Stretch(source, barely), 0);
  const std::vector<int16_t> kept = SamplesOf<int16_t>(barely);
  // Taking out one frame is less than a whole period of any tone, so the output is the first 999
  // frames unchanged and the last one is dropped.
  for (int f = 0; f < 999; ++f) ASSERT_EQ(kept[f], f);
  // A rate below 200 Hz still ends; silence stays silence, 8-bit at 128.
  const int slow = MakeSoftSound<uint8_t>(1, 8, 100, 300, 0, [](int64_t, int) { return uint8_t{128}; });
  const int slowLonger = SoftSound_Create(1, 8, 100, 450, 0);
  ASSERT_EQ(Sound_Stretch(slow, slowLonger), 0);
  EXPECT_EQ(SamplesOf<uint8_t>(slowLonger), std::vector<uint8_t>(450, 128));
}

// A 440 Hz tone a semitone up plays at 466 Hz for as long as before; a
// stretch by 1.5 plays it 1.5 times as long at 440 Hz; through the loaders.
TEST_F(SoundMemoryDevice, PitchAndSpeedThroughTheLoaders) {
  const auto tone = ReadFixture("tone440.wav");
  // 1.0594631 is the twelfth root of 2, one semitone: 440 * 1.0594631 is about 466.16 Hz.
  const SoundLoadParam semitone = PitchSpeed(1, 1.0594631f, 0, 1.0f);
  const int up = Sound_LoadFromMemoryImageWithParam(&semitone, 1, -1, tone.data(), tone.size(), 1, -1, 0);
  ASSERT_GE(up, 0);
  EXPECT_EQ(Sound_GetTotalSamples(up), 44100);
  std::vector<int16_t> out = Played(up, 44100);
  // Starts 1000 frames in and measures 40000 frames, keeping both ends of the sound out of the
  // result.
  EXPECT_NEAR(sound_test::ZeroCrossingHz(out.data() + 2000, 40000, 2, 0, 44100), 466.16, 2.0);
  EXPECT_NEAR(sound_test::ZeroCrossingHz(out.data() + 2000, 40000, 2, 1, 44100), 466.16, 2.0);
  // The level is checked too, because crossings alone would also be counted in an output that is
  // nearly silent.
  EXPECT_GT(sound_test::Rms(out.data(), 44100, 2, 0), 8000.0);

  // The rate multiplies the length, so a larger value plays slower: 44100 * 1.5 = 66150 frames.
  const SoundLoadParam slower = PitchSpeed(0, 1.0f, 1, 1.5f);
  const int longer = Sound_LoadFileWithParam(&slower, sound_test::FixtureW("tone440.wav").c_str(), 1, 0);
  ASSERT_GE(longer, 0);
  EXPECT_EQ(Sound_GetTotalSamples(longer), 66150);
  out = Played(longer, 66150);
  EXPECT_NEAR(sound_test::ZeroCrossingHz(out.data(), 66150, 2, 0, 44100), 440.0, 4.4);
  EXPECT_GT(sound_test::Rms(out.data() + 2 * 60000, 6000, 2, 0), 8000.0) << "the end is the tone, not silence";
}

// The changer on its own: the largest rates, a rate of 1.0, one-frame and
// silent sounds, 8-bit input, and rates that leave no frames.
TEST_F(SoundMemoryDevice, PitchAndSpeedEdges) {
  const auto sine = [](int64_t f, int) {
    return static_cast<int16_t>(std::lround(12000 * std::sin(2 * 3.14159265358979 * 300 * f / 44100.0)));
  };
  // Pitch alone keeps the 8820 frames; speed multiplies them, and fractions are cut: 8820 / 8
  // gives 1102, not 1102.5.
  const struct {
    const char* what;
    int pitch;
    float pitchRate;
    int speed;
    float speedRate;
    int64_t frames;
  } cases[] = {{"pitch 16", 1, 16.0f, 0, 1.0f, 8820},
               {"pitch 0.25", 1, 0.25f, 0, 1.0f, 8820},
               {"speed 8", 0, 1.0f, 1, 8.0f, 8820 * 8},
               {"speed 0.125", 0, 1.0f, 1, 0.125f, 8820 / 8},
               {"both", 1, 3.0f, 1, 2.0f, 8820 * 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const int input = MakeSoftSound<int16_t>(2, 16, 44100, 8820, 0, sine);
    const int handle = Sound_CreateHandle(0, 0);
    const SoundLoadParam param = PitchSpeed(c.pitch, c.pitchRate, c.speed, c.speedRate);
    ASSERT_EQ(Sound_LoadWithPitchSpeed(handle, &param, input, 1), 0);
    EXPECT_EQ(Sound_GetTotalSamples(handle), c.frames);
    SoftSound_Delete(input);
  }

  // Rate 1.0 with both flags: the samples as they were (through floats).
  const int input = MakeSoftSound<int16_t>(2, 16, 44100, 4410, 0, sine);
  const int same = Sound_CreateHandle(0, 0);
  const SoundLoadParam unchanged = PitchSpeed(1, 1.0f, 1, 1.0f);
  ASSERT_EQ(Sound_LoadWithPitchSpeed(same, &unchanged, input, 1), 0);
  EXPECT_EQ(Played(same, 4410), SamplesOf<int16_t>(input));

  // One frame, silence, 8 bits.
  const int one = MakeSoftSound<int16_t>(1, 16, 44100, 1, 0, [](int64_t, int) { return int16_t{1000}; });
  const int oneHandle = Sound_CreateHandle(0, 0);
  const SoundLoadParam up = PitchSpeed(1, 2.0f, 1, 3.0f);
  ASSERT_EQ(Sound_LoadWithPitchSpeed(oneHandle, &up, one, 1), 0);
  EXPECT_EQ(Sound_GetTotalSamples(oneHandle), 3);
  // 127 and not 128, because the 8-bit conversion takes 127 as its zero; 128 would come out as a
  // small constant offset.
  const int silent = MakeSoftSound<uint8_t>(1, 8, 22050, 5000, 0, [](int64_t, int) { return uint8_t{127}; });
  const int silentHandle = Sound_CreateHandle(0, 0);
  const SoundLoadParam pitched = PitchSpeed(1, 1.5f, 1, 1.5f);
  ASSERT_EQ(Sound_LoadWithPitchSpeed(silentHandle, &pitched, silent, 1), 0);
  EXPECT_EQ(Sound_GetTotalSamples(silentHandle), 7500);
  const std::vector<int16_t> quiet = Played(silentHandle, 7500);
  EXPECT_EQ(quiet, std::vector<int16_t>(15000, 0)) << "8-bit silence loads as 16-bit silence";

  // No frames left: the step that would make them fails, the handle stays.
  const int none = Sound_CreateHandle(0, 0);
  const SoundLoadParam zeroPitch = PitchSpeed(1, 0.0f, 0, 1.0f);
  // The codes tell which step ended without usable frames: -3 for the speed change, -4 for a
  // stretch that leaves 4410 * 0.00001 = 0.04 of a frame, and -2 for the infinite pitch. The three
  // calls share one handle, so a failure must not delete it.
  EXPECT_EQ(Sound_LoadWithPitchSpeed(none, &zeroPitch, input, 1), -3);
  const SoundLoadParam zeroSpeed = PitchSpeed(0, 1.0f, 1, 0.00001f);
  EXPECT_EQ(Sound_LoadWithPitchSpeed(none, &zeroSpeed, input, 1), -4);
  const SoundLoadParam endless = PitchSpeed(1, INFINITY, 0, 1.0f);
  EXPECT_EQ(Sound_LoadWithPitchSpeed(none, &endless, input, 1), -2);
}

// The narrow-name background-music load and the loop-point alias.
TEST_F(SoundMemoryDevice, BackgroundMusicByNarrowNameAndTheLoopPointAlias) {
  // 65001 is the code page of UTF-8; the narrow names below are read by it.
  BaseFunc_SetCharCodeFormat(65001);
  const std::string path = sound_test::Fixture("bgm.wav");
  const int music = Sound_LoadBackgroundMusic(path.c_str());
  ASSERT_GE(music, 0);
  EXPECT_EQ(Sound_GetTotalTime(music), 3000);
  EXPECT_EQ(Sound_LoadBackgroundMusic("no-such-file.ogg"), -1);
  EXPECT_EQ(Sound_SetLoopPointTime(1000, music), 0);
  EXPECT_EQ(Sound_SetLoopPointTime(1000, -1), -1);
  EXPECT_EQ(Sound_SetLoopEndTime(2000, music), 0);
  EXPECT_EQ(Sound_SetLoopEndTime(2000, -1), -1);
}

// Uses no fixture, since SetUp would already have started the sound system. The refused second
// start must leave the first intact, so that one Sound_Terminate still succeeds.
TEST(Sound, SecondStartIsRefused) {
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  ASSERT_EQ(Sound_Initialize(), 0);
  EXPECT_EQ(Sound_Initialize(), -1);
  EXPECT_EQ(Sound_Terminate(), 0);
  // Once the system has ended, deleting handles is an error and not an empty success.
  EXPECT_EQ(Sound_DeleteAllHandles(), -1);
  // Ending must leave the state ready for a new start, on which the tests that start sound one
  // after another in the same process depend.
  ASSERT_EQ(Sound_Initialize(), 0);
  EXPECT_EQ(Sound_Terminate(), 0);
}

}  // namespace
