#pragma once
// The input character ring: characters the window procedure stocks and the
// active key input reads. Its start also resets the key inputs and the IME.

int InputChar_Initialize();
int InputChar_Terminate();
// 0, or -1 when the ring is full.
int InputChar_Stock(wchar_t unit);
// Units of the next character (0 empty, 1, or 2 for a surrogate pair; a pair
// whose second half has not arrived reads as empty); without consume it stays.
int InputChar_GetOne(wchar_t* out, bool consume);
int InputChar_Clear();
