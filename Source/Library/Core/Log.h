#pragma once
#include <cstddef>
#include <cstdint>

// The library log "Log.txt": UTF-8 with a signature, each line starting with
// the milliseconds since the log started and one tab per indent level; every
// line also goes to the debugger.

int Log_AddUTF16(const wchar_t* text);
int Log_AddWide(const wchar_t* text);
// Narrow text in the library's current narrow character code.
int Log_AddText(const char* text);
int Log_AddShiftJIS(const char* text);
// The error variants return -1 so that callers can pass the failure on.
int Log_AddErrorUTF16(int errorCode, const wchar_t* text);
int Log_AddAndFail(const char* text);
// Formatted variants end the line.
int Log_FormatUTF16(const wchar_t* formatText, ...);
int Log_FormatWide(const wchar_t* formatText, ...);
int Log_FormatShiftJIS(const char* formatText, ...);
int Log_FormatErrorUTF16(int errorCode, const wchar_t* formatText, ...);

int Log_Indent();
int Log_Unindent();
// 0 switches output off: nothing is written and the file is not created.
int Log_SetOutputFlag(int flag);
int Log_Initialize();
int Log_Terminate();
// Log directory + separator + file name, as wide text, within bufferBytes.
void Log_BuildFilePath(wchar_t* buffer, int bufferBytes);

// Write-only files for the library's writers (image savers, sound capture):
// the platform write functions, failures reported as -1 (null for an open).
void* FileWrite_Open(const wchar_t* path);
int FileWrite_Write(void* file, const void* data, size_t bytes, size_t* writtenOut);
int FileWrite_Seek(void* file, int64_t offset, int origin);
int FileWrite_Close(void* file);
int FileWrite_Delete(const wchar_t* path);
