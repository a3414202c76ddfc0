// The game's sound for real: Zuzi.exe runs the demo, whose title event plays
// its BGM with a 30-frame fade and whose new game plays a WAVE sound effect,
// and the null sink's monitor records what is heard. Zuzi.exe calls Library_Initialize(), so this test takes turns with
// the other window tests; recording in real time, it runs alone.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "Support/ChildProcess.h"
#include "Support/SoundCapture.h"
#include "Support/TestSupport.h"
#include "Support/ZuziProcess.h"

namespace {

const std::wstring kBuild = L"" ZUZI_BUILD_DIR;

std::wstring Slashes(std::wstring path) {
  std::replace(path.begin(), path.end(), L'/', L'\\');
  return path;
}

// A copy of the demo game with Zuzi.exe, in a fresh folder.
std::wstring CopyDemo() {
  const std::wstring folder = test_support::CurrentDirectory() + L"\\demo" + std::to_wstring(GetCurrentProcessId());
  const std::wstring demo = Slashes(kBuild + L"/out/demo");
  std::filesystem::remove_all(folder);
  std::filesystem::copy(demo, folder, std::filesystem::copy_options::recursive);
  return folder;
}

// The left channel's RMS over `count` stereo frames.
double LeftRms(const int16_t* frames, size_t count) {
  double sum = 0;
  for (size_t i = 0; i < count; ++i) sum += double(frames[2 * i]) * frames[2 * i];
  return std::sqrt(sum / count);
}

constexpr int kRate = 44100;
constexpr size_t kWindow = kRate / 50;  // 20 ms

TEST(GameSound, TheTitleMusicFadesInOverThirtyFrames) {
  const std::wstring folder = CopyDemo();
  // Long enough for a slow machine to start the game well inside it.
  sound_test::Capture capture(24000);
  ASSERT_TRUE(capture.ok());
  capture.WaitRunning();
  test_support::ChildProcess game(L"\"" + folder + L"\\Zuzi.exe\"", folder);
  const std::vector<int16_t>& frames = capture.Wait();
  game.Finish(0);

  std::vector<double> rms;
  for (size_t at = 0; (at + kWindow) * 2 <= frames.size(); at += kWindow)
    rms.push_back(LeftRms(frames.data() + 2 * at, kWindow));
  ASSERT_GT(rms.size(), 200u);
  // Full level: the median of the last two seconds, when the fade is long over.
  std::vector<double> tail(rms.end() - 100, rms.end());
  std::nth_element(tail.begin(), tail.begin() + 50, tail.end());
  const double full = tail[50];
  ASSERT_GT(full, 1000.0) << "the title music is not heard";

  const auto reach = [&](double level, size_t from) {
    size_t i = from;
    while (i < rms.size() && rms[i] < level) ++i;
    return i;
  };
  // From -40 dB to 70 % takes most of the fade (31 steps of 1/60 s on the
  // library's logarithmic curve, about 0.4 s; less when the first frames ran
  // late and caught up): neither a jump nor a crawl.
  const size_t start = reach(full * 0.01, 0);
  const size_t nearlyFull = reach(full * 0.7, start);
  ASSERT_LT(nearlyFull, rms.size() - 100) << "the music started too late to measure";
  const double seconds = (nearlyFull - start) * kWindow / double(kRate);
  const size_t third = start + (nearlyFull - start) / 3;
  EXPECT_GT(seconds, 0.06);
  EXPECT_LT(seconds, 1.5);
  // Rising: a third of the way in it is still far below full.
  EXPECT_LT(rms[third], full * 0.5);
  EXPECT_LT(rms[start], rms[third] + 1.0);
  EXPECT_EQ(GetFileAttributesW((folder + L"\\Game_ErrorLog.txt").c_str()), INVALID_FILE_ATTRIBUTES);
}

// The magnitude of one frequency in the left channel of a stretch of frames
// (Goertzel).
double LeftMagnitude(const int16_t* frames, size_t count, double hertz) {
  const double k = 2 * std::cos(2 * 3.14159265358979 * hertz / kRate);
  double s1 = 0, s2 = 0;
  for (size_t i = 0; i < count; ++i) {
    const double s0 = frames[2 * i] + k * s1 - s2;
    s2 = s1, s1 = s0;
  }
  return std::sqrt(std::max(0.0, s1 * s1 + s2 * s2 - k * s1 * s2)) / count;
}

// Z through the title's message and on "New game": the decide sound, a
// 1,760 Hz blip, stands out of the 440 Hz music, after the press.
TEST(GameSound, ANewGamePlaysTheDecideBlip) {
  const std::wstring folder = CopyDemo();
  test_support::ChildProcess game(L"\"" + folder + L"\\Zuzi.exe\"", folder);
  HWND window = test_support::WaitForGameWindow(game, 90);
  ASSERT_NE(window, nullptr);
  // The title message's pause shows its wait cursor; once the rest is shown,
  // so are the choices above it.
  const auto ink = [](int r, int g, int b) { return r + g + b > 150; };
  const auto white = [](int r, int g, int b) { return r > 200 && g > 200 && b > 200; };
  const auto paused = [&](const std::vector<unsigned char>& rgb) {
    return test_support::CountPixels(rgb, 300, 450, 340, 480, ink) > 0;
  };
  const auto choosing = [&](const std::vector<unsigned char>& rgb) {
    return test_support::CountPixels(rgb, 300, 450, 340, 480, ink) == 0 &&
           test_support::CountPixels(rgb, 200, 100, 440, 220, white) > 30;
  };
  ASSERT_TRUE(test_support::ShootUntil(window, folder, paused, 90));
  // Recorded from here: the presses and the blip fall well inside it however
  // long the start took.
  sound_test::Capture capture(14000);
  ASSERT_TRUE(capture.ok());
  capture.WaitRunning();
  EXPECT_TRUE(test_support::PressAndWaitFor(window, folder, L"z", choosing));
  // Held until the choices close: a short press can fall between the frames
  // of a loaded game, which then never takes the choice.
  const size_t pressedAt = capture.Position();
  SetForegroundWindow(window);
  test_support::XDo(L"keydown z");
  EXPECT_TRUE(test_support::WaitFor([&] { return !choosing(test_support::CaptureClient(window, 640, 480)); }, 10));
  test_support::XDo(L"keyup z");
  const std::vector<int16_t>& frames = capture.Wait();
  game.Finish(0);
  ASSERT_LT(pressedAt + kRate, frames.size() / 2) << "pressed too late to hear the blip";

  std::vector<double> blip, bed;
  for (size_t at = 0; (at + kWindow) * 2 <= frames.size(); at += kWindow) {
    blip.push_back(LeftMagnitude(frames.data() + 2 * at, kWindow, 1760));
    bed.push_back(LeftMagnitude(frames.data() + 2 * at, kWindow, 440));
  }
  ASSERT_GT(blip.size(), 200u);
  const size_t loudest = std::max_element(blip.begin(), blip.end()) - blip.begin();
  std::vector<double> sorted = blip;
  std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
  const double median = sorted[sorted.size() / 2];
  EXPECT_GT(*std::max_element(bed.begin(), bed.end()), 100.0) << "the music is not heard";
  EXPECT_GT(blip[loudest], 100.0) << "no blip";
  EXPECT_GT(blip[loudest], 20 * median);
  // After the press on "New game", not before.
  EXPECT_GE((loudest + 1) * kWindow, pressedAt);
  // Blip and music together stay below full scale: the system's mix
  // saturates beyond it.
  EXPECT_EQ(std::count_if(frames.begin(), frames.end(), [](int16_t s) { return s >= 32767 || s <= -32767; }), 0);
}

}  // namespace
