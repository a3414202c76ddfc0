/*
 * Checks the conversions from raw device values to the library's pad, key, wheel and touch values,
 * mostly through tables of input and expected output. The later tests work on the global
 * InputState and WindowState: scripted pads replace the device reads, and the wheel and touch
 * tests set the state that the getters then read. Pad numbers count from 1, while the records
 * behind them count from 0.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "Input/Input.h"
#include "Windows/Window.h"

namespace {

TEST(Input, XInputSticksTriggersAndDpad) {
  struct Axis {
    int value, deadZone, expected;
  };
  // The dead zone is in 1/65536 of the full range, so 22937 is about 35 percent, or 11468 of
  // 32767. What lies beyond it is stretched over the whole output: 22118 is 10650 past the edge,
  // half of the remaining 21299, hence 500. One step past the edge, 11469, still rounds to 0.
  const Axis axes[] = {
      {32767, 0, 1000},     {-32768, 0, -1000}, {32767, 22937, 1000}, {11468, 22937, 0}, {-11468, 22937, 0},
      {11469, 22937, 0},    {16384, 0, 500},    {-16384, 0, -500},    {22118, 22937, 500}, {100, 0, 3},
  };
  for (const Axis& a : axes) EXPECT_EQ(Input_ConvertXInputAxis(a.value, a.deadZone), a.expected) << a.value;

  // Both triggers share one axis and pull it in opposite directions, so two full pulls cancel out.
  EXPECT_EQ(Input_ConvertXInputTriggers(255, 255, 0), 0);
  EXPECT_EQ(Input_ConvertXInputTriggers(255, 0, 0), 1000);
  EXPECT_EQ(Input_ConvertXInputTriggers(0, 255, 0), -1000);
  EXPECT_EQ(Input_ConvertXInputTriggers(89, 0, 22937), 0);  // w = 89

  struct Pov {
    uint16_t buttons;
    int pov;
  };
  // Bits: 1 up, 2 down, 4 left, 8 right.
  const Pov povs[] = {{1, 0},      {1 | 8, 4500},  {8, 9000},  {2 | 8, 13500}, {2, 18000}, {2 | 4, 22500},
                      {4, 27000},  {1 | 4, 31500}, {0, -1},    {1 | 2, 0},      {4 | 8, 9000}, {1 | 4 | 8, 4500},
                      {1 | 2 | 4 | 8, 4500}};
  // Opposite directions do not cancel: up wins over down and right over left, so all four together
  // read as up and right, 4500. Angles are hundredths of a degree, clockwise from up, and -1 means
  // centred.
  for (const Pov& p : povs) EXPECT_EQ(Input_ConvertXInputPov(p.buttons), p.pov) << p.buttons;

  JoypadXInputReport report{0x1000 | 0x10 | 1, 255, 0, 32767, 32767, -32768, -32768};
  JoypadDirectState direct{};
  JoypadXInputState state{};
  Input_ConvertXInputReport(report, 0, &direct, &state);
  EXPECT_EQ(direct.x, 1000);
  EXPECT_EQ(direct.y, -1000);  // up is negative
  EXPECT_EQ(direct.rx, -1000);
  EXPECT_EQ(direct.ry, 1000);
  EXPECT_EQ(direct.z, 1000);
  // The two results number buttons differently. The XInput state uses the bit number, so 0x1000 is
  // entry 12, while the direct state has its own order, with the same button at 0.
  EXPECT_EQ(direct.buttons[0], 0x80);  // A
  EXPECT_EQ(direct.buttons[7], 0x80);  // start
  EXPECT_EQ(direct.buttons[1], 0);
  EXPECT_EQ(direct.pov[0], 0);
  EXPECT_EQ(direct.pov[3], -1);
  EXPECT_EQ(state.buttons[0], 1);
  EXPECT_EQ(state.buttons[4], 1);
  EXPECT_EQ(state.buttons[12], 1);
  EXPECT_EQ(state.leftTrigger, 255);
}

TEST(Input, WinMMAxes) {
  struct Case {
    uint32_t raw;
    int deadZone, expected;
  };
  // Raw values run from 0 to 65535 around a centre near 32767. With the dead zone, 10000 lies
  // about 22767 below the centre; less 11468 that leaves 11299 of 21299, or -530.
  const Case cases[] = {{0, 0, -1000},     {32767, 0, 0},       {65535, 0, 1000}, {0, 22937, -1000},
                        {32767, 22937, 0}, {65535, 22937, 1000}, {16384, 0, -500}, {49152, 0, 500},
                        {30000, 22937, 0}, {10000, 22937, -530}};
  for (const Case& c : cases) EXPECT_EQ(Input_ConvertWinMMAxis(c.raw, c.deadZone), c.expected) << c.raw;
}

TEST(Input, VirtualKeysToScanCodes) {
  uint8_t system[256] = {};
  uint8_t keys[256];
  system[0x41] = 0x80;  // A
  system[0x0D] = 0x80;  // Return: both Enter keys
  system[0x7B] = 0x81;  // F12
  system[0x01] = 0x80;  // a mouse button is no key
  Input_MapVirtualKeys(system, keys);
  int held = 0;
  // The table was not cleared beforehand, so the count of four also relies on the mapping writing
  // all 256 entries.
  for (int k = 0; k < 256; k++) held += keys[k] != 0;
  EXPECT_EQ(held, 4);
  EXPECT_EQ(keys[0x1E], 0x80);
  EXPECT_EQ(keys[0x1C], 0x80);
  EXPECT_EQ(keys[0x9C], 0x80);
  // The low bit of the system's state is carried over along with the held bit.
  EXPECT_EQ(keys[0x58], 0x81);
}

TEST(Input, DirectStateBits) {
  struct Case {
    int pov;
    uint32_t bits;
  };
  // Down is 1, left 2, right 4 and up 8. An angle that is not a multiple of 4500, such as 1000,
  // sets no direction.
  const Case cases[] = {{0, 8},         {4500, 8 | 4},  {9000, 4},  {13500, 1 | 4}, {18000, 1},
                        {22500, 1 | 2}, {27000, 2},     {31500, 8 | 2}, {1000, 0},  {-1, 0}};
  JoypadDirectState s{};
  for (const Case& c : cases) {
    s.pov[0] = c.pov;
    EXPECT_EQ(Input_DirectStateBits(s), c.bits) << c.pov;
  }
  s = JoypadDirectState{};
  // A zeroed hat would mean up, so it has to be set to -1 for centred.
  s.pov[0] = -1;
  s.x = -1;
  s.y = 1;
  s.buttons[0] = 0x80;
  s.buttons[23] = 0x80;
  s.buttons[24] = 0x80;  // beyond the bit set
  // The smallest stick movement already counts as a direction. Buttons start at bit 4, so button
  // 23 ends up in bit 27.
  EXPECT_EQ(Input_DirectStateBits(s), 2u | 1u | 0x10u | (0x10u << 23));
}

TEST(Input, MotorsStopAfterTheirDuration) {
  JoypadMotor motor{1, 5000, 100, 0, 1000, -1};
  Input_StepMotor(&motor, 1060);
  EXPECT_EQ(motor.playing, 1);
  EXPECT_EQ(motor.elapsed, 60);
  Input_StepMotor(&motor, 1000);  // the clock went back: no time passes
  EXPECT_EQ(motor.elapsed, 60);
  // The step back moved the reference time to 1000, so this one adds 40 to the 60 and reaches the
  // duration of 100. Had the reference stayed at 1060, the motor would still be playing.
  Input_StepMotor(&motor, 1040);
  EXPECT_EQ(motor.playing, 0);
  EXPECT_EQ(motor.power, 10000);
  JoypadMotor endless{1, 5000, -1, 0, 0, -1};
  Input_StepMotor(&endless, 100000);
  EXPECT_EQ(endless.playing, 1);
}

TEST(Input, WheelKeepsTheRemainder) {
  // A notch is 120 units: 250 gives 2 notches and leaves 10. The count truncates toward zero, so
  // -250 gives -2 and leaves -10. Only a call with true takes the notches out.
  WindowState.input.wheelVertical = 250;
  EXPECT_EQ(Input_GetMouseWheel(false), 2);
  EXPECT_EQ(WindowState.input.wheelVertical, 250);
  EXPECT_EQ(Input_GetMouseWheel(true), 2);
  EXPECT_EQ(WindowState.input.wheelVertical, 10);
  WindowState.input.wheelVertical = -250;
  EXPECT_EQ(Input_GetMouseWheel(true), -2);
  EXPECT_EQ(WindowState.input.wheelVertical, -10);
}

// Two scripted pads behind the device reads.
JoypadDirectState g_script[2];
int ScriptedPad(int index, JoypadRecord* pad) {
  pad->direct = g_script[index];
  return 0;
}

TEST(Input, ScriptedPadsAndBadPadNumbers) {
  Input_ResetState();
  InputState.initialised = 1;
  Input_SetDefaultKeyToPad();
  ASSERT_NE(Input_AddJoypadRecord(), nullptr);
  // The test raises the count itself after each added record.
  InputState.padCount = 1;
  ASSERT_NE(Input_AddJoypadRecord(), nullptr);
  InputState.padCount = 2;
  Input_SetJoypadSource(ScriptedPad);
  for (JoypadDirectState& s : g_script) {
    s = JoypadDirectState{};
    for (int32_t& pov : s.pov) pov = -1;
  }
  g_script[1].pov[0] = 4500;
  g_script[0].buttons[2] = 0x80;
  EXPECT_EQ(Input_GetJoypadState(2), 8u | 4u);
  // Button 2 is 0x10 shifted left by 2, or 0x40.
  EXPECT_EQ(Input_GetJoypadState(1), 0x40u);
  EXPECT_EQ(Input_GetJoypadState(3), 0u);
  EXPECT_EQ(Input_GetJoypadState(0), 0u);
  EXPECT_EQ(Input_GetJoypadState(-5), 0u);

  JoypadDirectState out;
  // The garbage fill shows that the failing call still writes a neutral state, with centred hats
  // and zero axes.
  std::memset(&out, 0x55, sizeof out);
  EXPECT_EQ(Input_GetJoypadDirectState(5, &out), -1);
  for (int32_t pov : out.pov) EXPECT_EQ(pov, -1);
  EXPECT_EQ(out.x, 0);
  EXPECT_EQ(out.buttons[31], 0);
  JoypadXInputState xinput;
  EXPECT_EQ(Input_GetJoypadXInputState(1, &xinput), -1);
  EXPECT_EQ(Input_IsJoypadXInput(1), 0);
  EXPECT_EQ(Input_IsJoypadXInput(3), -1);

  EXPECT_EQ(Input_SetJoypadDeadZone(1, 2.0), 0);
  // 2.0 is limited to 1.0, stored as 65536.
  EXPECT_EQ(InputState.pads[0].deadZone, 65536);
  EXPECT_EQ(InputState.pads[0].deadZoneChanged, 1);
  EXPECT_EQ(Input_SetJoypadDeadZone(9, 0.5), 0);

  InputState.pads[1].motors[0] = {1, 3000, -1, 0, 0, -1};
  Input_StopJoypadVibration(2, -1);
  EXPECT_EQ(InputState.pads[1].motors[0].playing, 0);
  EXPECT_EQ(InputState.pads[1].motors[0].power, 10000);
  // The source and the state are global, so both are put back for the tests that follow.
  Input_SetJoypadSource(nullptr);
  Input_ResetState();
}

TEST(Input, TouchFrames) {
  InputTouchFrame frame{};
  frame.pointCount = 2;
  // The fields are device, id, x and y, in that order.
  frame.points[1] = {7, 3, 40, 50};
  Input_AddTouchFrame(&frame);
  EXPECT_EQ(Input_GetTouchCount(), 2);
  int x, y, id, device;
  EXPECT_EQ(Input_GetTouchPoint(1, &x, &y, &id, &device), 0);
  EXPECT_EQ(x, 40);
  EXPECT_EQ(y, 50);
  EXPECT_EQ(id, 3);
  EXPECT_EQ(device, 7);
  EXPECT_EQ(Input_GetTouchPoint(1, nullptr, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(Input_GetTouchPoint(2, &x, &y, &id, &device), -1);
  frame.pointCount = 99;
  Input_AddTouchFrame(&frame);
  // The count is held to 16 points, whatever the frame claims.
  EXPECT_EQ(Input_GetTouchCount(), 16);
}

}  // namespace
