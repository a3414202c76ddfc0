#pragma once

#include <cstdint>

#include "events/Interpreter.h"

// The text-input state: set while a string-input command waits, and the
// mode it asked for (-1 none).
extern int32_t Game_TextInputActive;
extern int32_t Game_TextInputMode;

// Key input (123), input control (125), input simulation (126), key
// configuration (127) and string input (128).
Game_CommandResult RunKeyInput(Game_Interpreter& interpreter, const Game_EventCommand& command);
Game_CommandResult RunInputControl(Game_Interpreter& interpreter, const Game_EventCommand& command);
Game_CommandResult RunInputSimulation(Game_Interpreter& interpreter, const Game_EventCommand& command);
Game_CommandResult RunKeyConfig(Game_Interpreter& interpreter, const Game_EventCommand& command);
Game_CommandResult RunStringInput(Game_Interpreter& interpreter, const Game_EventCommand& command);

// While the interpreter waits on its string input: true until the player
// confirms or cancels; then the text is stored and the wait ends.
bool IsWaitingOnTextInput(Game_Interpreter& interpreter);
// Ends a string input without storing anything.
void CancelTextInput(Game_Interpreter& interpreter);
// Draws the input box of the deepest child of the interpreter when that
// child waits on a string input.
void DrawTextInputBox(const Game_Interpreter& interpreter);
// The boxes of every interpreter of the map state, the map and the parallel
// common events, in the frame's draw.
void DrawTextInputBoxes();
