// The game's sound for real: Zuzi.exe runs the demo, whose title event plays
// its BGM with a 30-frame fade, and the null sink's monitor records what is
// heard. Zuzi.exe calls Library_Initialize(), so this test takes turns with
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
  sound_test::Capture capture(14000);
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

}  // namespace
