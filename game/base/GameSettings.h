#pragma once

#include <windows.h>

#include <string>

#include "base/GameMessageBox.h"

// The run settings every game part reads: the Game.ini values and what the
// start-up derives. The UI language lives beside the message table (UiLanguage).
struct Game_RunSettings {
  int TestPlayFlag = 0;
  // UTF-8 text.
  std::string ExecutableFolder;
  std::string DataFolder = "Data/";
  std::string GameFolder;
  std::string ArchiveExtension = ".quov";
  int DesktopColorDepth = 0;
  int WindowWidth = 640;
  int WindowHeight = 480;
  // 2 for a 320 x 240 game.
  int Zoom = 1;
  int TileSize = 32;
  // 60 / the game's frame rate.
  int FrameFactor = 1;
  int ScalingFilter = 0;
  int KeepRunningInactive = 0;
  int MaximisedFlag = 0;

  // From Game.ini.
  int SoftModeFlag = 0;
  // 1 windowed, any other value full screen.
  int WindowModeFlag = 1;
  // 0 no sound, 1 SE only, 2 BGM only, 3 both.
  int SEandBGM = 3;
  // As read; the title loop derives the frame-skip mode from it.
  int FrameSkip = 0;
  std::string Proxy;
  std::string ProxyPort;
  int ScreenShotFlag = 1;
  int F12_Reset = 1;
  // 1-based monitor; 0 or less means the monitor under the mouse.
  int Display_Number = 0;
  // 1: Direct3D 9 without the extended device.
  int Old_DirectX_Use = 0;
  int ClipBoard_Use = 1;
  int MainText_to_ClipBoard = 0;
  int SelectedText_to_ClipBoard_F2 = 0;
};

extern Game_RunSettings RunSettings;

// The game screen's size: the window's divided by the zoom.
void Game_ScreenSize(int& width, int& height);

// Frame skipping, kept in Game.ini: mode 0 draws every frame, 1 every second,
// 2 every fourth while the game runs late.
struct Game_FrameSkip {
  int Mode = 0;
  float Step = 1.0f;
};
extern Game_FrameSkip FrameSkip;
// Names shown for the modes: "NoSkip", "Skipx2", "Skipx3".
extern const char* const FrameSkipModeNames[3];
// Clamps the mode to 0-2 and takes its step.
void SetFrameSkipMode(int mode);

// Reads ExecutableFolder + "Game.ini" into RunSettings and returns Start=,
// the guard against a failed start, which the run settings do not keep; a
// missing key or file gives the key's default.
int ReadGameIni();

// Writes all 14 keys from RunSettings with the given start guard and frame
// skip; on failure shows the write-error box and returns false.
bool WriteGameIni(int start, int frameSkip);

// How WriteGameIni shows its error box; tests replace it.
extern Game_MessageBoxFunction ShowGameIniErrorBox;
