#pragma once
#include <cstddef>

// Deletes the file and creates it anew with the UTF-8 signature; 0 or -1.
int LogWin_Create(const wchar_t* path);
// Appends bytes at the end of the file and sends the wide line to the
// debugger; a file that cannot be opened drops the line silently.
void LogWin_Append(const wchar_t* path, const char* bytes, size_t size, const wchar_t* line);
