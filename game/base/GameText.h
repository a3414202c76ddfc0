#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "base/TextBytes.h"

// Functions returning a pointer hand out a slot of their own ring of ten
// results: a result stays valid until the same function has been called ten
// more times on the same thread. Each thread has its own rings, because the
// download worker converts text while the main thread does.

// Code page of a locale name such as "jpn_jpn.932": the number after the first
// ".", or the whole name read as a number when it has no dot; 0 when the
// number is past 65535.
int CodePageFromLocaleName(const char* localeName);

const wchar_t* Utf8ToWide(const char* text);
const char* WideToUtf8(const wchar_t* text);
// Drops a leading byte-order character when the text has at least two.
const char* WideToDataText(const wchar_t* text, const char* localeName);
const char* Utf8ToDataText(const char* text, const char* localeName);
// An empty text gives an empty result (length 0) without using the ring.
std::string DataTextToUtf8(const char* text, const char* localeName, int* lengthOut = nullptr);
// Like DataTextToUtf8, but control sequences (byte 1, length L, L - 1 bytes)
// are copied unchanged and only the text between them is converted.
std::string DataTextWithCodesToUtf8(const char* text, const char* localeName);

// Decimal text in a 256-byte ring buffer.
const char* IntToText(std::int32_t value);
// Base64 without line breaks; empty when the system call fails.
std::string EncodeBase64(const void* bytes, std::size_t length);
std::string EncodeUrl(const std::string& text);
