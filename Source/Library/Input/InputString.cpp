/*
 * Editable text inputs behind integer handles, fed by a ring of UTF-16 units and drawn with the
 * default font. Stocked units wait in the ring until KeyInput_ProcessFrame hands whole characters
 * to the one active input, where control codes move, select, copy or delete and other characters
 * are inserted. Drawing lays the text out afresh, scrolls it so that the cursor line stays in view
 * and puts the IME composition at the cursor. Ring, records, colours and active handle share one
 * static state; creating, activating and ending inputs also switches the IME, unless it is forced
 * on.
 */
#include "Input/InputString.h"

#include <cstring>
#include <initializer_list>

#include "Core/BaseFunc.h"
#include "Core/Log.h"
#include "Core/Memory.h"
#include "Font/Font.h"
#include "Font/FontDraw.h"
#include "Graphics/GraphicsDrawState.h"
#include "Graphics/GraphicsShape.h"
#include "Image/BaseImage.h"
#include "Input/Input.h"
#include "Text/Char.h"
#include "Windows/LibraryWin.h"
#include "Windows/SystemWin.h"

IMEState IME;

namespace {

constexpr int kRecords = 256;
constexpr int kRingUnits = 1025;
// A handle holds this type in bits 26-30, the record's check in bits 18-25 and its index in bits
// 0-17: check 2 and index 3 give 0x24080003. Bit 31 stays clear, so a valid handle is not
// negative.
constexpr int kHandleType = 9 << 26;
constexpr int kScanLeftShift = 0x2A, kScanRightShift = 0x36, kScanLeftCtrl = 0x1D, kScanRightCtrl = 0x9D;

// Cursor, firstDrawn and the selection ends are offsets into text in UTF-16 units. selectStart is
// the anchor and selectEnd the end that moves, so either may be the larger.
struct KeyInputRecord {
  int32_t inUse;
  // Also part of the handle, so an old handle is refused once its record is reused with another
  // value.
  int32_t check;
  int32_t ended;
  int32_t cancelled;
  int32_t length;
  // Limits the units and also the bytes of the text in the narrow code, so a two-byte character
  // uses up two.
  int32_t maxLength;
  int32_t selectStart;  // -1 no selection
  int32_t selectEnd;
  int32_t firstDrawn;
  int32_t cursor;
  wchar_t* text;  // maxLength + 1 units
  // Lies in the same block as text, so freeing text frees both.
  char* narrow;   // maxLength * 2 + 2 bytes
  int32_t narrowBytes;
  bool cancelAllowed, singleByteOnly, digitsOnly, doubleByteOnly, newLinesAllowed;
};

// 0xRRGGBB values; the index is the slot number, named by ColourSlot further down for the first
// 21.
constexpr uint32_t kDefaultColors[23] = {
    0xFFFFFF, 0x000000, 0xFFFFFF, 0x000000, 0x808080, 0xFFFFFF, 0x000000, 0x000000, 0xFFFF00, 0x00FFFF, 0xFFFFFF, 0x000000,
    0x000000, 0xFF0000, 0xFFFFFF, 0x000000, 0xFF0000, 0x000000, 0x000000, 0xFFFF00, 0x000000, 0xFFFF14, 0x000000,
};

struct InputStringState {
  KeyInputRecord records[kRecords];
  int32_t checkCounter;
  int32_t active;  // handle, -1 none
  wchar_t ring[kRingUnits];
  int32_t readIndex;
  int32_t writeIndex;
  uint32_t colors[23];
  // While one is clear, the matching composition text gets an edge in the colour of its own box,
  // which does not show.
  int32_t imeTextEdgeSet, imeClauseEdgeSet;
};
InputStringState g_inputString = {{}, 0, -1, {}, 0, 0, {}, 0, 0};

bool IsHigh(wchar_t unit) { return unit >= 0xD800 && unit < 0xDC00; }
bool IsLow(wchar_t unit) { return unit >= 0xDC00 && unit < 0xE000; }

// Null for a negative, foreign, deleted or outdated handle. The active handle can be passed
// unchecked, since -1 fails the first test.
KeyInputRecord* Find(int handle) {
  if (handle < 0 || (handle & (0x1F << 26)) != kHandleType) return nullptr;
  const int index = handle & 0x3FFFF;
  if (index >= kRecords) return nullptr;
  KeyInputRecord& r = g_inputString.records[index];
  if (!r.inUse || r.check != ((handle >> 18) & 0xFF)) return nullptr;
  return &r;
}

// Bytes of units in the current narrow code.
int NarrowBytes(const wchar_t* units, int count) {
  if (count <= 0) return 0;
  // Holds one converted character at a time, so its size does not limit count.
  char buffer[64];
  int total = 0;
  for (int at = 0; at < count;) {
    const int step = (IsHigh(units[at]) && at + 1 < count && IsLow(units[at + 1])) ? 2 : 1;
    const int bytes = CharCode_ConvertString(units + at, step, CharCode_Utf16LE, buffer, sizeof buffer,
                                             CharCode_GetNarrowFormat());
    // A character that cannot be converted still counts as one byte.
    total += bytes > 0 ? static_cast<int>(std::strlen(buffer)) : 1;
    at += step;
  }
  return total;
}

// Units of the character before / at position.
int UnitsBefore(const KeyInputRecord& r, int position) {
  if (position <= 0) return 0;
  // A surrogate pair is one step, so moving or erasing by this count takes both halves; an
  // unpaired half is a step by itself.
  return (position >= 2 && IsLow(r.text[position - 1]) && IsHigh(r.text[position - 2])) ? 2 : 1;
}
int UnitsAt(const KeyInputRecord& r, int position) {
  if (position >= r.length) return 0;
  return (position + 1 < r.length && IsHigh(r.text[position]) && IsLow(r.text[position + 1])) ? 2 : 1;
}

// Closes the gap; from + count must not pass the length. A cursor behind the gap moves back by
// count and one inside it lands on from: erasing 3 units at 2 turns cursor 7 into 4 and cursor 4
// into 2.
void Erase(KeyInputRecord& r, int from, int count) {
  if (count <= 0) return;
  std::memmove(r.text + from, r.text + from + count, (r.length - from - count) * sizeof(wchar_t));
  r.length -= count;
  r.text[r.length] = 0;
  if (r.cursor > from) r.cursor = r.cursor >= from + count ? r.cursor - count : from;
  if (r.firstDrawn > r.length) r.firstDrawn = r.length;
}

int LineStart(const KeyInputRecord& r, int position) {
  while (position > 0 && r.text[position - 1] != L'\n') position--;
  return position;
}
// Stops on the line feed itself, or at the length on the last line, so a cursor put there is still
// on this line.
int LineEnd(const KeyInputRecord& r, int position) {
  while (position < r.length && r.text[position] != L'\n') position++;
  return position;
}

bool HasSelection(const KeyInputRecord& r) { return r.selectStart >= 0 && r.selectStart != r.selectEnd; }

void ClearSelection(KeyInputRecord& r) { r.selectStart = r.selectEnd = -1; }

// True if something was deleted, which tells backspace not to erase a character as well. An empty
// selection is only cleared.
bool DeleteSelection(KeyInputRecord& r) {
  if (!HasSelection(r)) {
    ClearSelection(r);
    return false;
  }
  // The ends come in either order: selecting from 5 back to 2 gives from 2 and to 5.
  const int from = r.selectStart < r.selectEnd ? r.selectStart : r.selectEnd;
  const int to = r.selectStart < r.selectEnd ? r.selectEnd : r.selectStart;
  Erase(r, from, to - from);
  r.cursor = from;
  ClearSelection(r);
  return true;
}

void CopySelection(const KeyInputRecord& r) {
  if (!HasSelection(r)) return;
  const int from = r.selectStart < r.selectEnd ? r.selectStart : r.selectEnd;
  const int to = r.selectStart < r.selectEnd ? r.selectEnd : r.selectStart;
  // The selection has no terminator of its own inside the text, so a terminated copy goes to the
  // clipboard.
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
    // Set only by the first shifted move: from cursor 4, two steps right leave the anchor at 4 and
    // selectEnd at 6.
    if (r.selectStart < 0) r.selectStart = r.cursor;
    r.selectEnd = to;
  } else {
    ClearSelection(r);
  }
  r.cursor = to;
}

// Asked while a character is processed, not when it was stocked.
bool Shift() { return Input_CheckHitKey(kScanLeftShift) || Input_CheckHitKey(kScanRightShift); }
bool Ctrl() { return Input_CheckHitKey(kScanLeftCtrl) || Input_CheckHitKey(kScanRightCtrl); }

// Finishes the active input but keeps its record and text, which stay readable until the handle is
// deleted. Clearing the active handle also stops the loop in KeyInput_ProcessFrame.
void End(KeyInputRecord& r, bool cancelled) {
  r.ended = 1;
  r.cancelled = cancelled;
  g_inputString.active = -1;
  IME.wanted = 0;
  IME_Refresh(false);
}

// The clipboard text goes through the ring instead of straight into the record, so Process and
// Insert apply their filters and length limit to each character. It queues behind what is already
// waiting.
void Paste(const KeyInputRecord& r) {
  const int bytes = Clipboard_GetText(nullptr, 0);
  if (bytes <= 0) return;
  auto* text = static_cast<wchar_t*>(Memory_Alloc(bytes + sizeof(wchar_t), __FILE__, __LINE__));
  if (!text) return;
  // The read is bounded: the clipboard may change after the size was asked.
  if (Clipboard_GetText(text, bytes + sizeof(wchar_t)) == 0) {
    for (const wchar_t* c = text; *c; c++) {
      // A single-line input loses its line breaks altogether: "a\r\nb" arrives as "ab".
      if ((*c == L'\r' || *c == L'\n') && !r.newLinesAllowed) continue;
      if (*c == L'\r') continue;  // a line ends once, at its line feed
      // Process takes a carriage return as Enter and inserts the line feed itself; a raw line feed
      // would be dropped there as a control code.
      InputChar_Stock(*c == L'\n' ? L'\r' : *c);
    }
  }
  Memory_Free(text);
}

// Tells whether the input's filters let the character in at the cursor. Digits-only text takes
// digits, one point, and one minus at the very start: "1.5" refuses a second point, and a minus
// unless the cursor is at 0.
bool Accepts(const KeyInputRecord& r, const wchar_t* unit, int units) {
  if (r.digitsOnly) {
    const wchar_t c = unit[0];
    if (c == L'-') {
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

// Puts one character in at the cursor, in place of the selection if there is one. The selection
// goes first, so Accepts and the length checks judge the text that remains.
void Insert(KeyInputRecord& r, const wchar_t* unit, int units) {
  DeleteSelection(r);
  if (!Accepts(r, unit, units)) return;
  const int bytes = NarrowBytes(unit, units);
  // A character larger than the whole limit stops here; the loop below would empty the text and
  // still not make room.
  if (bytes > r.maxLength || units > r.maxLength) return;
  // Make room at the end: the last character goes.
  while (r.length > 0 && (NarrowBytes(r.text, r.length) + bytes > r.maxLength || r.cursor + units > r.maxLength ||
                          r.length + units > r.maxLength)) {
    // With maxLength 4 and "abcd", inserting X at cursor 1 drops the d and gives "aXbc". At the
    // end of the text the cursor moves back with the dropped character, giving "abcX".
    const int last = UnitsBefore(r, r.length);
    const bool atEnd = r.cursor == r.length;
    r.length -= last;
    r.text[r.length] = 0;
    if (atEnd || r.cursor > r.length) r.cursor = r.length;
  }
  std::memmove(r.text + r.cursor + units, r.text + r.cursor, (r.length - r.cursor) * sizeof(wchar_t));
  std::memcpy(r.text + r.cursor, unit, units * sizeof(wchar_t));
  r.length += units;
  r.text[r.length] = 0;
  r.cursor += units;
}

// Moves between lines ended by line feeds, not between wrapped rows. The column is counted in
// characters, so a surrogate pair is one, and a shorter line puts the cursor at its end: column 5
// lands behind the third character of a three-character line. Without a line to go to, cursor and
// selection stay.
void MoveLine(KeyInputRecord& r, bool down, bool shift) {
  const int start = LineStart(r, r.cursor);
  int column = 0;
  for (int at = start; at < r.cursor; at += UnitsAt(r, at)) column++;
  int target;
  if (down) {
    const int end = LineEnd(r, r.cursor);
    if (end >= r.length) return;
    target = end + 1;
  } else {
    if (start == 0) return;
    target = LineStart(r, start - 1);
  }
  const int targetEnd = LineEnd(r, target);
  while (column-- > 0 && target < targetEnd) target += UnitsAt(r, target);
  MoveCursor(r, target, shift);
}

// Carries out one character from the ring. Besides the usual control codes, 0x10 deletes forward,
// 0x19 and 0x1A go to the end and the start of the line, and 0x1C to 0x1F step right, left, up and
// down.
void Process(KeyInputRecord& r, const wchar_t* unit, int units) {
  const wchar_t c = unit[0];
  switch (units == 1 ? c : 0) {
    case 3: CopySelection(r); return;
    case 8:
      if (!DeleteSelection(r)) {
        const int before = UnitsBefore(r, r.cursor);
        const bool lineFeed = before == 1 && r.text[r.cursor - 1] == L'\n';
        Erase(r, r.cursor - before, before);
        // The erased line feed stood just above the view, so firstDrawn would now point into the
        // middle of the joined line. For "ab\ncd" with cursor and firstDrawn at 3, the text
        // becomes "abcd" and firstDrawn goes from 3 to 0.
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
      if (!HasSelection(r)) {
        Erase(r, r.cursor, UnitsAt(r, r.cursor));
      } else {
        // Shift turns the delete into a cut; the copy must come first, while the selection still
        // exists.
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
      // Ctrl widens the move from the line to the whole text.
      const int to = Ctrl() ? (home ? 0 : r.length) : (home ? LineStart(r, r.cursor) : LineEnd(r, r.cursor));
      MoveCursor(r, to, Shift());
      return;
    }
    case 0x1B:
      if (r.cancelAllowed) End(r, true);
      return;
    case 0x1C: MoveCursor(r, r.cursor + UnitsAt(r, r.cursor), Shift()); return;
    case 0x1D: {
      const int to = r.cursor - UnitsBefore(r, r.cursor);
      const bool overLineFeed = to < r.cursor && r.text[to] == L'\n';
      MoveCursor(r, to, Shift());
      // Otherwise the next draw would start at the cursor, which is the end of the line above, and
      // show none of the characters before it.
      if (overLineFeed && to < r.firstDrawn) r.firstDrawn = LineStart(r, to);
      return;
    }
    case 0x1E: MoveLine(r, false, Shift()); return;
    case 0x1F: MoveLine(r, true, Shift()); return;
    case 0x15:
    case 0x17: return;  // page keys move nothing in a text line
    default: break;
  }
  // Control codes without a case of their own must not end up in the text.
  if (units == 1 && c < 32) return;
  Insert(r, unit, units);
}

}  // namespace

// ---- Handles ---------------------------------------------------------------------

int KeyInput_Create(int maxLength, bool cancelAllowed, bool singleByteOnly, bool digitsOnly, bool doubleByteOnly,
                    bool newLinesAllowed) {
  InputStringState& s = g_inputString;
  // The upper limit keeps the narrow size within an int32: 0x3FFFFFF * 2 + 2 is 0x8000000.
  if (maxLength <= 0 || maxLength > 0x3FFFFFF) return -1;
  int index = 0;
  while (index < kRecords && s.records[index].inUse) index++;
  if (index == kRecords) return -1;
  // One zeroed block serves both buffers: with two-byte units, maxLength 10 gives 22 bytes of text
  // followed by 22 bytes for the narrow form.
  const size_t textBytes = (static_cast<size_t>(maxLength) + 1) * sizeof(wchar_t);
  const size_t narrowBytes = static_cast<size_t>(maxLength) * 2 + 2;
  auto* block = static_cast<char*>(Memory_AllocZero(textBytes + narrowBytes, __FILE__, __LINE__));
  if (!block) return -1;
  KeyInputRecord& r = s.records[index];
  r = KeyInputRecord{};
  r.inUse = 1;
  r.check = s.checkCounter;
  // Runs from 0 to 254 and starts again, so it fits the handle's eight bits.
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
  // The new input is not active yet, but the IME is already asked for. A single-byte input leaves
  // the request as it was.
  if (!singleByteOnly) IME.wanted = 1;
  IME_Refresh(false);
  InputChar_Clear();
  return kHandleType | r.check << 18 | index;
}

int KeyInput_Delete(int handle) {
  KeyInputRecord* r = Find(handle);
  if (!r) return -1;
  Memory_Free(r->text);
  *r = KeyInputRecord{};
  if (g_inputString.active == handle) g_inputString.active = -1;
  // The IME request is withdrawn only with the last input; while others exist it stays as it is.
  bool anyLeft = false;
  for (const KeyInputRecord& other : g_inputString.records) anyLeft |= other.inUse != 0;
  if (!anyLeft) {
    IME.wanted = 0;
    IME_Refresh(false);
  }
  return 0;
}

int KeyInput_DeleteAll() {
  for (int i = 0; i < kRecords; i++) {
    const KeyInputRecord& r = g_inputString.records[i];
    // The handle is rebuilt from the record, so each input takes the normal way out with its
    // memory and the IME request.
    if (r.inUse) KeyInput_Delete(kHandleType | r.check << 18 | i);
  }
  g_inputString.active = -1;
  return 0;
}

// Chooses the input that gets the ring's characters; a negative handle chooses none. Repeating the
// call for an input still being edited changes nothing, so its waiting characters survive. A
// finished input starts again with its text kept.
int KeyInput_Activate(int handle) {
  InputStringState& s = g_inputString;
  KeyInputRecord* r = nullptr;
  if (handle >= 0) {
    r = Find(handle);
    if (!r) return -1;
    if (s.active == handle && !r->ended) return 0;
  }
  if (KeyInputRecord* previous = Find(s.active)) ClearSelection(*previous);
  if (!r) {
    s.active = -1;
    IME.wanted = 0;
  } else {
    // Characters typed before the switch must not land in the newly active input.
    InputChar_Clear();
    s.active = handle;
    r->ended = r->cancelled = 0;
    IME.wanted = !r->singleByteOnly;
  }
  IME_Refresh(false);
  return 0;
}

// 0 while not finished, even if never activated; 1 after Enter, 2 after a cancel and -1 for an
// invalid handle.
int KeyInput_CheckEnd(int handle) {
  const KeyInputRecord* r = Find(handle);
  if (!r) return -1;
  if (!r->ended) return 0;
  return r->cancelled ? 2 : 1;
}

// Replaces the text and puts the cursor at its end. Only the length limit applies here, not the
// filters in Accepts.
int KeyInput_SetText(const char* text, int handle) {
  KeyInputRecord* r = Find(handle);
  if (!r || !text) return -1;
  // Room for maxLength units and a terminator, since the record could not take more.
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
    const int units = (IsHigh(wide[at]) && IsLow(wide[at + 1])) ? 2 : 1;
    // With maxLength 3, only the first of several two-byte characters is kept: the second would
    // make 4 bytes.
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
  KeyInputRecord* r = Find(handle);
  if (!r || !buffer || bufferBytes <= 0) return -1;
  buffer[0] = 0;
  int fitting = 0;
  // The longest run of whole characters whose narrow form fits.
  for (int at = 0; at < r->length;) {
    const int units = UnitsAt(*r, at);
    // The extra byte is the terminator: a 4-byte buffer takes one two-byte character (3 bytes) but
    // not two (5 bytes).
    if (NarrowBytes(r->text, at + units) + 1 > bufferBytes) break;
    at += units;
    fitting = at;
  }
  // The text is ended at the cut while it is converted, and the unit removed for that goes back
  // right afterwards.
  const wchar_t kept = r->text[fitting];
  r->text[fitting] = 0;
  CharCode_ConvertString(r->text, fitting, CharCode_Utf16LE, buffer, bufferBytes, CharCode_GetNarrowFormat());
  r->text[fitting] = kept;
  return 0;
}

// The order of the values is not the slot order, and some fill two slots: colors[0] sets the text
// and the candidate text. colors[2] sets the candidate frame along with the IME box, unless
// colors[10] gives the frame its own colour.
int KeyInput_SetColors(const uint64_t colors[17]) {
  uint32_t* slot = g_inputString.colors;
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
  // The flag makes DrawComposition use this slot instead of the box colour; after that only
  // InputChar_Initialize clears it.
  if (colors[16] != ~0ull) {
    slot[7] = static_cast<uint32_t>(colors[16]);
    g_inputString.imeTextEdgeSet = 1;
  }
  return 0;
}

// Feeds the active input until the ring is empty or a character ends the input. What was stocked
// behind that Enter stays in the ring, and the next activation clears it. Without an active input
// nothing is taken.
int KeyInput_ProcessFrame() {
  InputStringState& s = g_inputString;
  if (IME.restoreStep) {
    // Cleared before the call, so one request leads to one restore.
    IME.restoreStep = 0;
    IME_RestoreCompositionPlatform();
  }
  KeyInputRecord* r = Find(s.active);
  if (!r || r->ended) return 0;
  // A surrogate pair and the terminator that InputChar_GetOne adds.
  wchar_t unit[3];
  int units;
  while (s.active >= 0 && !r->ended && (units = InputChar_GetOne(unit, true)) > 0) Process(*r, unit, units);
  return 0;
}

// ---- Drawing ----------------------------------------------------------------------

namespace {

// Indexes into kDefaultColors and the colours in use, so the order here must match that table and
// the numbers in KeyInput_SetColors.
enum ColourSlot {
  kText, kTextEdge, kCursor, kSelectedText, kSelectedEdge, kSelectionBox, kImeText, kImeTextEdge, kImeBox,
  kImeCursor, kImeClauseLine, kImeTargetText, kImeTargetEdge, kImeTargetBox, kCandidateText, kCandidateEdge,
  kSelectedCandidateText, kSelectedCandidateEdge, kSelectedCandidateRow, kCandidateFrame, kCandidateFill,
};

// A pen that lays characters out in area and draws them. It holds no resources, so a copy can try
// out a layout without moving the real pen.
struct Painter {
  GraphicsRect area;
  bool scaled;
  double scaleX, scaleY;
  int fontSize;  // scaled
  int lineHeight;
  int x, y;  // the pen

  uint32_t Colour(int slot) const {
    const uint32_t c = g_inputString.colors[slot];
    return GetScreenColorCode((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF);
  }
  int Width(const wchar_t* text, int units) const {
    const int w = scaled ? Font_GetExtendNStringWidthW(scaleX, text, units, -1, Font_DefaultHandle, 0)
                         : Font_GetNStringWidthW(text, units, -1, Font_DefaultHandle, 0);
    // A negative width counts as zero, so the pen cannot run backwards.
    return w < 0 ? 0 : w;
  }
  // colour is a slot number, while edge is a screen colour already converted by Colour.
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
  // Brings the start into the area, wrapping one that lies to the right of it: with an area from 0
  // to 100, x 250 becomes 50 two lines further down. The width check keeps the loop from running
  // forever.
  void Start(int startX, int startY) {
    x = startX < area.left ? area.left : startX;
    y = startY < area.top ? area.top : startY;
    const int width = area.right - area.left;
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
    // A cell wider than the area stays at the left edge, since another line would give it no more
    // room.
    if (x + w > area.right && x > area.left) NewLine();
  }
};

// The pen position of the cursor when the text is laid out from first.
int CursorLine(const KeyInputRecord& r, Painter pen, int startX, int startY) {
  // These steps must place characters as the loop in KeyInput_DrawTextEx does, or scrolling would
  // be worked out for a different layout.
  pen.Start(startX, startY);
  for (int at = r.firstDrawn; at < r.cursor;) {
    const int units = UnitsAt(r, at);
    if (r.text[at] == L'\n') {
      pen.NewLine();
    } else {
      const int w = pen.Width(r.text + at, units);
      pen.Fit(w);
      pen.x += w;
    }
    at += units;
  }
  // The cursor is 2 pixels wide and wraps like a character, so behind a full row it stands on the
  // next line.
  pen.Fit(2);
  return pen.y;
}

bool Selected(const KeyInputRecord& r, int at) {
  if (!HasSelection(r)) return false;
  const int from = r.selectStart < r.selectEnd ? r.selectStart : r.selectEnd;
  const int to = r.selectStart < r.selectEnd ? r.selectEnd : r.selectStart;
  return at >= from && at < to;
}

// Draws the IME's unfinished text as if it stood at the cursor and leaves the pen behind it, so
// the rest of the input's text follows. Units with attribute 1 get the target colours.
void DrawComposition(Painter& pen) {
  const wchar_t* text = IME.composition;
  const int units = CharCode_StrLen(CharCode_Utf16LE, text);
  // Compared with compositionCursor, so a surrogate pair counts as one here although at moves by
  // two.
  int character = 0;
  for (int at = 0; at < units;) {
    const int step = (IsHigh(text[at]) && IsLow(text[at + 1])) ? 2 : 1;
    const int w = pen.Width(text + at, step);
    pen.Fit(w);
    const bool target = at < IME.attributeCount && IME.attributes[at] == 1;
    const int box = target ? kImeTargetBox : kImeBox;
    pen.Box(pen.x, pen.y, w, pen.fontSize, box);
    const bool edgeSet = target ? g_inputString.imeClauseEdgeSet : g_inputString.imeTextEdgeSet;
    const uint32_t edge = pen.Colour(edgeSet ? (target ? kImeTargetEdge : kImeTextEdge) : box);
    pen.Text(pen.x, pen.y, text + at, step, target ? kImeTargetText : kImeText, edge);
    // A clause ends where the next starts: a line under each clause but its last pixel.
    bool clauseEnd = at + step >= units;
    for (int c = 0; c < IME.clauseCount && !clauseEnd; c++) clauseEnd = static_cast<int>(IME.clauses[c]) == at + step;
    pen.Box(pen.x, pen.y + pen.fontSize - 1, clauseEnd ? w - 1 : w, 1, kImeClauseLine);
    if (character == IME.compositionCursor) pen.Box(pen.x, pen.y, 2, pen.fontSize, kImeCursor);
    pen.x += w;
    at += step;
    character++;
  }
  // A cursor behind the last character is not met inside the loop.
  if (character == IME.compositionCursor) {
    pen.Fit(2);
    pen.Box(pen.x, pen.y, 2, pen.fontSize, kImeCursor);
  }
}

// Draws one page of the candidate list in a box near the cursor. The block starts with a 24-byte
// header, in which words 2 and 3 are the count and the selection; string offsets from the start of
// the block follow.
void DrawCandidates(const Painter& pen, int cursorX, int cursorY) {
  const auto* block = static_cast<const uint8_t*>(IME.candidates);
  if (!block || IME.candidateBytes < 24) return;
  const auto* head = reinterpret_cast<const uint32_t*>(block);
  const int count = static_cast<int>(head[2]);
  const int selection = static_cast<int>(head[3]);
  // The offset table must lie within the block: 10 candidates need 24 + 40 = 64 bytes. The 64-bit
  // product cannot overflow for a huge count.
  if (count <= 0 || 24 + 4 * static_cast<int64_t>(count) > IME.candidateBytes) return;
  int page = count < 5 ? count : 5;
  // One row is kept back for the position line: a height of 100 with lines of 26 fits 3 rows, so 2
  // candidates. At least one remains, as page is a divisor below.
  const int rowsFitting = (pen.area.bottom - pen.area.top) / pen.lineHeight - 1;
  if (page > rowsFitting) page = rowsFitting < 1 ? 1 : rowsFitting;
  // Selection 7 with pages of 5 starts the page at 5.
  const int start = selection - selection % page;
  IME_SetCandidatePagePlatform(start, page);
  // Up to five candidates and the position line; the 100-unit cap on a candidate leaves room for
  // its number.
  wchar_t lines[6][128];
  int rows = 0, width = 0;
  for (int i = start; i < start + page && i < count; i++) {
    const uint32_t offset = head[6 + i];
    const wchar_t* candidate = L"";
    // An offset outside the block leaves the row without text instead of reading beyond it.
    if (offset < static_cast<uint32_t>(IME.candidateBytes)) candidate = reinterpret_cast<const wchar_t*>(block + offset);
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
  // Goes above the cursor line when the box would cross the bottom of the area.
  if (top + windowHeight > pen.area.bottom) top = cursorY - windowHeight;
  if (left + windowWidth > pen.area.right) left = pen.area.right - windowWidth;
  pen.Box(left, top, windowWidth, windowHeight, kCandidateFill);
  pen.Box(left, top, windowWidth, windowHeight, kCandidateFrame, false);
  for (int i = 0; i < rows; i++) {
    // The last row is the position line and is not a candidate.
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

// Draws the input from firstDrawn on, after moving firstDrawn so that the cursor can be seen;
// drawing therefore changes the record. A finished input gives -1, while an empty draw area gives
// 0 and draws nothing.
int KeyInput_DrawTextEx(int x, int y, bool scaled, double scaleX, double scaleY, int handle, bool drawCandidates) {
  KeyInputRecord* r = Find(handle);
  if (!r || r->ended) return -1;
  Painter pen{};
  if (GetDrawAreaRect(&pen.area) != 0 || pen.area.right <= pen.area.left || pen.area.bottom <= pen.area.top) return 0;
  pen.scaled = scaled;
  pen.scaleX = scaleX;
  pen.scaleY = scaleY;
  const int size = Font_GetSize(Font_DefaultHandle);
  pen.fontSize = scaled ? static_cast<int>(size * scaleY) : size;
  // The division comes first, so a size of 16 adds 3 pixels between lines and 25 adds 6. This gap
  // is not scaled.
  pen.lineHeight = pen.fontSize + size / 10 * 3;
  if (pen.lineHeight <= 0) return 0;

  // Keep the cursor line inside the area.
  if (r->cursor < r->firstDrawn) r->firstDrawn = r->cursor;
  // Drops one character from the top per pass and lays the text out again until the cursor line
  // fits. It ends at the cursor at the latest, even if the area is lower than one line.
  while (r->firstDrawn < r->cursor && CursorLine(*r, pen, x, y) + pen.lineHeight > pen.area.bottom)
    r->firstDrawn += UnitsAt(*r, r->firstDrawn);

  const bool active = g_inputString.active == handle;
  const bool composing = active && IME.enabled && IME.openStatus && IME.composition[0];
  pen.Start(x, y);
  int cursorX = pen.x, cursorY = pen.y;
  // Runs one step past the last character, because the cursor may stand at the end of the text.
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
    if (at == r->length) break;
    const int units = UnitsAt(*r, at);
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
  // Drawn last so that the list covers the text.
  if (composing && drawCandidates) DrawCandidates(pen, cursorX, cursorY);
  return 0;
}

// ---- The ring ---------------------------------------------------------------------

int InputChar_Initialize() {
  Log_AddUTF16(L"文字コードバッファの初期化を行います... ");
  InputStringState& s = g_inputString;
  s.readIndex = s.writeIndex = 0;
  // The records are left alone: existing inputs stay valid but have to be activated again.
  s.active = -1;
  std::memcpy(s.colors, kDefaultColors, sizeof s.colors);
  s.imeTextEdgeSet = s.imeClauseEdgeSet = 0;
  const IMEState kept = IME;
  IME = IMEState{};
  IME.forcedOn = kept.forcedOn;
  IME.enabled = kept.enabled;
  // Forced, because the kept enabled value may already equal the wanted one and the platform call
  // would then be skipped.
  IME_Refresh(true);
  IME_InitializePlatform();
  Log_AddUTF16(L"完了しました\n");
  return 0;
}

int InputChar_Terminate() {
  IME_TerminatePlatform();
  IME_FreeCandidates();
  return 0;
}

int InputChar_Stock(wchar_t unit) {
  InputStringState& s = g_inputString;
  const int next = (s.writeIndex + 1) % kRingUnits;
  // When the ring is full the new unit is refused and the waiting ones stay. The slot left free
  // tells full from empty.
  if (next == s.readIndex) return -1;
  s.ring[s.writeIndex] = unit;
  s.writeIndex = next;
  return 0;
}

int InputChar_GetOne(wchar_t* out, bool consume) {
  InputStringState& s = g_inputString;
  // Adding the size keeps the difference positive after a wrap: write index 3 and read index 1020
  // give 8.
  const int stored = (s.writeIndex - s.readIndex + kRingUnits) % kRingUnits;
  if (stored == 0) return 0;
  const wchar_t first = s.ring[s.readIndex];
  const int units = IsHigh(first) ? 2 : 1;
  if (units > stored) return 0;
  out[0] = first;
  if (units == 2) out[1] = s.ring[(s.readIndex + 1) % kRingUnits];
  out[units] = 0;
  if (consume) s.readIndex = (s.readIndex + units) % kRingUnits;
  return units;
}

int InputChar_Clear() {
  InputStringState& s = g_inputString;
  // Characters still queued as messages are dropped with the stored ones.
  wchar_t unit[3];
  while (InputChar_GetOne(unit, true) > 0)
    if (Library_IsInitialized()) Library_PumpMessagesCore();
  // Also drops a lone high surrogate, which reads as empty and so ends the loop while still
  // stored.
  s.readIndex = s.writeIndex = 0;
  // An unfinished composition is given up too, or its text could arrive after the clear.
  if (IME.enabled && IME.openStatus) {
    IME.composition[0] = 0;
    IME_CancelCompositionPlatform();
  }
  return 0;
}

// ---- IME switches -------------------------------------------------------------------

int IME_SetEnabled(bool enabled) {
  // False does not switch the IME off outright; it goes back to what the inputs ask for.
  IME.forcedOn = enabled;
  return IME_Refresh(false);
}

// The IME is on while it is forced or an input asks for it. The platform is called only when that
// changes, unless force is set.
int IME_Refresh(bool force) {
  const int wanted = IME.forcedOn || IME.wanted;
  if (wanted == IME.enabled && !force) return 0;
  IME.enabled = wanted;
  if (!wanted) IME_FreeCandidates();
  return IME_ApplyPlatform(wanted);
}

int IME_RequestActivationRestore() {
  // Only a request; the next KeyInput_ProcessFrame does the restoring.
  if (IME.enabled && IME.openStatus) IME.restoreStep = 1;
  return 0;
}

// Without a selection the whole text is selected first, so KeyInput_DeleteReconverted later
// removes that same range. A null out asks for the number of units; otherwise at most units are
// copied, without a terminator.
int KeyInput_GetReconvertText(wchar_t* out, int units) {
  KeyInputRecord* r = Find(g_inputString.active);
  if (!r) return -1;
  if (!HasSelection(*r)) {
    r->selectStart = 0;
    r->selectEnd = r->length;
  }
  const int from = r->selectStart < r->selectEnd ? r->selectStart : r->selectEnd;
  const int to = r->selectStart < r->selectEnd ? r->selectEnd : r->selectStart;
  if (!out) return to - from;
  const int count = to - from < units ? to - from : units;
  std::memcpy(out, r->text + from, count * sizeof(wchar_t));
  return count;
}

int KeyInput_DeleteReconverted() {
  KeyInputRecord* r = Find(g_inputString.active);
  if (!r) return -1;
  DeleteSelection(*r);
  return 0;
}

int IME_IsComposing() { return IME.composing; }
// The text services compose while they show a candidate list; their keys and
// characters then belong to the list, not to the text.
int IME_IsTextServicesComposing() { return IME_OpenTextServicesCandidateLists() > 0 ? 1 : 0; }
int IME_GetUseSetting() { return IME.enabled; }

int IME_FreeCandidates() {
  if (IME.candidates) Memory_Free(IME.candidates);
  // Null tells DrawCandidates that there is no list, and makes a second call harmless.
  IME.candidates = nullptr;
  IME.candidateBytes = 0;
  return 0;
}
