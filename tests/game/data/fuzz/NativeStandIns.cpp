// What the native builds of the data code (fuzzers, seed writer) take in
// place of the Windows-side game modules they do not link.
#include <fstream>
#include <iterator>

#include "base/GameRandom.h"
#include "data/GameFileSource.h"
#include "messages/MessageTable.h"

int UiLanguage = 0;

const char* GetMessageText(std::wstring key) {
  // The keys the data code uses are plain format texts; only their ASCII
  // conversions matter to a fuzzer.
  static thread_local std::string text;
  text.clear();
  for (wchar_t c : key) text.push_back(c < 0x80 ? static_cast<char>(c) : '?');
  return text.c_str();
}

uint32_t NextRandom(int mode, uint32_t value) {
  static uint32_t state = 1;
  if (mode == 2) state = value;
  return state;
}

bool ReadGameFile(const std::string& path, std::vector<uint8_t>& bytes, bool& inArchive, Game_FileReadResult* why) {
  std::ifstream in(path, std::ios::binary);
  if (why) *why = in ? Game_FileReadResult::Ok : Game_FileReadResult::Missing;
  if (!in) return false;
  inArchive = false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

std::string DataFolderPath(const std::string& relative) { return "Data/" + relative; }
