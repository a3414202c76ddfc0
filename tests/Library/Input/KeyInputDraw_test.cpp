// The input box drawn by the software renderer on a black canvas with the
// default font: text, cursor, selection, the IME's composition and its
// candidate window, checked by pixels.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Support/FontTestSupport.h"
#include "Support/TestSupport.h"
#include "Core/Memory.h"
#include "Font/Font.h"
#include "Font/FontDraw.h"
#include "Input/InputString.h"

namespace {

const test_support::Watchdog g_watchdog;
::testing::Environment* const g_library = ::testing::AddGlobalTestEnvironment(
    new font_test::LibraryEnvironment([] { return Library_Initialize(); }));

constexpr uint32_t kWhite = 0xFFFFFF, kBlack = 0, kYellow = 0xFFFF00, kRed = 0xFF0000, kCyan = 0x00FFFF;

int Width(const wchar_t* text) { return Font_GetNStringWidthW(text, -1, -1, Font_DefaultHandle, 0); }

// Each test starts with an active box holding "ab", its cursor at the end. The IME state is global
// and one test fills it in by hand, so TearDown empties the composition and frees the candidates.
class KeyInputDraw : public testing::Test {
 protected:
  void SetUp() override {
    handle_ = KeyInput_Create(20, false, false, false, false, false);
    ASSERT_GE(handle_, 0);
    KeyInput_Activate(handle_);
    KeyInput_SetText("ab", handle_);
    size_ = Font_GetSize(Font_DefaultHandle);
  }
  void TearDown() override {
    IME.composition[0] = 0;
    IME.openStatus = 0;
    IME_FreeCandidates();
    KeyInput_DeleteAll();
  }
  int handle_ = -1;
  int size_ = 0;
};

TEST_F(KeyInputDraw, TextAndCursor) {
  font_test::Canvas canvas(320, 120);
  ASSERT_EQ(KeyInput_DrawText(10, 10, handle_, false), 0);
  const GraphicsRect ink = canvas.Ink();
  EXPECT_GE(ink.left, 10);
  EXPECT_GE(ink.top, 10);
  // The cursor is two pixels wide and as tall as the font. Its place comes from the measured text
  // width, so the checks follow the default font's metrics.
  const int cursor = 10 + Width(L"ab");
  for (int y = 10; y < 10 + size_; y++) {
    EXPECT_EQ(canvas.At(cursor, y), kWhite) << y;
    EXPECT_EQ(canvas.At(cursor + 1, y), kWhite) << y;
  }
  EXPECT_EQ(canvas.At(cursor, 10 + size_), kBlack);
  EXPECT_EQ(canvas.At(cursor + 2, 10 + size_ / 2), kBlack);
  // The glyphs: white with a black edge, no other colours.
  int white = 0;
  for (int y = 10; y < 10 + size_; y++)
    for (int x = 10; x < cursor; x++) {
      const uint32_t c = canvas.At(x, y);
      white += c == kWhite;
    }
  // A loose lower bound, since the exact glyph shapes are not pinned down. The scan stops before
  // the cursor, whose white pixels would otherwise count.
  EXPECT_GT(white, 4);
  EXPECT_EQ(KeyInput_DrawText(10, 10, 12345, false), -1);
}

TEST_F(KeyInputDraw, ColoursFromTheGame) {
  uint64_t colours[17];
  for (uint64_t& c : colours) c = ~0ull;
  colours[0] = kRed;   // text
  colours[1] = kCyan;  // cursor
  colours[12] = 0x123456;  // selection box; all bits set would give white back
  KeyInput_SetColors(colours);
  font_test::Canvas canvas(320, 120);
  KeyInput_DrawText(10, 10, handle_, false);
  const int cursor = 10 + Width(L"ab");
  int red = 0, white = 0;
  for (int y = 10; y < 10 + size_; y++)
    for (int x = 10; x < cursor; x++) {
      red += canvas.At(x, y) == kRed;
      white += canvas.At(x, y) == kWhite;
    }
  EXPECT_GT(red, 4);
  EXPECT_EQ(white, 0);
  EXPECT_EQ(canvas.At(cursor, 11), kCyan);
  // Called for its side effect of selecting the text, which puts the selection box under the
  // corner pixel sampled below.
  KeyInput_GetReconvertText(nullptr, 0);
  canvas.Clear(0);
  KeyInput_DrawText(10, 10, handle_, false);
  EXPECT_EQ(canvas.At(10, 10), 0x123456u);
  // The colours belong to no single box and TearDown leaves them alone, so the test has to restore
  // white itself; the last check confirms it for the selection box.
  colours[0] = kWhite;
  colours[1] = kWhite;
  colours[12] = ~0ull;
  KeyInput_SetColors(colours);
  canvas.Clear(0);
  KeyInput_DrawText(10, 10, handle_, false);
  EXPECT_EQ(canvas.At(10, 10), kWhite);
}

TEST_F(KeyInputDraw, SelectionIsAWhiteBoxWithBlackText) {
  font_test::Canvas canvas(320, 120);
  KeyInput_GetReconvertText(nullptr, 0);  // nothing selected: selects the whole text
  KeyInput_DrawText(10, 10, handle_, false);
  const int right = 10 + Width(L"ab");
  int black = 0;
  for (int y = 10; y < 10 + size_; y++)
    for (int x = 10; x < right; x++) black += canvas.At(x, y) == kBlack;
  // The two corner samples show that the box spans the full text width, and the black pixels
  // counted between them are the letters.
  EXPECT_EQ(canvas.At(10, 10), kWhite);
  EXPECT_EQ(canvas.At(right - 1, 10), kWhite);
  EXPECT_GT(black, 4);
}

TEST_F(KeyInputDraw, CompositionAndCandidates) {
  font_test::Canvas canvas(320, 160);
  ASSERT_EQ(IME_GetUseSetting(), 1);
  IME.openStatus = 1;
  std::wcscpy(IME.composition, L"にほん");
  const uint8_t attributes[3] = {1, 1, 0};
  std::memcpy(IME.attributes, attributes, 3);
  IME.attributeCount = 3;
  // The entries are clause boundaries, including the closing one: 0, 2, 3 describe two clauses,
  // characters 0 to 1 and character 2. The attributes mark the first clause as the target.
  IME.clauses[0] = 0;
  IME.clauses[1] = 2;
  IME.clauses[2] = 3;
  IME.clauseCount = 3;
  IME.compositionCursor = 2;
  // Two candidates in the system's layout.
  const wchar_t strings[] = L"日本\0二本";
  const int bytes = 24 + 8 + sizeof strings;
  auto* block = static_cast<uint8_t*>(Memory_AllocZero(bytes, __FILE__, __LINE__));
  // This is the layout of the Windows CANDIDATELIST: size, style, count, selection, page start,
  // page size, then one offset per string. Six fields and two offsets take 32 bytes, so the first
  // string starts at 32 and the second three units later, past two characters and a terminator.
  const uint32_t head[8] = {static_cast<uint32_t>(bytes), 0, 2, 1, 0, 2, 32, 32 + 3 * sizeof(wchar_t)};
  std::memcpy(block, head, sizeof head);
  std::memcpy(block + 32, strings, sizeof strings);
  // The IME state now holds the block, and IME_FreeCandidates in TearDown releases it, so it comes
  // from the library's allocator and is not freed here.
  IME.candidates = block;
  IME.candidateBytes = bytes;

  ASSERT_EQ(KeyInput_DrawText(10, 10, handle_, true), 0);
  const int start = 10 + Width(L"ab");
  const int first = Width(L"に"), second = Width(L"ほ");
  // Sampled in the top row at the last column of each character, where the clause's background
  // shows.
  EXPECT_EQ(canvas.At(start + first - 1, 10), kRed);  // the target clause
  EXPECT_EQ(canvas.At(start + first + second - 1, 10), kRed);
  const int third = start + first + second;
  EXPECT_EQ(canvas.At(third, 11), kCyan);  // the IME cursor before the third character
  EXPECT_EQ(canvas.At(third + Width(L"ん") - 1, 10), kYellow);

  // The candidate window below the cursor line: framed yellow, filled black, text in it.
  const int lineHeight = size_ + size_ / 10 * 3;
  // The line height divides before it multiplies: a size of 24 gives 24 + 2 * 3 = 30, not 31.
  // Changing the order would move every sample below.
  const int top = 10 + lineHeight;
  EXPECT_EQ(canvas.At(start, top), kYellow);
  EXPECT_EQ(canvas.At(start + 1, top + 1), kBlack);
  int lit = 0;
  // Starts two pixels inside the window so that the left and top frame lines do not count as text.
  for (int y = top + 2; y < top + 2 + 3 * lineHeight; y++)
    for (int x = start + 2; x < start + 2 + Width(L"2:二本"); x++) lit += canvas.At(x, y) != kBlack;
  EXPECT_GT(lit, 20);
}

}  // namespace
