#pragma once

#include <windows.h>

// The player's message boxes: a dialog of its own in place of the system's
// MessageBox, whose face can drop a path's underscores (under Wine the 11-pixel
// dialog face draws "_" as nothing). Like MessageBoxW: modal, Enter chooses the
// default OK, Esc and the close button give Cancel, or OK when the box has no
// Cancel; the text is the static control 0xFFFF, the buttons IDOK and IDCANCEL.
// `type` is MB_OK or MB_OKCANCEL (no icon). Returns the button's id, 0 when the
// box could not be shown.
int WINAPI ShowGameMessageBox(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type);

// The face the boxes draw their text in: the system's message font, made a
// pixel taller at a time (at most a few) until an underscore drawn in it leaves
// ink inside its cell. The caller deletes it.
HFONT CreateGameMessageBoxFont();

// How a box is shown where tests replace it.
using Game_MessageBoxFunction = int(WINAPI*)(HWND, LPCWSTR, LPCWSTR, UINT);
