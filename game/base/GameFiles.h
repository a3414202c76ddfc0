#pragma once

#include <string>

// Folder of the running executable, ending with a backslash.
std::wstring GetExecutableFolder();
std::string GetExecutableFolderUtf8();

// Makes folder (UTF-8) the working folder; false when the system refused.
bool SetWorkingFolder(const std::string& folder);

// Creates every folder that path names before its last "/" below baseFolder
// (absolute, ending with "/") and returns the part after that "/". Backslashes
// count as "/" and every ".." is removed, so the folders stay below baseFolder.
std::string CreateFolderPath(const std::string& path, const std::string& baseFolder);

// Moves everything except dot-entries from source into destination (paths in
// the system code page), overwriting files; the emptied source stays.
bool MoveFolderContents(const char* source, const char* destination);

// Whether an event command may use this game-relative path: refuses network
// and absolute paths, drive and stream names, environment references, parent
// and current folder references, and DLL names.
bool IsPathInsideGameFolder(const std::string& path);

// Names ending in ".avi", ".mp4", ".mpg" or ".ogv", in any case.
bool IsMovieFileName(const std::string& name);

// Writes text in text mode (LF becomes CR LF) to path (system code page),
// whole or not at all; a failed write shows a message box and gives false.
bool WriteTextFile(const char* text, const char* path);

// Appends text and CR LF to "Game_ErrorLog.txt"; false when the log had to be
// re-created (or could not be).
bool AppendErrorLog(const char* text);

// Puts UTF-8 text on the clipboard as Unicode text; an empty text changes nothing.
bool SetClipboardText(const char* text);
