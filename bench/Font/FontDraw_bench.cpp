// Text in software mode: 10,000 cached glyphs (a 40-character line drawn 250
// times) against the plain blit of the same cells, and the first use of a
// glyph (rasterising it into the cache) per character.
#include <cstdio>

#include "Bench.h"
#include "Core/BaseFunc.h"
#include "Font/Font.h"
#include "Font/FontDraw.h"
#include "Font/FontGlyphCache.h"
#include "Graphics/Graphics.h"
#include "Graphics/GraphicsCreate.h"
#include "Graphics/GraphicsDrawState.h"
#include "Graphics/GraphicsHandle.h"
#include "Software/MemImgBlit.h"
#include "Windows/LibraryWin.h"

namespace {

constexpr wchar_t kLine[] = L"The quick brown fox jumps over 日本語の文字です。";  // 40 units
constexpr int kLines = 250;

void Measure(const char* label, int type) {
  const int font = CreateFontToHandle(u8"ＭＳ ゴシック", 16, 6, type, 7, 1, 0, -1);
  FontHandleEntry* entry = Font_GetEntry(font);
  const int length = static_cast<int>(wcslen(kLine));
  Font_DrawNStringWithHandleW(0, 0, kLine, length, 0xFFFFFF, font, 0, 0);  // caches the line
  const double text = Bench_BestSeconds(5, [&] {
    for (int i = 0; i < kLines; ++i) Font_DrawNStringWithHandleW(0, i % 460, kLine, length, 0xFFFFFF, font, 0, 0);
  });

  // The peer: the same cells as ready-made 32-bit images with alpha, blitted one by one.
  MEMIMG* screen = Graphics_DrawState.softwareRenderTarget;
  MEMIMG cell{};
  MemImgCreate(&cell, entry->cellSize, entry->cellSize, 0, MemImgFormatXRGB8888, 0, 1);
  MemImgClear(&cell, nullptr, 0x80FFFFFF);
  int advances[64], n = 0;
  FontHandleEntry* holder;
  int x, y;
  for (int i = 0; i < length; ++i) {
    const FontCachedGlyph* glyph = Font_GetGlyph(entry, static_cast<uint16_t>(kLine[i]), 0, &holder, &x, &y, 1, 0);
    advances[n++] = glyph ? glyph->advance : 8;
  }
  const double blit = Bench_BestSeconds(5, [&] {
    for (int line = 0; line < kLines; ++line)
      for (int i = 0, pen = 0; i < n; pen += advances[i++]) MemImgBlit(screen, &cell, pen, line % 460, 1, nullptr);
  });
  MemImgRelease(&cell);

  // First use: every glyph of a run of kanji rasterised into an emptied cache.
  wchar_t kanji[201] = {};
  for (int i = 0; i < 200; ++i) kanji[i] = static_cast<wchar_t>(0x4E00 + i * 3);
  const double first = Bench_BestSeconds(5, [&] {
    Font_ResetCache(entry);
    Font_CacheString(entry, kanji, 200, nullptr, nullptr, nullptr);
  });
  std::printf("%-28s 10,000 glyphs %.2f ms, plain blit of the cells %.2f ms: ratio %.2f; first use %.1f us per glyph\n",
              label, text * 1e3, blit * 1e3, text / blit, first / 200 * 1e6);
  Handle_Delete(font);
}

}  // namespace

int main() {
  BaseFunc_SetCharCodeFormat(65001);
  SetMainScreenMode(640, 480, 32, 60);
  SetHardwareRenderingAllowed(0);
  if (Library_Initialize() != 0) return 1;
  const int canvas = CreateDrawableGraph(640, 480, 0);
  SetActiveDrawScreen(canvas);
  Measure("FONTTYPE_NORMAL (direct)", FONTTYPE_NORMAL);
  Measure("ANTIALIASING_8X8 (scratch)", FONTTYPE_ANTIALIASING_8X8);
  Measure("ANTIALIASING_EDGE_8X8", FONTTYPE_ANTIALIASING_EDGE_8X8);
  SetActiveDrawScreen(-2);
  DeleteGraphHandle(canvas);
  Library_Terminate();
  return 0;
}
