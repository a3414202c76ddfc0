#pragma once
// What the key-input files share: the handles' records, the active handle
// and the colours, and the lookups both the editing and the drawing use.
#include <cstdint>

struct KeyInputRecord {
  int32_t inUse;
  int32_t check;
  int32_t ended;
  int32_t cancelled;
  int32_t length;
  int32_t maxLength;
  int32_t selectStart;  // -1 no selection
  int32_t selectEnd;
  int32_t firstDrawn;
  int32_t cursor;
  wchar_t* text;  // maxLength + 1 units
  char* narrow;   // maxLength * 2 + 2 bytes
  int32_t narrowBytes;
  bool cancelAllowed, singleByteOnly, digitsOnly, doubleByteOnly, newLinesAllowed;
};

constexpr int KeyInputRecordCount = 256;
constexpr int KeyInputColorSlots = 23;

struct KeyInputState {
  KeyInputRecord records[KeyInputRecordCount];
  int32_t checkCounter;
  int32_t active;  // handle, -1 none
  uint32_t colors[KeyInputColorSlots];
  int32_t imeTextEdgeSet, imeClauseEdgeSet;
};
extern KeyInputState KeyInput_State;

inline bool KeyInput_IsHighSurrogate(wchar_t unit) { return unit >= 0xD800 && unit < 0xDC00; }
inline bool KeyInput_IsLowSurrogate(wchar_t unit) { return unit >= 0xDC00 && unit < 0xE000; }

// The live record of a handle, or null.
KeyInputRecord* KeyInput_Find(int handle);
// Units of the character at position: 0 at the end, 2 for a surrogate pair.
int KeyInput_UnitsAt(const KeyInputRecord& r, int position);
bool KeyInput_HasSelection(const KeyInputRecord& r);
// No active handle and the default colours, as at the library's start.
void KeyInput_ResetState();
