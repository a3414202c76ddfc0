#pragma once

#include <windows.h>

// The test-play debug window: a modeless dialog beside the game window that
// shows the debug text; its button saves the text to "DebugLog.txt".

// Opens it beside the main window with an empty debug text.
void CreateDebugWindow(HINSTANCE instance);
// Clears the open flag and destroys the window when it exists.
void DestroyDebugWindow();
// The dialog, or null while there is none.
HWND GetDebugWindowHandle();
// Shows the last 2,000 bytes of the debug text, scrolled to its last line;
// always clears the refresh request.
void RefreshDebugWindow();
// Writes the debug text to "DebugLog.txt" in text mode; false (after the
// writer's message box) when the file cannot be written.
bool WriteDebugLogFile();
// The button's action: the file written, opened with its program, and the
// confirmation shown in the error window.
void SaveDebugLog();

// Ids of the dialog resource and its controls.
constexpr int kDebugWindowResource = 103;
constexpr int kDebugTextControl = 1001;
constexpr int kDebugKeyHelpControl = 1003;
constexpr int kDebugSaveButton = 1005;
