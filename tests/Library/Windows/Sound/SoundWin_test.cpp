// The sound device for real: the library starts on XAudio2 2.8, and, in runs
// with Wine's DLL overrides or other settings, on 2.7, DirectSound, WASAPI,
// waveOut and the DirectSound of a DirectMusic performance; each plays
// a generated tone that is recorded from the PulseAudio null sink's monitor
// (the default capture device here) and measured.
#include <objbase.h>

#include <mmsystem.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "Sound/Sound.h"
#include "Support/SoundCapture.h"
#include "Support/SoundTestSupport.h"
#include "Support/TestSupport.h"
#include "Windows/LibraryWin.h"
#include "Windows/Sound/SoundOutputWin.h"
#include "Windows/Sound/SoundWin.h"

namespace {

const test_support::Watchdog g_watchdog;

struct Heard {
  double leftHz, rightHz, leftRms, rightRms, seconds, sounding;
};

// The pitch from the median period between upward zero crossings (placed
// between samples): the output chain of a loaded machine now and then
// inserts a few milliseconds of silence, which lengthens a handful of
// periods but leaves the median alone; a wrong rate moves every period.
double MedianPeriodHz(const int16_t* frames, size_t count, int channel) {
  std::vector<double> crossings;
  for (size_t i = 1; i < count; ++i) {
    const double a = frames[2 * (i - 1) + channel], b = frames[2 * i + channel];
    if (a < 0 && b >= 0) crossings.push_back(static_cast<double>(i - 1) + a / (a - b));
  }
  if (crossings.size() < 3) return 0.0;
  std::vector<double> periods;
  for (size_t i = 1; i < crossings.size(); ++i) periods.push_back(crossings[i] - crossings[i - 1]);
  std::nth_element(periods.begin(), periods.begin() + periods.size() / 2, periods.end());
  return 44100.0 / periods[periods.size() / 2];
}

// The span above a small threshold, measured inside it, and how long of it
// sounded, in 10 ms blocks: a drop-out of the busy machine's output chain
// stretches the span with silence but adds no sound.
Heard Measure(const std::vector<int16_t>& frames) {
  const size_t count = frames.size() / 2;
  size_t first = count, last = 0;
  for (size_t i = 0; i < count; ++i) {
    if (std::abs(frames[2 * i]) > 1000 || std::abs(frames[2 * i + 1]) > 1000) {
      first = std::min(first, i);
      last = i;
    }
  }
  if (first >= last) return {};
  const int16_t* inner = frames.data() + 2 * (first + 2205);
  const size_t n = last - first > 4410 ? last - first - 4410 : 0;
  int blocks = 0;
  for (size_t at = first; at + 441 <= last + 1; at += 441) {
    const int16_t* block = frames.data() + 2 * at;
    blocks += sound_test::Rms(block, 441, 2, 0) > 1000 || sound_test::Rms(block, 441, 2, 1) > 1000;
  }
  return {MedianPeriodHz(inner, n, 0), MedianPeriodHz(inner, n, 1),
          sound_test::Rms(inner, n, 2, 0), sound_test::Rms(inner, n, 2, 1), (last - first) / 44100.0,
          blocks / 100.0};
}

std::string LogText() {
  std::ifstream file("Log.txt", std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Starts the library, plays the tone once and measures what was heard.
Heard PlayTone(int handle) {
  sound_test::Capture capture(3000);
  EXPECT_TRUE(capture.ok());
  capture.WaitRunning();
  EXPECT_EQ(Sound_Play(handle, 1, 1), 0);
  const auto& frames = capture.Wait();
  return Measure(frames);
}

void ExpectTone(const Heard& h) {
  EXPECT_NEAR(h.leftHz, 440.0, 2.0);
  EXPECT_NEAR(h.rightHz, 440.0, 2.0);
  // sox wrote a sine at half scale: RMS 16384 / sqrt(2).
  EXPECT_NEAR(h.leftRms, 11585, 1200);
  EXPECT_NEAR(h.rightRms, 11585, 1200);
  EXPECT_NEAR(h.sounding, 1.0, 0.05);
  EXPECT_GE(h.seconds, 0.95);
}

// The output this run expects: CTest runs the program once per output, with
// Wine's DLL overrides switching the newer libraries off.
std::string ExpectedOutput() {
  const char* path = std::getenv("ZUZI_SOUND_OUTPUT");
  return path ? path : "XAudio2.8";
}

int LoadTone() {
  const auto wave = sound_test::ReadFixture("tone440.wav");
  return Sound_LoadFromMemoryImage(wave.data(), wave.size(), 3, -1);
}

void ExpectStartLog(const std::string& output) {
  const std::string log = LogText();
  std::vector<const char*> lines;
  if (output == "XAudio2.8") {
    lines = {"XAudio2 の初期化を行います", "\tXAudio2_8.dll を使用します",
             "\tXAudio2 インターフェースの取得と初期化を行います....  成功 Ver2.8", "XAudio2 の初期化は正常に終了しました"};
    EXPECT_EQ(log.find("Device Name"), std::string::npos);
  } else if (output == "XAudio2.7") {
    lines = {"XAudio2 の初期化を行います", "XAudio2 インターフェースの取得を行います....  成功 Ver2.7",
             "引き続きインターフェースの初期化処理...  成功", "X3DAudio.DLL の読み込み中... 成功", "Device Name : ",
             "チャンネル数:2", "サンプリングレート:44100Hz", "XAudio2 の初期化は正常に終了しました"};
  } else if (output == "DirectMusic") {
    lines = {"DirectSound8 の初期化を行います", "Output port  Device0:", "DirectSound デバイスを列挙します",
             "Module Name : ", "利用可能チャンネル", "DirectSound の初期化は正常に終了しました"};
    EXPECT_EQ(log.find("XAudio2"), std::string::npos);
  } else if (output == "WASAPI") {
    lines = {"WASAPI の初期化を行います", "\tデフォルト遅延時間 : ", "\tチャンネル数  　   : 2 ch",
             "\tサンプリングレート : ", "\t動作モード         : 共有モード", "WASAPI の初期化は正常に終了しました"};
    EXPECT_EQ(log.find("XAudio2"), std::string::npos);
  } else if (output == "waveOut") {
    lines = {"MME waveOut の初期化を行います", "\tチャンネル数  　   : 2 ch", "\t量子化ビット深度   : 16 bit",
             "\tサンプリングレート : 44100 Hz", "\tデータ形式         : 整数型", "\t遅延時間           : 33.333 ms",
             "MME waveOut の初期化は正常に終了しました"};
    EXPECT_EQ(log.find("WASAPI"), std::string::npos);
  } else {
    lines = {"XAudio2インターフェースの取得に失敗しました", "DirectSound の初期化を行います",
             "DirectSound インターフェースの取得を行います....  成功", "DirectSound デバイスを列挙します", "Module Name : ",
             "利用可能チャンネル", "DirectSound の初期化は正常に終了しました"};
  }
  size_t at = 0;
  for (const char* line : lines) {
    at = log.find(line, at);
    EXPECT_NE(at, std::string::npos) << line;
    if (at == std::string::npos) at = 0;
  }
}

// A mono 3D buffer of a 1 s 440 Hz tone at half scale, placed to the
// listener's right within the audible radius: the right side is heard, the
// left far below it, and the distance takes some level off.
void ExpectPlacedToTheRight() {
  const SoundWaveFormat mono = {1, 1, 44100, 88200, 2, 16, 0};
  SoundBuf placed{};
  ASSERT_EQ(SoundBuf_Initialize(&placed, 88200, &mono, nullptr, 1), 0);
  void *first, *second;
  uint32_t firstBytes, secondBytes;
  ASSERT_EQ(SoundBuf_Lock(&placed, 0, 88200, &first, &firstBytes, &second, &secondBytes), 0);
  auto* samples = static_cast<int16_t*>(first);
  for (uint32_t i = 0; i < firstBytes / 2; ++i)
    samples[i] = static_cast<int16_t>(16384 * std::sin(2 * 3.14159265358979 * 440 * i / 44100.0));
  ASSERT_EQ(SoundBuf_Unlock(&placed, first, firstBytes, second, secondBytes), 0);
  const float right[3] = {5.0f, 0.0f, 0.0f};
  EXPECT_EQ(SoundBuf_Set3DPosition(&placed, right), 0);
  EXPECT_EQ(SoundBuf_Refresh3DSoundParam(&placed, 1), 0);
  sound_test::Capture capture(3000);
  capture.WaitRunning();
  EXPECT_EQ(SoundBuf_Play(&placed, 0), 0);
  const Heard heard = Measure(capture.Wait());
  EXPECT_GT(heard.rightRms, 3.0 * heard.leftRms);
  EXPECT_GT(heard.rightRms, 2000.0);
  EXPECT_LT(heard.rightRms, 11585 * 0.9);
  EXPECT_NEAR(heard.rightHz, 440.0, 2.0);
  SoundBuf_Terminate(&placed);
}

// A playing sound stopped: the buffer reports it at once, and the recording
// falls silent once what the output had already taken is heard, that is
// within the delay from a play to its sound (`delay`, in recorded frames) and
// a margin for a loaded machine. Wine's DirectSound holds about 150 ms of
// mixed sound, the other outputs 25-75 ms.
void ExpectSilentAfterStop(int handle, int delay) {
  sound_test::Capture capture(2500);
  capture.WaitRunning();
  const int stopAt = static_cast<int>(capture.Position());
  ASSERT_GT(stopAt, 0);
  EXPECT_EQ(Sound_Stop(handle), 0);
  EXPECT_EQ(Sound_CheckPlaying(handle), 0);
  const auto& frames = capture.Wait();
  const int count = static_cast<int>(frames.size() / 2);
  const int silentFrom = stopAt + std::max(delay, 0) + 44100 / 2;
  ASSERT_LT(silentFrom + 22050, count) << delay;
  EXPECT_GT(sound_test::Rms(frames.data(), stopAt, 2, 0), 1500.0);  // it did play up to the call
  for (int k = silentFrom; k + 2205 <= count; k += 2205) {
    EXPECT_LT(sound_test::Rms(frames.data() + 2 * k, 2205, 2, 0), 100.0) << (k - stopAt) * 1000 / 44100 << " ms";
  }
}

// The looping stream of the loop-tagged Ogg, heard across its loop point:
// the sound after the joint is the loop start again, with no gap between;
// stopped, it falls silent.
void ExpectSeamlessLoop() {
  const auto ogg = sound_test::ReadFixture("bgm_loop.ogg");
  const auto decoded = sound_test::Decoder(ogg).All();
  const auto* pcm = reinterpret_cast<const int16_t*>(decoded.data());
  constexpr int kLoopStart = 44100, kLoopEnd = 132300;
  auto expected = [&](int k) { return pcm[2 * (k < kLoopEnd ? k : kLoopStart + (k - kLoopEnd))]; };
  const int h = Sound_LoadFromMemoryImage(ogg.data(), ogg.size(), 1, -1);
  ASSERT_GE(h, 0);
  // One pass from the start: what did not sound as decoded (by check), and
  // the delay from the play call to the sound, in recorded frames.
  int delay = 0;
  using Misses = std::map<std::string, std::string>;
  auto hear = [&]() -> Misses {
    sound_test::Capture capture(4500);
    capture.WaitRunning();
    const int playAt = static_cast<int>(capture.Position());
    if (Sound_Play(h, 3, 1) != 0) return {{"play", "no play"}};
    const auto& frames = capture.Wait();
    const int count = static_cast<int>(frames.size() / 2);
    // Correlation of the left channel from heard frame `at` against the
    // expected sound from frame `k`.
    auto correlation = [&](int at, int k, int n) {
      double xy = 0, xx = 0, yy = 0;
      for (int i = 0; i < n; ++i) {
        const double x = frames[2 * (at + i)], y = expected(k + i);
        xy += x * y;
        xx += x * x;
        yy += y * y;
      }
      return xx > 0 && yy > 0 ? xy / std::sqrt(xx * yy) : 0.0;
    };
    int onset = playAt;
    while (onset < count && std::abs(frames[2 * onset]) < 1000) ++onset;
    if (onset + kLoopEnd + 22050 >= count) return {{"late", "heard too late, at frame " + std::to_string(onset)}};
    // The heard start, to the frame: the best match near the threshold onset.
    int start = onset;
    double best = -1;
    for (int at = std::max(0, onset - 400); at <= onset + 50; ++at) {
      const double c = correlation(at, 4410, 4410);
      if (c > best) best = c, start = at;
    }
    Misses misses;
    if (best <= 0.95) misses["start"] = std::to_string(best);
    else delay = start - playAt;
    // Before, across and after the joint the sound goes on as decoded; the
    // output's clock may drift from the recording's over the seconds, and a
    // loaded machine drops a few recorded frames.
    for (int k : {kLoopEnd - 4410, kLoopEnd - 1000, kLoopEnd + 2000}) {
      double match = -1;
      for (int d = -300; d <= 300; ++d) match = std::max(match, correlation(start + k + d, k, 2205));
      if (match <= 0.9) misses["match at " + std::to_string(k)] = std::to_string(match);
    }
    // No gap: every 5 ms around the joint carries sound.
    for (int k = kLoopEnd - 4410; k < kLoopEnd + 4410; k += 220) {
      if (sound_test::Rms(frames.data() + 2 * (start + k), 220, 2, 0) <= 1500.0) misses["silent at " + std::to_string(k)] = "";
    }
    return misses;
  };
  // The output chain of a loaded machine now and then drops out for about
  // 10 ms, anywhere (silence enters the recording, the sound after it comes
  // that much later). The stream cannot make silence there: its data at the
  // joint is the same on every pass, and a late refill would replay the
  // ring's previous second, not silence. So a miss fails only when every
  // pass, up to three, has it at the same check.
  Misses common;
  for (int pass = 0; pass < 3; ++pass) {
    const Misses misses = hear();
    std::string text;
    for (const auto& [check, detail] : misses) text += " " + check + (detail.empty() ? "" : ": " + detail);
    if (!misses.empty()) std::printf("pass %d across the joint:%s\n", pass + 1, text.c_str());
    if (pass == 0) {
      common = misses;
    } else {
      for (auto at = common.begin(); at != common.end();) at = misses.count(at->first) ? std::next(at) : common.erase(at);
    }
    if (common.empty() || pass == 2) break;
    // The next pass starts from silence: the looping stream is stopped, and
    // what the output already holds is let go.
    Sound_Stop(h);
    Sleep(1000);
  }
  std::string repeated;
  for (const auto& [check, detail] : common) repeated += " " + check;
  EXPECT_EQ(repeated, "") << "missed on every pass";
  ExpectSilentAfterStop(h, delay);
  Handle_Delete(h);
}

TEST(SoundDevice, StartsOnItsOutputAndPlaysTheTone) {
  const std::string output = ExpectedOutput();
  SCOPED_TRACE(output);
  // The player selects XAudio2; WASAPI is the library's own default, and
  // waveOut is chosen only by the hook.
  const bool selfMixed = output == "WASAPI" || output == "waveOut";
  if (output != "WASAPI") {
    ASSERT_EQ(SoundWin_SetUseXAudio2(1), 0);
  }
  if (output == "waveOut") {
    ASSERT_EQ(SoundWin_SetUseMMEWaveOut(1), 0);
  }
  // A DirectMusic MIDI mode opens DirectSound through a performance.
  if (output == "DirectMusic") Sound_State.midiMode = 1;
  ASSERT_EQ(Library_Initialize(), 0);
  EXPECT_EQ(SoundWin_SetUseXAudio2(0), -1);
  EXPECT_EQ(SoundWin_SetUseMMEWaveOut(0), -1);
  const bool xaudio2 = output == "XAudio2.8" || output == "XAudio2.7";
  EXPECT_EQ(Sound_State.xaudio2Active, xaudio2 ? 1 : 0);
  EXPECT_EQ(Sound_State.selfMixing, selfMixed ? 1 : 0);
  if (xaudio2) {
    EXPECT_EQ(Sound_State.outputChannels, 2);
  }
  EXPECT_EQ(SoundWin_HasSoundThread(), 1);
  ExpectStartLog(output);
  const int tone = LoadTone();
  ASSERT_GE(tone, 0);
  ExpectTone(PlayTone(tone));
  EXPECT_EQ(Sound_CheckPlaying(tone), 0);

  // One effect three times, overlapping: louder once all three play. Where
  // each play falls is read from the recording's position at the call, so a
  // busy machine's late wake-up only moves the windows measured.
  sound_test::Capture capture(2500);
  capture.WaitRunning();
  int playedAt[3];
  for (int i = 0; i < 3; ++i) {
    playedAt[i] = static_cast<int>(capture.Position());
    EXPECT_EQ(Sound_Play(tone, 1, 0), 0);
    Sleep(150);
  }
  int mixing = 0;
  for (PointerListNode* n = Sound_State.mixList[0].next; selfMixed && n != &Sound_State.mixList[1]; n = n->next) ++mixing;
  const auto& frames = capture.Wait();
  size_t onset = 0;
  while (onset < frames.size() / 2 && std::abs(frames[2 * onset]) < 300) ++onset;
  ASSERT_LT(onset + 44100, frames.size() / 2);
  if (output == "waveOut") {
    // Plays start at the 1/30 s blocks, so the three tones meet at phases
    // that may cancel: the mixer lists all three at once instead.
    EXPECT_EQ(mixing, 3);
  } else {
    // The median level of 1,000-frame windows: a drop-out of the output
    // silences one or two of them, not the middle one.
    const auto level = [&](int from, int to) {
      std::vector<double> levels;
      for (int at = from; at + 1000 <= to; at += 1000)
        levels.push_back(sound_test::Rms(frames.data() + 2 * (onset + at), 1000, 2, 0));
      if (levels.empty()) return 0.0;
      std::nth_element(levels.begin(), levels.begin() + levels.size() / 2, levels.end());
      return levels[levels.size() / 2];
    };
    const double one = level(500, playedAt[1] - playedAt[0] - 500);
    const int allThree = playedAt[2] - playedAt[0] + 1500;
    ASSERT_LT(allThree + 3000, 44100 - 1500) << "the third play came too late to overlap the first";
    const double three = level(allThree, 44100 - 1500);
    EXPECT_GT(one, 5000.0);
    EXPECT_GT(three, one * 1.3);
  }
  Sound_Stop(tone);

  // Pan -2000 takes the right side 20 dB down, +2000 the left; volume 0 of
  // 10000 (-100 dB) is silent.
  Sound_SetVolume(10000, tone);
  Sound_SetPan(-2000, tone);
  const Heard panned = PlayTone(tone);
  EXPECT_NEAR(panned.leftRms / panned.rightRms, 10.0, 1.5);
  EXPECT_NEAR(panned.leftRms, 11585, 1200);
  Sound_SetPan(2000, tone);
  const Heard right = PlayTone(tone);
  EXPECT_NEAR(right.rightRms / right.leftRms, 10.0, 1.5);
  EXPECT_NEAR(right.rightRms, 11585, 1200);
  Sound_SetPan(0, tone);
  Sound_SetVolume(0, tone);
  EXPECT_EQ(PlayTone(tone).seconds, 0.0);
  ExpectPlacedToTheRight();
  ExpectSeamlessLoop();

  // The reverb presets, converted for the XAudio2 that opened.
  struct Reverb {
    float wetDryMix;
    uint32_t reflectionsDelay;
    uint8_t reverbDelay, rearDelay, positions[4], earlyDiffusion, lateDiffusion, lowEQGain, lowEQCutoff, highEQGain,
        highEQCutoff;
    float roomFilterFreq, roomFilterMain, roomFilterHF, reflectionsGain, reverbGain, decayTime, density, roomSize;
  } forest{}, fallback{};
  static_assert(sizeof(Reverb) == 52, "the 52 bytes handed out");
  if (!xaudio2) {
    EXPECT_EQ(SoundWin_GetPresetReverbParam(&forest, 0), -1);
  } else {
    ASSERT_EQ(SoundWin_GetPresetReverbParam(&forest, 0), 0);
    EXPECT_EQ(forest.reflectionsDelay, 162u);
    EXPECT_EQ(forest.reverbDelay, 84);
    EXPECT_EQ(forest.lowEQGain, 8);
    EXPECT_EQ(forest.highEQGain, 7);
    EXPECT_FLOAT_EQ(forest.decayTime, 1.49f);
    EXPECT_FLOAT_EQ(forest.roomFilterMain, -10.0f);
    EXPECT_FLOAT_EQ(forest.roomFilterHF, -33.0f);
    EXPECT_EQ(forest.earlyDiffusion, 11);
    EXPECT_EQ(forest.lateDiffusion, 11);
    EXPECT_FLOAT_EQ(forest.roomFilterFreq, 5000.0f);
    ASSERT_EQ(SoundWin_GetPresetReverbParam(&fallback, 1), 0);
    EXPECT_EQ(fallback.reflectionsDelay, 20u);
    EXPECT_FLOAT_EQ(fallback.roomFilterMain, -100.0f);
    EXPECT_EQ(SoundWin_GetPresetReverbParam(nullptr, 0), 0);
  }
  EXPECT_EQ(SoundWin_AmplitudeToDecibels(1.0f), 0.0f);
  EXPECT_NEAR(SoundWin_AmplitudeToDecibels(0.5f), -6.0206f, 1e-4);
  EXPECT_EQ(SoundWin_AmplitudeToDecibels(0.0f), -3.4028235e38f);
  uint64_t position = 0, frequency = 0;
  EXPECT_EQ(SoundWin_GetDeviceClock(&position, &frequency), output == "WASAPI" ? 0 : -1);
  if (output == "WASAPI") {
    EXPECT_GT(frequency, 0u);
    EXPECT_GT(position, 0u);
    // Only a new default render endpoint for the console role re-opens the
    // output, at the next pump; it plays on after that.
    const auto opens = [] {
      const std::string log = LogText();
      size_t n = 0;
      for (size_t at = log.find("WASAPI の初期化は正常に終了しました"); at != std::string::npos;
           at = log.find("WASAPI の初期化は正常に終了しました", at + 1)) {
        ++n;
      }
      return n;
    };
    EXPECT_EQ(SoundWin_NotifyDefaultDeviceChange(1, 0), 0);
    EXPECT_EQ(SoundWin_NotifyDefaultDeviceChange(0, 2), 0);
    Library_PumpMessages();
    EXPECT_EQ(opens(), 1u);
    EXPECT_EQ(SoundWin_NotifyDefaultDeviceChange(0, 0), 0);
    Library_PumpMessages();
    EXPECT_EQ(opens(), 2u);
    Sound_SetVolume(10000, tone);
    ExpectTone(PlayTone(tone));
  }

  EXPECT_EQ(Library_Terminate(), 0);
  EXPECT_EQ(SoundWin_IsInitialized(), 0);
  if (output == "DirectSound") {
    EXPECT_NE(LogText().find("DirectSound の終了処理は正常に終了しました"), std::string::npos);
  }
}

}  // namespace
