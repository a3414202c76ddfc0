#pragma once
// IME and key-input text.

int InputChar_Initialize();
int InputChar_Terminate();
// The per-frame editing step of the active key input.
int KeyInput_ProcessFrame();
