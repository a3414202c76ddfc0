/*
 * Carries out the event commands that read, block, fake and rebind input, and the one that lets
 * the player type a string. All but the last work on shared input state within a single call,
 * although a key input may ask to be run again. String input spans frames: RunStringInput opens a
 * handle and yields, RunInterpreter then polls IsWaitingOnTextInput, and CancelTextInput frees the
 * handle whichever way the wait ends. The drawing functions only read the interpreter fields that
 * this wait keeps.
 */
#include "events/InputCommands.h"

#include <vector>

#include "Graphics/GraphicsShape.h"
#include "Image/BaseImage.h"
#include "Input/InputString.h"
#include "base/GameInput.h"
#include "base/GameSettings.h"
#include "data/DataErrors.h"
#include "data/MapState.h"
#include "events/CommandArgs.h"
#include "events/CommandLayout.h"
#include "map/Map.h"
#include "messages/MessageTable.h"

int32_t Game_TextInputActive = 0;
int32_t Game_TextInputMode = -1;

namespace {

using Result = Game_CommandResult;

constexpr int kInputSources = 7;
constexpr int kMaxTextInput = 1000;
constexpr int kTextBoxHeight = 32;

// The key input remembers the last key it reported, per device.
int LastKey = 0;
int LastPadCode = 0;

// Bit i of the mask selects flags[i]: a mask of 5 sets entries 0 and 2 and leaves the other five
// as they were. Bits from 7 up are ignored.
void ForEachSource(int32_t mask, uint8_t* flags, uint8_t value) {
  for (int i = 0; i < kInputSources; ++i)
    if (mask & (1 << i)) flags[i] = value;
}

}  // namespace

Result RunKeyInput(Game_Interpreter& interpreter, const Game_EventCommand& command) {
  const int32_t flags = CommandInt(command, 3);
  // The flags combine: 5 means remember and wait, without newOnly.
  const bool remember = flags & 1, newOnly = flags & 2, wait = flags & 4;
  const int code = CommandOperand(interpreter, command, 4);
  int pressed = CommandInt(command, 2) == 0 ? GetPressedKeyCode(remember, newOnly, &LastKey, code)
                                            : GetPressedPadCode(remember, newOnly, &LastPadCode, code);
  if (wait && pressed == 0) {
    // The line already stands past this command, so stepping back makes the same command run again
    // on the next pass. Yield is needed with it; Continue would repeat the command within the
    // frame until the step guard stopped the event. The target variable keeps its old value during
    // the wait.
    --interpreter.line;
    return Result::Yield;
  }
  SetEventIntVariable(interpreter, CommandInt(command, 1), pressed);
  return Result::Continue;
}

Result RunInputControl(Game_Interpreter& interpreter, const Game_EventCommand& command) {
  const int32_t mask = CommandInt(command, 1);
  const uint8_t enabled = CommandOperand(interpreter, command, 2) != 0;
  ForEachSource(mask, GameInput.enabled, enabled);
  ForEachSource(mask, GameInput.enabled2, enabled);
  // A negative argument leaves the switch as it is, 0 turns it off and a positive one turns it on.
  // The joypad argument works the same way.
  if (CommandInt(command, 3) >= 0) GameInput.mouseEnabled = CommandInt(command, 3) != 0;
  if (CommandInt(command, 4) >= 0) GameInput.joypadEnabled = CommandInt(command, 4) != 0;
  return Result::Continue;
}

Result RunInputSimulation(Game_Interpreter& interpreter, const Game_EventCommand& command) {
  // What this operand means depends on the kind: a source mask, a key code, a button index, the x
  // position or the wheel amount.
  const int32_t a = CommandOperand(interpreter, command, 2);
  switch (CommandInt(command, 1)) {
    case 0: ForEachSource(a, GameInput.forced, 1); break;
    case 1:
      // Key codes start at 100, so 100 to 355 become indexes 0 to 255. A code outside that range
      // forces no key, yet the simulation flag below is still set.
      if (a >= 100 && a <= 355) GameInput.forcedKeys[a - 100] = 1;
      break;
    case 2:
      if (a >= 0 && a < 3) GameInput.forcedMouse[a] = 1;
      break;
    case 3:
      GameInput.forcedMouseX = a;
      GameInput.forcedMouseY = CommandOperand(interpreter, command, 3);
      break;
    case 4:
      GameInput.forcedWheel = a;
      GameInput.forcedWheelFlag = 1;
      break;
    // An unknown kind leaves before the simulation flag is touched.
    default: return Result::Continue;
  }
  GameInput.simulation = 1;
  return Result::Continue;
}

Result RunKeyConfig(Game_Interpreter& interpreter, const Game_EventCommand& command) {
  const int slot = CommandInt(command, 1);
  const bool keyboard = CommandInt(command, 2) == 0;
  const int32_t code = CommandOperand(interpreter, command, 3);
  // Code 0 skips the assignment, so the command can be used just to query a slot. TestPlayFlag has
  // to stay last in the condition: tested earlier, it would keep the key from being assigned
  // outside test play.
  if (code != 0 && !AssignKeyConfig(code, slot, keyboard, MapState.input) && RunSettings.TestPlayFlag)
    ShowDataError(GetMessageText(keyboard ? L"ERROR:キー設定(キーボード)で範囲外(100～355外)の値を与えました"
                                          : L"ERROR:キー設定(パッド)で範囲外(301～308外)の値を与えました"));
  // Read after the assignment, so the results describe the binding now in force. A target of 0
  // means that result is not wanted.
  if (CommandInt(command, 4) != 0)
    SetEventIntVariable(interpreter, CommandInt(command, 4), PadBitToKeyCode(slot, keyboard, MapState.input));
  if (CommandInt(command, 5) != 0)
    SetStringVariable(CommandInt(command, 5), GetPadButtonName(slot, keyboard, MapState.input));
  return Result::Continue;
}

Result RunStringInput(Game_Interpreter& interpreter, const Game_EventCommand& command) {
  const int32_t flags = CommandInt(command, 3);
  int length = CommandOperand(interpreter, command, 2);
  // Clamped to 1 to 1000: 0 becomes 1 and 5000 becomes 1000. IsWaitingOnTextInput sizes its buffer
  // from the same maximum.
  length = length < 1 ? 1 : length > kMaxTextInput ? kMaxTextInput : length;
  int handle = KeyInput_Create(length, flags & 1, flags & 2, flags & 4, false, false);
  // Without a handle no wait begins; the event goes on and the target string is left alone.
  if (handle < 0) return Result::Continue;
  KeyInput_Activate(handle);
  interpreter.textInputHandle = handle;
  interpreter.textInputTarget = CommandInt(command, 1);
  interpreter.textInputWait = 1;
  Game_TextInputActive = 1;
  Game_TextInputMode = flags;
  return Result::Yield;
}

bool IsWaitingOnTextInput(Game_Interpreter& interpreter) {
  if (!interpreter.textInputWait) return false;
  // 0 means the player is still typing and 1 that the text was confirmed. Any other result ends
  // the wait with nothing stored.
  int end = KeyInput_CheckEnd(interpreter.textInputHandle);
  if (end == 0) return true;
  if (end == 1) {
    // Four bytes for each unit of the maximum length and one for the terminator, 4001 in all.
    std::vector<char> text(kMaxTextInput * 4 + 1);
    KeyInput_GetText(text.data(), static_cast<int>(text.size()), interpreter.textInputHandle);
    SetStringVariable(interpreter.textInputTarget, text.data());
  }
  // Comes after the text is fetched, because it deletes the handle the text is read from.
  CancelTextInput(interpreter);
  return false;
}

void CancelTextInput(Game_Interpreter& interpreter) {
  if (interpreter.textInputHandle >= 0) KeyInput_Delete(interpreter.textInputHandle);
  // The global state is reset only by an interpreter that was itself waiting. This function also
  // runs whenever an interpreter is cleared or destroyed, and without the test any of those would
  // switch off another one's input.
  if (interpreter.textInputWait) {
    Game_TextInputActive = 0;
    Game_TextInputMode = -1;
  }
  // With the handle at -1 and the wait at 0, a second call does nothing, so clearing an
  // interpreter and then destroying it deletes the handle once.
  interpreter.textInputHandle = -1;
  interpreter.textInputWait = 0;
}

void DrawTextInputBox(const Game_Interpreter& interpreter) {
  const Game_Interpreter* deepest = &interpreter;
  while (!deepest->children.empty()) deepest = deepest->children.front().get();
  if (!deepest->textInputWait) return;
  // A band across the middle of the screen.
  const int top = (RunSettings.WindowHeight - kTextBoxHeight) / 2;
  DrawFilledRectangleShape(16, top, RunSettings.WindowWidth - 16, top + kTextBoxHeight, GetScreenColorCode(16, 24, 40));
  DrawRectangleOutlineShape(16, top, RunSettings.WindowWidth - 16, top + kTextBoxHeight,
                            GetScreenColorCode(255, 255, 255));
  KeyInput_DrawText(24, top + 8, deepest->textInputHandle, true);
}

// Map.eventInterpreter must exist by the time this draws, as it is dereferenced directly; the
// interpreters of single events are optional. Of each parallel entry only the front interpreter is
// looked at.
void DrawTextInputBoxes() {
  DrawTextInputBox(CommonEventInterpreter);
  DrawTextInputBox(*Map.eventInterpreter);
  for (const Game_Event& event : Map.events)
    if (event.interpreter) DrawTextInputBox(*event.interpreter);
  for (const Game_ParallelCommonEvent& entry : Map.parallelCommonEvents)
    if (!entry.interpreters.empty()) DrawTextInputBox(*entry.interpreters.front());
}
