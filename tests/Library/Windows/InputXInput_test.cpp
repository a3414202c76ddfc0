// A scripted pad through the real XInput loading path: the stand-in library
// is loaded first, so the library's load by name finds it.
#include <gtest/gtest.h>

#include <windows.h>
#include <xinput.h>

#include <string>

#include "Support/TestSupport.h"
#include "Core/BaseFunc.h"
#include "Input/Input.h"
#include "Windows/LibraryWin.h"
#include "Windows/Window.h"

namespace {

const test_support::Watchdog g_watchdog;

using SetPadType = void(WINAPI*)(DWORD, BOOL, const XINPUT_GAMEPAD*);
using GetVibrationType = int(WINAPI*)(DWORD, XINPUT_VIBRATION*);

class InputXInput : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    module_ = LoadLibraryA(ZUZI_XINPUT_STANDIN);
    ASSERT_NE(module_, nullptr);
    setPad_ = reinterpret_cast<SetPadType>(reinterpret_cast<void*>(GetProcAddress(module_, "StandIn_SetPad")));
    getVibration_ =
        reinterpret_cast<GetVibrationType>(reinterpret_cast<void*>(GetProcAddress(module_, "StandIn_GetVibration")));
    ASSERT_NE(setPad_, nullptr);
    XINPUT_GAMEPAD idle{};
    setPad_(0, TRUE, &idle);
    BaseFunc_SetCharCodeFormat(65001);
    Window_SetWindowModeFlag(1);
    ASSERT_EQ(Library_Initialize(), 0);
  }
  static void TearDownTestSuite() { Library_Terminate(); }

  // Sets the pad and lets a new millisecond pass so that it is read again.
  static void Press(const XINPUT_GAMEPAD& gamepad) {
    setPad_(0, TRUE, &gamepad);
    Sleep(3);
  }

  static HMODULE module_;
  static SetPadType setPad_;
  static GetVibrationType getVibration_;
};
HMODULE InputXInput::module_;
SetPadType InputXInput::setPad_;
GetVibrationType InputXInput::getVibration_;

TEST_F(InputXInput, PadZeroIsRegisteredFromTheLoadedLibrary) {
  const std::string log = test_support::ReadLog();
  EXPECT_NE(log.find("XInput DLL の読み込み中... 成功"), std::string::npos);
  const size_t found = log.find("XInput 対応コントローラー No.0 の接続を確認しました");
  const size_t registered = log.find("XInput 対応コントローラー No.0 を入力ナンバー 0 で登録します");
  ASSERT_NE(found, std::string::npos);
  ASSERT_NE(registered, std::string::npos);
  EXPECT_LT(found, registered);
  EXPECT_NE(log.find("XInput 対応コントローラー No.1 の接続は確認できませんでした"), std::string::npos);
  EXPECT_EQ(InputState.padCount, 1);
  // Pad numbers in the input calls start at 1 while InputState.pads starts at 0: pad 1 is pads[0],
  // and pad 2 has no entry, hence -1.
  EXPECT_EQ(Input_IsJoypadXInput(1), 1);
  EXPECT_EQ(Input_IsJoypadXInput(2), -1);
  EXPECT_EQ(std::wstring(InputState.pads[0].productName), L"Controller (XBOX 360 For Windows)");
}

TEST_F(InputXInput, ButtonsSticksAndDpadReachTheBitSet) {
  struct Case {
    XINPUT_GAMEPAD pad;
    uint32_t bits;
  };
  // The low bits are down 1, left 2, right 4 and up 8, so up with right reads 12. Buttons start at
  // 0x10 for A; START comes seven places higher, at 0x800.
  const Case cases[] = {
      {{XINPUT_GAMEPAD_DPAD_UP | XINPUT_GAMEPAD_DPAD_RIGHT, 0, 0, 0, 0, 0, 0}, 8 | 4},
      {{XINPUT_GAMEPAD_DPAD_DOWN, 0, 0, 0, 0, 0, 0}, 1},
      {{XINPUT_GAMEPAD_A, 0, 0, 0, 0, 0, 0}, 0x10},
      {{XINPUT_GAMEPAD_START, 0, 0, 0, 0, 0, 0}, 0x10u << 7},
      {{0, 0, 0, -32768, 32767, 0, 0}, 2 | 8},  // stick left and up
      {{0, 0, 0, 5000, 0, 0, 0}, 0},            // inside the default dead zone
      {{0, 0, 0, 0, 0, 0, 0}, 0},
  };
  for (const Case& c : cases) {
    Press(c.pad);
    EXPECT_EQ(Input_GetJoypadState(1), c.bits) << c.pad.wButtons << " " << c.pad.sThumbLX;
  }
  // One press read through both views: B, left trigger at 200, stick fully right and down.
  // XInput's Y grows upwards and the direct state's downwards, so -32768 becomes 1000. B is
  // 0x2000, bit 13, hence buttons[13] in the XInput state.
  Press({XINPUT_GAMEPAD_B, 200, 0, 32767, -32768, 0, 0});
  JoypadDirectState direct{};
  JoypadXInputState xinput{};
  ASSERT_EQ(Input_GetJoypadDirectState(1, &direct), 0);
  ASSERT_EQ(Input_GetJoypadXInputState(1, &xinput), 0);
  EXPECT_EQ(direct.x, 1000);
  EXPECT_EQ(direct.y, 1000);
  EXPECT_EQ(direct.buttons[1], 0x80);
  EXPECT_GT(direct.z, 0);
  EXPECT_EQ(direct.pov[0], -1);
  EXPECT_EQ(xinput.leftTrigger, 200);
  EXPECT_EQ(xinput.buttons[13], 1);
  EXPECT_EQ(xinput.thumbLX, 32767);
}

TEST_F(InputXInput, DeadZoneChangeAppliesToTheNextRead) {
  // 8000 of 32767 is about 0.24: inside a dead zone of 0.35, outside one of 0.15, where it reads
  // as right, 4.
  Press({0, 0, 0, 8000, 0, 0, 0});
  EXPECT_EQ(Input_GetJoypadState(1), 0u);
  Input_SetJoypadDeadZone(1, 0.15);
  Sleep(3);
  EXPECT_EQ(Input_GetJoypadState(1), 4u);
  // The library stays up for the whole suite, so the wider zone has to be put back.
  Input_SetJoypadDeadZone(1, 0.35);
}

TEST_F(InputXInput, StoppedMotorsSendOffStates) {
  const int before = getVibration_(0, nullptr);
  Input_UpdateJoypadVibration();
  XINPUT_VIBRATION v{1, 1};
  const int after = getVibration_(0, &v);
  EXPECT_GE(after, before);
  EXPECT_GE(after, 1);
  EXPECT_EQ(v.wLeftMotorSpeed, 0);
  EXPECT_EQ(v.wRightMotorSpeed, 0);
  // Nothing changed and less than a second passed: no new send.
  Input_UpdateJoypadVibration();
  EXPECT_EQ(getVibration_(0, nullptr), after);
}

}  // namespace
