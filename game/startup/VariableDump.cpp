/*
 * Shows the game's variables as pages of text over the frozen screen, with a bar along the bottom
 * for the share of entries each page covers. The layout is built completely before anything is
 * drawn, and ShowVariableDump then paints one page at a time and waits for confirm or a left
 * click. Layout and total both take their entries from DumpSections and the database's data
 * counts, which is why the bar reaches its right end on the last page.
 */
#include "startup/VariableDump.h"

#include <algorithm>
#include <string>

#include "Graphics/GraphicsDrawState.h"
#include "Graphics/GraphicsScreen.h"
#include "Graphics/GraphicsShape.h"
#include "data/DataErrors.h"
#include "messages/MessageTable.h"
#include "data/Database.h"
#include "events/Interpreter.h"
#include "events/Variables.h"
#include "base/GameInput.h"
#include "base/GameSettings.h"

namespace {

constexpr int32_t kColumnWidth = 320;
constexpr int32_t kLineHeight = 10;
// The System database's name types: normal-variable sets from 14, string
// variables, system variables and system strings.
constexpr int kNormalNameType = 14, kStringNameType = 4, kSystemNameType = 6, kSystemStringNameType = 5;
// Holding confirm turns a page after this many polls.
constexpr int kHeldPollsPerPage = 30;

struct Game_DumpSection {
  // Null for a section that continues under the header before it.
  const wchar_t* header;
  int nameType;
  int set;  // normal-variable set, or -1
};

std::vector<Game_DumpSection> DumpSections() {
  std::vector<Game_DumpSection> sections;
  const int sets = static_cast<int>(VariableStore.normalSets.size());
  // Each set has its own name type: set 3 is named by type 14 + 3 = 17. Only set 0 brings the
  // header.
  for (int t = 0; t < sets; ++t) sections.push_back({t == 0 ? L"■通常変数-----" : nullptr, kNormalNameType + t, t});
  sections.push_back({L"■文字列変数---", kStringNameType, -1});
  sections.push_back({L"■ｼｽﾃﾑ変数-----", kSystemNameType, -1});
  sections.push_back({L"■ｼｽﾃﾑ文字列(読み取り専用)---", kSystemStringNameType, -1});
  return sections;
}

// Counts bytes, not characters; a shorter text comes back whole.
std::string FirstBytes(const std::string& text, size_t count) { return text.substr(0, std::min(text.size(), count)); }

std::string EntryText(const Game_DumpSection& section, int j) {
  const std::string name = GetDatabaseDataName(section.nameType, j, 0);
  switch (section.nameType) {
    case kStringNameType:
      return FormatMessageText(L"●S%.2i:%s(%s)", j,
                               FirstBytes(GetStringVariable(VariableStore, Game_StringBase + j), 32).c_str(), name.c_str());
    case kSystemNameType:
      return FormatMessageText(L"★Sys%.2i:%5d(%s)", j, GetIntegerVariable(VariableStore, Game_SystemBase + j),
                               name.c_str());
    case kSystemStringNameType:
      return FormatMessageText(L"※SysS%.2i:%s(%s)", j,
                               FirstBytes(GetStringVariable(VariableStore, Game_SystemStringBase + j), 32).c_str(),
                               name.c_str());
    default:
      // Sets lie Game_SetSpan numbers apart, so entry 5 of set 2 is variable base + 2 * span + 5,
      // and is labelled V2-05.
      return FormatMessageText(L"■V%d-%.2i:%5d(%s)", section.set, j,
                               GetIntegerVariable(VariableStore, Game_NormalBase + Game_SetSpan * section.set + j),
                               name.c_str());
  }
}

}  // namespace

int32_t VariableDumpEntryCount() {
  int32_t total = 0;
  for (const Game_DumpSection& section : DumpSections()) total += GetDatabaseDataCount(section.nameType);
  return total;
}

std::vector<Game_DumpPage> LayoutVariableDump(int32_t width, int32_t height, int32_t zoom) {
  // A zoom of 0 would divide by zero in the next line.
  zoom = std::max(1, zoom);
  // Whole columns only, with 20 pixels of tolerance: a width of 640 or 620 gives two columns, 800
  // also two, and anything narrower than 300 still gets one.
  const int32_t pageWidth = std::max(kColumnWidth, ((width / zoom * zoom + 20) / kColumnWidth) * kColumnWidth);
  std::vector<Game_DumpPage> pages(1);
  const Game_Interpreter& head = CommonEventInterpreter;
  pages[0].texts.push_back(
      {0, 0, 255, 255, 255, FormatMessageText(L"Ev%d CommonEv%d %d行", head.mapEventId, head.commonEventId, head.line)});
  int32_t x = 0, y = kLineHeight;
  if (height - 8 <= kLineHeight) y = 0, x = kColumnWidth;
  int32_t drawn = 0;
  for (const Game_DumpSection& section : DumpSections()) {
    // The spare sets go on under the normal variables' header.
    if (section.header) {
      // Headers may go lower than entries: at height 480 a header fits up to y 471 but an entry
      // only up to 451, so a header can end a column and its entries start the next.
      if (y >= height - 8) y = 0, x += kColumnWidth;
      pages.back().texts.push_back({x, y, 255, 255, 111, GetMessageText(section.header)});
      y += kLineHeight;
    }
    const int count = GetDatabaseDataCount(section.nameType);
    for (int j = 0; j < count; ++j) {
      if (y >= height - 28) y = 0, x += kColumnWidth;
      if (x >= pageWidth) {
        // The finished page ends at the count where the next begins, so their bar segments join
        // without a gap.
        pages.back().entriesDrawn = drawn;
        Game_DumpPage next;
        next.entriesBefore = drawn;
        // True for a page that starts after the normal variable sets.
        next.overBackdrop = section.set < 0;
        pages.push_back(next);
        x = 0;
      }
      pages.back().texts.push_back({x, y, 255, 255, 255, EntryText(section, j)});
      y += kLineHeight;
      ++drawn;
    }
  }
  pages.back().entriesDrawn = drawn;
  return pages;
}

void ShowVariableDump() {
  Game_FrozenScreen screen;
  if (!screen.Begin()) return;
  const int32_t w = RunSettings.WindowWidth, h = RunSettings.WindowHeight;
  const std::vector<Game_DumpPage> pages = LayoutVariableDump(w, h, RunSettings.Zoom);
  const int32_t total = VariableDumpEntryCount();
  // Lives across pages: once holding has turned one page, each further page turns at its first
  // held poll, until a release sets the count back to 0.
  int held = 0;
  for (size_t p = 0; p < pages.size(); ++p) {
    const Game_DumpPage& page = pages[p];
    screen.Darken(p > 0 && page.overBackdrop);
    for (const Game_ScreenText& text : page.texts) DrawScreenText(text);
    SetBlendModeAndParam(GraphicsBlend_Alpha, 190);
    DrawRectangleOutlineShape(5, h - 10, w - 5, h, GetScreenColorCode(225, 225, 255));
    // Without variables there is no bar to fill.
    if (total > 0)
      DrawFilledRectangleShape((w - 10) * page.entriesBefore / total + 5, h - 10,
                               (w - 10) * page.entriesDrawn / total + 5, h, GetScreenColorCode(125, 125, 255));
    SetBlendModeAndParam(GraphicsBlend_Alpha, 255);
    const bool goOn = screen.Wait([&held] {
      // A fresh press turns the page at once; a hold needs 31 polls the first time, since the
      // count must exceed 30.
      if (GameInput.keyPressed[kGameConfirm] || GameInput.mousePressed[kGameMouseLeft]) return true;
      if (GameInput.key[kGameConfirm] || GameInput.mouseNow[kGameMouseLeft]) return ++held > kHeldPollsPerPage;
      held = 0;
      return false;
    });
    if (!goOn) return;
  }
  screen.End();
}
