#pragma once
// Key-input handles: lines of text typed by the player, edited with the
// cursor keys and clipboard shortcuts, fed from the input character ring
// that the window procedure fills. Main thread only.
#include <cstdint>

// A handle value (type 9 in the handle layout), or -1.
int KeyInput_Create(int maxLength, bool cancelAllowed, bool singleByteOnly, bool digitsOnly, bool doubleByteOnly,
                    bool newLinesAllowed);
int KeyInput_Delete(int handle);
int KeyInput_DeleteAll();
int KeyInput_Activate(int handle);
// 2 cancelled, 1 confirmed, 0 still typing, -1 invalid.
int KeyInput_CheckEnd(int handle);
// Narrow text in the library's current character code.
int KeyInput_SetText(const char* text, int handle);
// At most bufferBytes bytes, cut on a character boundary, always terminated.
int KeyInput_GetText(char* buffer, int bufferBytes, int handle);
// Colours as 64-bit values; all bits set keeps a slot (four slots take their
// default instead).
int KeyInput_SetColors(const uint64_t colors[17]);
// The per-frame editing step of the active key input.
int KeyInput_ProcessFrame();

// Reconversion of the active handle: the selection, or the whole text when
// nothing is selected, into out (null: the units needed); -1 without one.
int KeyInput_GetReconvertText(wchar_t* out, int units);
// Removes what was offered, so that the reconverted text replaces it.
int KeyInput_DeleteReconverted();
