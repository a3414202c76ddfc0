#pragma once
// IME and key-input text.

int InputChar_Initialize();
int InputChar_Terminate();
// The per-frame editing step of the active key input.
int KeyInput_ProcessFrame();
int KeyInput_DeleteAll();

// The input character ring: 0, or -1 when it is full.
int InputChar_Stock(wchar_t unit);
// Units of the next character (0 empty, 1, or 2 for a surrogate pair; a pair
// whose second half has not arrived reads as empty); without consume it stays.
int InputChar_GetOne(wchar_t* out, bool consume);

// IME state the window procedure asks for.
int IME_IsComposing();
int IME_IsTextServicesComposing();
int IME_GetUseSetting();
