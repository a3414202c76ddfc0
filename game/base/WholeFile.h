#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

// Writes a file whole or not at all: the bytes go to path + ".tmp", are
// flushed to the disk and only then take the old file's place. False when a
// step failed; the old file is then as it was and the temporary file gone.
bool WriteWholeFile(const std::filesystem::path& path, const void* bytes, size_t size);

// What a text-mode write puts on the disk: every LF becomes CR LF.
std::string WithCrLf(const std::string& text);

// Called once the temporary file is complete, before it replaces the old
// file; tests end the process here.
extern void (*Game_BeforeFileReplace)(const std::filesystem::path& temporaryPath);
