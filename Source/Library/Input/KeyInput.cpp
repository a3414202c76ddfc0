/*
 * Edits text typed by the player, held in a fixed table of records that are reached through
 * checked handles. KeyInput_Create takes a free record and KeyInput_Activate makes one the active
 * record. KeyInput_ProcessFrame then pulls characters from the input ring and hands each to
 * Process, which either runs an editing command or inserts the character. Enter or Escape can end
 * a record: it stops being active but keeps its text until it is activated again, changed or
 * deleted. The drawing code shares KeyInput_State and the selection and cursor fields, all of them
 * positions in UTF-16 units.
 */
#include "Input/KeyInput.h"

#include <cstring>
#include <initializer_list>

#include "Core/BaseFunc.h"
#include "Core/Memory.h"
#include "Input/IME.h"
#include "Input/Input.h"
#include "Input/InputChar.h"
#include "Input/KeyInputState.h"
#include "Text/Char.h"
#include "Windows/SystemWin.h"

KeyInputState KeyInput_State = {{}, 0, -1, {}, 0, 0};

namespace {

// A handle holds the type in bits 26 to 30, the record's check number in bits 18 to 25 and its
// index in bits 0 to 17. Index 3 with check 5 gives 9 << 26 | 5 << 18 | 3 = 605290499.
constexpr int kHandleType = 9 << 26;
constexpr int kScanLeftShift = 0x2A, kScanRightShift = 0x36, kScanLeftCtrl = 0x1D, kScanRightCtrl = 0x9D;

constexpr uint32_t kDefaultColors[23] = {
    0xFFFFFF, 0x000000, 0xFFFFFF, 0x000000, 0x808080, 0xFFFFFF, 0x000000, 0x000000, 0xFFFF00, 0x00FFFF, 0xFFFFFF, 0x000000,
    0x000000, 0xFF0000, 0xFFFFFF, 0x000000, 0xFF0000, 0x000000, 0x000000, 0xFFFF00, 0x000000, 0xFFFF14, 0x000000,
};

// Bytes of units in the current narrow code.
int NarrowBytes(const wchar_t* units, int count) {
  if (count <= 0) return 0;
  char buffer[64];
  int total = 0;
  for (int at = 0; at < count;) {
    const bool pair = KeyInput_IsHighSurrogate(units[at]) && at + 1 < count && KeyInput_IsLowSurrogate(units[at + 1]);
    const int step = pair ? 2 : 1;
    // One character is converted at a time, so the small buffer is enough for text of any length,
    // and a surrogate pair goes in whole because its halves mean nothing alone.
    const int bytes = CharCode_ConvertString(units + at, step, CharCode_Utf16LE, buffer, sizeof buffer,
                                             CharCode_GetNarrowFormat());
    // A character that doesn't convert still counts as one byte, so every character uses up some
    // of the length limit.
    total += bytes > 0 ? static_cast<int>(std::strlen(buffer)) : 1;
    at += step;
  }
  return total;
}

// Units of the character before position.
int UnitsBefore(const KeyInputRecord& r, int position) {
  // Zero at the start of the text makes Backspace and Left do nothing there.
  if (position <= 0) return 0;
  return (position >= 2 && KeyInput_IsLowSurrogate(r.text[position - 1]) &&
          KeyInput_IsHighSurrogate(r.text[position - 2]))
             ? 2
             : 1;
}

// Removes count units at from and keeps the terminator, cursor and firstDrawn valid. The caller
// keeps from + count within the length.
void Erase(KeyInputRecord& r, int from, int count) {
  if (count <= 0) return;
  std::memmove(r.text + from, r.text + from + count, (r.length - from - count) * sizeof(wchar_t));
  r.length -= count;
  r.text[r.length] = 0;
  // With 3 units erased from 2, a cursor at 7 moves to 4, one at 4 falls back to 2, and one at 2
  // stays.
  if (r.cursor > from) r.cursor = r.cursor >= from + count ? r.cursor - count : from;
  if (r.firstDrawn > r.length) r.firstDrawn = r.length;
}

// The index just after the previous line feed, or 0 on the first line.
int LineStart(const KeyInputRecord& r, int position) {
  while (position > 0 && r.text[position - 1] != L'\n') position--;
  return position;
}
// The index of the line feed itself, not the one after it, or the length on the last line.
int LineEnd(const KeyInputRecord& r, int position) {
  while (position < r.length && r.text[position] != L'\n') position++;
  return position;
}

void ClearSelection(KeyInputRecord& r) { r.selectStart = r.selectEnd = -1; }

// Returns true only when text was removed, which lets Backspace fall back to erasing one
// character. An empty selection is cleared too, so that no old anchor survives the edit.
bool DeleteSelection(KeyInputRecord& r) {
  if (!KeyInput_HasSelection(r)) {
    ClearSelection(r);
    return false;
  }
  // selectEnd lies before selectStart when the selection was made leftwards, so the two are put in
  // order first.
  const int from = r.selectStart < r.selectEnd ? r.selectStart : r.selectEnd;
  const int to = r.selectStart < r.selectEnd ? r.selectEnd : r.selectStart;
  Erase(r, from, to - from);
  r.cursor = from;
  ClearSelection(r);
  return true;
}

void CopySelection(const KeyInputRecord& r) {
  if (!KeyInput_HasSelection(r)) return;
  const int from = r.selectStart < r.selectEnd ? r.selectStart : r.selectEnd;
  const int to = r.selectStart < r.selectEnd ? r.selectEnd : r.selectStart;
  // The selection has no terminator of its own inside the text, hence a terminated copy, which is
  // freed as soon as the clipboard call returns.
  auto* copy = static_cast<wchar_t*>(Memory_Alloc((to - from + 1) * sizeof(wchar_t), __FILE__, __LINE__));
  if (!copy) return;
  std::memcpy(copy, r.text + from, (to - from) * sizeof(wchar_t));
  copy[to - from] = 0;
  Clipboard_SetText(copy);
  Memory_Free(copy);
}

// Moves the cursor; with shift the selection grows from where it started.
void MoveCursor(KeyInputRecord& r, int to, bool shift) {
  if (shift) {
    // selectStart is the fixed anchor and selectEnd follows the cursor. From 5, two steps right
    // with shift select 5 to 7; three steps back left then give 5 to 4, which is the one unit at
    // 4.
    if (r.selectStart < 0) r.selectStart = r.cursor;
    r.selectEnd = to;
  } else {
    ClearSelection(r);
  }
  r.cursor = to;
}

bool Shift() { return Input_CheckHitKey(kScanLeftShift) || Input_CheckHitKey(kScanRightShift); }
bool Ctrl() { return Input_CheckHitKey(kScanLeftCtrl) || Input_CheckHitKey(kScanRightCtrl); }

// Clearing active also stops the loop in KeyInput_ProcessFrame, so characters after the ending key
// are not added to this record.
void End(KeyInputRecord& r, bool cancelled) {
  r.ended = 1;
  r.cancelled = cancelled;
  KeyInput_State.active = -1;
  IME.wanted = 0;
  IME_Refresh(false);
}

// Pasted text goes into the input ring instead of the record, so it passes through Process and the
// same length and character rules as typed text.
void Paste(const KeyInputRecord& r) {
  const int bytes = Clipboard_GetText(nullptr, 0);
  if (bytes <= 0) return;
  auto* text = static_cast<wchar_t*>(Memory_Alloc(bytes + sizeof(wchar_t), __FILE__, __LINE__));
  if (!text) return;
  // The read is bounded: the clipboard may change after the size was asked.
  if (Clipboard_GetText(text, bytes + sizeof(wchar_t)) == 0) {
    for (const wchar_t* c = text; *c; c++) {
      // Line breaks are dropped here for a one-line input, since a stocked 13 would confirm it in
      // the middle of the paste.
      if ((*c == L'\r' || *c == L'\n') && !r.newLinesAllowed) continue;
      if (*c == L'\r') continue;  // a line ends once, at its line feed
      // Process takes 13 as Enter and stores it as a line feed. With new lines allowed, "a\r\nb"
      // is stocked as a, 13, b.
      InputChar_Stock(*c == L'\n' ? L'\r' : *c);
    }
  }
  Memory_Free(text);
}

// Judges one character against the text as it stands at the cursor; Insert calls it after the
// selection has gone.
bool Accepts(const KeyInputRecord& r, const wchar_t* unit, int units) {
  if (r.digitsOnly) {
    const wchar_t c = unit[0];
    if (c == L'-') {
      // A minus is taken only at the very start and only once; the branch below likewise allows a
      // single decimal point in the whole text.
      if (r.cursor != 0 || (r.length > 0 && r.text[0] == L'-')) return false;
    } else if (c == L'.') {
      for (int i = 0; i < r.length; i++)
        if (r.text[i] == L'.') return false;
    } else if (c < L'0' || c > L'9') {
      return false;
    }
  }
  const int bytes = NarrowBytes(unit, units);
  if (r.singleByteOnly && bytes != 1) return false;
  if (r.doubleByteOnly && bytes == 1) return false;
  return true;
}

void Insert(KeyInputRecord& r, const wchar_t* unit, int units) {
  // The selection goes first, so that the checks and the room needed are worked out on the text
  // that remains.
  DeleteSelection(r);
  if (!Accepts(r, unit, units)) return;
  const int bytes = NarrowBytes(unit, units);
  // A character larger than the whole limit would otherwise empty the text below and still not
  // fit.
  if (bytes > r.maxLength || units > r.maxLength) return;
  // Make room at the end: the last character goes.
  while (r.length > 0 && (NarrowBytes(r.text, r.length) + bytes > r.maxLength || r.cursor + units > r.maxLength ||
                          r.length + units > r.maxLength)) {
    // maxLength limits both the narrow bytes and the units. With a limit of 4 and "abcd", typing X
    // after the a drops the d and gives "aXbc"; typing it at the end gives "abcX".
    const int last = UnitsBefore(r, r.length);
    // Read before the length shrinks, because a cursor at the end must follow the end back.
    const bool atEnd = r.cursor == r.length;
    r.length -= last;
    r.text[r.length] = 0;
    if (atEnd || r.cursor > r.length) r.cursor = r.length;
  }
  // The loop above left length + units within maxLength, so the shifted tail and the new
  // terminator stay inside the buffer.
  std::memmove(r.text + r.cursor + units, r.text + r.cursor, (r.length - r.cursor) * sizeof(wchar_t));
  std::memcpy(r.text + r.cursor, unit, units * sizeof(wchar_t));
  r.length += units;
  r.text[r.length] = 0;
  r.cursor += units;
}

// Keeps the column, counted in characters and not in pixels, and stops at the end of a shorter
// line. In "abcd\nxy", Down from position 3 aims at column 3 of the line at 5 and stops at 7. Only
// line feeds separate lines here; wrapping on screen plays no part.
void MoveLine(KeyInputRecord& r, bool down, bool shift) {
  const int start = LineStart(r, r.cursor);
  int column = 0;
  for (int at = start; at < r.cursor; at += KeyInput_UnitsAt(r, at)) column++;
  int target;
  if (down) {
    const int end = LineEnd(r, r.cursor);
    if (end >= r.length) return;
    target = end + 1;
  } else {
    if (start == 0) return;
    // start - 1 is the line feed that ends the previous line, so searching back from it finds that
    // line's start.
    target = LineStart(r, start - 1);
  }
  const int targetEnd = LineEnd(r, target);
  while (column-- > 0 && target < targetEnd) target += KeyInput_UnitsAt(r, target);
  MoveCursor(r, target, shift);
}

void Process(KeyInputRecord& r, const wchar_t* unit, int units) {
  const wchar_t c = unit[0];
  // Editing commands arrive as single units below 32. A surrogate pair is switched on as 0, which
  // no case matches, and so goes to Insert.
  switch (units == 1 ? c : 0) {
    case 3: CopySelection(r); return;
    case 8:
      if (!DeleteSelection(r)) {
        const int before = UnitsBefore(r, r.cursor);
        // Looked up before Erase, which overwrites the character.
        const bool lineFeed = before == 1 && r.text[r.cursor - 1] == L'\n';
        Erase(r, r.cursor - before, before);
        // Joining the first drawn line to the one above brings the view back to the start of the
        // joined line. In "ab\ncd" with cursor and firstDrawn at 3, the view returns to 0;
        // otherwise the "ab" would stay hidden.
        if (lineFeed && r.firstDrawn >= r.cursor) r.firstDrawn = LineStart(r, r.cursor);
      }
      return;
    case 9: return;
    case 13:
      if (!r.newLinesAllowed) {
        End(r, false);
      } else {
        const wchar_t lineFeed = L'\n';
        Insert(r, &lineFeed, 1);
      }
      return;
    case 0x10:
      if (!KeyInput_HasSelection(r)) {
        Erase(r, r.cursor, KeyInput_UnitsAt(r, r.cursor));
      } else {
        // With shift the forward delete acts as a cut, but only when there is a selection.
        if (Shift()) CopySelection(r);
        DeleteSelection(r);
      }
      return;
    case 0x16: Paste(r); return;
    case 0x18:
      CopySelection(r);
      DeleteSelection(r);
      return;
    case 0x19:
    case 0x1A: {
      const bool home = c == 0x1A;
      // Ctrl widens the move from the current line to the whole text.
      const int to = Ctrl() ? (home ? 0 : r.length) : (home ? LineStart(r, r.cursor) : LineEnd(r, r.cursor));
      MoveCursor(r, to, Shift());
      return;
    }
    case 0x1B:
      if (r.cancelAllowed) End(r, true);
      return;
    // At the end of the text the step is 0 units, so the cursor stays, though without shift the
    // selection is still cleared.
    case 0x1C: MoveCursor(r, r.cursor + KeyInput_UnitsAt(r, r.cursor), Shift()); return;
    case 0x1D: {
      const int to = r.cursor - UnitsBefore(r, r.cursor);
      const bool overLineFeed = to < r.cursor && r.text[to] == L'\n';
      MoveCursor(r, to, Shift());
      // Stepping back over a line feed above the view shows the previous line from its start, not
      // only from the cursor.
      if (overLineFeed && to < r.firstDrawn) r.firstDrawn = LineStart(r, to);
      return;
    }
    case 0x1E: MoveLine(r, false, Shift()); return;
    case 0x1F: MoveLine(r, true, Shift()); return;
    case 0x15:
    case 0x17: return;  // page keys move nothing in a text line
    default: break;
  }
  // Control codes without a case of their own are never stored as text.
  if (units == 1 && c < 32) return;
  Insert(r, unit, units);
}

}  // namespace

KeyInputRecord* KeyInput_Find(int handle) {
  if (handle < 0 || (handle & (0x1F << 26)) != kHandleType) return nullptr;
  const int index = handle & 0x3FFFF;
  if (index >= KeyInputRecordCount) return nullptr;
  KeyInputRecord& r = KeyInput_State.records[index];
  // The check number refuses an old handle whose record has since been given to another input.
  if (!r.inUse || r.check != ((handle >> 18) & 0xFF)) return nullptr;
  return &r;
}

// Gives 0 at the end of the text, so a loop that advances by it must test the length first.
int KeyInput_UnitsAt(const KeyInputRecord& r, int position) {
  if (position >= r.length) return 0;
  return (position + 1 < r.length && KeyInput_IsHighSurrogate(r.text[position]) &&
          KeyInput_IsLowSurrogate(r.text[position + 1]))
             ? 2
             : 1;
}

// Equal ends count as no selection, but selectStart is still set then, so further shift moves grow
// from the same anchor.
bool KeyInput_HasSelection(const KeyInputRecord& r) { return r.selectStart >= 0 && r.selectStart != r.selectEnd; }

// Restores the colours and the active handle only; records in use keep their text and memory.
void KeyInput_ResetState() {
  KeyInputState& s = KeyInput_State;
  s.active = -1;
  std::memcpy(s.colors, kDefaultColors, sizeof s.colors);
  s.imeTextEdgeSet = s.imeClauseEdgeSet = 0;
}

// ---- Handles ---------------------------------------------------------------------

int KeyInput_Create(int maxLength, bool cancelAllowed, bool singleByteOnly, bool digitsOnly, bool doubleByteOnly,
                    bool newLinesAllowed) {
  KeyInputState& s = KeyInput_State;
  // The upper bound keeps the narrow size in 32 bits: 0x3FFFFFF * 2 + 2 is 134217728.
  if (maxLength <= 0 || maxLength > 0x3FFFFFF) return -1;
  int index = 0;
  while (index < KeyInputRecordCount && s.records[index].inUse) index++;
  if (index == KeyInputRecordCount) return -1;
  const size_t textBytes = (static_cast<size_t>(maxLength) + 1) * sizeof(wchar_t);
  const size_t narrowBytes = static_cast<size_t>(maxLength) * 2 + 2;
  // Both buffers share one zeroed block, the wide text first, so freeing r.text frees r.narrow as
  // well. With two-byte units, a maxLength of 10 takes 22 + 22 bytes.
  auto* block = static_cast<char*>(Memory_AllocZero(textBytes + narrowBytes, __FILE__, __LINE__));
  if (!block) return -1;
  KeyInputRecord& r = s.records[index];
  r = KeyInputRecord{};
  r.inUse = 1;
  r.check = s.checkCounter;
  // Runs from 0 to 254 and then starts again, so it fits the 8 bits it has in the handle.
  s.checkCounter = s.checkCounter >= 254 ? 0 : s.checkCounter + 1;
  r.maxLength = maxLength;
  r.text = reinterpret_cast<wchar_t*>(block);
  r.narrow = block + textBytes;
  r.narrowBytes = static_cast<int32_t>(narrowBytes);
  r.cancelAllowed = cancelAllowed;
  r.singleByteOnly = singleByteOnly;
  r.digitsOnly = digitsOnly;
  r.doubleByteOnly = doubleByteOnly;
  r.newLinesAllowed = newLinesAllowed;
  ClearSelection(r);
  if (!singleByteOnly) IME.wanted = 1;
  IME_Refresh(false);
  // Keys pressed before the input existed must not turn up in it. Creating doesn't activate it.
  InputChar_Clear();
  return kHandleType | r.check << 18 | index;
}

int KeyInput_Delete(int handle) {
  KeyInputRecord* r = KeyInput_Find(handle);
  if (!r) return -1;
  Memory_Free(r->text);
  *r = KeyInputRecord{};
  if (KeyInput_State.active == handle) KeyInput_State.active = -1;
  bool anyLeft = false;
  for (const KeyInputRecord& other : KeyInput_State.records) anyLeft |= other.inUse != 0;
  // The IME is given up only with the last record, as another one may still want it.
  if (!anyLeft) {
    IME.wanted = 0;
    IME_Refresh(false);
  }
  return 0;
}

int KeyInput_DeleteAll() {
  for (int i = 0; i < KeyInputRecordCount; i++) {
    const KeyInputRecord& r = KeyInput_State.records[i];
    // KeyInput_Delete takes a handle, so it is put together again from the record's check number
    // and index.
    if (r.inUse) KeyInput_Delete(kHandleType | r.check << 18 | i);
  }
  KeyInput_State.active = -1;
  return 0;
}

// A negative handle deactivates whatever is active; an invalid one returns -1 and changes nothing.
int KeyInput_Activate(int handle) {
  KeyInputState& s = KeyInput_State;
  KeyInputRecord* r = nullptr;
  if (handle >= 0) {
    r = KeyInput_Find(handle);
    if (!r) return -1;
    // Activating the active handle again returns early, so a call in every frame doesn't throw
    // away typed characters.
    if (s.active == handle && !r->ended) return 0;
  }
  if (KeyInputRecord* previous = KeyInput_Find(s.active)) ClearSelection(*previous);
  if (!r) {
    s.active = -1;
    IME.wanted = 0;
  } else {
    InputChar_Clear();
    s.active = handle;
    // An ended input becomes editable again with its old text and cursor.
    r->ended = r->cancelled = 0;
    IME.wanted = !r->singleByteOnly;
  }
  IME_Refresh(false);
  return 0;
}

int KeyInput_CheckEnd(int handle) {
  const KeyInputRecord* r = KeyInput_Find(handle);
  if (!r) return -1;
  if (!r->ended) return 0;
  return r->cancelled ? 2 : 1;
}

int KeyInput_SetText(const char* text, int handle) {
  KeyInputRecord* r = KeyInput_Find(handle);
  if (!r || !text) return -1;
  const size_t bytes = (static_cast<size_t>(r->maxLength) + 1) * sizeof(wchar_t);
  auto* wide = static_cast<wchar_t*>(Memory_AllocZero(bytes, __FILE__, __LINE__));
  if (!wide) return -1;
  CharCode_ConvertString(text, -1, CharCode_GetNarrowFormat(), wide, bytes, CharCode_Utf16LE);
  // Whole characters while the narrow form still fits in maxLength bytes.
  r->length = 0;
  r->cursor = 0;
  r->text[0] = 0;
  ClearSelection(*r);
  for (int at = 0; wide[at];) {
    // Reading one unit ahead is within bounds: wide[at] is not the terminator, so at least the
    // terminator follows.
    const int units = (KeyInput_IsHighSurrogate(wide[at]) && KeyInput_IsLowSurrogate(wide[at + 1])) ? 2 : 1;
    // Units and narrow bytes must both fit. With a maxLength of 5 and three two-byte characters,
    // two are kept, since the third would make 6.
    if (r->length + units > r->maxLength ||
        NarrowBytes(r->text, r->length) + NarrowBytes(wide + at, units) > r->maxLength)
      break;
    std::memcpy(r->text + r->length, wide + at, units * sizeof(wchar_t));
    r->length += units;
    at += units;
  }
  Memory_Free(wide);
  r->text[r->length] = 0;
  r->cursor = r->length;
  if (r->firstDrawn > r->length) r->firstDrawn = r->length;
  return 0;
}

int KeyInput_GetText(char* buffer, int bufferBytes, int handle) {
  KeyInputRecord* r = KeyInput_Find(handle);
  if (!r || !buffer || bufferBytes <= 0) return -1;
  buffer[0] = 0;
  int fitting = 0;
  // The longest run of whole characters whose narrow form fits.
  for (int at = 0; at < r->length;) {
    const int units = KeyInput_UnitsAt(*r, at);
    // The extra byte is the terminator. For a one-byte character followed by two of two bytes, a
    // buffer of 4 takes the first two characters: 1 + 2 + 1.
    if (NarrowBytes(r->text, at + units) + 1 > bufferBytes) break;
    at += units;
    fitting = at;
  }
  const wchar_t kept = r->text[fitting];
  // The record's own text is cut for the conversion and put back right after it. fitting is at
  // most the length, so the slot exists.
  r->text[fitting] = 0;
  CharCode_ConvertString(r->text, fitting, CharCode_Utf16LE, buffer, bufferBytes, CharCode_GetNarrowFormat());
  r->text[fitting] = kept;
  return 0;
}

int KeyInput_SetColors(const uint64_t colors[17]) {
  // The caller's order is not the slot order, and one value can fill two slots: colors[0] sets 0
  // and 14. colors[2] also sets 19, unless colors[10] gives that slot its own colour.
  uint32_t* slot = KeyInput_State.colors;
  // All bits set keeps the slot, or for the defaulted ones restores its default.
  auto set = [&](uint64_t value, bool defaulted, std::initializer_list<int> slots) {
    if (value == ~0ull && !defaulted) return;
    const uint32_t color = value == ~0ull ? kDefaultColors[*slots.begin()] : static_cast<uint32_t>(value);
    for (int s : slots) slot[s] = color;
  };
  set(colors[0], false, {0, 14});
  set(colors[1], false, {2});
  set(colors[2], false, colors[10] == ~0ull ? std::initializer_list<int>{8, 19} : std::initializer_list<int>{8});
  set(colors[3], false, {9});
  set(colors[4], false, {10});
  set(colors[5], false, {13, 16});
  set(colors[6], false, {21});
  set(colors[7], false, {1, 15});
  set(colors[8], false, {17});
  set(colors[9], false, {22});
  set(colors[10], false, {19});
  set(colors[11], true, {20});
  set(colors[12], true, {5});
  set(colors[13], true, {3});
  set(colors[14], true, {4});
  set(colors[15], false, {6});
  if (colors[16] != ~0ull) {
    slot[7] = static_cast<uint32_t>(colors[16]);
    // From here on the edge of composition text uses slot 7 instead of matching its box, until
    // KeyInput_ResetState clears the flag.
    KeyInput_State.imeTextEdgeSet = 1;
  }
  return 0;
}

int KeyInput_ProcessFrame() {
  KeyInputState& s = KeyInput_State;
  // Done before the active handle is looked at, so it happens with no input active too; the flag
  // is cleared first, making it a single call.
  if (IME.restoreStep) {
    IME.restoreStep = 0;
    IME_RestoreCompositionPlatform();
  }
  KeyInputRecord* r = KeyInput_Find(s.active);
  if (!r || r->ended) return 0;
  wchar_t unit[3];
  // The loop empties the ring within one frame, including what Paste stocks on the way, and stops
  // early once Process ends the input.
  int units;
  while (s.active >= 0 && !r->ended && (units = InputChar_GetOne(unit, true)) > 0) Process(*r, unit, units);
  return 0;
}

// ---- Reconversion -----------------------------------------------------------------

int KeyInput_GetReconvertText(wchar_t* out, int units) {
  KeyInputRecord* r = KeyInput_Find(KeyInput_State.active);
  if (!r) return -1;
  // Selecting the whole text here is what lets KeyInput_DeleteReconverted remove exactly what was
  // offered. It happens even when only the size is asked for.
  if (!KeyInput_HasSelection(*r)) {
    r->selectStart = 0;
    r->selectEnd = r->length;
  }
  const int from = r->selectStart < r->selectEnd ? r->selectStart : r->selectEnd;
  const int to = r->selectStart < r->selectEnd ? r->selectEnd : r->selectStart;
  if (!out) return to - from;
  const int count = to - from < units ? to - from : units;
  // No terminator is written; the caller goes by the returned count.
  std::memcpy(out, r->text + from, count * sizeof(wchar_t));
  return count;
}

// Relies on the selection that KeyInput_GetReconvertText left; with none, nothing is removed.
int KeyInput_DeleteReconverted() {
  KeyInputRecord* r = KeyInput_Find(KeyInput_State.active);
  if (!r) return -1;
  DeleteSelection(*r);
  return 0;
}
