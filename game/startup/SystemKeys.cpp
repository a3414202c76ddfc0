/*
 * Acts on the function keys and the print key once a frame, after the frame is drawn and before
 * the scene loop flips it. Whether a key counts depends on test play, on switches in the basic
 * data and on run settings. Window keys act on the library's window at once, while keys that
 * change the game leave their request in shared state for the loop to pick up: CaptionMode,
 * FrameControl, or the scene index and first-frame flag of SceneControl. The cursor lock depends
 * on the window's mode and scale, so it has to be applied again after they change.
 */
#include "startup/SystemKeys.h"

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "Core/Handle.h"
#include "Font/Font.h"
#include "Font/FontDraw.h"
#include "Graphics/GraphicsCapture.h"
#include "Graphics/GraphicsCreate.h"
#include "Graphics/GraphicsDrawState.h"
#include "Graphics/GraphicsHandle.h"
#include "Graphics/GraphicsScreen.h"
#include "Graphics/GraphicsShape.h"
#include "Image/BaseImage.h"
#include "Input/Input.h"
#include "Windows/LibraryWin.h"
#include "Windows/SystemWin.h"
#include "Windows/Window.h"
#include "base/GameFiles.h"
#include "base/GameInput.h"
#include "base/GameSettings.h"
#include "base/GameText.h"
#include "base/SceneControl.h"
#include "data/BasicData.h"
#include "data/DebugText.h"
#include "data/MapState.h"
#include "events/Download.h"
#include "map/Map.h"
#include "messages/MessageTable.h"
#include "presentation/GameFonts.h"
#include "presentation/GraphicCache.h"
#include "presentation/IconList.h"
#include "presentation/MessageQueue.h"
#include "presentation/Picture.h"
#include "presentation/PictureQuery.h"
#include "startup/DebugWindow.h"
#include "startup/FramePacing.h"
#include "startup/GraphicsRestore.h"
#include "startup/PictureDetailList.h"
#include "startup/SceneLoop.h"
#include "startup/StartupConstants.h"
#include "startup/VariableDump.h"

namespace {

// The basic data's switches of the system keys.
enum SystemKeySwitch {
  // The values are indexes into BasicData.byteSettings, so they must match the layout of the basic
  // data and cannot be renumbered freely.
  kSwitchF4 = Game_ByteFirstSwitch,
  kSwitchF5 = 23,
  kSwitchF8 = 24,
  kSwitchF11 = 25,
  kSwitchF12 = 26,
  kSwitchScreenshot = 27
};
// The key enable entry of the Print Screen key.
constexpr int kPrintScreenScanCode = 183;

bool Switch(SystemKeySwitch key) { return BasicData.byteSettings[key] != 0; }
bool Pressed(GameFunctionKey key) { return GameInput.functionPressed[key] != 0; }

// Asks Windows instead of keeping a flag, so a window the player maximised through its own frame
// counts too.
bool Maximised() { return IsZoomed(Window_GetMainWindowHandle()) != 0; }
// SendMessageW returns only after the window has handled the command, so the style and scale calls
// that follow already see the restored or maximised window.
void SendSystemCommand(WPARAM command) { SendMessageW(Window_GetMainWindowHandle(), WM_SYSCOMMAND, command, 0); }

// The library ignores a scale it already has: the small step first makes the
// second call take effect.
void SetScale(double scale) {
  Window_SetDisplayScale(scale + 0.001, -1.0);
  Window_SetDisplayScale(scale, -1.0);
}

// Only y is corrected: a window grown past the upper edge would have its caption out of the
// mouse's reach.
void KeepTopOnScreen() {
  int x = 0, y = 0;
  Window_GetPosition(&x, &y);
  if (y < 0) Window_SetPosition(x, 0);
}

// Steps through whole scales while the next one fits the screen, then a frameless maximised
// window, then scale 1 again. Any other window mode just gets scale 1.
void ChangeWindowSize() {
  double scaleX = 1.0;
  Window_GetDisplayScale(&scaleX, nullptr);
  // The 0.01 keeps a scale read back slightly low, such as 1.995, from being cut to 1.
  const int s = static_cast<int>(scaleX + 0.01);
  const Game_RunSettings& r = RunSettings;
  if (r.WindowModeFlag == 1) {
    // The extra 0.01 asks for a little more than the exact size: a game 640 wide at scale 1 needs
    // 640 * 2.01 = 1286.4, so 1287 pixels or more.
    const bool fits = GetSystemMetrics(SM_CXFULLSCREEN) >= r.WindowWidth * (s + 1.01) &&
                      GetSystemMetrics(SM_CYFULLSCREEN) >= r.WindowHeight * (s + 1.01);
    const bool maximised = Maximised();
    if (maximised || fits) {
      SendSystemCommand(SC_RESTORE);
      Window_SetStyleMode(kNormalWindowStyle);
      // From maximised the cycle starts over at 1; otherwise it goes one whole step up, so 1.5
      // becomes 2.
      SetScale(maximised ? 1.0 : s + 1.0);
      Window_SetIconResourceId(kGameIconResource);
      KeepTopOnScreen();
    } else {
      Window_SetStyleMode(kFramelessWindowStyle);
      SendSystemCommand(SC_MAXIMIZE);
    }
    Window_SetMouseVisible(MapState.input.mouseCursorShown);
  } else {
    Window_SetDisplayScale(1.0, -1.0);
    KeepTopOnScreen();
  }
  // The clip rectangle is computed from the scale, which has just changed.
  CursorLock.Apply(-1);
}

// Leaves real full screen for a normal window, or switches between the normal window and a
// frameless maximised one. The mode flag ends as 1 on each path, so pressing again never returns
// to real full screen.
void ToggleFullWindow() {
  Game_RunSettings& r = RunSettings;
  // Read before the mode changes, because both branches below still need to know where the switch
  // began.
  const bool fromFullScreen = r.WindowModeFlag <= 0;
  if (fromFullScreen) {
    ChangeWindowMode(1);
    SetActiveDrawScreen(-2);
    // The graphics have to be brought back after the mode change before anything more is drawn.
    RestoreGraphicsAfterModeChange();
    Window_SetMouseVisible(MapState.input.mouseCursorShown);
  }
  if (fromFullScreen || Maximised()) {
    if (!fromFullScreen) SendSystemCommand(SC_RESTORE);
    Window_SetStyleMode(kNormalWindowStyle);
    SetScale(1.0);
    Window_SetIconResourceId(kGameIconResource);
  } else {
    Window_SetStyleMode(kFramelessWindowStyle);
    SendSystemCommand(SC_MAXIMIZE);
  }
  r.WindowModeFlag = 1;
}

// Only prepares the return: the map scene sees the changed scene index right after the system
// keys, clears its windows, stops its sound and leaves, and the title pass then rebuilds the game
// state.
void ResetToTitle() {
  SceneControl.titleReturnReason = Game_TitleReturnReset;
  // A black screen is flipped in first, so the old frame does not stay visible while the title
  // loads.
  DrawFilledRectangleShape(0, 0, RunSettings.WindowWidth, RunSettings.WindowHeight, GetScreenColorCode(0, 0, 0));
  FlipScreen();
  // A download still running would land its file in the fresh game.
  AbortDownload();
  ClearGraphicCache();
  ResetFontCache();
  PictureList.Clear(true);
  LoadIconList();
  SceneControl.sceneIndex = Game_SceneTitle;
  SceneControl.firstFrame = 1;
}

// Test play: the edited data is read again behind a notice.
void ReloadEditedData() {
  // Darkens the last frame under the notice; alpha 180 of 255 covers it to about 71 percent.
  const Game_RunSettings& r = RunSettings;
  SetBlendModeAndParam(GraphicsBlend_Alpha, 180);
  Font_SetDefaultSize(10);
  DrawFilledRectangleShape(0, 0, r.WindowWidth, r.WindowHeight, GetScreenColorCode(0, 0, 0));
  SetBlendModeAndParam(GraphicsBlend_Alpha, 255);
  static const struct {
    int y;
    const wchar_t* key;
  } kNotice[] = {
      {150, L"【注意】テストプレイ時はShiftを押しながらF11で全画面化になります（【非テストプレイ時】ならF11だけで全画面化です！）"},
      {168, L"・マップファイル"},
      {186, L"・タイルセット設定"},
      {204, L"・ユーザデータベース・システムデータベース"},
      {222, L"・コモンイベント"},
      {249, L"以上のファイルを最新版に更新しています。"},
      {294, L"※可変データベースは更新されませんのでご注意下さい。"},
  };
  for (const auto& line : kNotice) Font_DrawString(50, line.y, GetMessageText(line.key), GetScreenColorCode(200, 200, 255), 0);
  SetBlendModeAndParam(GraphicsBlend_None, 255);
  // The notice must be flipped in before the reload, which keeps the loop from drawing until it is
  // done.
  FlipScreen();
  ReloadDataForTestPlay();
  // The scene index stays as it is, so the game goes on from the map; the first-frame block reads
  // the common events again and resets their interpreter, and the clear request then wipes the
  // notice.
  SceneControl.firstFrame = 1;
  FrameControl.clearScreenRequest = 1;
  Font_SetDefaultSize(MapState.defaultFontSize);
}

// Set when the Windows key left the full-screen game; the first active
// frame after it brings the graphics back.
int WindowsKeyFlag = 0;

// The flag is tested before it is set, so the restore comes a frame after the key press at the
// earliest.
void RestoreAfterWindowsKey() {
  if (WindowsKeyFlag == 1 && Window_GetActiveFlag() && RunSettings.WindowModeFlag == 0) {
    Window_SetDisplayScale(1.0, -1.0);
    RestoreGraphicsAfterModeChange();
    Window_SetMouseVisible(MapState.input.mouseCursorShown);
    WindowsKeyFlag = 0;
  }
  if (GameInput.windowsKeyPressed) WindowsKeyFlag = 1;
}

// The high bit of GetAsyncKeyState means down right now; the mask drops the low bit, which can
// report an earlier press.
bool PrintKeyDown() {
  return GameInput.printHeld ||
         ((GetAsyncKeyState(VK_SNAPSHOT) & 0x8000) != 0 && GameInput.keyEnable[kPrintScreenScanCode] == 1);
}

}  // namespace

Game_CursorLock CursorLock;

void Game_CursorLock::Apply(int32_t newState) {
  // Clamping keeps the state at 0 or 1, which F9 relies on when it flips it with 1 - state.
  if (newState != -1) state = std::clamp(newState, 0, 1);
  const bool clip = Window_GetWindowModeFlag() && state == 1 && lockSwitch;
  int width, height;
  Game_ScreenSize(width, height);
  double scaleX = 1, scaleY = 1;
  Window_GetDisplayScale(&scaleX, &scaleY);
  // Called with false as well, which is how a held cursor is let go. The size is in window pixels:
  // 640 by 480 at scale 2 gives 1280 by 960.
  Window_ClipCursorToClient(clip, static_cast<int>(width * scaleX), static_cast<int>(height * scaleY));
}

std::string ScreenshotFileName(const std::tm& time) {
  // tm_year counts from 1900 and tm_mon from 0, so January is written as 01.
  char base[64];
  std::snprintf(base, sizeof base, "ScreenShot_%d_%02d%02d_%02d_%02d_%02d", time.tm_year + 1900, time.tm_mon + 1,
                time.tm_mday, time.tm_hour, time.tm_min, time.tm_sec);
  // A second shot within the same second keeps the first.
  std::string name = std::string(base) + ".png";
  // Each pass tests the name made before it, so the first name that is not taken is returned.
  for (int n = 2; GetFileAttributesA(name.c_str()) != INVALID_FILE_ATTRIBUTES; ++n)
    name = std::string(base) + "_" + std::to_string(n) + ".png";
  return name;
}

// The screen is copied before the band is drawn, so the notice is not in the saved picture. The
// caller must flip to show it.
bool TakeScreenshot(const std::string& fileName) {
  const Game_RunSettings& r = RunSettings;
  const int w = r.WindowWidth, h = r.WindowHeight, z = std::max(1, r.Zoom);
  bool saved = false;
  const int graph = CreateDrawableGraph(w, h, 0);
  // Without a graph nothing is saved, but the band is still drawn with the failure text.
  if (graph != -1) {
    if (CaptureDrawScreenToGraph(0, 0, w, h, graph) == 0)
      saved = SaveGraphToPng(graph, 0, 0, w, h, fileName.c_str(), 6) == 0;
    DeleteGraphHandle(graph);
  }

  const int font = CreateFontToHandle(nullptr, 12, -1, 0, -1, 0, 0, -1);
  // The failure text is the player's own; the message table has none.
  const char* line1 = saved            ? GetMessageText(L"スクリーンショットを撮影しました")
                      : UiLanguage == 0 ? "スクリーンショットを保存できませんでした"
                                        : "Could not save the screenshot";
  const std::string line2 = fileName;
  const int width1 = Font_GetStringWidthWithHandle(line1, -1, font, 0);
  const int width2 = Font_GetStringWidthWithHandle(line2.c_str(), -1, font, 0);
  SetBlendModeAndParam(GraphicsBlend_Alpha, 180);
  // Heights are worked out in unzoomed pixels and scaled back: h 480 and z 2 give a band from 192
  // to 288, with the text lines at 228 and 252.
  DrawFilledRectangleShape(0, static_cast<int>((h / z) * 0.4 * z), w, static_cast<int>((h / z) * 0.6 * z),
                           GetScreenColorCode(0, 90, 0));
  SetBlendModeAndParam(GraphicsBlend_None, 255);
  const int v = r.TileSize == 16 ? -10 * z : 0;
  const uint32_t white = GetScreenColorCode(255, 255, 255);
  const int centre = z * ((w / z) / 2);
  Font_DrawStringWithHandle(centre - width1 / 2, v + z * static_cast<int>((h / z) / 2.1), line1, white, font, 0, 0);
  Font_DrawStringWithHandle(centre - width2 / 2, v + z * static_cast<int>((h / z) / 1.9), line2.c_str(), white, font,
                            0, 0);
  Handle_Delete(font);
  return saved;
}

void CopySelectedTextToClipboard() {
  const Game_RunSettings& r = RunSettings;
  if (r.SelectedText_to_ClipBoard_F2 < 1 || r.ClipBoard_Use < 1) return;
  const int cursor = MessageQueue.choiceResult;
  // Only 0 to 9 index a choice text; any other value means no choice is selected, and the pictures
  // are searched.
  if (cursor >= 0 && cursor <= 9) {
    SetClipboardText(StripTextCodes(MessageQueue.choiceTexts[cursor]).c_str());
    return;
  }
  // Else the text of the topmost string picture under the mouse.
  for (auto picture = PictureList.pictures.rbegin(); picture != PictureList.pictures.rend(); ++picture) {
    // The list is walked from its end because later pictures lie on top; if none matches, the
    // clipboard keeps its content.
    if (picture->isStringPicture && !picture->textContext.sourceText.empty() && GetPictureInfo(*picture, 8) >= 1) {
      SetClipboardText(StripTextCodes(picture->textContext.sourceText).c_str());
      return;
    }
  }
}

void HandleSystemKeys() {
  Game_RunSettings& r = RunSettings;
  if (r.SelectedText_to_ClipBoard_F2 == 1 && Pressed(kGameF2)) CopySelectedTextToClipboard();
  if (r.TestPlayFlag && Pressed(kGameF3)) {
    if (Game_DebugWindowOpen != 1)
      CreateDebugWindow(GetModuleHandleW(nullptr));
    else
      DestroyDebugWindow();
  }
  if (Pressed(kGameF4) && Switch(kSwitchF4)) ChangeWindowSize();
  if (Pressed(kGameF5) && Switch(kSwitchF5)) {
    SetFrameSkipMode((FrameSkip.Mode + 1) % 3);
    // Kept in the run settings because the title pass sets the frame skip from there, so the
    // player's choice survives a reset.
    r.FrameSkip = FrameSkip.Mode;
  }
  if (Pressed(kGameF8) && Switch(kSwitchF8)) CaptionMode = (CaptionMode + 1) % 2;
  if (r.TestPlayFlag && Pressed(kGameF7)) ShowPictureDetailList();
  // In test play one press of F9 can both flip the lock and open the variable dump below.
  if (Pressed(kGameF9) && CursorLock.lockSwitch != 0) {
    CursorLock.Apply(1 - CursorLock.state);
    CaptionMode = -10;
  }
  if (r.TestPlayFlag && Pressed(kGameF9)) ShowVariableDump();
  // Test play needs Shift and ignores the basic data's switch; otherwise the switch decides and
  // Shift does not matter.
  const bool f11 = r.TestPlayFlag ? GameInput.shift && GameInput.f11Pressed : GameInput.f11Pressed && Switch(kSwitchF11);
  if (f11) ToggleFullWindow();
  if (r.TestPlayFlag && GameInput.f11Pressed && !GameInput.shift) ReloadEditedData();
  if (GameInput.f12Pressed && r.F12_Reset != 0 && Switch(kSwitchF12)) ResetToTitle();
  RestoreAfterWindowsKey();
  // GetAsyncKeyState also sees keys pressed in other programs, so the window must be active.
  if (Window_GetActiveFlag() && r.ScreenShotFlag != 0 && Switch(kSwitchScreenshot) && PrintKeyDown()) {
    Window_SetTitle(GetMessageText(L"スクリーンショット撮影中です、しばらくお待ち下さい"));
    const std::time_t now = std::time(nullptr);
    TakeScreenshot(ScreenshotFileName(*std::localtime(&now)));
    FlipScreen();
    System_WaitAnyKey();
    // The key that ends the notice is the notice's: the game goes on once it
    // is up, so that it does not see it pressed.
    while (Library_PumpMessages() == 0 && Input_CheckHitKeyAll(7) != 0) System_WaitMilliSeconds(1);
    // Brings the game's caption back in place of the waiting text set above.
    CaptionMode = -10;
  }
}
