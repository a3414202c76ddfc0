#pragma once

#include <string>

// Errors met before the game's first scene cannot show in the game: the
// first of them (texts 1 and 2) is held here until the start-up has shown it
// or StopHoldingStartupErrors() was called. Empty when there was none.
extern std::string HeldStartupError;
void StopHoldingStartupErrors();

// Shows an error of the running game: writes it to "Game_ErrorLog.txt",
// draws it in a band over the last frame and holds the game until the player
// confirms. In a scene's first frame or before a scene runs it only writes
// the logs. A quit request while it waits ends the game (scene index -1, the
// running events stopped).
void ShowErrorWindow(bool flushSaves, std::string text1, std::string text2, std::string text3);
// The data layer's errors once the game runs: the cached saves are written
// first, then the message, its detail and the running event's location.
void ShowDataErrorWindow(const std::string& text, const std::string& detail);
