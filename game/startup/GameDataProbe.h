#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "base/GameMessageBox.h"

// The command line's tokens: runs of non-blank characters, at most 50, each
// cut to 255 bytes.
std::vector<std::string> SplitCommandLine(const char* commandLine);

// "Test_Of_Main" sets the test-play flag, "-f" takes the next token plus "/"
// as the data folder; at most the first 40 tokens are examined.
void ApplyCommandLine(const std::vector<std::string>& tokens);

// Whether a token of the first 40 is "Use_Debug_Window".
bool CommandLineAsksForDebugWindow(const std::vector<std::string>& tokens);

// What a path holds. The archive types keep their numbers, which name their
// keys in "ArchiveKeys.txt".
enum class Game_ArchiveCheck {
  Missing = -1,      // neither the file nor a folder
  Folder = 0,        // no file, but the path without its extension is a folder
  NotAnArchive = -2,
  UnknownType = -3,  // an archive of a type this player does not know
  TooOld = 9,
  Type10 = 10,
  Type11 = 11,
  Type12 = 12,
};

// Whether the check found one of the game's archive types.
bool IsGameArchive(Game_ArchiveCheck check);

// From the first 64 bytes of the file.
Game_ArchiveCheck CheckArchiveFile(const std::string& path);

// How start-up boxes are shown; tests replace it.
extern Game_MessageBoxFunction ShowStartupBox;

// Finds the game data beside the executable (the archive named like the data
// folder, or the data folder and the archives in it), shows why it cannot be
// used, and sets up archive access with the key of the archive's type.
// `keyText` is the key the game data's own set-up gave; `onDataFolder` runs
// before a data folder's archives are examined. True when the start-up may go on.
bool ChooseGameData(std::string keyText, void (*onDataFolder)());

// The archive key of a type (10, 11 or 12) from "ArchiveKeys.txt" beside the
// executable, lines "<type>=<key>"; empty when there is none. The keys are the
// game author's: the program holds none.
std::string ReadArchiveKey(int archiveType);
