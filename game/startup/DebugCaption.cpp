/*
 * Picks and writes the window title once per drawn frame, and keeps the measurements it shows.
 * BuildDebugCaption counts the draw, lets the scale notice claim the title first, closes a full
 * second into a draw rate, and then follows CaptionMode to the normal caption or the frame-rate
 * line. The shared Caption record remembers the last mode and figures, so the normal and compact
 * captions are rewritten only after a change or on request. The text functions at the end only
 * format strings and set no title.
 */
#include "startup/DebugCaption.h"

#include <algorithm>
#include <cstdio>

#include "Font/FontDraw.h"
#include "Graphics/GraphicsHandle.h"
#include "Graphics/GraphicsScreen.h"
#include "Input/Input.h"
#include "Windows/SystemWin.h"
#include "Windows/Window.h"
#include "base/GameInput.h"
#include "base/GameSettings.h"
#include "base/ReplayLog.h"
#include "data/BasicData.h"
#include "data/DataErrors.h"
#include "data/MapState.h"
#include "events/Interpreter.h"
#include "messages/MessageTable.h"
#include "startup/DebugOverlay.h"
#include "startup/FramePacing.h"
#include "startup/SceneLoop.h"
#include "startup/SystemKeys.h"

namespace {

struct Game_DebugCaptionState {
  bool started = false;
  // CaptionMode as the last completed call left it. The value -1 matches no mode, which forces the
  // normal or compact caption to be written again.
  int32_t previousMode = 0;
  int32_t drawCount = 0;
  int32_t drawRate = 0;
  int32_t secondStart = 0;
  double lastScale = 1.0;
  int32_t noticeDeadline = 0;
  // The countdown figure last put in the title; 0 means nothing has to be undone, -1 that a
  // cancelled notice still has to give the title back.
  int32_t lastNoticeSecond = 0;
  // The values of the last compact line; -1 before the first.
  int32_t compactDrawRate = -1, compactUpdateRate = -1, compactSkip = -1;
  int32_t stepRing[5] = {};
  int32_t stepRingIndex = 0;
};
Game_DebugCaptionState Caption;

const char* OnOff(int32_t state) { return state ? "ON" : "OFF"; }

// Whether the scale notice owns the title this frame.
bool ScaleNoticeShown(int32_t now) {
  Game_DebugCaptionState& c = Caption;
  const double scale = Window_GetDisplayScale(nullptr, nullptr);
  // Any change restarts the countdown, but a return to 1.0 shows nothing because of the test
  // below.
  if (scale != c.lastScale) {
    c.noticeDeadline = now + 3500;
    c.lastScale = scale;
  }
  if (now < c.noticeDeadline && scale != 1.0) {
    // Switching the caption mode dismisses the notice. With the deadline at now and the figure at
    // -1, the next call takes the else branch and forces a rewrite.
    if (CaptionMode != c.previousMode) {
      c.noticeDeadline = now;
      c.lastNoticeSecond = -1;
      return false;
    }
    // Whole seconds keep the title from being set on every frame: 3500 ms left gives 3, 1999 gives
    // 1 and 999 gives 0.
    const int32_t secondsLeft = (c.noticeDeadline - now) / 1000;
    if (secondsLeft != c.lastNoticeSecond) {
      c.lastNoticeSecond = secondsLeft;
      Window_SetTitle(
          FormatMessageText(
              L"画面が停止した場合は「F4:元サイズ」か「F11：全画面化」を押してプレイを続けてください。[消去まで %d 秒]",
              secondsLeft)
              .c_str());
    }
    // The notice holds the title only while the figure is at least 1. At 0 the function returns
    // false, so the caller goes on to the ordinary caption in the same call.
    if (c.lastNoticeSecond >= 1) return true;
    if (c.lastNoticeSecond == 0) c.previousMode = -1;
  } else if (c.lastNoticeSecond != 0) {
    c.lastNoticeSecond = 0;
    c.previousMode = -1;
  }
  return false;
}

void DrawReplayPosition() {
  // Frames at 60 per second become hours, minutes and seconds: frame 225000 is 1 hour, 2 minutes
  // and 30 seconds, drawn as 01:02:30.
  const int32_t t = ReplayLog.playbackFrame;
  Font_DrawFormatString(530, 460, GetScreenColorCode(235, 235, 255), "%.2i:%.2i:%.2i", t / 216000,
                        (t % 216000) / 3600, (t % 3600) / 60);
}

int32_t LargestRecentEventSteps() {
  Game_DebugCaptionState& c = Caption;
  // One sample is stored per detailed caption, not per frame, so a short peak stays readable for
  // five caption updates.
  c.stepRing[c.stepRingIndex] = EventFrame.eventSteps;
  c.stepRingIndex = (c.stepRingIndex + 1) % 5;
  return std::max(0, *std::max_element(c.stepRing, c.stepRing + 5));
}

Game_FrameRateCaption CurrentFrameRateValues() {
  Game_FrameRateCaption v;
  v.drawRate = Caption.drawRate;
  v.drawMicroSeconds = Game_DrawMicroSeconds;
  v.frameSkipMode = FrameSkip.Mode;
  v.updateRate = CountFrames(false);
  int x = 0, y = 0;
  Input_GetMousePoint(&x, &y);
  // Window coordinates are brought back to game pixels; a zoom below 2 counts as 1, which also
  // rules out a division by zero.
  const int zoom = RunSettings.Zoom < 2 ? 1 : RunSettings.Zoom;
  v.mouseX = x / zoom;
  v.mouseY = y / zoom;
  v.graphCount = GetGraphHandleCount();
  v.eventSteps = LargestRecentEventSteps();
  v.updateMicroSeconds = std::max<int64_t>(0, *std::max_element(FrameStamps, FrameStamps + 5));
  return v;
}

void BuildFrameRateCaption() {
  Game_DebugCaptionState& c = Caption;
  const int32_t mode = CaptionMode;
  // Turns the request value -11 into the plain mode 1. The local copy keeps -11, so it differs
  // from previousMode below and the compact line is written even with unchanged figures.
  CaptionMode = 1;
  if (RunSettings.TestPlayFlag) {
    // The detailed line is renewed on every fifth draw; the reset of drawCount to 0 at the end of
    // a second also passes.
    if (c.drawCount % 5 != 0) return;
    Window_SetTitle(DetailedCaptionText(CurrentFrameRateValues()).c_str());
    return;
  }
  Game_FrameRateCaption v;
  v.drawRate = c.drawRate;
  v.updateRate = CountFrames(false);
  v.frameSkipMode = FrameSkip.Mode;
  if (mode == c.previousMode && v.drawRate == c.compactDrawRate && v.updateRate == c.compactUpdateRate &&
      v.frameSkipMode == c.compactSkip)
    return;
  Window_SetTitle(CompactCaptionText(v).c_str());
  c.compactDrawRate = v.drawRate;
  c.compactUpdateRate = v.updateRate;
  c.compactSkip = v.frameSkipMode;
}

}  // namespace

std::string NormalCaptionText() {
  const std::string soft = RunSettings.SoftModeFlag >= 1 ? GetMessageText(L"【ソフトウェアモード】") : "";
  const char* title = BasicData.strings[0].c_str();
  const char* suffix = BasicData.strings[8].c_str();
  if (CursorLock.lockSwitch == 1)
    return FormatMessageText(L"%s%s 　%s　 F4:画面変更 / F8:情報変更 / F9:カーソルロック[%s]", title, suffix,
                             soft.c_str(), OnOff(CursorLock.state));
  return FormatMessageText(L"%s%s 　%s　 F4:画面変更 / F8:情報変更", title, suffix, soft.c_str());
}

// For example, 16700 gives "16.7ms", ten bars for milliseconds 0 to 9, and two squares for 12 and
// 15.
std::string UpdateTimeText(int64_t u) {
  char number[48];
  std::snprintf(number, sizeof number, "%lld.%lldms", static_cast<long long>(u / 1000),
                static_cast<long long>((u % 1000) / 100));
  std::string text = number;
  const std::string square = GetMessageText(L"■"), star = GetMessageText(L"★");
  int added = 0;
  // The marks get coarser as time grows: one per ms, then per 3 ms, then from 30 ms one star per 5
  // ms. The loop ends at 21 marks, so a very long update cannot flood the title.
  for (int64_t i = 0; i < u / 1000 && added <= 20; ++i) {
    if (i < 10) {
      text += "|", ++added;
    } else if (i <= 25) {
      if (i % 3 == 0) text += square, ++added;
    } else if (i % 5 == 0) {
      text += star, ++added;
    }
  }
  return text;
}

std::string DetailedCaptionText(const Game_FrameRateCaption& v) {
  const int32_t skip = std::clamp(v.frameSkipMode, 0, 2);
  const int64_t d = v.drawMicroSeconds;
  return FormatMessageText(L"FPS[描画%d=%I64d.%I64dms<%s>/内部%d]ﾏｳｽX%d Y%d/ｽﾌﾟﾗｲﾄ%d枚 [(%d.%dk)Ev処理]=%s", v.drawRate,
                           d / 1000, (d % 1000) / 100, FrameSkipModeNames[skip], v.updateRate, v.mouseX, v.mouseY,
                           v.graphCount, v.eventSteps / 1000, (v.eventSteps % 1000) / 100,
                           UpdateTimeText(v.updateMicroSeconds).c_str());
}

std::string CompactCaptionText(const Game_FrameRateCaption& v) {
  static const wchar_t* const kSpeedNames[3] = {L"高スペック用/なめらか", L"中スペック用/ノーマル",
                                                L"低スペック用/ガクガク"};
  const std::string speed = GetMessageText(kSpeedNames[std::clamp(v.frameSkipMode, 0, 2)]);
  if (CursorLock.lockSwitch == 1)
    return FormatMessageText(L"[描画FPS%d/内部FPS%d] [%s(F5で変更)]　 F8:情報変更 / F9:カーソルロック[%s]", v.drawRate,
                             v.updateRate, speed.c_str(), OnOff(CursorLock.state));
  return FormatMessageText(L"[描画FPS%d/内部FPS%d] [%s(F5で変更)]　 F8:情報変更", v.drawRate, v.updateRate,
                           speed.c_str());
}

void BuildDebugCaption() {
  Game_DebugCaptionState& c = Caption;
  const int32_t now = Time_GetNowMilliSeconds();
  ++c.drawCount;
  if (!c.started) {
    c.started = true;
    c.secondStart = now;
  }
  if (ScaleNoticeShown(now)) return;
  if (now - c.secondStart >= 1000) {
    c.drawRate = c.drawCount;
    c.drawCount = 0;
    c.secondStart = now;
  }
  if (Game_ReplayMode) DrawReplayPosition();
  // Mode 0 writes only on entering it, since nothing in that caption is measured; -10 asks for a
  // rewrite while already there and is then turned into 0.
  if ((CaptionMode == 0 && c.previousMode != 0) || CaptionMode == -10) {
    Window_SetTitle(NormalCaptionText().c_str());
    CaptionMode = 0;
  } else if (CaptionMode == 1 || CaptionMode == -11) {
    BuildFrameRateCaption();
  }
  if (RunSettings.TestPlayFlag && GameInput.functionHeld[kGameF8]) DrawDebugOverlay();
  c.previousMode = CaptionMode;
  MapState.drawRate = c.drawRate;
}

// lastScale returns to 1.0 as well, so a window that is still scaled shows the notice again on the
// next call.
void ResetDebugCaption() { Caption = Game_DebugCaptionState(); }

int32_t DebugCaptionDrawRate() { return Caption.drawRate; }
