#pragma once

// Brings the game's own images back after the graphics device was made
// again: the library calls OnGraphicsRestored after it re-created the device
// (the cached handles keep their values); the game calls
// RestoreGraphicsAfterModeChange after it changed the window mode itself (the
// caches load into new handles).
void OnGraphicsRestored();
void RestoreGraphicsAfterModeChange();
