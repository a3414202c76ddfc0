#pragma once

#include <string>

// 0 Japanese, 1 English; any other value finds no text at all.
extern int UiLanguage;

// UTF-8 text of the key in the current language, or "<ERROR STRING>". A found text
// stays valid until the 30th later found lookup reuses its slot.
const char* GetMessageText(std::wstring key);
// Wide text of the key in the current language, or "<ERROR STRING>". A found text
// stays valid until the next call after a change of UiLanguage.
const wchar_t* GetMessageTextW(std::wstring key);

// 0 when the system language is Japanese, else 1.
int ChooseUiLanguageFromSystem();
