#pragma once
// The Base64 call of the player's text helpers, for their native fuzzing
// builds (tests/game/fuzz/CodePageStandIns.cpp).
#include <windows.h>

constexpr DWORD CRYPT_STRING_BASE64 = 1;
constexpr DWORD CRYPT_STRING_NOCRLF = 0x40000000u;
constexpr DWORD CRYPT_STRING_NOCR = 0x80000000u;

int CryptBinaryToStringA(const BYTE* bytes, DWORD length, DWORD flags, char* text, DWORD* size);
