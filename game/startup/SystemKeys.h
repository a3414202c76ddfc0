#pragma once

// The player's system keys, checked once a frame after the frame is drawn:
// F2 copies the selected choice, F4 the window size, F5 the frame skip, F11
// the window mode, F12 back to the title. Always -1.
int HandleSystemKeys();

// The F2 action: the choice under the cursor, without its text codes, to the
// clipboard when Game.ini allows it.
void CopySelectedTextToClipboard();
