#include "startup/ErrorWindow.h"

#include <utility>

#include "Core/Log.h"
#include "Font/Font.h"
#include "Font/FontDraw.h"
#include "Graphics/GraphicsCapture.h"
#include "Graphics/GraphicsCreate.h"
#include "Graphics/GraphicsDraw.h"
#include "Graphics/GraphicsDrawState.h"
#include "Graphics/GraphicsHandle.h"
#include "Graphics/GraphicsScreen.h"
#include "Graphics/GraphicsShape.h"
#include "Image/BaseImage.h"
#include "Windows/LibraryWin.h"
#include "Windows/SystemWin.h"
#include "Windows/Window.h"
#include "base/EventLocation.h"
#include "base/GameFiles.h"
#include "base/GameInput.h"
#include "base/GameSettings.h"
#include "base/GameText.h"
#include "base/SceneControl.h"
#include "data/BasicData.h"
#include "data/DataErrors.h"
#include "data/DebugText.h"
#include "data/MapState.h"
#include "data/SaveFiles.h"
#include "events/Interpreter.h"
#include "messages/MessageTable.h"
#include "startup/DebugWindow.h"
#include "startup/SystemKeys.h"

std::string HeldError;

namespace {

constexpr int kHeldPollsToClose = 10;

// The executable folder is left out of the texts: text 1 loses everything up
// to its first occurrence, texts 2 and 3 only a leading one.
void ShortenPaths(std::string& text1, std::string& text2, std::string& text3) {
  const std::string& folder = RunSettings.ExecutableFolder;
  if (folder.empty()) return;
  const size_t at = text1.find(folder);
  if (at != std::string::npos) text1 = text1.substr(at + folder.size());
  for (std::string* text : {&text2, &text3})
    if (text->compare(0, folder.size(), folder) == 0) *text = text->substr(folder.size());
}

// Half of a text by bytes, moved back to the start of a UTF-8 character so
// that neither half holds a cut character.
size_t HalfAtCharacter(const std::string& text) {
  size_t half = text.size() / 2;
  while (half > 0 && (static_cast<unsigned char>(text[half]) & 0xC0) == 0x80) --half;
  return half;
}

void DrawLine(const std::string& text, int y, bool mayWrap) {
  const uint32_t white = GetScreenColorCode(255, 255, 255);
  const int width = Font_GetStringWidth(text.c_str(), static_cast<int>(text.size()), 0);
  if (!mayWrap || width < RunSettings.WindowWidth) {
    Font_DrawString(10, y, text.c_str(), white, 0);
    return;
  }
  const size_t half = HalfAtCharacter(text);
  Font_DrawString(10, y, text.substr(0, half).c_str(), white, 0);
  Font_DrawString(10, y + 10, text.substr(half).c_str(), white, 0);
}

constexpr int kBandTop = 192, kBandBottom = 288;

// What lay under the last band and a hash of the band as drawn: a second
// error before the game drew again goes over the frame, not over the first
// band, whose text would show through.
struct BandState {
  int32_t under = -1;
  int32_t width = 0;
  uint64_t drawnHash = 0;
};
BandState g_band;

// FNV-1a over the band's rows as the draw screen holds them; 0 when unreadable.
uint64_t HashBandArea(int width) {
  const GraphicsRect rect{0, kBandTop, width, kBandBottom};
  BASEIMAGE view{};
  if (Graphics_Screen_LockForRead(&rect, &view, -1, -1, -1, 1, 0) != 0) return 0;
  uint64_t hash = 1469598103934665603ull;
  const size_t rowBytes = static_cast<size_t>(view.Width) * view.Format.BytesPerPixel;
  for (int y = 0; y < view.Height; ++y) {
    const auto* row = static_cast<const uint8_t*>(view.Pixels) + static_cast<size_t>(y) * view.Pitch;
    for (size_t i = 0; i < rowBytes; ++i) hash = (hash ^ row[i]) * 1099511628211ull;
  }
  Graphics_Screen_UnlockForRead();
  return hash | 1;
}

void KeepOrRestoreUnderBand(int width) {
  BandState& band = g_band;
  if (band.under != -1 && band.width == width && band.drawnHash != 0 && HashBandArea(width) == band.drawnHash) {
    DrawGraphAt(0, kBandTop, band.under, 0);
    return;
  }
  if (band.under != -1 && band.width != width) {
    DeleteGraphHandle(band.under);
    band.under = -1;
  }
  if (band.under == -1) band.under = CreateDrawableGraph(width, kBandBottom - kBandTop, 0);
  band.width = width;
  if (band.under != -1 && CaptureDrawScreenToGraph(0, kBandTop, width, kBandBottom, band.under) != 0) {
    DeleteGraphHandle(band.under);
    band.under = -1;
  }
}

void DrawBand(const std::string& text1, const std::string& text2, const std::string& text3) {
  Font_SetDefaultName(GetMessageText(L"Meiryo"), -1);
  Font_SetDefaultSize(11);
  Font_SetDefaultType(2);
  Font_SetDefaultThickness(5);
  const int zoom = RunSettings.Zoom > 0 ? RunSettings.Zoom : 1;
  const int width = RunSettings.WindowWidth / zoom * zoom;
  KeepOrRestoreUnderBand(width);
  SetBlendModeAndParam(1, 240);
  DrawFilledRectangleShape(0, kBandTop, width, kBandBottom, GetScreenColorCode(0, 0, 50));
  SetBlendModeAndParam(0, 255);
  SetBrightnessRGB(255, 255, 255);
  DrawLine(text1, 200, true);
  DrawLine(text2, 234, true);
  DrawLine(text3, 260, false);
  g_band.drawnHash = HashBandArea(width);
  FlipScreen();
}

void AppendDebugLog(const std::string& text1, const std::string& text2, const std::string& text3) {
  AppendDebugLine(text1);
  AppendDebugLine(text2);
  AppendDebugPiece(text3);
  LastErrorText = text1 + "\n" + text2 + "\n" + text3;
  const Game_EventLocation& at = Game_RunningEventLocation;
  std::string location = " -->[";
  if (at.mapEventId != -1) location += "MapEv" + std::to_string(at.mapEventId) + "/";
  char piece[64];
  if (at.commonEventId != -1) {
    std::snprintf(piece, sizeof piece, GetMessageText(L"ｺﾓﾝ%d/"), at.commonEventId);
    location += piece;
  }
  std::snprintf(piece, sizeof piece, GetMessageText(L"%d行]"), at.line < 0 ? 0 : at.line);
  location += piece;
  AppendDebugLine(location);
  // This window runs frames of its own.
  RefreshDebugWindow();
}

bool PumpTwice() { return Library_PumpMessages() != -1 && Library_PumpMessages() != -1; }

void EndGame() {
  EventFrame.eventSteps = Game_StepGuardLimit;
  SceneControl.sceneIndex = Game_SceneQuit;
}

// Only the size goes back, to the one the text settings keep.
void RestoreFontSize() { Font_SetDefaultSize(MapState.defaultFontSize); }

}  // namespace

void ClearHeldError() { HeldError.clear(); }

namespace {

void ShowInGame(bool flushSaves, bool isError, std::string text1, std::string text2, std::string text3) {
  // Before a scene runs no window can show; an error still goes to both logs
  // instead of being lost.
  const bool shown = !SceneControl.firstFrame && SceneControl.sceneIndex >= Game_SceneMap;
  if (shown && flushSaves) FlushCachedSaves();
  ShortenPaths(text1, text2, text3);
  if (isError) {
    for (const std::string* text : {&text1, &text2, &text3}) AppendErrorLog(text->c_str());
    AppendErrorLog("--------------------");
    // Text 3 is as a rule the event location, which the box has no use for.
    if (HeldError.empty()) HeldError = JoinErrorTexts(text1, text2, "");
  }
  if (!shown) {
    for (const std::string* text : {&text1, &text2, &text3})
      if (!text->empty()) Log_AddText((*text + "\n").c_str());
    return;
  }
  if (Window_GetClosePostedFlag() || SceneControl.sceneIndex == Game_SceneQuit) return EndGame();

  DrawBand(text1, text2, text3);
  AppendDebugLog(text1, text2, text3);
  if (!PumpTwice()) return EndGame();

  for (int held = 0;;) {
    PollInput(GameInput, MapState.input);
    if (GameInput.f12 || GameInput.f11) {
      HandleSystemKeys();
      return RestoreFontSize();
    }
    if (GameInput.keyPressed[kGameConfirm] || GameInput.mousePressed[kGameMouseLeft]) return RestoreFontSize();
    if (GameInput.key[kGameConfirm] || GameInput.mouseNow[kGameMouseLeft]) {
      if (++held > kHeldPollsToClose) return RestoreFontSize();
    } else {
      held = 0;
    }
    System_WaitMilliSeconds(16);
    if (!PumpTwice()) return EndGame();
  }
}

}  // namespace

void ShowErrorWindow(bool flushSaves, std::string text1, std::string text2, std::string text3) {
  ShowInGame(flushSaves, true, std::move(text1), std::move(text2), std::move(text3));
}

void ShowNoticeWindow(bool flushSaves, std::string text) { ShowInGame(flushSaves, false, std::move(text), "", ""); }

void ShowDataErrorWindow(const std::string& text, const std::string& detail) {
  ShowErrorWindow(true, text, detail, BuildErrorLocationText());
}
