#pragma once

#include <windows.h>

// Start-up and the game's loops: 0 when they end, -1 after a start-up failure
// (already shown). `commandLine` is UTF-8, without the program's name.
int RunGame(HINSTANCE instance, const char* commandLine);
// Step -1 sets the game's caption; steps 0-4 show the start-up's gauge and
// pump once: false when the program must end.
bool BuildWindowCaption(int step);
// Releases everything in its fixed order and ends the process with the code:
// 0 after a game that ran, kStartupFailedExitCode when it could not start or
// could not go on.
[[noreturn]] void ShutDownGame(int exitCode);
constexpr int kStartupFailedExitCode = 1;
// Shows the held error (HeldError) in a box, ended by the text of closingKey
// (through the UI table); false when none was held.
bool ShowHeldError(const wchar_t* closingKey);
constexpr const wchar_t* kStartupEndsKey = L"ゲームデータが破損しているため、起動を中止します。";

// The monitor under the mouse cursor at start when no display was chosen in
// Game.ini (else empty); the test-play debug window opens beside it.
extern RECT Game_MonitorRect;
