#pragma once
// The Win32 names the player's start-up files and text conversions use, for
// the native fuzzing builds of their parsers; tests/game/fuzz/StartupStandIns.cpp
// defines the file functions over files held in memory, CodePageStandIns.cpp
// the code-page conversions.
#include <cstdint>
#include <cstdio>

#define WINAPI
using HWND = void*;
using HANDLE = void*;
using HFONT = void*;
using LPCWSTR = const wchar_t*;
using UINT = unsigned int;
using DWORD = uint32_t;
using BYTE = unsigned char;

constexpr UINT MB_OK = 0;
constexpr UINT CP_UTF8 = 65001;
constexpr DWORD GENERIC_READ = 0x80000000u;
constexpr DWORD FILE_SHARE_READ = 1;
constexpr DWORD OPEN_EXISTING = 3;
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;
constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x10;
constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFFu;
#define INVALID_HANDLE_VALUE (reinterpret_cast<HANDLE>(~uintptr_t{0}))

struct WIN32_FIND_DATAW {
  DWORD dwFileAttributes;
  wchar_t cFileName[260];
};

int MultiByteToWideChar(UINT, DWORD, const char* text, int bytes, wchar_t* wide, int units);
int WideCharToMultiByte(UINT, DWORD, const wchar_t* wide, int units, char* text, int bytes, const char*, int*);
HANDLE CreateFileW(LPCWSTR path, DWORD, DWORD, void*, DWORD, DWORD, HANDLE);
int ReadFile(HANDLE file, void* buffer, DWORD bytes, DWORD* read, void*);
int CloseHandle(HANDLE handle);
DWORD GetFileAttributesW(LPCWSTR path);
HANDLE FindFirstFileW(LPCWSTR pattern, WIN32_FIND_DATAW* found);
int FindNextFileW(HANDLE find, WIN32_FIND_DATAW* found);
int FindClose(HANDLE find);
std::FILE* _wfopen(const wchar_t* path, const wchar_t* mode);
