/*
 * Lays out and draws one key input inside the current draw area, wrapping character by character.
 * KeyInput_DrawTextEx first moves the record's firstDrawn on until the cursor line fits, then
 * walks the text with a Painter, whose pen marks where the next character goes. IME composition is
 * drawn at the cursor and pushes the following text along, and the candidate window comes last so
 * that it covers the text. Apart from firstDrawn the record is only read.
 */
#include "Input/KeyInputDraw.h"

#include "Core/BaseFunc.h"
#include "Font/Font.h"
#include "Font/FontDraw.h"
#include "Graphics/GraphicsDrawState.h"
#include "Graphics/GraphicsShape.h"
#include "Input/IME.h"
#include "Input/KeyInputState.h"
#include "Text/Char.h"

namespace {

// The values index KeyInput_State.colors, so their order must match the default colours and the
// slot numbers in KeyInput_SetColors.
enum ColourSlot {
  kText, kTextEdge, kCursor, kSelectedText, kSelectedEdge, kSelectionBox, kImeText, kImeTextEdge, kImeBox,
  kImeCursor, kImeClauseLine, kImeTargetText, kImeTargetEdge, kImeTargetBox, kCandidateText, kCandidateEdge,
  kSelectedCandidateText, kSelectedCandidateEdge, kSelectedCandidateRow, kCandidateFrame, kCandidateFill,
};

// Copying a Painter copies its pen, which is how CursorLine measures without disturbing the real
// one.
struct Painter {
  GraphicsRect area;
  bool scaled;
  double scaleX, scaleY;
  int fontSize;  // scaled
  int lineHeight;
  int x, y;  // the pen

  uint32_t Colour(int slot) const {
    const uint32_t c = KeyInput_State.colors[slot];
    return GetScreenColorCode((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF);
  }
  int Width(const wchar_t* text, int units) const {
    const int w = scaled ? Font_GetExtendNStringWidthW(scaleX, text, units, -1, Font_DefaultHandle, 0)
                         : Font_GetNStringWidthW(text, units, -1, Font_DefaultHandle, 0);
    // A failed measurement counts as zero width, so the pen never moves backwards.
    return w < 0 ? 0 : w;
  }
  void Text(int at, int atY, const wchar_t* text, int units, int colour, uint32_t edge) const {
    if (scaled) {
      Font_DrawExtendNStringWithHandleW(at, atY, scaleX, scaleY, text, units, Colour(colour), Font_DefaultHandle,
                                        edge, 0);
    } else {
      Font_DrawNStringWithHandleW(at, atY, text, units, Colour(colour), Font_DefaultHandle, edge, 0);
    }
  }
  void Box(int left, int top, int width, int height, int colour, bool fill = true) const {
    DrawRectangleShape(left, top, left + width, top + height, Colour(colour), fill ? 1 : 0);
  }
  void Start(int startX, int startY) {
    x = startX < area.left ? area.left : startX;
    y = startY < area.top ? area.top : startY;
    const int width = area.right - area.left;
    // A start beyond the right edge wraps as text would. In an area from 0 to 100, a startX of 250
    // becomes 50, two lines further down. The width test keeps an empty area from looping for
    // ever.
    while (width > 0 && x >= area.right) {
      x -= width;
      y += lineHeight;
    }
  }
  void NewLine() {
    x = area.left;
    y += lineHeight;
  }
  // Before a cell w wide: a cell that would cross the right edge goes to the next line.
  void Fit(int w) {
    // A cell wider than the whole area stays at the left edge, as another new line would give it
    // no more room.
    if (x + w > area.right && x > area.left) NewLine();
  }
};

// The pen position of the cursor when the text is laid out from first.
int CursorLine(const KeyInputRecord& r, Painter pen, int startX, int startY) {
  pen.Start(startX, startY);
  for (int at = r.firstDrawn; at < r.cursor;) {
    const int units = KeyInput_UnitsAt(r, at);
    if (r.text[at] == L'\n') {
      pen.NewLine();
    } else {
      const int w = pen.Width(r.text + at, units);
      pen.Fit(w);
      pen.x += w;
    }
    at += units;
  }
  // The cursor bar is 2 pixels wide and can itself wrap to the next line.
  pen.Fit(2);
  return pen.y;
}

bool Selected(const KeyInputRecord& r, int at) {
  if (!KeyInput_HasSelection(r)) return false;
  const int from = r.selectStart < r.selectEnd ? r.selectStart : r.selectEnd;
  const int to = r.selectStart < r.selectEnd ? r.selectEnd : r.selectStart;
  return at >= from && at < to;
}

// The pen is taken by reference, so the text after the cursor continues behind the composition.
// Attributes and clause starts are indexed by unit, while the composition cursor is compared with
// a count of characters.
void DrawComposition(Painter& pen) {
  const wchar_t* text = IME.composition;
  const int units = CharCode_StrLen(CharCode_Utf16LE, text);
  int character = 0;
  for (int at = 0; at < units;) {
    const int step = (KeyInput_IsHighSurrogate(text[at]) && KeyInput_IsLowSurrogate(text[at + 1])) ? 2 : 1;
    const int w = pen.Width(text + at, step);
    pen.Fit(w);
    // Attribute 1 marks the clause being converted, which has its own colours.
    const bool target = at < IME.attributeCount && IME.attributes[at] == 1;
    const int box = target ? kImeTargetBox : kImeBox;
    pen.Box(pen.x, pen.y, w, pen.fontSize, box);
    const bool edgeSet = target ? KeyInput_State.imeClauseEdgeSet : KeyInput_State.imeTextEdgeSet;
    // Without an edge colour of its own the edge takes the box colour, so no outline shows.
    const uint32_t edge = pen.Colour(edgeSet ? (target ? kImeTargetEdge : kImeTextEdge) : box);
    pen.Text(pen.x, pen.y, text + at, step, target ? kImeTargetText : kImeText, edge);
    // A clause ends where the next starts: a line under each clause but its last pixel.
    bool clauseEnd = at + step >= units;
    for (int c = 0; c < IME.clauseCount && !clauseEnd; c++) clauseEnd = static_cast<int>(IME.clauses[c]) == at + step;
    // The missing pixel separates the lines of neighbouring clauses. With clauses starting at 0
    // and 2, the single-unit character at 1 gets the shorter line.
    pen.Box(pen.x, pen.y + pen.fontSize - 1, clauseEnd ? w - 1 : w, 1, kImeClauseLine);
    if (character == IME.compositionCursor) pen.Box(pen.x, pen.y, 2, pen.fontSize, kImeCursor);
    pen.x += w;
    at += step;
    character++;
  }
  // After the loop character is the full count, so this draws a cursor that stands behind the last
  // character.
  if (character == IME.compositionCursor) {
    pen.Fit(2);
    pen.Box(pen.x, pen.y, 2, pen.fontSize, kImeCursor);
  }
}

void DrawCandidates(const Painter& pen, int cursorX, int cursorY) {
  const auto* block = static_cast<const uint8_t*>(IME.candidates);
  if (!block || IME.candidateBytes < 24) return;
  // The block is laid out as a Windows CANDIDATELIST: the count is the third 32-bit value, the
  // selection the fourth, and the string offsets begin at byte 24.
  const auto* head = reinterpret_cast<const uint32_t*>(block);
  const int count = static_cast<int>(head[2]);
  const int selection = static_cast<int>(head[3]);
  // Worked out in 64 bits, so a huge count can't wrap round and pass the test.
  if (count <= 0 || 24 + 4 * static_cast<int64_t>(count) > IME.candidateBytes) return;
  int page = count < 5 ? count : 5;
  // One row is set aside for the counter line. The page is kept at 1 or more, because the
  // selection is divided by it below.
  const int rowsFitting = (pen.area.bottom - pen.area.top) / pen.lineHeight - 1;
  if (page > rowsFitting) page = rowsFitting < 1 ? 1 : rowsFitting;
  // Pages start at multiples of the page size: selection 7 with 5 to a page starts at 5 and is
  // shown as number 3.
  const int start = selection - selection % page;
  IME_SetCandidatePagePlatform(start, page);
  // Five candidates at most, plus the counter row.
  wchar_t lines[6][128];
  int rows = 0, width = 0;
  for (int i = start; i < start + page && i < count; i++) {
    const uint32_t offset = head[6 + i];
    const wchar_t* candidate = L"";
    if (offset < static_cast<uint32_t>(IME.candidateBytes)) candidate = reinterpret_cast<const wchar_t*>(block + offset);
    // Cutting the candidate at 100 characters leaves room in the row for its number.
    BaseFunc_WFormatN(lines[rows], 128, L"%d:%.100s", i - start + 1, candidate);
    rows++;
  }
  BaseFunc_WFormatN(lines[rows], 128, L"%d/%d", selection + 1, count);
  rows++;
  for (int i = 0; i < rows; i++) {
    const int w = pen.Width(lines[i], CharCode_StrLen(CharCode_Utf16LE, lines[i]));
    if (w > width) width = w;
  }
  const int windowWidth = width + 4, windowHeight = rows * pen.lineHeight + 4;
  int left = cursorX, top = cursorY + pen.lineHeight;
  // The window opens below the cursor line, goes above it when it would cross the bottom, and is
  // then pushed left of the right edge.
  if (top + windowHeight > pen.area.bottom) top = cursorY - windowHeight;
  if (left + windowWidth > pen.area.right) left = pen.area.right - windowWidth;
  pen.Box(left, top, windowWidth, windowHeight, kCandidateFill);
  pen.Box(left, top, windowWidth, windowHeight, kCandidateFrame, false);
  for (int i = 0; i < rows; i++) {
    // The last row is the counter and is never highlighted.
    const bool chosen = i < rows - 1 && start + i == selection;
    pen.Text(left + 2, top + 2 + i * pen.lineHeight, lines[i], CharCode_StrLen(CharCode_Utf16LE, lines[i]),
             chosen ? kSelectedCandidateText : kCandidateText,
             pen.Colour(chosen ? kSelectedCandidateEdge : kCandidateEdge));
  }
}

}  // namespace

int KeyInput_DrawText(int x, int y, int handle, bool drawCandidates) {
  return KeyInput_DrawTextEx(x, y, false, 1.0, 1.0, handle, drawCandidates);
}

int KeyInput_DrawTextEx(int x, int y, bool scaled, double scaleX, double scaleY, int handle, bool drawCandidates) {
  KeyInputRecord* r = KeyInput_Find(handle);
  if (!r || r->ended) return -1;
  Painter pen{};
  // An empty draw area is not an error: there is nothing to draw, and 0 is returned.
  if (GetDrawAreaRect(&pen.area) != 0 || pen.area.right <= pen.area.left || pen.area.bottom <= pen.area.top) return 0;
  pen.scaled = scaled;
  pen.scaleX = scaleX;
  pen.scaleY = scaleY;
  const int size = Font_GetSize(Font_DefaultHandle);
  pen.fontSize = scaled ? static_cast<int>(size * scaleY) : size;
  // The gap between lines comes from the unscaled size in whole tens: size 16 at scaleY 2 gives 32
  // + 3 = 35, and a size below 10 has no gap.
  pen.lineHeight = pen.fontSize + size / 10 * 3;
  // DrawCandidates divides by the line height, so zero must not get past here.
  if (pen.lineHeight <= 0) return 0;

  // Keep the cursor line inside the area.
  if (r->cursor < r->firstDrawn) r->firstDrawn = r->cursor;
  // Drops one character at a time from the front and lays the rest out again, until the cursor
  // line fits or the view starts at the cursor.
  while (r->firstDrawn < r->cursor && CursorLine(*r, pen, x, y) + pen.lineHeight > pen.area.bottom)
    r->firstDrawn += KeyInput_UnitsAt(*r, r->firstDrawn);

  const bool active = KeyInput_State.active == handle;
  const bool composing = active && IME.enabled && IME.openStatus && IME.composition[0];
  pen.Start(x, y);
  int cursorX = pen.x, cursorY = pen.y;
  // Position length is visited too, since the cursor may stand behind the last character.
  for (int at = r->firstDrawn; at <= r->length && pen.y < pen.area.bottom;) {
    if (at == r->cursor) {
      pen.Fit(2);
      cursorX = pen.x;
      cursorY = pen.y;
      if (composing) {
        DrawComposition(pen);
      } else if (active) {
        pen.Box(pen.x, pen.y, 2, pen.fontSize, kCursor);
      }
    }
    // KeyInput_UnitsAt gives 0 here, so going on would never advance.
    if (at == r->length) break;
    const int units = KeyInput_UnitsAt(*r, at);
    if (r->text[at] == L'\n') {
      pen.NewLine();
    } else {
      const int w = pen.Width(r->text + at, units);
      pen.Fit(w);
      if (Selected(*r, at)) {
        pen.Box(pen.x, pen.y, w, pen.fontSize, kSelectionBox);
        pen.Text(pen.x, pen.y, r->text + at, units, kSelectedText, pen.Colour(kSelectedEdge));
      } else {
        pen.Text(pen.x, pen.y, r->text + at, units, kText, pen.Colour(kTextEdge));
      }
      pen.x += w;
    }
    at += units;
  }
  // Uses the position noted before the composition was drawn, so the window lines up with the
  // start of the composition.
  if (composing && drawCandidates) DrawCandidates(pen, cursorX, cursorY);
  return 0;
}
