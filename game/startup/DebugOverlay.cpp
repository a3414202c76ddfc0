/*
 * Lays the debug overlay out as a list of positioned, coloured texts and then paints it over what
 * is already on the screen. DebugOverlayTexts reads the picture list, the caches, the sound tables
 * and the interpreters; DrawDebugOverlay sets the draw state and font and draws the result. The
 * two depend on one order: the picture numbers come last in the list, one per picture, because the
 * drawing splits the list by the picture count.
 */
#include "startup/DebugOverlay.h"

#include <string>

#include "Font/Font.h"
#include "Graphics/GraphicsDrawState.h"
#include "Graphics/GraphicsHandle.h"
#include "Graphics/GraphicsScreen.h"
#include "Graphics/GraphicsShape.h"
#include "base/GameSettings.h"
#include "data/DataErrors.h"
#include "data/Database.h"
#include "events/Interpreter.h"
#include "map/Map.h"
#include "messages/MessageTable.h"
#include "presentation/GraphicCache.h"
#include "presentation/Picture.h"
#include "presentation/PictureImages.h"
#include "sound/SoundManager.h"

namespace {

constexpr int kLine = 12;
// The System database's sound types: BGM, BGS and SE.
constexpr int kFirstSoundType = 1;

Game_ScreenText Heading(int x, int y, const wchar_t* key) { return {x, y, 255, 120, 120, GetMessageText(key)}; }
Game_ScreenText White(int x, int y, std::string text) { return {x, y, 255, 255, 255, std::move(text)}; }

// Records of the three sound types that hold a loaded sound, as (type, record).
std::vector<std::pair<int, int>> LoadedSoundRecords() {
  std::vector<std::pair<int, int>> records;
  for (int t = 0; t < 3; ++t) {
    const int count = GetDatabaseDataCount(kFirstSoundType + t);
    // The table can also hold negative temporary records, which have no database row. The range
    // check leaves only records whose file name can be read from the System database later.
    for (const auto& [record, handle] : SoundManager.loadedSounds[t])
      if (record >= 0 && record < count && handle != -1) records.emplace_back(t, record);
  }
  return records;
}

// The entries of the running event chain, from the root down the first children.
std::string ChainEntry(const Game_Interpreter& in) {
  const bool map = in.mapEventId != -1, common = in.commonEventId != -1;
  const std::string mapId = map ? std::to_string(in.mapEventId) : "", commonId = common ? std::to_string(in.commonEventId) : "";
  const std::string commonWord = common ? GetMessageText(L" ｺﾓﾝ") : "";
  return FormatMessageText(L"<%s%s%s%s %d行>", map ? "Ev" : "", mapId.c_str(), commonWord.c_str(), commonId.c_str(),
                           in.children.empty() ? in.line : in.line - 1);
}

}  // namespace

std::vector<Game_ScreenText> DebugOverlayTexts(int width) {
  std::vector<Game_ScreenText> texts;
  const std::vector<std::pair<int, int>> sounds = LoadedSoundRecords();
  texts.push_back(White(0, 0,
                        FormatMessageText(L"[デバッグデータ]　　[ピクチャ %d(画像数%d)] ｽﾌﾟﾗｲﾄ数 %d / [音声数 %d]",
                                          static_cast<int>(PictureList.pictures.size()),
                                          static_cast<int>(PictureImageCache.names.size()), GetGraphHandleCount(),
                                          static_cast<int>(sounds.size()))));

  int y = 22;
  texts.push_back(Heading(0, y, L"[実行中並列コモン]"));
  // Entries start beside the heading and step 60 pixels; wrapped rows start at 0. With a width of
  // 640 the first row takes eight entries, at 120 to 540, because 600 is past 590.
  int x = 120;
  for (const Game_ParallelCommonEvent& running : Map.parallelCommonEvents) {
    if (running.interpreters.empty()) continue;
    texts.push_back(White(x, y, std::to_string(running.number) + "(" + std::to_string(running.interpreters[0]->line) + "),"));
    x += 60;
    if (x > width - 50) x = 0, y += kLine;
  }

  y += 15;
  texts.push_back(Heading(0, y, L"[実行中イベント]"));
  if (CommonEventInterpreter.commands) {
    x = 120;
    std::string line;
    int arrows = 0;
    // Only the first child is followed at each level. After four arrows the row is stored and the
    // next one starts further left, so a chain of five entries takes two rows, while one of four
    // ends before its fourth arrow and stays on one.
    for (const Game_Interpreter* in = &CommonEventInterpreter; in; in = in->children.empty() ? nullptr : in->children.front().get()) {
      line += ChainEntry(*in);
      if (in->children.empty()) break;
      line += " -> ";
      if (++arrows == 4) {
        texts.push_back(White(x, y, line));
        line.clear();
        arrows = 0;
        x = 10, y += kLine;
      }
    }
    if (!line.empty()) texts.push_back(White(x, y, line));
  }

  // The left column runs on from the current y, so wrapped rows above push these lists down.
  y += 22;
  texts.push_back(Heading(0, y, L"[読込ピクチャ]"));
  for (const std::string& name : PictureImageCache.names) texts.push_back(White(0, y += kLine, name));
  texts.push_back(Heading(0, y += kLine, L"[読込サウンド]"));
  for (const auto& [type, record] : sounds)
    texts.push_back(White(0, y += kLine, ReadDatabaseString(kFirstSoundType + type, record, 0)));
  for (const auto& cache : FileSoundCache)
    for (const auto& [name, handle] : cache) texts.push_back(White(0, y += kLine, name));

  // The sprite column has its own fixed start and does not move with the left column.
  texts.push_back(Heading(320, 62, L"[読込スプライト]"));
  y = 76;
  for (const auto& [name, index] : GraphicCache.indexByName) {
    texts.push_back(White(320, y, name));
    y += kLine;
  }

  x = 0, y = 322;
  // Must stay the last block and add exactly one text per picture, as DrawDebugOverlay relies on
  // it. The row breaks after index 10, 20 and so on, so the first row holds eleven numbers.
  for (size_t i = 0; i < PictureList.pictures.size(); ++i) {
    texts.push_back(White(x, y, std::to_string(PictureList.pictures[i].pictureNumber) + ","));
    x += 60;
    if (i != 0 && i % 10 == 0) x = 0, y += kLine;
  }
  return texts;
}

void DrawDebugOverlay() {
  const int w = RunSettings.WindowWidth, h = RunSettings.WindowHeight;
  const uint32_t black = GetScreenColorCode(0, 0, 0);
  // Full brightness keeps an earlier tint from colouring the overlay.
  SetBrightnessRGB(255, 255, 255);
  SetBlendModeAndParam(GraphicsBlend_Alpha, 180);
  DrawFilledRectangleShape(0, 0, w, h, black);
  // The blend mode stays in force until changed, so it is reset here to draw the texts opaque.
  SetBlendModeAndParam(GraphicsBlend_None, 255);
  Font_SetDefaultName(GetMessageText(L"Meiryo"), -1);
  // A size of 11 fits the 12-pixel line step.
  Font_SetDefaultSize(11);
  Font_SetDefaultType(2);
  Font_SetDefaultThickness(5);
  std::vector<Game_ScreenText> texts = DebugOverlayTexts(w);
  // The picture numbers lie on a darker band of their own.
  const size_t numbers = texts.size() - PictureList.pictures.size();
  for (size_t i = 0; i < numbers; ++i) DrawScreenText(texts[i]);
  SetBlendModeAndParam(GraphicsBlend_Alpha, 120);
  // Drawn after the lists, so list text reaching below y 300 is dimmed and the picture numbers
  // stand out over it.
  DrawFilledRectangleShape(0, 300, w, h, black);
  SetBlendModeAndParam(GraphicsBlend_None, 255);
  for (size_t i = numbers; i < texts.size(); ++i) DrawScreenText(texts[i]);
}
