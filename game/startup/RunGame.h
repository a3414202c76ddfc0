#pragma once

// Start-up and the game's loops; returns when the program is to end.
int RunGame();
// Releases everything in its fixed order.
void ShutDownGame();
