// The demo game played three times, drawn by Direct3D 11, by Direct3D 9
// (Game.ini's Old_DirectX_Use) and by the software renderer (its
// SoftModeFlag): its title and its field map look the same in all, in the
// frame the game saves and on the display; on Direct3D 9 also after its
// device was lost on the title, on the field, and over the whole desktop
// while another window had the focus.
// Zuzi.exe calls Library_Initialize(), so this test takes turns with the
// other window tests.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "Support/ChildProcess.h"
#include "Support/D3D9LostDevice.h"
#include "Support/PngSupport.h"
#include "Support/TestSupport.h"
#include "Support/ZuziProcess.h"

namespace {

using test_support::CountPixels;
using test_support::Narrow;
using test_support::Press;
using test_support::PressUntil;
using test_support::SettledShot;
using test_support::Shoot;
using test_support::WaitFor;

using Picture = std::vector<unsigned char>;

struct Frames {
  Picture title, titleOnDisplay, field, fieldOnDisplay;
  // After a lost device, on Direct3D 9.
  Picture titleAfterLoss, fieldAfterLoss, fieldAfterLossOnDisplay, fieldOverDesktop;
  std::string log;
};

bool Ink(int r, int g, int b) { return r + g + b > 150; }
bool White(int r, int g, int b) { return r > 200 && g > 200 && b > 200; }

// The welcome message paused with its wait cursor, in the title's frame.
bool Paused(const Picture& rgb) { return CountPixels(rgb, 300, 450, 340, 480, Ink) > 0; }
bool Choosing(const Picture& rgb) {
  return CountPixels(rgb, 300, 450, 340, 480, Ink) == 0 && CountPixels(rgb, 200, 100, 440, 220, White) > 30;
}
// The field's floor covers the screen.
bool FieldShown(const Picture& rgb) {
  const unsigned char* p = &rgb[(300 * 640 + 100) * 3];
  return p[0] + p[1] + p[2] > 200;
}

// Plays the demo in a folder of its own up to the field map, with the mist
// held still, in test play (so that the library writes its log); with
// `loseDevice`, the device is lost after the title's shot and after the
// field's, and each is shot again; then, with the picture over the whole
// desktop (test play's Shift+F11), it is lost while another window has the
// focus, as at Alt+Tab, and the field is shot once the game is in front again.
Frames Play(const std::wstring& name, int softMode, int oldDirectX = 0, bool loseDevice = false) {
  Frames frames;
  const std::wstring folder = test_support::MakeDemoGameFolder(name);
  EXPECT_TRUE(CopyFileW(test_support::Slashes(L"" ZUZI_BUILD_DIR L"/out/demo-still/Data/MapData/Field.map").c_str(),
                        (folder + L"\\Data\\MapData\\Field.map").c_str(), FALSE));
  const std::string ini = "Start=0\r\nSoftModeFlag=" + std::to_string(softMode) +
                          "\r\nWindowModeFlag=1\r\nSEandBGM=3\r\nScreenShotFlag=1\r\nOld_DirectX_Use=" +
                          std::to_string(oldDirectX) + "\r\n";
  test_support::PutFile(folder + L"\\Game.ini", std::vector<unsigned char>(ini.begin(), ini.end()));
  test_support::ChildProcess child(L"\"" + folder + L"\\Zuzi.exe\" Test_Of_Main", folder);
  HWND window = test_support::WaitForGameWindow(child, 90);
  if (!window) {
    ADD_FAILURE() << "no window";
    return frames;
  }
  EXPECT_TRUE(WaitFor([&] { return test_support::TextOf(window).find(L"ZaZuz Demo") != std::wstring::npos; }, 90))
      << Narrow(test_support::TextOf(window));
  SetForegroundWindow(window);
  // The message types in real time: both runs wait for the same pause.
  EXPECT_TRUE(PressUntil(window, folder, L"Shift_L", 30, Paused));
  // The display is read before the shot: while the game waits after a shot
  // it shows a notice.
  frames.titleOnDisplay = test_support::CaptureClient(window, 640, 480);
  frames.title = Shoot(window, folder);
  if (loseDevice) {
    EXPECT_TRUE(test_support::LoseDirect3D9Device(child.Id(), 60)) << "no new device after the loss on the title";
    // The graphics restore starts the shown message again: it types up to
    // the same pause.
    EXPECT_TRUE(test_support::ShootUntil(window, folder, Paused, 30, &frames.titleAfterLoss));
  }
  EXPECT_TRUE(PressUntil(window, folder, L"z", 3, Choosing));
  Press(L"z");
  // The title's pictures fade out over 20 frames, then the field shows.
  EXPECT_TRUE(PressUntil(window, folder, L"Shift_L", 20, FieldShown));
  frames.field = SettledShot(window, folder, &frames.fieldOnDisplay);
  if (loseDevice) {
    EXPECT_TRUE(test_support::LoseDirect3D9Device(child.Id(), 60)) << "no new device after the loss on the field";
    frames.fieldAfterLoss = SettledShot(window, folder, &frames.fieldAfterLossOnDisplay);
    Press(L"shift+F11");
    EXPECT_TRUE(WaitFor([&] {
      RECT client{};
      GetClientRect(window, &client);
      return client.right > 640;
    }, 30));
    HWND other = CreateWindowW(L"STATIC", L"Another program", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 300, 200,
                               nullptr, nullptr, nullptr, nullptr);
    SetForegroundWindow(other);
    EXPECT_TRUE(WaitFor([&] { return GetForegroundWindow() == other; }, 30));
    EXPECT_TRUE(test_support::LoseDirect3D9Device(child.Id(), 60, [&] { SetForegroundWindow(window); }))
        << "no new device after the loss over the desktop";
    DestroyWindow(other);
    // The display shows the frame scaled over the desktop: only the shots count.
    frames.fieldOverDesktop = SettledShot(window, folder);
  }
  PostMessageW(window, WM_CLOSE, 0, 0);
  EXPECT_EQ(child.Finish(60000), 0u);
  frames.log = test_support::GetFile(folder + L"\\Log.txt");
  return frames;
}

struct Box {
  int left, top, right, bottom;
  bool Holds(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
};
constexpr Box kWhole = {0, 0, 640, 480};

// The largest channel difference of two pictures inside the box, leaving out
// the pixels of the other boxes.
int Worst(const Picture& a, const Picture& b, Box inside, std::vector<Box> leftOut = {}) {
  if (a.size() != 640u * 480u * 3u || b.size() != a.size()) return 255;
  int worst = 0;
  for (int y = inside.top; y < inside.bottom; ++y)
    for (int x = inside.left; x < inside.right; ++x) {
      if (std::any_of(leftOut.begin(), leftOut.end(), [&](const Box& box) { return box.Holds(x, y); })) continue;
      const size_t i = (static_cast<size_t>(y) * 640 + x) * 3;
      for (int c = 0; c < 3; ++c) worst = std::max(worst, std::abs(a[i + c] - b[i + c]));
    }
  return worst;
}

// Keeps a picture beside the test for a look.
void Keep(const std::string& name, const Picture& rgb) {
  if (rgb.size() == 640u * 480u * 3u) test_support::WritePng("renderers-" + name + ".png", 640, 480, rgb);
}

}  // namespace

TEST(DemoRenderers, TitleAndFieldMapLookTheSameInDirect3D11Direct3D9AndSoftware) {
  const Frames software = Play(L"renderers-software", 1);
  const Frames hardware = Play(L"renderers-d3d11", 0);
  const Frames direct3D9 = Play(L"renderers-d3d9", 0, 1, true);
  // Each back end started (its vertex batch or its depth buffer was made) only where asked for.
  const std::string started11 = u8"標準描画用の頂点バッファの作成.... 成功";
  const std::string started9 = u8"Ｚバッファを作成します.... 成功";
  EXPECT_NE(hardware.log.find(started11), std::string::npos) << hardware.log;
  EXPECT_EQ(software.log.find(started11), std::string::npos) << software.log;
  EXPECT_EQ(direct3D9.log.find(started11), std::string::npos) << direct3D9.log;
  EXPECT_NE(direct3D9.log.find(started9), std::string::npos) << direct3D9.log;
  EXPECT_EQ(hardware.log.find(started9), std::string::npos) << hardware.log;
  // Old_DirectX_Use asks for the plain Direct3D 9 objects, not the extended ones.
  EXPECT_NE(direct3D9.log.find(u8"IDirect3D9 オブジェクトを取得します.... 成功"), std::string::npos) << direct3D9.log;
  EXPECT_EQ(direct3D9.log.find("IDirect3D9Ex"), std::string::npos) << direct3D9.log;
  // Each lost device was followed by a new one.
  size_t made = 0;
  for (size_t at = direct3D9.log.find(started9); at != std::string::npos; at = direct3D9.log.find(started9, at + 1))
    ++made;
  EXPECT_EQ(made, 4u) << direct3D9.log;

  // Each renderer's saved frame is what its window shows (the wait cursor
  // below the message pulses, so it is left out).
  const Box titleTexts = {0, 228, 640, 344}, waitCursor = {300, 450, 340, 480}, counter = {0, 0, 160, 40};
  for (const Frames* frames : {&software, &hardware, &direct3D9}) {
    EXPECT_EQ(Worst(frames->title, frames->titleOnDisplay, kWhole, {waitCursor}), 0);
    EXPECT_EQ(Worst(frames->field, frames->fieldOnDisplay, kWhole), 0);
  }

  // Between the renderers, pictures, tiles, characters and the half-clear
  // mist differ by rounding only: the devices round where the software
  // renderer truncates. Text edges differ more: the software glyph cache keeps
  // 16 levels of coverage, the texture cache 64.
  for (const Frames* device : {&hardware, &direct3D9}) {
    SCOPED_TRACE(device == &direct3D9 ? "Direct3D 9" : "Direct3D 11");
    EXPECT_LE(Worst(software.title, device->title, kWhole, {titleTexts, waitCursor}), 1);
    EXPECT_LE(Worst(software.title, device->title, titleTexts), 32);
    EXPECT_LE(Worst(software.field, device->field, kWhole, {counter}), 1);
    EXPECT_LE(Worst(software.field, device->field, counter), 32);
  }
  // After a lost device Direct3D 9 draws the same frames again, so they stay
  // within the same differences from software.
  EXPECT_EQ(Worst(direct3D9.title, direct3D9.titleAfterLoss, kWhole, {waitCursor}), 0);
  EXPECT_EQ(Worst(direct3D9.field, direct3D9.fieldAfterLoss, kWhole), 0);
  EXPECT_EQ(Worst(direct3D9.fieldAfterLoss, direct3D9.fieldAfterLossOnDisplay, kWhole), 0);
  EXPECT_LE(Worst(software.field, direct3D9.fieldAfterLoss, kWhole, {counter}), 1);
  EXPECT_EQ(Worst(direct3D9.field, direct3D9.fieldOverDesktop, kWhole), 0);
  if (HasFailure()) {
    Keep("title-software", software.title);
    Keep("title-d3d11", hardware.title);
    Keep("title-d3d9", direct3D9.title);
    Keep("field-software", software.field);
    Keep("field-d3d11", hardware.field);
    Keep("field-d3d9", direct3D9.field);
    Keep("title-d3d9-after-loss", direct3D9.titleAfterLoss);
    Keep("field-d3d9-after-loss", direct3D9.fieldAfterLoss);
    Keep("field-d3d9-over-desktop", direct3D9.fieldOverDesktop);
  }
}
