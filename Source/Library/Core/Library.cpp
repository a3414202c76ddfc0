/*
 * Brings the library up and down in one fixed order. Library_InitializeCore opens the log, saves
 * the current folder and checks colour depth before it starts services, window, loader threads,
 * input, sound, graphics and models. A step whose failure matters leaves through FailStart, which
 * runs the same Library_TerminateCore as a normal end. SystemState.initialised guards both
 * directions, so a repeated start or end returns 0 at once.
 */
#include "Core/Library.h"

#include "Core/ASyncLoad.h"
#include "Core/BaseFunc.h"
#include "Core/Log.h"
#include "Core/Memory.h"
#include "Files/ArchiveTable.h"
#include "Files/File.h"
#include "Graphics/Graphics.h"
#include "Graphics/GraphicsDrawState.h"
#include "Graphics/SoftImage.h"
#include "Image/BaseImage.h"
#include "Input/Input.h"
#include "Input/InputString.h"
#include "Model/Live2D.h"
#include "Model/Model.h"
#include "Movie/Movie.h"
#include "Network/Network.h"
#include "Sound/Sound.h"
#include "Sound/SoundConvert.h"
#include "Text/Char.h"
#include "Windows/LibraryWin.h"
#include "Windows/SystemWin.h"

namespace {

// The current folder at the start, given back at the end.
wchar_t g_startFolder[1536];

// Exclusive full screen needs a display mode of the chosen size and depth;
// a 640 x 480 x 16 setting may fall back to 32 bits. Never fails the start.
void CheckDisplayModes() {
  bool accept32 = false;
  for (;;) {
    const int depth = GetScreenColorBitDepth();
    int width = 0, height = 0;
    GetMainScreenSizeSetting(&width, &height);
    Log_FormatUTF16(L"設定されている画面設定 %dx%d %dbit color", width, height, depth);
    EnsureDisplayInfo();
    const int display = Graphics_Display_GetSelectedIndex();
    const int count = GetDisplayModeCount(display);
    for (int i = 0; i < count; ++i) {
      DisplayModeEntry mode;
      GetDisplayModeEntry(&mode, i, display);
      if (mode.width == width && mode.height == height &&
          (mode.colorBits == depth || (accept32 && mode.colorBits == 32)))
        return;
    }
    Log_FormatUTF16(L"対応している画面モードなし");
    // Accepting 32-bit modes is tried once: without one the search would repeat for ever.
    if (width != 640 || height != 480 || depth != 16 || accept32) return;
    // With hardware rendering the 16-bit setting stays and only the match widens, so a 640 x 480 x
    // 32 mode is accepted on the next pass; otherwise the setting itself is changed and read
    // again.
    if (GetHardwareRenderingAllowed())
      accept32 = true;
    else
      SetMainScreenMode(640, 480, 32, GetMainScreenRefreshRate());
  }
}

// The library's own services that the window's start builds on, and their end.
void StartServices() {
  ASyncLoad_Initialize(Thread_GetCurrentId());
  File_Initialize();
  Library_Platform_ReadMemoryTotals();
  Time_InitializeCounter();
  Time_RaiseResolution();
  Time_ChooseClock();
  Random_Seed(static_cast<uint32_t>(Time_GetNowMilliSeconds()));
}

// The loader threads are closed before File_Terminate, so none of them is still reading when the
// file module ends.
void EndServices() {
  ASyncLoad_CloseThreads();
  File_Terminate();
  ASyncLoad_Terminate();
  Time_RestoreResolution();
}

// Every failed start ends what it started and closes the log, so that no
// window or loader thread outlives it and the log is complete.
int FailStart(bool errorLine) {
  Log_Unindent();
  if (errorLine)
    Log_FormatErrorUTF16(-1, L"ZAredavの初期化処理失敗");
  else
    Log_FormatUTF16(L"ZAredavの初期化処理失敗");
  // Library_TerminateCore returns at once while this flag is 0, so it is raised first. The end
  // then covers modules the start never reached: after the 24-bit refusal EndServices runs without
  // StartServices, so ending functions must accept that.
  SystemState.initialised = 1;
  Library_TerminateCore();
  SystemState.initialising = 0;
  return -1;
}

}  // namespace

int Library_InitializeCore() {
  if (SystemState.initialised) return 0;
  // This first line also opens the log. Indenting has to follow it, because Log_Initialize sets
  // the indent level back to 0.
  Log_FormatUTF16(L"ZAredavの初期化処理開始");
  Log_Indent();

  Library_Platform_BeginStart();
  SystemState.initialising = 1;
  System_ClearEndRequest();

  BaseFunc_Initialize();
  CharCode_SetDefaultFormat();

  Archive_InitializeManager();
  File_SetStreamFunctions(nullptr);
  // Each FailStart call comes after this, so Library_TerminateCore has a folder to go back to.
  FileStream_GetCurrentDir(g_startFolder, sizeof g_startFolder);

  Log_Initialize();

  if (Library_Platform_IsExclusiveFullScreen()) CheckDisplayModes();

  // The desktop's depth counts only outside exclusive full screen: a 24-bit desktop with a 32-bit
  // exclusive setting passes, while a 24-bit setting is refused in both cases.
  if ((Library_Platform_DesktopColorBits() == 24 && !Library_Platform_IsExclusiveFullScreen()) ||
      GetScreenColorBitDepth() == 24) {
    Log_AddUTF16(L"ZAredavは２４ビットカラーモードに対応していません\n");
    return FailStart(true);
  }

  Time_InitializeCounter();
  Window_LogSystemInfo();
  SetGraphRestoreCallback(nullptr);
  Com_Initialize();

  StartServices();
  if (Library_Platform_StartWindow() == -1) return FailStart(false);
  if (ASyncLoad_StartThreads(Library_Platform_LogicalProcessorCount()) < 0) {
    // The window already exists here, so quitting is requested before the common failure path
    // takes it down.
    Library_Platform_RequestQuit();
    System_SetEndRequest();
    Log_AddErrorUTF16(-1, L"非同期読み込み処理を行うスレッドの立ち上げに失敗しました\n");
    return FailStart(false);
  }
  ASyncLoad_SetPumpFunction(Library_PumpMessagesCore);
  if (Input_Initialize() == -1) return FailStart(false);

  SoundConv_InitializePlatform();
  Sound_Initialize();

  BaseImage_InitializeManager();
  SoftImage_InitializeHandleKind();
  Movie_RegisterHandleKind();
  if (Graphics_Initialize() < 0) return FailStart(false);

  InputChar_Initialize();
  SystemState.initialised = 1;
  if (Library_Platform_IsExclusiveFullScreen()) Library_Platform_BringWindowToFront();
  SetActiveDrawScreen(-2);
  SetActiveDrawScreen(-4);

  if (MV1_Initialize() < 0) return FailStart(false);
  Live2D_Initialize();

  SystemState.initialising = 0;
  Log_Unindent();
  Log_FormatUTF16(L"ZAredavの初期化処理終了");
  return 0;
}

int Library_TerminateCore() {
  if (!SystemState.initialised) return 0;
  Library_Platform_BeginEnd();

  DeleteAllSoftImages();
  Network_Terminate();
  Live2D_Terminate();
  Sound_StopMusicFile();
  MV1_Terminate();
  Graphics_Shutdown();
  BaseImage_TerminateManager();
  SoftImage_TerminateHandleKind();
  Movie_Terminate();
  Input_Terminate();
  InputChar_Terminate();
  Sound_Terminate();
  SoundConv_TerminatePlatform();
  Library_Platform_EndWindow();
  EndServices();
  Com_Terminate();

  SystemState.initialised = 0;
  Library_Platform_RemoveWindow();

  FileStream_SetCurrentDir(g_startFolder);
  Archive_TerminateManager();

  // Nothing may be logged after Log_Terminate, since a later line would open the log again.
  // Memory_Shutdown follows it because long log lines take their work area from the allocator.
  Memory_DumpAll();
  Log_Terminate();
  Memory_Shutdown();
  Library_Platform_FreeEntryPoints();
  return 0;
}
