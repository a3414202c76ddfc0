#pragma once
// The drawing of a key-input handle.

// Draws the text, the cursor of the active handle and, while composing, the
// IME's composition and candidate window inside the draw area; -1 for an
// invalid or ended handle.
int KeyInput_DrawText(int x, int y, int handle, bool drawCandidates);
int KeyInput_DrawTextEx(int x, int y, bool scaled, double scaleX, double scaleY, int handle, bool drawCandidates);
