#include "startup/RunGame.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "Core/BaseFunc.h"
#include "Core/Log.h"
#include "Files/ArchiveTable.h"
#include "Files/File.h"
#include "Graphics/Graphics.h"
#include "Font/Font.h"
#include "Graphics/GraphicsCreate.h"
#include "Graphics/GraphicsHandle.h"
#include "Graphics/Mask.h"
#include "Graphics/SoftImage.h"
#include "Input/Input.h"
#include "Windows/LibraryWin.h"
#include "Sound/Sound.h"
#include "Windows/Sound/SoundWin.h"
#include "Windows/SystemWin.h"
#include "Windows/Window.h"
#include "base/EventLocation.h"
#include "base/GameFiles.h"
#include "base/GameSettings.h"
#include "base/GameText.h"
#include "base/ReplayLog.h"
#include "base/SceneControl.h"
#include "data/BasicData.h"
#include "data/DataErrors.h"
#include "data/DataFiles.h"
#include "data/Database.h"
#include "data/MapState.h"
#include "data/SaveFiles.h"
#include "events/Download.h"
#include "events/EventCommands.h"
#include "events/VariableSources.h"
#include "messages/MessageTable.h"
#include "sound/MidiPlayer.h"
#include "sound/SoundManager.h"
#include "startup/DebugWindow.h"
#include "startup/ErrorWindow.h"
#include "startup/FramePacing.h"
#include "startup/GameDataProbe.h"
#include "startup/GraphicsRestore.h"
#include "startup/SceneLoop.h"
#include "startup/StartupConstants.h"

namespace {

// Archives kept whole in memory are smaller than this.
constexpr int64_t kPreloadLimit = 128ll << 20;
constexpr uint64_t kPreloadBudgetLimit = 3145728000ull;

struct Game_Startup {
  std::string CommandLine;
  HINSTANCE Instance = nullptr;
  std::vector<std::wstring> AddedFonts;
  std::vector<std::string> PreloadedArchives;
  HWND MainWindow = nullptr;
  int MaximisedFlag = 0;
  // Game.ini is written back at the end only once it was read: a start that
  // fails before keeps the player's settings.
  bool GameIniRead = false;
};
Game_Startup Startup;

void LogInTestPlay(const wchar_t* key) {
  if (RunSettings.TestPlayFlag) Log_AddText(GetMessageText(key));
}

struct MonitorList {
  RECT rects[32];
  int count = 0;
};

BOOL CALLBACK EnumMonitorProc(HMONITOR, HDC, LPRECT rect, LPARAM data) {
  MonitorList* list = reinterpret_cast<MonitorList*>(data);
  if (list->count < 32) list->rects[list->count++] = *rect;
  return TRUE;
}

// The listed rectangle of the monitor nearest to the mouse cursor.
RECT MonitorUnderMouse() {
  MonitorList list;
  EnumDisplayMonitors(nullptr, nullptr, EnumMonitorProc, reinterpret_cast<LPARAM>(&list));
  POINT cursor = {};
  GetCursorPos(&cursor);
  MONITORINFO info = {};
  info.cbSize = sizeof info;
  if (!GetMonitorInfoW(MonitorFromPoint(cursor, MONITOR_DEFAULTTONEAREST), &info)) return RECT{};
  for (int i = 0; i < list.count; ++i)
    if (EqualRect(&list.rects[i], &info.rcMonitor)) return list.rects[i];
  return RECT{};
}

}  // namespace

RECT Game_MonitorRect = {};

bool BuildWindowCaption(int step) {
  if (step == -1) {
    std::string text = GetMessageText(L"<TITLE><TITLE_PLUS>　 <SOFT>　 F4:画面変更 / F8:情報変更");
    text = ReplaceAll(ReplaceAll(ReplaceAll(text, "<TITLE>", BasicData.strings[0]), "<TITLE_PLUS>", BasicData.strings[8]),
                      "<SOFT>", "");
    Window_SetTitle(text.c_str());
    return true;
  }
  std::string text = GetMessageText(L"起動中です、初期化処理を行っています");
  text += " ";
  for (int i = 0; i < 4; ++i) text += GetMessageText(i < step ? L"■ " : L"□ ");
  text += "  ";
  if (RunSettings.SoftModeFlag >= 1) text += GetMessageText(L"【ソフトウェアモード】");
  Window_SetTitle(text.c_str());
  return Library_PumpMessages() != -1;
}

namespace {

LRESULT MainWindowMessageHook(HWND, UINT message, WPARAM wParam, LPARAM) {
  if (message == WM_SYSCOMMAND) {
    if (wParam == SC_RESTORE) Startup.MaximisedFlag = 0;
    if (wParam == SC_MAXIMIZE) Startup.MaximisedFlag = 1;
  }
  return 0;
}

// Adds every "*.ttf" and "*.ttc" of the working folder privately, recording
// each as `prefix` + its name.
void AddFontsOfWorkingFolder(const std::wstring& prefix) {
  for (const wchar_t* pattern : {L"*.ttf", L"*.ttc"}) {
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileW(pattern, &found);
    if (find == INVALID_HANDLE_VALUE) continue;
    do {
      std::wstring name = prefix + found.cFileName;
      if (AddFontResourceExW(name.c_str(), FR_PRIVATE, nullptr) > 0) Startup.AddedFonts.push_back(name);
    } while (FindNextFileW(find, &found));
    FindClose(find);
  }
}

void AddGameFonts() {
  Startup.AddedFonts.clear();
  SetWorkingFolder(RunSettings.ExecutableFolder);
  AddFontsOfWorkingFolder(L"");
  SetWorkingFolder(RunSettings.GameFolder);
  AddFontsOfWorkingFolder(Utf8ToWide(RunSettings.DataFolder.c_str()));
  SetWorkingFolder(RunSettings.ExecutableFolder);
}

bool TryPreload(const std::string& path, uint64_t& budget, bool spend) {
  const int64_t size = File_GetSizeByName(path.c_str());
  if (size <= 0 || size >= kPreloadLimit || budget <= static_cast<uint64_t>(size)) return false;
  if (spend) budget -= static_cast<uint64_t>(size);
  if (Archive_PreloadFile(path.c_str(), 0) < 0) return false;
  Startup.PreloadedArchives.push_back(path);
  return true;
}

// Small archives are kept whole in memory while 60 % of the free memory lasts.
void PreloadArchives() {
  Startup.PreloadedArchives.clear();
  MEMORYSTATUSEX memory = {};
  memory.dwLength = sizeof memory;
  GlobalMemoryStatusEx(&memory);
  uint64_t budget = std::min<uint64_t>(memory.ullAvailPhys / 10 * 6, kPreloadBudgetLimit);
  std::string single = RunSettings.ExecutableFolder + ReplaceAll(RunSettings.DataFolder, "/", ".quov");
  if (GetFileAttributesW(Utf8ToWide(single.c_str())) != INVALID_FILE_ATTRIBUTES) {
    TryPreload(single, budget, false);
    return;
  }
  SetWorkingFolder(RunSettings.GameFolder);
  WIN32_FIND_DATAW found;
  HANDLE find = FindFirstFileW(L"*.quov", &found);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      if (TryPreload(RunSettings.GameFolder + WideToUtf8(found.cFileName), budget, true)) Library_PumpMessages();
    } while (FindNextFileW(find, &found));
    FindClose(find);
  }
  SetWorkingFolder(RunSettings.ExecutableFolder);
}

void ShowBox(const wchar_t* key, const wchar_t* captionKey, UINT buttons = MB_OK) {
  ShowStartupBox(nullptr, GetMessageTextW(key), GetMessageTextW(captionKey), buttons);
}

// The data layer's boxes before the window exists. A loader's box after an
// error already held adds nothing: the held error names the file and is the
// one message of the failed start.
void ShowDataBox(const std::string& text, const std::string& caption) {
  // Once a scene runs, the held error goes with its frame and stops no box.
  if (!HeldError.empty() && SceneControl.sceneIndex != Game_SceneMap) return;
  const std::wstring wideText = Utf8ToWide(text.c_str());
  ShowStartupBox(nullptr, wideText.c_str(), Utf8ToWide(caption.c_str()), MB_OK);
}

}  // namespace

bool ShowHeldError(const wchar_t* closingKey) {
  if (HeldError.empty()) return false;
  std::wstring text = Utf8ToWide(ReplaceAll(ReplaceAll(HeldError, "\r\n", "\n"), "\n", "\r\n").c_str());
  text += L"\r\n\r\n";
  text += GetMessageTextW(closingKey);
  ShowStartupBox(nullptr, text.c_str(), L"Error!", MB_OK);
  HeldError.clear();
  return true;
}

namespace {

std::string BasicDataPath() {
  return RunSettings.ExecutableFolder + RunSettings.DataFolder + "BasicData/Game.dat";
}

// The screen size from the basic data: a 320 x 240 game is shown twice as
// large, or the size snaps to the nearest standard one.
void ChooseScreenSize() {
  static const int kStandardSizes[][2] = {{320, 240}, {640, 480},  {800, 600},  {848, 480},
                                          {854, 480}, {960, 720},  {960, 540},  {1024, 768},
                                          {1024, 576}, {1280, 960}, {1280, 720}};
  Game_RunSettings& s = RunSettings;
  const int tile = BasicData.byteSettings[Game_ByteTileSize];
  if (tile == 48 || tile == 40 || tile == 32 || tile == 16) s.TileSize = tile;
  int width = BasicData.wordSettings[16], height = BasicData.wordSettings[17];
  if (BasicData.byteSettings[Game_ByteStandardScreenSize] >= 1) {
    int best = 0;
    for (int i = 1; i < 11; ++i) {
      auto distance = [&](int k) {
        return std::abs(width - kStandardSizes[k][0]) + std::abs(height - kStandardSizes[k][1]);
      };
      if (distance(i) < distance(best)) best = i;
    }
    width = kStandardSizes[best][0];
    height = kStandardSizes[best][1];
  }
  s.Zoom = width == 320 && height == 240 ? 2 : 1;
  s.WindowWidth = width * s.Zoom;
  s.WindowHeight = height * s.Zoom;
  s.FrameFactor = 60 / std::max<int>(1, BasicData.byteSettings[Game_ByteFrameRate]);
}

// Starts the executable again with the same command line.
void RestartExecutable() {
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  wchar_t path[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring commandLine = GetCommandLineW();
  if (CreateProcessW(path, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  }
}

}  // namespace

int RunGame(HINSTANCE instance, const char* commandLine) {
  Game_RunSettings& s = RunSettings;
  Startup.CommandLine = commandLine;
  Startup.Instance = instance;
  const std::vector<std::string> tokens = SplitCommandLine(commandLine);
  ApplyCommandLine(tokens);

  Log_SetOutputFlag(s.TestPlayFlag);
  // The game passes all narrow text to the library as UTF-8.
  BaseFunc_SetCharCodeFormat(65001);

  UiLanguage = ChooseUiLanguageFromSystem();
  HDC screen = GetDC(nullptr);
  s.DesktopColorDepth = GetDeviceCaps(screen, BITSPIXEL) * GetDeviceCaps(screen, PLANES);
  ReleaseDC(nullptr, screen);
  LogInTestPlay(L"Main 初期化開始\n");
  Input_SetUseDirectInput(1);
  Window_SetIconResourceId(kGameIconResource);
  SetHardwareRenderingAllowed(1);

  s.ExecutableFolder = GetExecutableFolderUtf8();
  for (size_t i = 4; i < s.ExecutableFolder.size(); ++i)
    if (s.ExecutableFolder[i] == '\\') s.ExecutableFolder[i] = '/';
  s.GameFolder = s.ExecutableFolder + s.DataFolder;
  // The error log is this run's from its first error on, also when the start
  // fails, and lands beside the program wherever it was started from.
  SetWorkingFolder(s.ExecutableFolder);
  DeleteFileW(L"Game_ErrorLog.txt");
  // The probe file of test play: a map event placed off the map stops it.
  if (s.TestPlayFlag &&
      GetFileAttributesW(Utf8ToWide((s.ExecutableFolder + "Game_PosErrorStop.txt").c_str())) != INVALID_FILE_ATTRIBUTES)
    Game_TestPlayOptions |= 1;

  Archive_SetUseArchive(1);
  RemoveDownloadFolder();
  ShowDataMessageBox = ShowDataBox;
  ShowDataErrorSink = ShowDataErrorWindow;
  ShowSoundError = [](const std::string& title, const std::string& text, bool withLocation) {
    ShowErrorWindow(false, title, text, withLocation ? BuildErrorLocationText() : std::string());
  };
  ShowReplayNotice = [](const std::string& text, bool isError) {
    if (isError) return ShowErrorWindow(true, text, "", "");
    ShowNoticeWindow(true, text);
  };
  const std::string keyText = SetUpArchive(-1, s.ArchiveExtension);
  if (!ChooseGameData(keyText, [] { SetUpArchive(0, RunSettings.ArchiveExtension); })) return -1;

  // Without its basic data the game cannot run: the first message (the box
  // of a missing file, or the damage held) is the only one.
  if (!LoadBasicData(BasicDataPath(), true)) {
    ShowHeldError(kStartupEndsKey);
    return -1;
  }
  SetGraphCreateSwitchB(0);
  // The older data's volume curve.
  Sound_SetVolumeCalcMode(Game_DataVersion <= 210 ? 1 : 0);
  MidiPlayerAvailable = true;
  Window_SetAlwaysRunFlag(1);
  for (int i : {15, 16}) BasicData.byteSettings[i] = std::max<int8_t>(BasicData.byteSettings[i], 4);
  LogInTestPlay(L"ゲーム基本情報ファイル読み込み完了\n");

  ChooseScreenSize();
  for (int i = Game_ByteFirstSwitch; i <= Game_ByteLastForcedSwitch; ++i) BasicData.byteSettings[i] = 1;
  const int colorBits = s.DesktopColorDepth == 16 ? 16 : 32;
  SetMainScreenMode(s.WindowWidth, s.WindowHeight, colorBits, 60);
  Window_SetResizable(1, 1);
  SetFullScreenScalingSetting(BasicData.byteSettings[Game_ByteScalingFilter] == 1 ? 0 : 1, 0);
  MapState.Reset(s.TileSize);

  const int start = ReadGameIni();
  Startup.GameIniRead = true;
  if (s.DesktopColorDepth == 24 && s.WindowModeFlag == 1) {
    s.WindowModeFlag = 0;
    ShowBox(L"24ビットカラーの画面モードでは、\r\nウィンドウモードでの起動ができません。\r\n強制的に全画面で起動します。",
            L"画面モード調整");
  }
  EnsureDisplayInfo();
  if (s.Display_Number <= 0) {
    SelectDisplayIndex(-1);
    Game_MonitorRect = MonitorUnderMouse();
  } else {
    SelectDisplayIndex(s.Display_Number - 1);
  }
  ChangeWindowMode(s.WindowModeFlag == 1);
  if (s.Old_DirectX_Use == 1) SelectGraphicsDeviceType(1);

  if (start == 1) {
    s.WindowModeFlag = 1;
    ChangeWindowMode(1);
    ShowBox(L"前回の起動失敗を検知しました。\r\nこのあと起動に失敗した場合は、【ゲームを閉じた後】、以下のどちらかをお試しください。\r\n\r\n-「Config」を起動し「グラフィック表示モード」を「ソフトウェアモード」にする。\r\n\r\n- または「Game.ini」を開き「SoftModeFlag」の行を「SoftModeFlag=1」に書き替える。",
            L"起動中です、初期化処理を行っています");
  }
  if (s.SoftModeFlag == 1) {
    SetHardwareRenderingAllowed(0);
    SetAllowDirect3D11(0);
    SetGraphCreateSwitchC(0);
  }
  // The library's slowest device object is made while the guard is written.
  Library_StartMakingAhead();
  if (s.SoftModeFlag != 1) WriteGameIni(1, 0);

  Window_SetStyleMode(kNormalWindowStyle);
  BuildWindowCaption(-1);
  Window_SetDisplayScale(1.0, -1.0);
  // XAudio2, with DirectSound when it cannot start.
  SoundWin_SetUseXAudio2(1);
  if (Library_Initialize() == -1) {
    ShowBox(L"起動に失敗しました。\r\nすでにZuzi.exeが実行されている可能性があります。\r\n\r\n"
            L"※タスクバー上にもZuziを確認できない場合は、\r\n"
            L"　Ctrl+Alt+Delの「タスクマネージャ」からZuziプロセスを切ってください。",
            L"エラー");
    WriteGameIni(0, 0);
    return -1;
  }

  BuildWindowCaption(0);
  for (int i = 0; i < 11; ++i) System_WaitMilliSeconds(16);
  AddGameFonts();
  PreloadArchives();
  Startup.MainWindow = Window_GetMainWindowHandle();
  Window_SetUserMessageHook(MainWindowMessageHook);
  // Black is a colour in the game's images, not a hole.
  SetGraphLoadSwitch(0);
  Window_SetMessageHookHandled(0);
  // A close during the start-up ends it here: the rest would load a game
  // that is no longer shown.
  if (!BuildWindowCaption(1)) return 0;
  if (s.WindowModeFlag != 0 && CommandLineAsksForDebugWindow(tokens)) CreateDebugWindow(instance);
  if (BasicData.byteSettings[Game_ByteMidiMusic] == 1) {
    if (!LoadMidiPlayer(GetExecutableFolder()))
      ShowBox(L"実行ファイルの場所に「 GuruGuruSMF4.dll 」が見つかりませんでした。\r\nMIDI再生なしで起動します。", L"初期化失敗",
              MB_OKCANCEL);
    OpenMidiDevice(BasicData.byteSettings[Game_ByteMidiOtherDevice] != 0);
  }
  WriteGameIni(0, 0);
  LoadAllDatabases(false);
  BuildDatabaseNameIndex();
  if (ShowHeldError(kStartupEndsKey)) return -1;
  SetGraphRestoreCallback(OnGraphicsRestored);
  LogInTestPlay(L"タイトル処理開始\n");

  RunTitleAndSceneLoops();
  FlushCachedSaves();
  if (SceneControl.cannotGoOn) {
    // An error the game did not get past, maybe never shown in the game.
    constexpr const wchar_t* kGameEndsKey = L"ゲームを続けられないため、終了します。";
    if (!ShowHeldError(kGameEndsKey)) ShowStartupBox(nullptr, GetMessageTextW(kGameEndsKey), L"Error!", MB_OK);
    return -1;
  }
  return 0;
}

void ShutDownGame(int exitCode) {
  DestroyDebugWindow();
  AbortDownload();
  for (const std::string& path : Startup.PreloadedArchives) Archive_ReleasePreloaded(path.c_str());
  ReleaseMaskScreen();
  DeleteAllGraphs();
  DeleteAllSoftImages();
  Font_Reinitialize();
  Sound_DeleteAllHandles();
  if (MidiPlayerAvailable) Midi_GGS4ClearList();
  // The wait lets the stopped sound settle; writing the settings through to
  // the disk, which may take as long under load, counts into it.
  const ULONGLONG settled = GetTickCount64() + 100;
  if (Startup.GameIniRead) WriteGameIni(0, FrameSkip.Mode);
  if (const ULONGLONG now = GetTickCount64(); now < settled) Sleep(static_cast<DWORD>(settled - now));
  SetWorkingFolder(RunSettings.ExecutableFolder);
  for (const std::wstring& font : Startup.AddedFonts) RemoveFontResourceExW(font.c_str(), FR_PRIVATE, nullptr);
  Library_Terminate();
  if (Game_RestartRequested) RestartExecutable();
  ExitProcess(static_cast<UINT>(exitCode));
}
