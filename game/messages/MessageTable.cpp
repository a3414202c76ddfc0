#include "messages/MessageTable.h"

#include <windows.h>

#include <array>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "messages/MessageRows.h"

int UiLanguage = 1;

namespace {

using Game_MessageMap = std::map<std::wstring, std::wstring>;

struct Game_MessageRowSet {
  const Game_MessageRow* rows;
  std::size_t count;
};

// Refills the table when the language changed since it was last filled.
void RefreshMessageMap(Game_MessageMap& table, int& stamp, int language) {
  if (stamp == language) return;
  table.clear();
  stamp = language;
  if (language != 0 && language != 1) return;
  const Game_MessageRowSet sets[] = {{StartupMessageRows, StartupMessageRowCount},
                                     {DataMessageRows, DataMessageRowCount}};
  for (const Game_MessageRowSet& set : sets) {
    for (std::size_t i = 0; i < set.count; ++i) {
      const Game_MessageRow& row = set.rows[i];
      table[row.key] = language == 0 ? row.key : row.english;
    }
  }
}

// Copies rather than moves into the slot, so a slot keeps its storage when it fits.
void CopyAsUtf8(const std::wstring& text, std::string& slot) {
  int size = WideCharToMultiByte(65001, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
  std::vector<char> buffer(size);
  WideCharToMultiByte(65001, 0, text.c_str(), -1, buffer.data(), size, nullptr, nullptr);
  slot.assign(buffer.data());
}

}  // namespace

const char* GetMessageText(std::wstring key) {
  static Game_MessageMap table;
  static int stamp = -1;
  static int ringIndex = 0;
  // The download worker looks texts up while the main thread does: one lock covers
  // the refill, the ring step and the slot copy.
  static std::mutex lock;
  std::lock_guard<std::mutex> guard(lock);

  RefreshMessageMap(table, stamp, UiLanguage);
  auto found = table.find(key);
  if (found == table.end()) return "<ERROR STRING>";

  static std::array<std::string, 30> ring;
  ringIndex = (ringIndex + 1) % 30;
  CopyAsUtf8(found->second, ring[ringIndex]);
  return ring[ringIndex].c_str();
}

const wchar_t* GetMessageTextW(std::wstring key) {
  static Game_MessageMap table;
  static int stamp = -1;
  static std::mutex lock;
  std::lock_guard<std::mutex> guard(lock);

  RefreshMessageMap(table, stamp, UiLanguage);
  auto found = table.find(key);
  if (found == table.end()) return L"<ERROR STRING>";
  return found->second.c_str();
}

int ChooseUiLanguageFromSystem() {
  char name[128] = {};
  GetLocaleInfoA(LOCALE_SYSTEM_DEFAULT, LOCALE_SENGLANGUAGE, name, sizeof(name));
  return std::strcmp(name, "Japanese") == 0 ? 0 : 1;
}
