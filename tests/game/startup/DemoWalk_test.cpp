// The demo's walk through what the player shows off, drawn by the software
// renderer, by Direct3D 11 and by Direct3D 9: the message frame on the title,
// the field, the door to the house, the house's movie picture, spinning
// crystal, string picture and humming background sound (heard on the null
// sink's monitor), the small screen's H.264 movie (its picture against
// ffmpeg's decode, its soundtrack heard from the start, again at each loop
// and at the faster play rate), the menu's save, the door back and the
// menu's load of the save (no frame left after it), the title's and the
// menu's choices in frames of their own; on Direct3D 9 the device is lost in
// the house, and the pictures and both movies come back and play on.
// Zuzi.exe calls Library_Initialize(), so this test takes turns with the
// other window tests.
#include <gtest/gtest.h>

#include <windows.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Support/ChildProcess.h"
#include "Support/D3D9LostDevice.h"
#include "Support/PngSupport.h"
#include "Support/SoundCapture.h"
#include "Support/TestSupport.h"
#include "Support/ZuziProcess.h"

namespace {

using test_support::CountPixels;
using test_support::Press;
using test_support::PressAndWaitFor;
using test_support::PressUntil;
using test_support::ShootUntil;
using test_support::WaitFor;

using Picture = std::vector<unsigned char>;

bool Ink(int r, int g, int b) { return r + g + b > 150; }
bool White(int r, int g, int b) { return r > 200 && g > 200 && b > 200; }
bool Yellow(int r, int g, int b) { return r > 200 && g > 180 && b < 120; }
// The message frame's light edge.
bool FrameEdge(int r, int g, int b) { return r > 200 && g > 200 && b > 225; }
// The movie's sea.
bool Sea(int r, int g, int b) { return b > 100 && b > r + 50; }
bool Crystal(int r, int g, int b) { return b > 200 && g > 180 && r < 150; }

// The wait cursor below a message typed up to a pause or its end.
bool Paused(const Picture& rgb) { return CountPixels(rgb, 300, 450, 340, 480, Ink) > 0; }
bool PausedOnMap(const Picture& rgb) { return CountPixels(rgb, 300, 450, 340, 480, Yellow) > 20; }
bool Choosing(const Picture& rgb) {
  return CountPixels(rgb, 300, 450, 340, 480, Ink) == 0 && CountPixels(rgb, 200, 100, 440, 220, White) > 30;
}
// The left edge of the message frame, from (8, 292) to (632, 446).
bool Framed(const Picture& rgb) { return CountPixels(rgb, 8, 300, 12, 440, FrameEdge) > 400; }
// The left edge of the frame behind the title's choices, from (240, 128), and
// of the menu's, from (270, 134).
bool TitleChoicesFramed(const Picture& rgb) { return CountPixels(rgb, 240, 134, 244, 212, FrameEdge) > 250; }
bool MenuChoicesFramed(const Picture& rgb) { return CountPixels(rgb, 270, 140, 274, 202, FrameEdge) > 200; }
// The movie, twice its size, centred at (320, 150).
bool HouseShown(const Picture& rgb) { return CountPixels(rgb, 170, 60, 470, 240, Sea) > 30000; }
bool HouseWhole(const Picture& rgb) { return HouseShown(rgb) && CountPixels(rgb, 520, 160, 600, 240, Crystal) > 100; }
// The field's floor, and none of the house's movie.
bool FieldShown(const Picture& rgb) {
  const unsigned char* p = &rgb[(300 * 640 + 100) * 3];
  return p[0] + p[1] + p[2] > 200 && CountPixels(rgb, 170, 60, 470, 240, Sea) < 15000;
}

// The background sound's 110 Hz over two seconds of what is heard.
double HumHeard() {
  sound_test::Capture capture(2000);
  EXPECT_TRUE(capture.ok());
  capture.WaitRunning();
  const std::vector<int16_t>& frames = capture.Wait();
  return sound_test::LeftMagnitude(frames.data(), frames.size() / 2, 110);
}

// The small screen's soundtrack: 1100 Hz, then 1250 Hz, each for a second;
// half as fast again, 1650 and 1875 Hz. The title music, which goes on in
// the house, holds none of these (nor their neighbours).
enum class Tone { None, Low, High, FastLow, FastHigh };

// The tone of each quarter second heard over `milliseconds`.
std::vector<Tone> TonesHeard(int milliseconds) {
  sound_test::Capture capture(milliseconds);
  EXPECT_TRUE(capture.ok());
  capture.WaitRunning();
  const std::vector<int16_t>& frames = capture.Wait();
  static const double kHertz[] = {1100, 1250, 1650, 1875};
  std::vector<Tone> tones;
  for (size_t at = 0; at + 2 * 11025 <= frames.size(); at += 2 * 11025) {
    Tone tone = Tone::None;
    double loudest = 1000;  // the soundtrack's tone measures about 4900
    for (int i = 0; i < 4; ++i) {
      const double m = sound_test::LeftMagnitude(&frames[at], 11025, kHertz[i]);
      if (m > loudest) loudest = m, tone = static_cast<Tone>(i + 1);
    }
    tones.push_back(tone);
  }
  return tones;
}

std::string Spelled(const std::vector<Tone>& tones) {
  std::string text;
  for (const Tone t : tones) text += "-LHlh"[static_cast<int>(t)];
  return text;
}

// The small screen: 96 x 64, centred at (80, 150).
constexpr int kScreenX = 32, kScreenY = 118, kScreenW = 96, kScreenH = 64;

// The best PSNR of the screen's pixels against any of ffmpeg's frames.
double ScreenMatch(const Picture& rgb, bool softMode) {
  // The software route converts in studio range, the device's YUV filter in
  // full range.
  std::ifstream file(softMode ? ZUZI_DEMO_SIGNAL_FRAMES : ZUZI_DEMO_SIGNAL_FRAMES_FULL, std::ios::binary);
  const std::vector<unsigned char> bgra{std::istreambuf_iterator<char>(file), {}};
  const size_t frameSize = size_t{kScreenW} * kScreenH * 4;
  double best = 0;
  for (size_t f = 0; f + frameSize <= bgra.size(); f += frameSize) {
    double error = 0;
    for (int y = 0; y < kScreenH; ++y) {
      for (int x = 0; x < kScreenW; ++x) {
        const unsigned char* shown = &rgb[((kScreenY + y) * 640 + kScreenX + x) * 3];
        const unsigned char* decoded = &bgra[f + (static_cast<size_t>(y) * kScreenW + x) * 4];
        for (int c = 0; c < 3; ++c) {
          const double d = static_cast<double>(shown[c]) - decoded[2 - c];
          error += d * d;
        }
      }
    }
    const double mean = error / (kScreenW * kScreenH * 3);
    best = std::max(best, mean == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mean));
  }
  return best;
}

// The H.264 screen plays with its soundtrack from the start, loops with it,
// and after ten seconds in the house both go half as fast again.
void CheckSignalScreen(HWND window, bool softMode, DWORD arrival) {
  const double match = ScreenMatch(test_support::CaptureClient(window, 640, 480), softMode);
  EXPECT_GT(match, 35.0) << "the screen's frame against ffmpeg's frames";
  const std::vector<Tone> first = TonesHeard(3000);
  const std::string heard = Spelled(first);
  EXPECT_EQ(heard.find_first_of("-lh"), std::string::npos) << heard;
  // The high tone followed by the low one happens only where the soundtrack
  // starts again.
  EXPECT_NE(heard.find("HL"), std::string::npos) << heard;
  // The switch comes after ten seconds of the game's frames, which a loaded
  // machine draws slower than 60 a second: it is waited for where it is
  // heard, the first of the faster tones; the stretch after it is wholly at
  // the faster rate.
  std::string switching;
  do {
    switching = Spelled(TonesHeard(2500));
  } while (switching.find_first_of("lh") == std::string::npos && GetTickCount() - arrival < 120000);
  ASSERT_NE(switching.find_first_of("lh"), std::string::npos) << "no faster tone heard: " << switching;
  const std::string fast = Spelled(TonesHeard(2500));
  EXPECT_EQ(fast.find_first_of("-LH"), std::string::npos) << fast;
  EXPECT_NE(fast.find('l'), std::string::npos) << fast;
  EXPECT_NE(fast.find('h'), std::string::npos) << fast;
}

std::vector<unsigned char> MovieArea(HWND window) {
  const Picture rgb = test_support::CaptureClient(window, 640, 480);
  std::vector<unsigned char> area;
  for (int y = 60; y < 240; ++y) area.insert(area.end(), &rgb[(y * 640 + 170) * 3], &rgb[(y * 640 + 470) * 3]);
  return area;
}

// The movie plays: its square moves.
bool MoviePlays(HWND window) {
  return WaitFor([&] {
    const std::vector<unsigned char> before = MovieArea(window);
    Sleep(300);
    return MovieArea(window) != before;
  }, 30);
}

void Keep(const std::string& name, const Picture& rgb) {
  if (rgb.size() == 640u * 480u * 3u) test_support::WritePng("walk-" + name + ".png", 640, 480, rgb);
}

enum class Renderer { Software, Direct3D11, Direct3D9 };

void Walk(const std::wstring& name, Renderer renderer) {
  static const char* const kNames[] = {"software", "d3d11", "d3d9"};
  const std::string rendererName = kNames[static_cast<int>(renderer)];
  SCOPED_TRACE(rendererName);
  const int softMode = renderer == Renderer::Software;
  const std::wstring folder = test_support::MakeDemoGameFolder(name);
  const std::string ini = "Start=0\r\nSoftModeFlag=" + std::to_string(softMode) +
                          "\r\nWindowModeFlag=1\r\nSEandBGM=3\r\nScreenShotFlag=1\r\nOld_DirectX_Use=" +
                          std::to_string(renderer == Renderer::Direct3D9) + "\r\n";
  test_support::PutFile(folder + L"\\Game.ini", std::vector<unsigned char>(ini.begin(), ini.end()));
  test_support::ChildProcess child(L"\"" + folder + L"\\Zuzi.exe\"", folder);
  HWND window = test_support::WaitForGameWindow(child, 90);
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(WaitFor([&] { return test_support::TextOf(window).find(L"ZaZuz Demo") == 0; }, 90));
  SetForegroundWindow(window);

  // The title's welcome in the message frame, then its choices; Z on "New game".
  Picture title;
  EXPECT_TRUE(ShootUntil(window, folder, Paused, 90, &title));
  EXPECT_TRUE(Framed(title));
  // The title's name whole above the message frame.
  EXPECT_GT(CountPixels(title, 200, 230, 440, 290, Yellow), 200);
  EXPECT_EQ(CountPixels(title, 200, 290, 440, 300, Yellow), 0);
  Picture choosing;
  EXPECT_TRUE(PressAndWaitFor(window, folder, L"z", Choosing, &choosing));
  EXPECT_TRUE(TitleChoicesFramed(choosing));
  Press(L"z");
  Picture field;
  EXPECT_TRUE(PressUntil(window, folder, L"Shift_L", 20, [&](const Picture& rgb) {
    field = rgb;
    return FieldShown(rgb) && !Framed(rgb);
  }));
  const double quiet = HumHeard();

  // Up through the door at (5, 1) into the house: the movie fades in with the
  // rest, and the hum is heard.
  Picture house;
  EXPECT_TRUE(test_support::HoldUntil(window, folder, L"Up", 1500, 8, HouseShown, &house));
  const DWORD arrival = GetTickCount();
  EXPECT_TRUE(ShootUntil(window, folder, HouseWhole, 30, &house));
  // The title line in the database's cyan above the movie.
  EXPECT_GT(CountPixels(house, 180, 8, 460, 44, [](int r, int g, int b) { return g > 180 && b > 180 && r < 120; }), 30);
  EXPECT_TRUE(MoviePlays(window));
  const double hum = HumHeard();
  EXPECT_GT(hum, 200.0) << "no hum in the house (field " << quiet << ")";
  EXPECT_GT(hum, 10 * quiet);
  CheckSignalScreen(window, softMode != 0, arrival);
  Picture restored;
  if (renderer == Renderer::Direct3D9) {
    // Every graph went with the lost device: the restored ones show the
    // house again, the movies play on into theirs.
    EXPECT_TRUE(test_support::LoseDirect3D9Device(child.Id(), 60));
    EXPECT_TRUE(ShootUntil(window, folder, HouseWhole, 30, &restored));
    EXPECT_TRUE(MoviePlays(window));
    EXPECT_GT(ScreenMatch(test_support::CaptureClient(window, 640, 480), false), 35.0)
        << "the screen's frame after the lost device";
  }

  // M opens the menu in its frame; Z on "Save" writes slot 1; Z closes the note.
  const std::wstring save = folder + L"\\Save\\SaveData01.sav";
  Picture menu;
  const auto menuShown = [](const Picture& rgb) {
    return Framed(rgb) && MenuChoicesFramed(rgb) && CountPixels(rgb, 200, 100, 440, 220, White) > 30;
  };
  EXPECT_TRUE(PressAndWaitFor(window, folder, L"m", menuShown, &menu));
  const auto savedFile = [&] { return GetFileAttributesW(save.c_str()) != INVALID_FILE_ATTRIBUTES; };
  for (int press = 0; press < 3 && !savedFile(); ++press) {
    Press(L"z");
    WaitFor(savedFile, 20);
  }
  EXPECT_TRUE(savedFile());
  EXPECT_TRUE(ShootUntil(window, folder, PausedOnMap, 30));
  EXPECT_TRUE(PressAndWaitFor(window, folder, L"z", [](const Picture& rgb) { return !Framed(rgb); }));

  // Down through the door at (10, 13) back to the field, the house's pictures gone.
  Picture back;
  EXPECT_TRUE(test_support::HoldUntil(window, folder, L"Down", 1500, 10, FieldShown, &back));

  // M again, Down to "Load", Z: back in the house as saved, without the
  // menu's frame or an empty one.
  EXPECT_TRUE(PressAndWaitFor(window, folder, L"m", menuShown));
  Press(L"Down", 60);
  Picture loaded;
  EXPECT_TRUE(PressAndWaitFor(window, folder, L"z", [](const Picture& rgb) { return HouseShown(rgb) && !Framed(rgb); },
                              &loaded, 1, 30));
  // It stays so: no frame comes back on its own while the game plays on.
  EXPECT_TRUE(test_support::StaysSoWhileThePlayGoesOn(
      window, folder, [](const Picture& rgb) { return HouseShown(rgb) && !Framed(rgb); }, 2, &loaded));
  loaded = test_support::CaptureClient(window, 640, 480);
  EXPECT_TRUE(HouseShown(loaded));
  EXPECT_FALSE(Framed(loaded));
  PostMessageW(window, WM_CLOSE, 0, 0);
  EXPECT_EQ(child.Finish(60000), 0u);
  EXPECT_EQ(GetFileAttributesW((folder + L"\\Game_ErrorLog.txt").c_str()), INVALID_FILE_ATTRIBUTES)
      << test_support::GetFile(folder + L"\\Game_ErrorLog.txt");
  if (::testing::Test::HasFailure()) {
    for (const auto& [what, picture] : {std::pair{"title", &title}, {"field", &field}, {"house", &house},
                                         {"menu", &menu}, {"back", &back}, {"choosing", &choosing},
                                         {"loaded", &loaded}, {"restored", &restored}})
      Keep(rendererName + "-" + what, *picture);
  }
}

}  // namespace

TEST(DemoWalk, TheHouseTheMenuAndTheDoorsInSoftware) { Walk(L"walk-software", Renderer::Software); }

TEST(DemoWalk, TheHouseTheMenuAndTheDoorsInDirect3D11) { Walk(L"walk-d3d11", Renderer::Direct3D11); }

TEST(DemoWalk, TheHouseTheMenuAndTheDoorsInDirect3D9) { Walk(L"walk-d3d9", Renderer::Direct3D9); }
