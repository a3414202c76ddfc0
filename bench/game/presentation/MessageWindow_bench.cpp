// A full four-line message laid out and drawn each frame in software mode
// at 640 x 480 (the message window's walk per character, with colour codes),
// beside the library drawing the same four lines as whole strings. The frame
// budget at 60 frames per second is 16.6 ms.
#include <cstdio>
#include <string>

#include "Bench.h"
#include "Core/BaseFunc.h"
#include "Font/FontDraw.h"
#include "Graphics/Graphics.h"
#include "Graphics/GraphicsCreate.h"
#include "Graphics/GraphicsDrawState.h"
#include "Graphics/GraphicsHandle.h"
#include "Windows/LibraryWin.h"
#include "base/GameSettings.h"
#include "data/BasicData.h"
#include "map/MapState.h"
#include "presentation/FontCache.h"
#include "presentation/TextCodes.h"
#include "presentation/TextRenderer.h"

namespace {

constexpr int kFrames = 200;
// The second line switches to colour 1 and back to 0, the two entries of the colour table set in
// main.
const char* const kLines[] = {u8"The quick brown fox jumps over the lazy dog. 日本語の文字",
                              u8"\\c[1]Colour\\c[0] and plain text share one line of words.",
                              u8"A third line, longer than the others by a few more words!",
                              u8"こんにちは、世界。メッセージの最後の行です。"};

}  // namespace

int main() {
  BaseFunc_SetCharCodeFormat(65001);
  SetMainScreenMode(640, 480, 32, 60);
  SetHardwareRenderingAllowed(0);
  if (Library_Initialize() != 0) return 1;
  // Both sides draw into this off-screen graph, so presenting to the window is no part of the
  // time.
  const int canvas = CreateDrawableGraph(640, 480, 0);
  SetActiveDrawScreen(canvas);
  MapState.defaultFontSize = 24;
  SelectFontFaces();
  std::string source, plain[4];
  // The newline goes before each line but the first, so the message has no empty line at either
  // end.
  for (int i = 0; i < 4; ++i) source += std::string(i ? "\n" : "") + kLines[i];
  Game_TextDrawContext context;
  context.sourceText = ParseTextCodes(source, 0, 0, 0);
  context.colourTable = {0xFFFFFF, 0xFF4040};
  context.coloursDirty = 0;
  context.originX = 16, context.originY = 304;
  RenderText(context, false, 1.0, 1.0, 0.0);
  // Far more than four lines can hold, so the message is drawn in full rather than partly
  // revealed.
  context.shownUnits = 1e6;
  GetCachedFont(0, 24, Game_FontThickness, 0, -1);
  // The library's side takes its font from the same cache at size 24, the default size set above,
  // so both sides draw text of one size.
  const int font = CachedFontHandle(0, 24, 0, FontCache.defaultStyle);
  // The library would print the colour codes as text, so the second line is given without them and
  // is drawn in white throughout.
  for (int i = 0; i < 4; ++i) plain[i] = i == 1 ? "Colour and plain text share one line of words." : kLines[i];
  // One untimed draw from each side, so that first-use work such as making glyphs stays out of the
  // measurement.
  RenderText(context, true, 1.0, 1.0, 0.0);
  for (const std::string& line : plain) Font_DrawStringWithHandle(16, 304, line.c_str(), 0xFFFFFF, font, 0, 0);
  const auto [ours, peer] = Bench_BestSecondsInTurns(
      5,
      [&] {
        // Each frame runs both passes, false to lay the text out and then true to draw it, so the
        // layout is paid for every time.
        for (int f = 0; f < kFrames; ++f) {
          RenderText(context, false, 1.0, 1.0, 0.0);
          RenderText(context, true, 1.0, 1.0, 0.0);
        }
      },
      [&] {
        // The lines stand 30 pixels apart, from y 304 down to 394.
        for (int f = 0; f < kFrames; ++f)
          for (int i = 0; i < 4; ++i) Font_DrawStringWithHandle(16, 304 + 30 * i, plain[i].c_str(), 0xFFFFFF, font, 0, 0);
      });
  // Each time covers kFrames frames: 0.2 s would be 1 ms a frame, about 6% of the budget.
  std::printf("Message window, 4 lines laid out and drawn: %.3f ms a frame (%.1f%% of 16.6 ms); "
              "whole-string draws %.3f ms: ratio %.2f\n",
              ours / kFrames * 1e3, ours / kFrames * 1e3 / 16.6 * 100, peer / kFrames * 1e3, ours / peer);
  // Drawing is moved off the canvas before the canvas is deleted, and the handle is released
  // before the library ends.
  SetActiveDrawScreen(-2);
  DeleteGraphHandle(canvas);
  Library_Terminate();
  return 0;
}
