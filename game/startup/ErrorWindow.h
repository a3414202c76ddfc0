#pragma once

#include <string>

// The first error (texts 1 and 2) since ClearHeldError(), shown in the game
// or not: where the start-up or the game cannot go on, it is what the box
// says. Errors before a scene's first frame cannot show in the game at all.
// Each title pass and each frame of the scene loop starts with it cleared.
// Empty when there was none.
extern std::string HeldError;
void ClearHeldError();

// Shows an error of the running game: writes it to "Game_ErrorLog.txt",
// draws it in a band over the last frame and holds the game until the player
// confirms. In a scene's first frame or before a scene runs it only writes
// the logs. A quit request while it waits ends the game (scene index -1, the
// running events stopped).
void ShowErrorWindow(bool flushSaves, std::string text1, std::string text2, std::string text3);
// The same window for a notice that is no error: it is shown and added to the
// debug log, but neither written to "Game_ErrorLog.txt" nor held.
void ShowNoticeWindow(bool flushSaves, std::string text);
// The data layer's errors once the game runs: the cached saves are written
// first, then the message, its detail and the running event's location.
void ShowDataErrorWindow(const std::string& text, const std::string& detail);
